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

// the kernels at one width for a scope; the widths this processor lacks are left to the narrower
struct WidthLimit
{
    ggml_gemm::Width before;
    explicit WidthLimit (ggml_gemm::Width w) : before (ggml_gemm::limitWidth (w)) {}
    ~WidthLimit() { ggml_gemm::limitWidth (before); }
};

const ggml_gemm::Width vectorWidths[] = { ggml_gemm::Width::avx2, ggml_gemm::Width::avx512 };

TEST (GgmlGemmKernels, TapsProductIsOneFusedChainPerOutputForEveryBlocking)
{
    if (! __builtin_cpu_supports ("avx2") || ! __builtin_cpu_supports ("fma"))
        GTEST_SKIP() << "the fused chain is the AVX2 path's";
    // with AVX-512, blocks of 64 rows by 4 and 1 columns, then of 32 rows by 8, 4 and 1, then the
    // 16-row blocks and single rows of the rest; a tile of 1024 rows; taps further apart than the
    // rows
    const TapsCase cases[] = {
        { 1, 1, 1, 1, true },         { 7, 3, 2, 2, false },    { 8, 4, 16, 3, true },
        { 15, 5, 8, 3, true },        { 16, 16, 16, 3, true },  { 24, 8, 16, 3, false },
        { 31, 4, 3, 1, true },        { 40, 16, 16, 3, true },  { 48, 6, 8, 2, false },
        { 56, 16, 16, 3, true },      { 72, 1, 16, 3, true },   { 256, 16, 16, 3, true },
        { 263, 8, 16, 3, false },     { 256, 16, 8, 1, true },  { 32, 8, 16, 3, true },
        { 33, 13, 16, 3, true },      { 63, 12, 8, 3, false },  { 87, 9, 8, 3, true },
        { 1024, 16, 16, 3, true },    { 1000, 8, 8, 3, false }, { 64, 16, 16, 3, true, 1100 },
        { 49, 8, 16, 2, false, 700 }, { 96, 13, 16, 3, true },  { 127, 16, 8, 3, false },
        { 64, 5, 16, 1, true },
    };
    const Finish finishes[] = { Finish::plain, Finish::beta, Finish::biasAndAdd, Finish::biasAndRow, Finish::tanh };
    uint32_t seed = 1;
    for (const auto width : vectorWidths)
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

// The dot products of op(A) = A^T (the filter's gradient) must give every output the same bits
// however they are blocked and whatever the vectors' width: eight chains of fused products, lane
// j taking the products k = j mod 8 in order, added pairwise; then the products past the last
// whole eight in order, the first four of them rounded before they are added, the rest fused.
TEST (GgmlGemmKernels, DotProductsAreEightFusedChainsPerOutputForEveryBlocking)
{
    if (! __builtin_cpu_supports ("avx2") || ! __builtin_cpu_supports ("fma"))
        GTEST_SKIP() << "the fused chains are the AVX2 path's";
    // M x N outputs of dot products of length K: with AVX-512, blocks of 4 by 8, the columns and
    // rows left to the 4 by 3 blocks and the narrower ones; the filter gradient's tiles of 1024
    // and the last tiles of its layers, with every length of the products past the eights
    struct DotCase
    {
        int64_t M, N, K;
    };
    const DotCase cases[] = { { 1, 1, 3 },      { 4, 8, 8 },      { 4, 8, 13 },    { 5, 13, 37 },   { 12, 17, 7 },
                              { 8, 16, 1027 },  { 16, 16, 1024 }, { 16, 8, 1018 }, { 16, 1, 1024 }, { 7, 9, 64 },
                              { 16, 16, 1020 }, { 4, 16, 1022 },  { 3, 2, 4 },     { 16, 8, 1031 }, { 9, 5, 1 } };
    uint32_t seed = 100;
    for (const auto& c : cases)
        for (const auto width : vectorWidths)
        {
            const WidthLimit limit (width);
            SCOPED_TRACE (::testing::Message()
                          << "width " << static_cast<int> (width) << " M " << c.M << " N " << c.N << " K " << c.K);
            const int64_t lda = c.K + 5, ldb = c.K + 3, ldc = c.M + 1, K8 = c.K - c.K % 8;
            const auto A = noise ((size_t)(lda * c.M), seed);
            const auto B = noise ((size_t)(ldb * c.N), seed + 1);
            std::vector<float> C ((size_t)(ldc * c.N), 7.0f);
            ggml_gemm::sgemm (true, false, c.M, c.N, c.K, 1.0f, A.data(), lda, B.data(), ldb, 0.0f, C.data(), ldc);
            for (int64_t n = 0; n < c.N; ++n)
            {
                ASSERT_EQ (C[(size_t)(c.M + n * ldc)], 7.0f) << "the padding between columns is left alone";
                for (int64_t m = 0; m < c.M; ++m)
                {
                    const float* a = A.data() + m * lda;
                    const float* b = B.data() + n * ldb;
                    float lane[8] = {};
                    for (int64_t k = 0; k < K8; ++k)
                        lane[k % 8] = std::fma (a[k], b[k], lane[k % 8]);
                    float s = rounded (rounded (rounded (lane[0] + lane[4]) + rounded (lane[1] + lane[5]))
                                       + rounded (rounded (lane[2] + lane[6]) + rounded (lane[3] + lane[7])));
                    for (int64_t k = K8; k < c.K; ++k)
                        s = c.K - K8 >= 4 && k < K8 + 4 ? rounded (s + rounded (a[k] * b[k]))
                                                        : std::fma (a[k], b[k], s);
                    const float got = C[(size_t)(m + n * ldc)];
                    ASSERT_EQ (std::memcmp (&got, &s, sizeof (float)), 0)
                        << "row " << m << " column " << n << ": " << got << " against " << s;
                }
            }
        }
}

// A sum of two rows is each element's own addition at every width and length, in place too, and
// nothing past the row is written.
TEST (GgmlGemmKernels, AdditionIsEachElementsOwnAtEveryWidthAndLength)
{
    const int64_t lengths[] = { 0, 1, 7, 15, 16, 17, 63, 64, 65, 127, 1000 };
    const ggml_gemm::Width widths[] = { ggml_gemm::Width::plain, ggml_gemm::Width::avx2, ggml_gemm::Width::avx512 };
    enum class Into
    {
        third,
        first,
        second
    };
    uint32_t seed = 300;
    for (const int64_t n : lengths)
        for (const auto width : widths)
            for (const Into into : { Into::third, Into::first, Into::second })
            {
                const WidthLimit limit (width);
                SCOPED_TRACE (::testing::Message() << "width " << static_cast<int> (width) << " length " << n
                                                   << " into " << static_cast<int> (into));
                auto a = noise ((size_t)n + 1, seed++), b = noise ((size_t)n + 1, seed++);
                std::vector<float> c ((size_t)n + 1, 7.0f);
                std::vector<float> want ((size_t)n);
                for (int64_t i = 0; i < n; ++i)
                    want[(size_t)i] = rounded (a[(size_t)i] + b[(size_t)i]);
                float* out = into == Into::first ? a.data() : into == Into::second ? b.data() : c.data();
                const float past = out[n];
                ggml_gemm::add (a.data(), b.data(), out, n);
                if (n > 0)
                {
                    ASSERT_EQ (std::memcmp (out, want.data(), (size_t)n * sizeof (float)), 0);
                }
                EXPECT_EQ (out[n], past) << "written past the row";
            }
}

} // namespace
