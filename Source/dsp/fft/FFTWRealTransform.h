#pragma once

#include <cstddef>
#include <mutex>

namespace Tavrin
{

// FFTW's planner is not thread-safe: every plan creation and destruction in the process
// goes through this mutex. Executing a plan needs no lock.
std::mutex& fftwPlannerMutex();

// Unnormalised real FFT of one size on FFTW, in single (float) or double precision, with
// its own aligned buffers: a real signal of n values and a spectrum of n / 2 + 1 complex
// values (interleaved re, im; X[k] = sum x[j] e^(-2 pi i j k / n)). Plans are made once per
// size and precision, with FFTW_ESTIMATE, shared by all instances and destroyed with the last
// that uses them; init and the destructor plan, allocate and free (never on the audio thread),
// the transforms do not.
template <typename T>
class FFTWRealTransform
{
public:
    FFTWRealTransform() = default;
    ~FFTWRealTransform();

    FFTWRealTransform (const FFTWRealTransform&) = delete;
    FFTWRealTransform& operator= (const FFTWRealTransform&) = delete;

    // n = 0 releases everything. Returns false (and holds nothing) when FFTW cannot plan.
    bool init (std::size_t n);
    std::size_t size() const noexcept { return n_; }
    // How many sizes' plans of this precision the transforms share now, for tests.
    static int sharedPlanSizes();

    T* signal() noexcept { return signal_; }
    T* spectrum() noexcept { return spectrum_; } // 2 * (n / 2 + 1) values
    const T* signal() const noexcept { return signal_; }
    const T* spectrum() const noexcept { return spectrum_; }
    std::size_t numBins() const noexcept { return n_ / 2 + 1; }

    void forward() noexcept; // signal -> spectrum; the signal is kept
    void inverse() noexcept; // spectrum -> signal times n; the spectrum is overwritten
    // The same into out, which is another transform's signal of this size (FFTW's alignment);
    // the signal is kept.
    void inverse (T* out) noexcept;

    // Loads n samples of any type into the signal and transforms them.
    template <typename S>
    void forwardFrom (const S* in) noexcept
    {
        for (std::size_t j = 0; j < n_; ++j)
            signal_[j] = static_cast<T> (in[j]);
        forward();
    }

    // Inverse transform, then out[j] = scale * signal[j].
    template <typename S>
    void inverseTo (S* out, T scale) noexcept
    {
        inverse();
        for (std::size_t j = 0; j < n_; ++j)
            out[j] = static_cast<S> (signal_[j] * scale);
    }

private:
    void release();

    std::size_t n_ = 0;
    T* signal_ = nullptr;
    T* spectrum_ = nullptr;
    void* forwardPlan_ = nullptr;
    void* inversePlan_ = nullptr;
};

extern template class FFTWRealTransform<float>;
extern template class FFTWRealTransform<double>;

// Split layout on a transform: re[k], im[k] = X[k] for k <= n / 2, with the imaginary parts
// of the DC and (even n) Nyquist bins exactly 0. S is the caller's sample type.
template <typename T, typename S>
void forwardToSplit (FFTWRealTransform<T>& t, const S* in, S* re, S* im) noexcept
{
    const std::size_t n = t.size();
    if (n == 0)
        return;
    t.forwardFrom (in);
    const T* X = t.spectrum();
    for (std::size_t k = 0; k < t.numBins(); ++k)
    {
        re[k] = static_cast<S> (X[2 * k]);
        im[k] = static_cast<S> (X[2 * k + 1]);
    }
    im[0] = S (0);
    if ((n & 1) == 0)
        im[n / 2] = S (0);
}

// Inverse of forwardToSplit: out[j] = scale * the unnormalised inverse (scale 1 / n gives
// back the signal). The imaginary parts of DC and Nyquist are ignored.
template <typename T, typename S>
void inverseFromSplit (FFTWRealTransform<T>& t, S* out, const S* re, const S* im, T scale) noexcept
{
    const std::size_t n = t.size();
    if (n == 0)
        return;
    T* X = t.spectrum();
    for (std::size_t k = 0; k < t.numBins(); ++k)
    {
        X[2 * k] = static_cast<T> (re[k]);
        X[2 * k + 1] = static_cast<T> (im[k]);
    }
    X[1] = T (0);
    if ((n & 1) == 0)
        X[n + 1] = T (0);
    t.inverseTo (out, scale);
}

} // namespace Tavrin
