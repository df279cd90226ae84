#pragma once

#include <algorithm>
#include <memory>

namespace Tavrin
{

// Run-time memory and per-sample recursion of an IIR filter of order N. Coefficient
// arrays hold N + 1 entries, entry i the coefficient of z^-i; the denominator's a0 is
// taken to be 1 and never read. Neither structure allocates or divides while processing.
//
// Besides the run-time order versions, each structure offers block and sample steps with
// the order as a template argument, which the filters of a fixed order use in their loops.

// Direct form I: entry k of the histories holds x[n-k] and y[n-k].
template <class T>
class DFI
{
public:
    int order;
    std::unique_ptr<T[]> inputHistory;
    std::unique_ptr<T[]> outputHistory;

    explicit DFI (int n)
        : order (n)
        , inputHistory (std::make_unique<T[]> (static_cast<size_t> (n + 1)))
        , outputHistory (std::make_unique<T[]> (static_cast<size_t> (n + 1)))
    {
    }

    virtual ~DFI() = default;

    DFI (const DFI&) = delete;
    DFI& operator= (const DFI&) = delete;

    T processSample (T x, const T* b, const T* a) noexcept
    {
        return step (x, b, a, inputHistory.get(), outputHistory.get(), order);
    }

    template <int N>
    T processSample (T x, const T* b, const T* a) noexcept
    {
        return step (x, b, a, inputHistory.get(), outputHistory.get(), N);
    }

    // Same result as count calls of processSample; in and out may be the same buffer.
    template <int N>
    void processBlock (const T* in, T* out, int count, const T* b, const T* a) noexcept
    {
        T xh[N + 1], yh[N + 1], bb[N + 1], aa[N + 1];
        for (int i = 0; i <= N; ++i)
        {
            xh[i] = inputHistory[i];
            yh[i] = outputHistory[i];
            bb[i] = b[i];
            aa[i] = a[i];
        }

        for (int s = 0; s < count; ++s)
            out[s] = step (in[s], bb, aa, xh, yh, N);

        for (int i = 0; i <= N; ++i)
        {
            inputHistory[i] = xh[i];
            outputHistory[i] = yh[i];
        }
    }

    void reset() noexcept
    {
        for (int i = 0; i <= order; ++i)
            inputHistory[i] = outputHistory[i] = T (0);
    }

    static T step (T x, const T* b, const T* a, T* xh, T* yh, int n) noexcept
    {
        xh[0] = x;
        T y = b[0] * x;
        for (int i = 1; i <= n; ++i)
            y = y + (b[i] * xh[i] - a[i] * yh[i]);
        yh[0] = y;
        for (int k = n; k >= 1; --k)
        {
            xh[k] = xh[k - 1];
            yh[k] = yh[k - 1];
        }
        return y;
    }
};

// Transposed direct form II: N state values, for N >= 1.
template <class T>
class TDFII
{
public:
    int order;
    std::unique_ptr<T[]> state;
    // Copied into the state by reset; nothing else writes it, so it stays zero.
    std::unique_ptr<T[]> resetState;

    explicit TDFII (int n)
        : order (n)
        , state (std::make_unique<T[]> (static_cast<size_t> (n > 0 ? n : 1)))
        , resetState (std::make_unique<T[]> (static_cast<size_t> (n > 0 ? n : 1)))
    {
    }

    virtual ~TDFII() = default;

    TDFII (const TDFII&) = delete;
    TDFII& operator= (const TDFII&) = delete;

    T processSample (T x, const T* b, const T* a) noexcept { return step (x, b, a, state.get(), order); }

    template <int N>
    T processSample (T x, const T* b, const T* a) noexcept
    {
        return step (x, b, a, state.get(), N);
    }

    // The recursion with its coefficients and state held in locals, for a filter stepped
    // inside another loop: ticks give what processSample calls would; storeTo hands the
    // state back.
    template <int N>
    struct Held
    {
        T s[N], b[N + 1], a[N + 1];

        Held (const TDFII& f, const T* numerator, const T* denominator) noexcept
        {
            std::copy_n (f.state.get(), N, s);
            std::copy_n (numerator, N + 1, b);
            std::copy_n (denominator, N + 1, a);
        }

        [[gnu::always_inline]] T tick (T x) noexcept { return step (x, b, a, s, N); }

        void storeTo (TDFII& f) const noexcept { std::copy_n (s, N, f.state.get()); }
    };

    template <int N>
    void processBlock (const T* in, T* out, int count, const T* b, const T* a) noexcept
    {
        Held<N> held (*this, b, a);
        for (int k = 0; k < count; ++k)
            out[k] = held.tick (in[k]);
        held.storeTo (*this);
    }

    void reset() noexcept
    {
        for (int i = 0; i < order; ++i)
            state[i] = resetState[i];
    }

    // In line: the filters that step sample by sample call it once a sample.
    [[gnu::always_inline]] static T step (T x, const T* b, const T* a, T* s, int n) noexcept
    {
        const T y = b[0] * x + s[0];
        for (int i = 1; i < n; ++i)
            s[i - 1] = b[i] * x + s[i] - a[i] * y;
        s[n - 1] = b[n] * x - a[n] * y;
        return y;
    }
};

} // namespace Tavrin
