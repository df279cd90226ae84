#include "neural_tracer/training/ggml/ggml-gemm.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// The convolution's product over taps must give every output the same bits however the rows
// are blocked and whatever the vectors' width: one chain of fused products in tap and channel
// order, then the epilogue. The reference builds that chain with std::fma, one output at a time.
struct TapsCase
{
    int64_t M, N, K, taps;
    bool transB;
    int64_t dilation = 5;
};

enum class Finish
{
    plain,
    beta,
    biasAndAdd,
    biasAndRow,
    tanh
};

float rounded (float x)
{
    volatile float v = x;
    return v;
}

std::vector<float> noise (size_t n, uint32_t seed)
{
    return KorvelTest::Signals::toFloat (KorvelTest::Signals::noise ((int)n, seed));
}

TEST (GgmlGemmKernels, TapsProductIsOneFusedChainPerOutputForEveryBlocking)
{
    if (! __builtin_cpu_supports ("avx2") || ! __builtin_cpu_supports ("fma"))
        GTEST_SKIP() << "the fused chain is the AVX2 path's";
    // with AVX-512, blocks of 32 rows by 8, 4 and 1 columns, then the 16-row blocks and single rows
    // of the rest; a tile of 1024 rows; taps further apart than the rows
    const TapsCase cases[] = {
        { 1, 1, 1, 1, true },         { 7, 3, 2, 2, false },    { 8, 4, 16, 3, true },
        { 15, 5, 8, 3, true },        { 16, 16, 16, 3, true },  { 24, 8, 16, 3, false },
        { 31, 4, 3, 1, true },        { 40, 16, 16, 3, true },  { 48, 6, 8, 2, false },
        { 56, 16, 16, 3, true },      { 72, 1, 16, 3, true },   { 256, 16, 16, 3, true },
        { 263, 8, 16, 3, false },     { 256, 16, 8, 1, true },  { 32, 8, 16, 3, true },
        { 33, 13, 16, 3, true },      { 63, 12, 8, 3, false },  { 87, 9, 8, 3, true },
        { 1024, 16, 16, 3, true },    { 1000, 8, 8, 3, false }, { 64, 16, 16, 3, true, 1100 },
        { 49, 8, 16, 2, false, 700 },
    };
    const Finish finishes[] = { Finish::plain, Finish::beta, Finish::biasAndAdd, Finish::biasAndRow, Finish::tanh };
    // the widths this processor lacks are left to the narrower ones
    struct WidthLimit
    {
        ggml_gemm::Width before;
        explicit WidthLimit (ggml_gemm::Width w) : before (ggml_gemm::limitWidth (w)) {}
        ~WidthLimit() { ggml_gemm::limitWidth (before); }
    };
    uint32_t seed = 1;
    for (const auto width : { ggml_gemm::Width::avx2, ggml_gemm::Width::avx512 })
        for (const auto& c : cases)
            for (const Finish f : finishes)
            {
                const WidthLimit limit (width);
                SCOPED_TRACE (::testing::Message() << "width " << static_cast<int> (width) << " M " << c.M << " N "
                                                   << c.N << " K " << c.K << " taps " << c.taps << " dilation "
                                                   << c.dilation << " finish " << static_cast<int> (f));
                const int64_t dilation = c.dilation, lda = c.M + dilation * (c.taps - 1) + 3, ldc = c.M + 2,
                              ldAdd = c.M + 1;
                const int64_t ldb = (c.transB ? c.N : c.K) + 1, bStep = ldb * (c.transB ? c.K : c.N) + 2;
                const auto A = noise ((size_t)(lda * c.K), seed++);
                const auto B = noise ((size_t)(bStep * c.taps), seed++);
                const auto start = noise ((size_t)(ldc * c.N), seed++);
                const auto bias = noise ((size_t)c.N, seed++);
                const auto add = noise ((size_t)(ldAdd * c.N), seed++);
                const auto row = noise ((size_t)c.M, seed++);
                const auto scale = noise ((size_t)c.N, seed++);

                ggml_gemm::Epilogue e;
                e.beta = f == Finish::beta ? 0.75f : 0.0f;
                if (f == Finish::biasAndAdd || f == Finish::biasAndRow || f == Finish::tanh)
                    e.bias = bias.data();
                if (f == Finish::biasAndAdd || f == Finish::tanh)
                {
                    e.add = add.data();
                    e.ldAdd = ldAdd;
                }
                if (f == Finish::biasAndRow)
                {
                    e.addRow = row.data();
                    e.addScale = scale.data();
                }
                e.tanh = f == Finish::tanh;

                std::vector<float> C = start;
                ASSERT_TRUE (ggml_gemm::convTaps (c.transB, c.M, c.N, c.K, c.taps, A.data(), lda, dilation, B.data(),
                                                  ldb, bStep, e, C.data(), ldc));
                for (int64_t n = 0; n < c.N; ++n)
                    for (int64_t i = 0; i < c.M; ++i)
                    {
                        float s = 0.0f;
                        for (int64_t t = 0; t < c.taps; ++t)
                            for (int64_t k = 0; k < c.K; ++k)
                            {
                                const float b = c.transB ? B[(size_t)(t * bStep + n + k * ldb)]
                                                         : B[(size_t)(t * bStep + k + n * ldb)];
                                s = std::fma (A[(size_t)(t * dilation + i + k * lda)], b, s);
                            }
                        float v = e.beta == 0.0f ? s : std::fma (e.beta, start[(size_t)(i + n * ldc)], s);
                        if (e.bias != nullptr)
                        {
                            const float extra = e.add != nullptr      ? add[(size_t)(i + n * ldAdd)]
                                                : e.addRow != nullptr ? rounded (row[(size_t)i] * scale[(size_t)n])
                                                                      : 0.0f;
                            v = rounded (v + rounded (bias[(size_t)n] + extra));
                        }
                        if (e.tanh)
                            ggml_gemm::vtanh (&v, &v, 1);
                        const float got = C[(size_t)(i + n * ldc)];
                        ASSERT_EQ (std::memcmp (&got, &v, sizeof (float)), 0)
                            << "row " << i << " column " << n << ": " << got << " against " << v;
                    }
                // the padding between columns is left alone
                for (int64_t n = 0; n < c.N; ++n)
                    for (int64_t i = c.M; i < ldc; ++i)
                        ASSERT_EQ (C[(size_t)(i + n * ldc)], start[(size_t)(i + n * ldc)]);
            }
}

} // namespace
