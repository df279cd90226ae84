#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Tavrin
{

// Small dense column-major tensor of the neural runtime and of the trainer: dim0 = channels,
// dim1 = time steps, dim2 = depth (taps of a convolution weight). An owning tensor is always
// packed; a view borrows the elements of another tensor for one step and never outlives it.
template <class T>
class NeuralArray
{
public:
    NeuralArray() = default;
    NeuralArray (uint64_t rows, uint64_t cols, uint64_t depth = 1) { resize (rows, cols, depth); }

    NeuralArray (const NeuralArray& other) { *this = other; }
    NeuralArray& operator= (const NeuralArray& other)
    {
        if (this == &other)
            return *this;
        if (other.isView)
        {
            storage.clear();
            dim0 = other.dim0, dim1 = other.dim1, dim2 = other.dim2;
            stride0 = other.stride0, stride1 = other.stride1, stride2 = other.stride2;
            data = other.data;
            isView = true;
            return *this;
        }
        storage = other.storage;
        dim0 = other.dim0, dim1 = other.dim1, dim2 = other.dim2;
        stride0 = other.stride0, stride1 = other.stride1, stride2 = other.stride2;
        data = storage.data();
        isView = false;
        return *this;
    }
    NeuralArray (NeuralArray&& other) noexcept { *this = std::move (other); }
    NeuralArray& operator= (NeuralArray&& other) noexcept
    {
        storage = std::move (other.storage);
        dim0 = other.dim0, dim1 = other.dim1, dim2 = other.dim2;
        stride0 = other.stride0, stride1 = other.stride1, stride2 = other.stride2;
        isView = other.isView;
        data = isView ? other.data : storage.data();
        other.data = other.storage.data();
        other.dim0 = other.dim1 = other.dim2 = 0;
        other.isView = false;
        return *this;
    }

    // Leading elements stay, added ones are zero. Since the layout is column-major a change of
    // the column count alone keeps the leading columns in place.
    void resize (uint64_t rows, uint64_t cols, uint64_t depth = 1)
    {
        if (isView)
            throw std::runtime_error ("Cannot resize a view");
        storage.resize (static_cast<size_t> (rows * cols * depth), T (0));
        dim0 = rows, dim1 = cols, dim2 = depth;
        stride0 = 1;
        stride1 = static_cast<int64_t> (rows);
        stride2 = static_cast<int64_t> (rows * cols);
        data = storage.data();
    }

    // Room for later resizes up to this many elements without allocating (owning tensors).
    void reserve (uint64_t elements)
    {
        if (isView)
            throw std::runtime_error ("Cannot resize a view");
        storage.reserve (static_cast<size_t> (elements));
        data = storage.data();
    }

    void fill (T value) noexcept
    {
        if (isPacked())
        {
            for (uint64_t i = 0, n = size(); i < n; ++i)
                data[i] = value;
            return;
        }
        for (uint64_t k = 0; k < dim2; ++k)
            for (uint64_t j = 0; j < dim1; ++j)
                for (uint64_t i = 0; i < dim0; ++i)
                    at (i, j, k) = value;
    }
    void zero() noexcept { fill (T (0)); }

    // Columns first .. last-1. last == INT64_MAX means every column; a negative last counts
    // from the end (-1 leaves out the last column).
    static NeuralArray view (const NeuralArray& source, int64_t first,
                             int64_t last = std::numeric_limits<int64_t>::max())
    {
        const auto cols = static_cast<int64_t> (source.dim1);
        if (last == std::numeric_limits<int64_t>::max())
            last = cols;
        if (cols > 0)
            while (last < 0)
                last += cols;
        if (source.dim0 == 0)
            throw std::runtime_error ("Invalid view range 0");
        if (first < 0 || first >= cols || last <= first || last > cols)
            throw std::runtime_error ("Invalid view range 1");
        if (source.dim2 == 0)
            throw std::runtime_error ("Invalid view range 2");
        NeuralArray v;
        v.dim0 = source.dim0;
        v.dim1 = static_cast<uint64_t> (last - first);
        v.dim2 = source.dim2;
        v.stride0 = source.stride0, v.stride1 = source.stride1, v.stride2 = source.stride2;
        v.data = source.data + first * source.stride1;
        v.isView = true;
        return v;
    }

    NeuralArray& copyFrom (const NeuralArray& source)
    {
        if (! sameShape (source))
            throw std::runtime_error ("Cannot copy from tensor with different shape");
        if (dim0 == 0 || dim1 == 0 || dim2 == 0)
            return *this;
        if (source.isPacked() && stride0 == 1 && stride1 == static_cast<int64_t> (dim0) && stride2 == source.stride2)
        {
            std::memmove (data, source.data, static_cast<size_t> (size()) * sizeof (T));
            return *this;
        }
        for (uint64_t k = 0; k < dim2; ++k)
            for (uint64_t j = 0; j < dim1; ++j)
                for (uint64_t i = 0; i < dim0; ++i)
                    at (i, j, k) = source.at (i, j, k);
        return *this;
    }

    // out = a - b; a and b may look into one tensor, out may be either of them.
    static void subtract (const NeuralArray& a, const NeuralArray& b, NeuralArray& out)
    {
        if (! a.sameShape (b) || ! a.sameShape (out))
            throw std::runtime_error ("Cannot subtract tensors with different shapes");
        if (a.isPacked() && b.isPacked() && out.isPacked())
        {
            for (uint64_t i = 0, n = a.size(); i < n; ++i)
                out.data[i] = a.data[i] - b.data[i];
            return;
        }
        for (uint64_t k = 0; k < a.dim2; ++k)
            for (uint64_t j = 0; j < a.dim1; ++j)
                for (uint64_t i = 0; i < a.dim0; ++i)
                    out.at (i, j, k) = a.at (i, j, k) - b.at (i, j, k);
    }

    void add (const NeuralArray& other)
    {
        if (! sameShape (other))
            throw std::runtime_error ("Cannot add tensor with different shape");
        if (isPacked() && other.isPacked())
        {
            for (uint64_t i = 0, n = size(); i < n; ++i)
                data[i] += other.data[i];
            return;
        }
        for (uint64_t k = 0; k < dim2; ++k)
            for (uint64_t j = 0; j < dim1; ++j)
                for (uint64_t i = 0; i < dim0; ++i)
                    at (i, j, k) += other.at (i, j, k);
    }

    bool isPacked() const noexcept
    {
        return stride0 == 1 && stride1 == static_cast<int64_t> (dim0) && stride2 == static_cast<int64_t> (dim0 * dim1);
    }
    bool sameShape (const NeuralArray& o) const noexcept { return dim0 == o.dim0 && dim1 == o.dim1 && dim2 == o.dim2; }
    uint64_t size() const noexcept { return dim0 * dim1 * dim2; }

    T& at (uint64_t i, uint64_t j, uint64_t k = 0) noexcept
    {
        return data[static_cast<int64_t> (i) * stride0 + static_cast<int64_t> (j) * stride1
                    + static_cast<int64_t> (k) * stride2];
    }
    const T& at (uint64_t i, uint64_t j, uint64_t k = 0) const noexcept
    {
        return data[static_cast<int64_t> (i) * stride0 + static_cast<int64_t> (j) * stride1
                    + static_cast<int64_t> (k) * stride2];
    }
    T* column (uint64_t j) noexcept { return data + static_cast<int64_t> (j) * stride1; }
    const T* column (uint64_t j) const noexcept { return data + static_cast<int64_t> (j) * stride1; }

    std::vector<T> storage;
    uint64_t dim0 = 0, dim1 = 0, dim2 = 0;
    int64_t stride0 = 1, stride1 = 0, stride2 = 0;
    T* data = nullptr;
    bool isView = false;
};

using FloatArray = NeuralArray<float>;
using DoubleArray = NeuralArray<double>;

} // namespace Tavrin

using FloatArray = Tavrin::FloatArray;
using DoubleArray = Tavrin::DoubleArray;
