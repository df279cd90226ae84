#include "neural_tracer/training/TrainingDataset.h"

#include <stdexcept>

namespace Tavrin
{

TrainingDataset::TrainingDataset (const FloatArray& in, const FloatArray& out)
{
    if (in.dim0 != out.dim0)
        throw std::runtime_error ("Data in and out have different number of samples");
    if (in.dim1 != 1 || in.dim2 != 1)
        throw std::runtime_error ("Data in has wrong shape");
    if (out.dim1 != 1 || out.dim2 != 1)
        throw std::runtime_error ("Data out has wrong shape");
    data_in.resize (in.dim0, 1, 1);
    data_out.resize (out.dim0, 1, 1);
    for (uint64_t i = 0; i < in.dim0; ++i)
    {
        data_in.data[i] = in.data[static_cast<int64_t> (i) * in.stride0];
        data_out.data[i] = out.data[static_cast<int64_t> (i) * out.stride0];
    }
}

void TrainingDataset::fillBatch (ggml_tensor* X, ggml_tensor* Y, int slot, int segment) const
{
    if (X == nullptr || Y == nullptr || X->data == nullptr || Y->data == nullptr)
        throw std::runtime_error ("Batch tensors are not placed");
    const int64_t L = Y->ne[0];
    const int64_t R = X->ne[0] - L;
    if (R < 0 || X->ne[1] != 1 || Y->ne[1] != 1 || X->ne[2] != Y->ne[2] || X->ne[3] != 1 || Y->ne[3] != 1)
        throw std::runtime_error ("Batch tensors have wrong shape");
    if (slot < 0 || slot >= X->ne[2])
        throw std::runtime_error ("Batch slot out of range");
    const int64_t n = static_cast<int64_t> (data_in.dim0);
    const int64_t start = static_cast<int64_t> (segment) * L;
    if (segment < 0 || start > n)
        throw std::runtime_error ("Segment starts past the end of the data");
    for (int64_t p = 0; p < R; ++p)
    {
        const int64_t q = start - R + p;
        ggml_set_f32_nd (X, (int)p, 0, slot, 0, q >= 0 ? data_in.data[q] : 0.0f);
    }
    for (int64_t j = 0; j < L; ++j)
    {
        const bool inside = start + j < n;
        ggml_set_f32_nd (X, (int)(R + j), 0, slot, 0, inside ? data_in.data[start + j] : 0.0f);
        ggml_set_f32_nd (Y, (int)j, 0, slot, 0, inside ? data_out.data[start + j] : 0.0f);
    }
}

} // namespace Tavrin
