#include "ggml-impl.h"

#include <cmath>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

void ggml_assert_failed (const char*, int, const char* condition)
{
    std::string text;
    for (const char* c = condition; *c != '\0'; ++c)
    {
        const char prev = text.empty() ? '\0' : text.back();
        const bool word = std::isalnum ((unsigned char)prev) || prev == '_';
        if (*c == ' ' && ((word && c[1] == '(') || prev == '!'))
            continue;
        text += *c;
    }
    throw ggml_error (text);
}

float ggml_table_f32_f16[1 << 16];
static ggml_fp16_t table_gelu_f16[1 << 16];
static ggml_fp16_t table_gelu_quick_f16[1 << 16];
static ggml_fp16_t table_silu_f16[1 << 16];
static ggml_fp16_t table_exp_f16[1 << 16];
bool GGML_OP_HAS_INIT[GGML_OP_COUNT];
bool GGML_OP_HAS_FINALIZE[GGML_OP_COUNT];

// ---------------------------------------------------------------------------------------------
// Half precision

static inline uint32_t fp32_bits (float f)
{
    uint32_t u;
    std::memcpy (&u, &f, 4);
    return u;
}

static inline float fp32_from_bits (uint32_t u)
{
    float f;
    std::memcpy (&f, &u, 4);
    return f;
}

static float fp16_to_fp32_exact (ggml_fp16_t h)
{
    const uint32_t sign = (uint32_t)(h & 0x8000) << 16;
    const uint32_t exp = (h >> 10) & 0x1F;
    const uint32_t mant = h & 0x3FF;
    if (exp == 0x1F)
        return fp32_from_bits (sign | 0x7F800000u | (mant << 13));
    if (exp == 0)
    {
        const float v = std::ldexp ((float)mant, -24);
        return sign ? -v : v;
    }
    return fp32_from_bits (sign | ((exp + 112) << 23) | (mant << 13));
}

ggml_fp16_t ggml_fp32_to_fp16 (float f)
{
    const float scale_to_inf = fp32_from_bits (0x77800000u);
    const float scale_to_zero = fp32_from_bits (0x08800000u);
    float base = (std::fabs (f) * scale_to_inf) * scale_to_zero;
    const uint32_t w = fp32_bits (f);
    const uint32_t shl1_w = w + w;
    const uint32_t sign = w & 0x80000000u;
    uint32_t bias = shl1_w & 0xFF000000u;
    if (bias < 0x71000000u)
        bias = 0x71000000u;
    base = fp32_from_bits ((bias >> 1) + 0x07800000u) + base;
    const uint32_t bits = fp32_bits (base);
    const uint32_t exp_bits = (bits >> 13) & 0x00007C00u;
    const uint32_t mantissa_bits = bits & 0x00000FFFu;
    const uint32_t nonsign = exp_bits + mantissa_bits;
    return (ggml_fp16_t)((sign >> 16) | (shl1_w > 0xFF000000u ? 0x7E00u : nonsign));
}

float ggml_fp16_to_fp32 (ggml_fp16_t h) { return ggml_table_f32_f16[h]; }

void ggml_fp16_to_fp32_row (const ggml_fp16_t* x, float* y, int k)
{
    for (int i = 0; i < k; ++i)
        y[i] = ggml_table_f32_f16[x[i]];
}

void ggml_fp32_to_fp16_row (const float* x, ggml_fp16_t* y, int k)
{
    for (int i = 0; i < k; ++i)
        y[i] = ggml_fp32_to_fp16 (x[i]);
}

// ---------------------------------------------------------------------------------------------
// Block formats

#define QK 32

struct block_q4_0
{
    ggml_fp16_t d;
    uint8_t qs[QK / 2];
};
struct block_q4_1
{
    ggml_fp16_t d, m;
    uint8_t qs[QK / 2];
};
struct block_q5_0
{
    ggml_fp16_t d;
    uint8_t qh[4];
    uint8_t qs[QK / 2];
};
struct block_q5_1
{
    ggml_fp16_t d, m;
    uint8_t qh[4];
    uint8_t qs[QK / 2];
};
struct block_q8_0
{
    ggml_fp16_t d;
    int8_t qs[QK];
};
struct block_q8_1
{
    float d, s;
    int8_t qs[QK];
};
static_assert (sizeof (block_q4_0) == 18 && sizeof (block_q4_1) == 20 && sizeof (block_q5_0) == 22
               && sizeof (block_q5_1) == 24 && sizeof (block_q8_0) == 34 && sizeof (block_q8_1) == 40);

static float signed_max (const float* x)
{
    float amax = 0.0f, max = 0.0f;
    for (int j = 0; j < QK; ++j)
        if (std::fabs (x[j]) > amax)
        {
            amax = std::fabs (x[j]);
            max = x[j];
        }
    return max;
}

static void min_max (const float* x, float& mn, float& mx)
{
    mn = 3.4028235e38f;
    mx = -3.4028235e38f;
    for (int j = 0; j < QK; ++j)
    {
        mn = x[j] < mn ? x[j] : mn;
        mx = x[j] > mx ? x[j] : mx;
    }
}

void quantize_row_q4_0_reference (const float* x, void* vy, int k)
{
    auto* y = static_cast<block_q4_0*> (vy);
    for (int i = 0; i < k / QK; ++i, x += QK)
    {
        const float d = signed_max (x) / -8.0f;
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        y[i].d = ggml_fp32_to_fp16 (d);
        for (int j = 0; j < QK / 2; ++j)
        {
            const int q0 = std::min (15, (int)(x[j] * id + 8.5f));
            const int q1 = std::min (15, (int)(x[j + QK / 2] * id + 8.5f));
            y[i].qs[j] = (uint8_t)(q0 | (q1 << 4));
        }
    }
}

void quantize_row_q4_1_reference (const float* x, void* vy, int k)
{
    auto* y = static_cast<block_q4_1*> (vy);
    for (int i = 0; i < k / QK; ++i, x += QK)
    {
        float mn, mx;
        min_max (x, mn, mx);
        const float d = (mx - mn) / 15.0f;
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        y[i].d = ggml_fp32_to_fp16 (d);
        y[i].m = ggml_fp32_to_fp16 (mn);
        for (int j = 0; j < QK / 2; ++j)
        {
            const int q0 = std::min (15, (int)((x[j] - mn) * id + 0.5f));
            const int q1 = std::min (15, (int)((x[j + QK / 2] - mn) * id + 0.5f));
            y[i].qs[j] = (uint8_t)(q0 | (q1 << 4));
        }
    }
}

void quantize_row_q5_0_reference (const float* x, void* vy, int k)
{
    auto* y = static_cast<block_q5_0*> (vy);
    for (int i = 0; i < k / QK; ++i, x += QK)
    {
        const float d = signed_max (x) / -16.0f;
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        y[i].d = ggml_fp32_to_fp16 (d);
        uint32_t qh = 0;
        for (int j = 0; j < QK / 2; ++j)
        {
            const int q0 = std::min (31, (int)(x[j] * id + 16.5f));
            const int q1 = std::min (31, (int)(x[j + QK / 2] * id + 16.5f));
            y[i].qs[j] = (uint8_t)((q0 & 0x0F) | ((q1 & 0x0F) << 4));
            qh |= (uint32_t)((q0 >> 4) & 1) << j;
            qh |= (uint32_t)((q1 >> 4) & 1) << (j + QK / 2);
        }
        std::memcpy (y[i].qh, &qh, 4);
    }
}

void quantize_row_q5_1_reference (const float* x, void* vy, int k)
{
    auto* y = static_cast<block_q5_1*> (vy);
    for (int i = 0; i < k / QK; ++i, x += QK)
    {
        float mn, mx;
        min_max (x, mn, mx);
        const float d = (mx - mn) / 31.0f;
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        y[i].d = ggml_fp32_to_fp16 (d);
        y[i].m = ggml_fp32_to_fp16 (mn);
        uint32_t qh = 0;
        for (int j = 0; j < QK / 2; ++j)
        {
            const int q0 = (int)((x[j] - mn) * id + 0.5f);
            const int q1 = (int)((x[j + QK / 2] - mn) * id + 0.5f);
            y[i].qs[j] = (uint8_t)((q0 & 0x0F) | ((q1 & 0x0F) << 4));
            qh |= (uint32_t)((q0 >> 4) & 1) << j;
            qh |= (uint32_t)((q1 >> 4) & 1) << (j + QK / 2);
        }
        std::memcpy (y[i].qh, &qh, 4);
    }
}

static float abs_max (const float* x)
{
    float amax = 0.0f;
    for (int j = 0; j < QK; ++j)
        amax = std::max (amax, std::fabs (x[j]));
    return amax;
}

void quantize_row_q8_0_reference (const float* x, void* vy, int k)
{
    auto* y = static_cast<block_q8_0*> (vy);
    for (int i = 0; i < k / QK; ++i, x += QK)
    {
        const float d = abs_max (x) / 127.0f;
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        y[i].d = ggml_fp32_to_fp16 (d);
        for (int j = 0; j < QK; ++j)
        {
            const float v = std::round (x[j] * id);
            y[i].qs[j] = (int8_t)(v > 127.0f ? 127 : (v < -128.0f ? -128 : (int)v));
        }
    }
}

void quantize_row_q8_1_reference (const float* x, void* vy, int k)
{
    auto* y = static_cast<block_q8_1*> (vy);
    for (int i = 0; i < k / QK; ++i, x += QK)
    {
        const float d = abs_max (x) / 127.0f;
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        y[i].d = d;
        int sum = 0;
        for (int j = 0; j < QK; ++j)
        {
            const float v = std::round (x[j] * id);
            const int q = v > 127.0f ? 127 : (v < -128.0f ? -128 : (int)v);
            y[i].qs[j] = (int8_t)q;
            sum += q;
        }
        y[i].s = d * (float)sum;
    }
}

void dequantize_row_q4_0 (const void* vx, float* y, int k)
{
    auto* x = static_cast<const block_q4_0*> (vx);
    for (int i = 0; i < k / QK; ++i)
    {
        const float d = ggml_fp16_to_fp32 (x[i].d);
        for (int j = 0; j < QK / 2; ++j)
        {
            y[i * QK + j] = (float)((x[i].qs[j] & 0x0F) - 8) * d;
            y[i * QK + j + QK / 2] = (float)((x[i].qs[j] >> 4) - 8) * d;
        }
    }
}

void dequantize_row_q4_1 (const void* vx, float* y, int k)
{
    auto* x = static_cast<const block_q4_1*> (vx);
    for (int i = 0; i < k / QK; ++i)
    {
        const float d = ggml_fp16_to_fp32 (x[i].d), m = ggml_fp16_to_fp32 (x[i].m);
        for (int j = 0; j < QK / 2; ++j)
        {
            y[i * QK + j] = (float)(x[i].qs[j] & 0x0F) * d + m;
            y[i * QK + j + QK / 2] = (float)(x[i].qs[j] >> 4) * d + m;
        }
    }
}

static int q5_code (const uint8_t* qs, const uint8_t* qhBytes, int j)
{
    uint32_t qh;
    std::memcpy (&qh, qhBytes, 4);
    const int nibble = j < QK / 2 ? (qs[j] & 0x0F) : (qs[j - QK / 2] >> 4);
    return nibble | (int)(((qh >> j) & 1) << 4);
}

void dequantize_row_q5_0 (const void* vx, float* y, int k)
{
    auto* x = static_cast<const block_q5_0*> (vx);
    for (int i = 0; i < k / QK; ++i)
    {
        const float d = ggml_fp16_to_fp32 (x[i].d);
        for (int j = 0; j < QK; ++j)
            y[i * QK + j] = (float)(q5_code (x[i].qs, x[i].qh, j) - 16) * d;
    }
}

void dequantize_row_q5_1 (const void* vx, float* y, int k)
{
    auto* x = static_cast<const block_q5_1*> (vx);
    for (int i = 0; i < k / QK; ++i)
    {
        const float d = ggml_fp16_to_fp32 (x[i].d), m = ggml_fp16_to_fp32 (x[i].m);
        for (int j = 0; j < QK; ++j)
            y[i * QK + j] = (float)q5_code (x[i].qs, x[i].qh, j) * d + m;
    }
}

void dequantize_row_q8_0 (const void* vx, float* y, int k)
{
    auto* x = static_cast<const block_q8_0*> (vx);
    for (int i = 0; i < k / QK; ++i)
    {
        const float d = ggml_fp16_to_fp32 (x[i].d);
        for (int j = 0; j < QK; ++j)
            y[i * QK + j] = (float)x[i].qs[j] * d;
    }
}

template <class Load>
static float dot_eight_accumulators (int n, Load load)
{
    float acc[8][4] = {};
    const int np = n & ~31;
    for (int i = 0; i < np; i += 32)
        for (int a = 0; a < 8; ++a)
            for (int l = 0; l < 4; ++l)
                acc[a][l] += load (i + 4 * a + l);
    float lane[4];
    for (int l = 0; l < 4; ++l)
        lane[l] =
            ((acc[0][l] + acc[4][l]) + (acc[2][l] + acc[6][l])) + ((acc[1][l] + acc[5][l]) + (acc[3][l] + acc[7][l]));
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

void ggml_vec_dot_f32 (int n, float* s, const void* vx, const void* vy)
{
    auto* x = static_cast<const float*> (vx);
    auto* y = static_cast<const float*> (vy);
    float sum = dot_eight_accumulators (n, [&] (int i) { return x[i] * y[i]; });
    for (int i = n & ~31; i < n; ++i)
        sum += x[i] * y[i];
    *s = sum;
}

void ggml_vec_dot_f16 (int n, float* s, const void* vx, const void* vy)
{
    auto* x = static_cast<const ggml_fp16_t*> (vx);
    auto* y = static_cast<const ggml_fp16_t*> (vy);
    double sum =
        dot_eight_accumulators (n, [&] (int i) { return ggml_fp16_to_fp32 (x[i]) * ggml_fp16_to_fp32 (y[i]); });
    for (int i = n & ~31; i < n; ++i)
        sum += (double)(ggml_fp16_to_fp32 (x[i]) * ggml_fp16_to_fp32 (y[i]));
    *s = (float)sum;
}

void ggml_vec_dot_q4_0_q8_0 (int n, float* s, const void* vx, const void* vy)
{
    const int nb = n / QK;
    GGML_ASSERT (nb % 2 == 0);
    auto* x = static_cast<const block_q4_0*> (vx);
    auto* y = static_cast<const block_q8_0*> (vy);
    float acc[4][4] = {};
    for (int i = 0; i < nb; i += 2)
        for (int p = 0; p < 2; ++p)
        {
            const float d = ggml_fp16_to_fp32 (x[i + p].d) * ggml_fp16_to_fp32 (y[i + p].d);
            for (int h = 0; h < 2; ++h)
                for (int l = 0; l < 4; ++l)
                {
                    int isum = 0;
                    for (int e = 0; e < 4; ++e)
                    {
                        const int j = h * 16 + l * 4 + e;
                        const int q = (j < 16 ? (x[i + p].qs[j] & 0x0F) : (x[i + p].qs[j - 16] >> 4)) - 8;
                        isum += q * y[i + p].qs[j];
                    }
                    acc[p * 2 + h][l] += (float)isum * d;
                }
        }
    float sum = 0.0f;
    for (int a = 0; a < 4; ++a)
        sum += (acc[a][0] + acc[a][1]) + (acc[a][2] + acc[a][3]);
    *s = sum;
}

void ggml_vec_dot_q4_1_q8_1 (int n, float* s, const void* vx, const void* vy)
{
    auto* x = static_cast<const block_q4_1*> (vx);
    auto* y = static_cast<const block_q8_1*> (vy);
    float sum = 0.0f;
    for (int i = 0; i < n / QK; ++i)
    {
        int isum = 0;
        for (int j = 0; j < QK / 2; ++j)
            isum += (x[i].qs[j] & 0x0F) * y[i].qs[j] + (x[i].qs[j] >> 4) * y[i].qs[j + QK / 2];
        sum += (float)isum * (ggml_fp16_to_fp32 (x[i].d) * y[i].d) + ggml_fp16_to_fp32 (x[i].m) * y[i].s;
    }
    *s = sum;
}

void ggml_vec_dot_q5_0_q8_0 (int n, float* s, const void* vx, const void* vy)
{
    auto* x = static_cast<const block_q5_0*> (vx);
    auto* y = static_cast<const block_q8_0*> (vy);
    float sum = 0.0f;
    for (int i = 0; i < n / QK; ++i)
    {
        int isum = 0;
        for (int j = 0; j < QK; ++j)
            isum += (q5_code (x[i].qs, x[i].qh, j) - 16) * y[i].qs[j];
        sum += (float)isum * (ggml_fp16_to_fp32 (x[i].d) * ggml_fp16_to_fp32 (y[i].d));
    }
    *s = sum;
}

void ggml_vec_dot_q5_1_q8_1 (int n, float* s, const void* vx, const void* vy)
{
    auto* x = static_cast<const block_q5_1*> (vx);
    auto* y = static_cast<const block_q8_1*> (vy);
    float sum = 0.0f;
    for (int i = 0; i < n / QK; ++i)
    {
        int isum = 0;
        for (int j = 0; j < QK; ++j)
            isum += q5_code (x[i].qs, x[i].qh, j) * y[i].qs[j];
        sum += (float)isum * (ggml_fp16_to_fp32 (x[i].d) * y[i].d) + ggml_fp16_to_fp32 (x[i].m) * y[i].s;
    }
    *s = sum;
}

void ggml_vec_dot_q8_0_q8_0 (int n, float* s, const void* vx, const void* vy)
{
    auto* x = static_cast<const block_q8_0*> (vx);
    auto* y = static_cast<const block_q8_0*> (vy);
    float sum = 0.0f;
    for (int i = 0; i < n / QK; ++i)
    {
        int isum = 0;
        for (int j = 0; j < QK; ++j)
            isum += x[i].qs[j] * y[i].qs[j];
        sum += (ggml_fp16_to_fp32 (x[i].d) * ggml_fp16_to_fp32 (y[i].d)) * (float)isum;
    }
    *s = sum;
}

static void fp32_to_fp16_row_v (const float* x, void* y, int k)
{
    ggml_fp32_to_fp16_row (x, static_cast<ggml_fp16_t*> (y), k);
}
static void fp16_to_fp32_row_v (const void* x, float* y, int k)
{
    ggml_fp16_to_fp32_row (static_cast<const ggml_fp16_t*> (x), y, k);
}

static const ggml_type_traits_t type_traits[GGML_TYPE_COUNT] = {
    /* 0 */ { "f32", 1, 4, false, nullptr, nullptr, nullptr, ggml_vec_dot_f32, GGML_TYPE_F32 },
    /* 1 */
    { "f16", 1, 2, false, fp16_to_fp32_row_v, fp32_to_fp16_row_v, fp32_to_fp16_row_v, ggml_vec_dot_f16, GGML_TYPE_F16 },
    /* 2 */
    { "q4_0", 32, 18, true, dequantize_row_q4_0, quantize_row_q4_0_reference, quantize_row_q4_0_reference,
      ggml_vec_dot_q4_0_q8_0, GGML_TYPE_Q8_0 },
    /* 3 */
    { "q4_1", 32, 20, true, dequantize_row_q4_1, quantize_row_q4_1_reference, quantize_row_q4_1_reference,
      ggml_vec_dot_q4_1_q8_1, GGML_TYPE_Q8_1 },
    /* 4 */ {},
    /* 5 */ {},
    /* 6 */
    { "q5_0", 32, 22, true, dequantize_row_q5_0, quantize_row_q5_0_reference, quantize_row_q5_0_reference,
      ggml_vec_dot_q5_0_q8_0, GGML_TYPE_Q8_0 },
    /* 7 */
    { "q5_1", 32, 24, true, dequantize_row_q5_1, quantize_row_q5_1_reference, quantize_row_q5_1_reference,
      ggml_vec_dot_q5_1_q8_1, GGML_TYPE_Q8_1 },
    /* 8 */
    { "q8_0", 32, 34, true, dequantize_row_q8_0, quantize_row_q8_0_reference, quantize_row_q8_0_reference,
      ggml_vec_dot_q8_0_q8_0, GGML_TYPE_Q8_0 },
    /* 9 */
    { "q8_1", 32, 40, true, nullptr, quantize_row_q8_1_reference, quantize_row_q8_1_reference, nullptr,
      GGML_TYPE_Q8_1 },
    {},
    {},
    {},
    {},
    {},
    {},
    /* 16 */ { "i8", 1, 1, false, nullptr, nullptr, nullptr, nullptr, GGML_TYPE_F32 },
    /* 17 */ { "i16", 1, 2, false, nullptr, nullptr, nullptr, nullptr, GGML_TYPE_F32 },
    /* 18 */ { "i32", 1, 4, false, nullptr, nullptr, nullptr, nullptr, GGML_TYPE_F32 },
};

ggml_type_traits_t ggml_internal_get_type_traits (ggml_type type)
{
    GGML_ASSERT (type >= 0 && type < GGML_TYPE_COUNT);
    return type_traits[type];
}

const char* ggml_type_name (ggml_type type)
{
    return type >= 0 && type < GGML_TYPE_COUNT ? type_traits[type].type_name : nullptr;
}
int ggml_blck_size (ggml_type type) { return type_traits[type].blck_size; }
size_t ggml_type_size (ggml_type type) { return type_traits[type].type_size; }
bool ggml_is_quantized (ggml_type type) { return type_traits[type].is_quantized; }

static bool is_block_range (ggml_type type) { return type >= 2 && type <= 15; }

// ---------------------------------------------------------------------------------------------
// Shapes

int64_t ggml_padded_row_length (ggml_type type, int64_t ne0)
{
    const int32_t m = type == GGML_TYPE_F16 ? 8 : 4;
    GGML_ASSERT ((m & (m - 1)) == 0);
    const int32_t n = (int32_t)ne0;
    // long rows: an odd number of cache lines, so a layer's channel rows fall in different sets
    // of the first-level cache rather than pushing each other out
    if (type == GGML_TYPE_F32 && n >= 256)
        return (int64_t)(((n + 15) / 16) | 1) * 16;
    return (int64_t)((n + m - 1) & ~(m - 1));
}

size_t ggml_row_size (ggml_type type, int64_t ne0)
{
    if (is_block_range (type))
        return (size_t)ne0 * ggml_type_size (type) / 32;
    return (size_t)ggml_padded_row_length (type, ne0) * ggml_type_size (type);
}

int64_t ggml_nelements (const ggml_tensor* t) { return t->ne[0] * t->ne[1] * t->ne[2] * t->ne[3]; }
int64_t ggml_nrows (const ggml_tensor* t) { return t->ne[1] * t->ne[2] * t->ne[3]; }

size_t ggml_nbytes (const ggml_tensor* t)
{
    size_t n;
    if (is_block_range (t->type))
        n = (size_t)t->ne[0] * t->nb[0] / 32;
    else
        n = ggml_type_size (t->type) + (size_t)(ggml_padded_row_length (t->type, t->ne[0]) - 1) * t->nb[0];
    for (int i = 1; i < GGML_MAX_DIMS; ++i)
        n += (size_t)(t->ne[i] - 1) * t->nb[i];
    return n;
}

bool ggml_is_contiguous (const ggml_tensor* t)
{
    const size_t row = is_block_range (t->type) ? (size_t)t->ne[0] * t->nb[0] / 32
                                                : t->nb[0] * (size_t)ggml_padded_row_length (t->type, t->ne[0]);
    return t->nb[0] == ggml_type_size (t->type) && t->nb[1] == row && t->nb[2] == t->nb[1] * (size_t)t->ne[1]
           && t->nb[3] == t->nb[2] * (size_t)t->ne[2];
}

bool ggml_is_padded_1d (const ggml_tensor* t)
{
    return t->nb[0] == ggml_type_size (t->type) && t->nb[2] == t->nb[1] * (size_t)t->ne[1]
           && t->nb[3] == t->nb[2] * (size_t)t->ne[2];
}
bool ggml_is_contiguous_except_dim_1 (const ggml_tensor* t) { return ggml_is_padded_1d (t); }
bool ggml_are_same_shape (const ggml_tensor* a, const ggml_tensor* b)
{
    return a->ne[0] == b->ne[0] && a->ne[1] == b->ne[1] && a->ne[2] == b->ne[2] && a->ne[3] == b->ne[3];
}
bool ggml_can_repeat (const ggml_tensor* a, const ggml_tensor* b)
{
    for (int i = 0; i < 4; ++i)
        if (a->ne[i] <= 0 || b->ne[i] % a->ne[i] != 0)
            return false;
    return true;
}
bool ggml_can_repeat_rows (const ggml_tensor* a, const ggml_tensor* b)
{
    return a->ne[0] == b->ne[0] && ggml_can_repeat (a, b);
}
bool ggml_is_scalar (const ggml_tensor* t) { return t->ne[0] == 1 && t->ne[1] == 1 && t->ne[2] == 1 && t->ne[3] == 1; }
bool ggml_is_vector (const ggml_tensor* t) { return t->ne[1] == 1 && t->ne[2] == 1 && t->ne[3] == 1; }
bool ggml_is_matrix (const ggml_tensor* t) { return t->ne[2] == 1 && t->ne[3] == 1; }
bool ggml_is_transposed (const ggml_tensor* t) { return t->nb[0] > t->nb[1]; }
bool ggml_is_view (const ggml_tensor* t) { return t->view_src != nullptr; }

// ---------------------------------------------------------------------------------------------
// Process state and contexts

namespace
{
struct ContextSlot
{
    bool used = false;
    ggml_context context {};
};
struct State
{
    std::mutex lock;
    bool initialised = false;
    ContextSlot slots[GGML_MAX_CONTEXTS];
};
State& state()
{
    static State s;
    return s;
}
} // namespace

ggml_fp16_t ggml_table_exp_f16 (ggml_fp16_t h) { return table_exp_f16[h]; }
ggml_fp16_t ggml_table_gelu_f16 (ggml_fp16_t h) { return table_gelu_f16[h]; }
ggml_fp16_t ggml_table_gelu_quick_f16 (ggml_fp16_t h) { return table_gelu_quick_f16[h]; }
ggml_fp16_t ggml_table_silu_f16 (ggml_fp16_t h) { return table_silu_f16[h]; }

void ggml_fill_tables_once()
{
    static std::once_flag once;
    std::call_once (once,
                    []
                    {
                        for (uint32_t i = 0; i < (1u << 16); ++i)
                        {
                            const float f = fp16_to_fp32_exact ((ggml_fp16_t)i);
                            ggml_table_f32_f16[i] = f;
                            table_gelu_f16[i] = ggml_fp32_to_fp16 (
                                0.5f * f * (1.0f + std::tanh (0.7978845834732056f * f * (1.0f + 0.044715f * f * f))));
                            table_gelu_quick_f16[i] = ggml_fp32_to_fp16 (f * (1.0f / (1.0f + std::exp (-1.702f * f))));
                            table_silu_f16[i] = ggml_fp32_to_fp16 (f / (1.0f + std::exp (-f)));
                            table_exp_f16[i] = ggml_fp32_to_fp16 (std::exp (f));
                        }
                        for (auto op :
                             { GGML_OP_ACC, GGML_OP_MUL_MAT, GGML_OP_OUT_PROD, GGML_OP_SET, GGML_OP_GET_ROWS_BACK,
                               GGML_OP_DIAG_MASK_INF, GGML_OP_DIAG_MASK_ZERO, GGML_OP_CONV_1D, GGML_OP_CONV_1D_STAGE_0,
                               GGML_OP_CONV_1D_STAGE_1, GGML_OP_CONV_TRANSPOSE_1D, GGML_OP_CONV_2D,
                               GGML_OP_CONV_2D_STAGE_0, GGML_OP_CONV_2D_STAGE_1, GGML_OP_CONV_TRANSPOSE_2D,
                               GGML_OP_FLASH_ATTN_BACK, GGML_OP_ADD_REL_POS, GGML_OP_CROSS_ENTROPY_LOSS })
                            GGML_OP_HAS_INIT[op] = true;
                        GGML_OP_HAS_FINALIZE[GGML_OP_CROSS_ENTROPY_LOSS] = true;
                        // the filter gradient adds its per-tile sums once every tile is done
                        GGML_OP_HAS_FINALIZE[GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER] = true;
                    });
}

ggml_context* ggml_init (size_t mem_size, bool no_alloc)
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);
    if (! s.initialised)
    {
        ggml_fill_tables_once();
        s.initialised = true;
    }
    for (auto& slot : s.slots)
    {
        if (slot.used)
            continue;
        const size_t page = (size_t)sysconf (_SC_PAGESIZE);
        const size_t rounded = (mem_size + page - 1) / page * page;
        void* pool = rounded > 0 ? std::aligned_alloc (page, rounded) : nullptr;
        if (pool == nullptr && mem_size > 0)
            throw ggml_error ("ctx->mem_buffer != NULL");
        slot.used = true;
        slot.context = ggml_context { mem_size, pool, true, no_alloc, 0, nullptr, nullptr, { 0, 0, nullptr } };
        return &slot.context;
    }
    return nullptr;
}

void ggml_free (ggml_context* ctx)
{
    if (ctx == nullptr)
        return;
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);
    for (auto& slot : s.slots)
        if (slot.used && &slot.context == ctx)
        {
            if (ctx->mem_buffer_owned)
                std::free (ctx->mem_buffer);
            slot.used = false;
            slot.context = {};
            return;
        }
}

size_t ggml_used_mem (const ggml_context* ctx)
{
    return ctx->objects_end == nullptr ? 0 : ctx->objects_end->offs + ctx->objects_end->size;
}

static ggml_object* ggml_new_object (ggml_context* ctx, size_t size)
{
    const size_t cur_end = ctx->objects_end == nullptr ? 0 : ctx->objects_end->offs + ctx->objects_end->size;
    const size_t size_needed = (size + GGML_MEM_ALIGN - 1) / GGML_MEM_ALIGN * GGML_MEM_ALIGN;
    if (cur_end + size_needed + sizeof (ggml_object) > ctx->mem_size)
        throw ggml_error ("not enough space in the context's memory pool");
    auto* mem = static_cast<char*> (ctx->mem_buffer);
    auto* obj = reinterpret_cast<ggml_object*> (mem + cur_end);
    *obj = ggml_object { cur_end + sizeof (ggml_object), size_needed, nullptr };
    GGML_ASSERT (((uintptr_t)(mem + obj->offs)) % GGML_MEM_ALIGN == 0);
    if (ctx->objects_end != nullptr)
        ctx->objects_end->next = obj;
    else
        ctx->objects_begin = obj;
    ctx->objects_end = obj;
    return obj;
}

static_assert (sizeof (ggml_object) % GGML_MEM_ALIGN == 0);

// the end of a tensor's last element, the padding after it left out
static size_t elements_end (const ggml_tensor* t)
{
    if (is_block_range (t->type))
        return ggml_nbytes (t);
    if (ggml_nelements (t) <= 0)
        return 0;
    size_t end = ggml_type_size (t->type);
    for (int i = 0; i < GGML_MAX_DIMS; ++i)
        end += (size_t)(t->ne[i] - 1) * t->nb[i];
    return end;
}

static const char* const view_out_of_source = "view_src == NULL || data_size + view_offs <= ggml_nbytes(view_src)";

ggml_tensor* ggml_new_tensor_impl (ggml_context* ctx, ggml_type type, int n_dims, const int64_t* ne,
                                   ggml_tensor* view_src, size_t view_offs)
{
    GGML_ASSERT (type >= 0 && type < GGML_TYPE_COUNT && ggml_type_size (type) > 0);
    GGML_ASSERT (n_dims >= 1 && n_dims <= GGML_MAX_DIMS);
    if (view_src != nullptr && view_src->view_src != nullptr)
    {
        view_offs += view_src->view_offs;
        view_src = view_src->view_src;
    }
    size_t data_size = ggml_row_size (type, ne[0]);
    for (int i = 1; i < n_dims; ++i)
        data_size *= (size_t)ne[i];
    // a view's padding is its source's next elements, which need not exist past the last row: its
    // elements lie among the source's (a strided view's are checked again once its strides are set)
    if (view_src != nullptr)
    {
        size_t elements = is_block_range (type) ? data_size : ggml_type_size (type) * (size_t)ne[0];
        for (int i = 1; i < n_dims && ! is_block_range (type); ++i)
            elements *= (size_t)ne[i];
        GGML_ASSERT_TEXT (elements + view_offs <= elements_end (view_src), view_out_of_source);
    }

    void* data = nullptr;
    size_t reserve = 0;
    if (view_src != nullptr)
        data = view_src->data != nullptr ? static_cast<char*> (view_src->data) + view_offs : nullptr;
    else if (! ctx->no_alloc)
    {
        if (ctx->scratch.data != nullptr)
        {
            if (ctx->scratch.offs + data_size > ctx->scratch.size)
                return nullptr;
            data = static_cast<char*> (ctx->scratch.data) + ctx->scratch.offs;
            ctx->scratch.offs += data_size;
        }
        else
            reserve = data_size;
    }

    ggml_object* obj = ggml_new_object (ctx, sizeof (ggml_tensor) + reserve);
    auto* t = reinterpret_cast<ggml_tensor*> (static_cast<char*> (ctx->mem_buffer) + obj->offs);
    std::memset (t, 0, sizeof (*t));
    t->type = type;
    t->n_dims = n_dims;
    for (int i = 0; i < GGML_MAX_DIMS; ++i)
        t->ne[i] = i < n_dims ? ne[i] : 1;
    t->op = GGML_OP_NONE;
    t->view_src = view_src;
    t->view_offs = view_offs;
    t->data = reserve > 0 ? static_cast<void*> (t + 1) : data;
    if (reserve > 0)
        std::memset (t->data, 0, reserve); // padding holds zeros from the start
    t->nb[0] = ggml_type_size (type);
    t->nb[1] = ggml_row_size (type, t->ne[0]);
    t->nb[2] = t->nb[1] * (size_t)t->ne[1];
    t->nb[3] = t->nb[2] * (size_t)t->ne[2];
    ctx->n_objects++;
    return t;
}

static_assert (sizeof (ggml_tensor) % GGML_MEM_ALIGN == 0, "tensor data starts right after the record");

// The bytes a setter or a row kernel reaches from a tensor's data: with rows along the first
// dimension its last row's padding too, otherwise only its elements.
static size_t touched_end (const ggml_tensor* t)
{
    if (ggml_nelements (t) <= 0)
        return 0;
    return is_block_range (t->type) || t->nb[0] == ggml_type_size (t->type) ? ggml_nbytes (t) : elements_end (t);
}

size_t ggml_tensor_room (const ggml_tensor* t)
{
    if (t->view_src == nullptr)
        return ggml_nbytes (t);
    const size_t base = ggml_nbytes (t->view_src);
    return t->view_offs < base ? base - t->view_offs : 0;
}

void ggml_check_view_extent (const ggml_tensor* view)
{
    if (view->view_src == nullptr || ggml_nelements (view) <= 0)
        return;
    // its elements among the source's, and all it reaches, padding included, in the source's storage
    if (! is_block_range (view->type))
        GGML_ASSERT_TEXT (view->view_offs + elements_end (view) <= elements_end (view->view_src), view_out_of_source);
    GGML_ASSERT_TEXT (touched_end (view) <= ggml_tensor_room (view), view_out_of_source);
}

ggml_tensor* ggml_new_tensor (ggml_context* ctx, ggml_type type, int n_dims, const int64_t* ne)
{
    return ggml_new_tensor_impl (ctx, type, n_dims, ne, nullptr, 0);
}
ggml_tensor* ggml_new_tensor_1d (ggml_context* ctx, ggml_type type, int64_t ne0)
{
    return ggml_new_tensor (ctx, type, 1, &ne0);
}
ggml_tensor* ggml_new_tensor_2d (ggml_context* ctx, ggml_type type, int64_t ne0, int64_t ne1)
{
    const int64_t ne[2] = { ne0, ne1 };
    return ggml_new_tensor (ctx, type, 2, ne);
}
ggml_tensor* ggml_new_tensor_3d (ggml_context* ctx, ggml_type type, int64_t ne0, int64_t ne1, int64_t ne2)
{
    const int64_t ne[3] = { ne0, ne1, ne2 };
    return ggml_new_tensor (ctx, type, 3, ne);
}
ggml_tensor* ggml_new_tensor_4d (ggml_context* ctx, ggml_type type, int64_t ne0, int64_t ne1, int64_t ne2, int64_t ne3)
{
    const int64_t ne[4] = { ne0, ne1, ne2, ne3 };
    return ggml_new_tensor (ctx, type, 4, ne);
}
ggml_tensor* ggml_new_f32 (ggml_context* ctx, float value)
{
    ggml_tensor* t = ggml_new_tensor_1d (ctx, GGML_TYPE_F32, 1);
    if (t->data != nullptr)
        ggml_set_f32 (t, value);
    return t;
}
ggml_tensor* ggml_dup_tensor (ggml_context* ctx, const ggml_tensor* t)
{
    return ggml_new_tensor (ctx, t->type, t->n_dims, t->ne);
}
ggml_tensor* ggml_view_tensor (ggml_context* ctx, ggml_tensor* t)
{
    ggml_tensor* v = ggml_new_tensor_impl (ctx, t->type, t->n_dims, t->ne, t, 0);
    ggml_format_name (v, "%s (view)", t->name);
    for (int i = 0; i < 4; ++i)
        v->nb[i] = t->nb[i];
    ggml_check_view_extent (v);
    return v;
}
ggml_tensor* ggml_set_name (ggml_tensor* t, const char* name)
{
    std::snprintf (t->name, sizeof (t->name), "%s", name != nullptr ? name : "");
    return t;
}
ggml_tensor* ggml_format_name (ggml_tensor* t, const char* fmt, ...)
{
    va_list args;
    va_start (args, fmt);
    std::vsnprintf (t->name, sizeof (t->name), fmt, args);
    va_end (args);
    return t;
}
const char* ggml_get_name (const ggml_tensor* t) { return t->name; }
void ggml_set_param (ggml_context* ctx, ggml_tensor* t)
{
    GGML_ASSERT_TEXT (t->grad == NULL, "tensor->grad == NULL");
    t->is_param = true;
    t->grad = ggml_dup_tensor (ctx, t);
}

// ---------------------------------------------------------------------------------------------
// Element access

static void* element (const ggml_tensor* t, int i0, int i1, int i2, int i3)
{
    return static_cast<char*> (t->data) + (int64_t)i0 * (int64_t)t->nb[0] + (int64_t)i1 * (int64_t)t->nb[1]
           + (int64_t)i2 * (int64_t)t->nb[2] + (int64_t)i3 * (int64_t)t->nb[3];
}

void ggml_set_f32_nd (ggml_tensor* t, int i0, int i1, int i2, int i3, float value)
{
    void* p = element (t, i0, i1, i2, i3);
    switch (t->type)
    {
        case GGML_TYPE_F32: *static_cast<float*> (p) = value; break;
        case GGML_TYPE_F16: *static_cast<ggml_fp16_t*> (p) = ggml_fp32_to_fp16 (value); break;
        case GGML_TYPE_I8: *static_cast<int8_t*> (p) = (int8_t)(int32_t)value; break;
        case GGML_TYPE_I16: *static_cast<int16_t*> (p) = (int16_t)(int32_t)value; break;
        case GGML_TYPE_I32: *static_cast<int32_t*> (p) = (int32_t)value; break;
        default: GGML_ASSERT (false);
    }
}

float ggml_get_f32_nd (const ggml_tensor* t, int i0, int i1, int i2, int i3)
{
    const void* p = element (t, i0, i1, i2, i3);
    switch (t->type)
    {
        case GGML_TYPE_F32: return *static_cast<const float*> (p);
        case GGML_TYPE_F16: return ggml_fp16_to_fp32 (*static_cast<const ggml_fp16_t*> (p));
        case GGML_TYPE_I8: return *static_cast<const int8_t*> (p);
        case GGML_TYPE_I16: return *static_cast<const int16_t*> (p);
        case GGML_TYPE_I32: return (float)*static_cast<const int32_t*> (p);
        default: GGML_ASSERT (false);
    }
}

ggml_tensor* ggml_set_f32 (ggml_tensor* t, float value)
{
    GGML_ASSERT (t->type == GGML_TYPE_F32 || t->type == GGML_TYPE_F16 || t->type == GGML_TYPE_I8
                 || t->type == GGML_TYPE_I16 || t->type == GGML_TYPE_I32);
    const int64_t rows = ggml_nrows (t);
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t i = 0; i < t->ne[0]; ++i)
        {
            void* p = static_cast<char*> (t->data) + r * (int64_t)t->nb[1] + i * (int64_t)t->nb[0];
            switch (t->type)
            {
                case GGML_TYPE_F32: *static_cast<float*> (p) = value; break;
                case GGML_TYPE_F16: *static_cast<ggml_fp16_t*> (p) = ggml_fp32_to_fp16 (value); break;
                case GGML_TYPE_I8: *static_cast<int8_t*> (p) = (int8_t)(int32_t)value; break;
                case GGML_TYPE_I16: *static_cast<int16_t*> (p) = (int16_t)(int32_t)value; break;
                default: *static_cast<int32_t*> (p) = (int32_t)value; break;
            }
        }
    return t;
}

float ggml_get_f32_1d (const ggml_tensor* t) { return ggml_get_f32_nd (t, 0, 0, 0, 0); }
void ggml_set_f32_1d (ggml_tensor* t, float value) { ggml_set_f32_nd (t, 0, 0, 0, 0, value); }
