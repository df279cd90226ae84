#include "dsp/fft/FFTWRealTransform.h"

#include <fftw3.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <tuple>
#include <type_traits>

namespace Tavrin
{

namespace
{
// FFTW's planner is one per process, shared with the host and the other plug-ins, and they
// do not take our mutex (a host's export analysis plans while it prepares us again). FFTW's
// own lock, once installed, serialises every caller's planning. Without the library our
// own plans are still serialised.
void installSharedPlannerLock (const char* library, const char* function) noexcept
{
    void* handle = dlopen (library, RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr)
        return;
    if (auto* install = reinterpret_cast<void (*)()> (dlsym (handle, function)))
        install();
    // Kept loaded: the hooks it installed live in it.
}
} // namespace

std::mutex& fftwPlannerMutex()
{
    static std::mutex mutex;
    static const bool sharedLockInstalled = []
    {
        installSharedPlannerLock ("libfftw3_threads.so.3", "fftw_make_planner_thread_safe");
        installSharedPlannerLock ("libfftw3f_threads.so.3", "fftwf_make_planner_thread_safe");
        return true;
    }();
    (void)sharedLockInstalled;
    return mutex;
}

namespace
{

template <typename T>
struct FFTW;

template <>
struct FFTW<double>
{
    using Plan = fftw_plan;
    static void* allocate (std::size_t count) { return fftw_malloc (sizeof (double) * count); }
    static void release (void* p) { fftw_free (p); }
    static Plan forward (int n, double* in, double* out)
    {
        return fftw_plan_dft_r2c_1d (n, in, reinterpret_cast<fftw_complex*> (out), FFTW_ESTIMATE);
    }
    static Plan inverse (int n, double* in, double* out)
    {
        return fftw_plan_dft_c2r_1d (n, reinterpret_cast<fftw_complex*> (in), out, FFTW_ESTIMATE);
    }
    static void destroy (Plan p) { fftw_destroy_plan (p); }
    static void executeForward (void* p, double* in, double* out)
    {
        fftw_execute_dft_r2c (static_cast<Plan> (p), in, reinterpret_cast<fftw_complex*> (out));
    }
    static void executeInverse (void* p, double* in, double* out)
    {
        fftw_execute_dft_c2r (static_cast<Plan> (p), reinterpret_cast<fftw_complex*> (in), out);
    }
};

template <>
struct FFTW<float>
{
    using Plan = fftwf_plan;
    static void* allocate (std::size_t count) { return fftwf_malloc (sizeof (float) * count); }
    static void release (void* p) { fftwf_free (p); }
    static Plan forward (int n, float* in, float* out)
    {
        return fftwf_plan_dft_r2c_1d (n, in, reinterpret_cast<fftwf_complex*> (out), FFTW_ESTIMATE);
    }
    static Plan inverse (int n, float* in, float* out)
    {
        return fftwf_plan_dft_c2r_1d (n, reinterpret_cast<fftwf_complex*> (in), out, FFTW_ESTIMATE);
    }
    static void destroy (Plan p) { fftwf_destroy_plan (p); }
    static void executeForward (void* p, float* in, float* out)
    {
        fftwf_execute_dft_r2c (static_cast<Plan> (p), in, reinterpret_cast<fftwf_complex*> (out));
    }
    static void executeInverse (void* p, float* in, float* out)
    {
        fftwf_execute_dft_c2r (static_cast<Plan> (p), reinterpret_cast<fftwf_complex*> (in), out);
    }
};

// Plans shared by every transform of the same size and precision, destroyed with the last
// transform that uses them, so none stays once the last instance has gone. Only touched with
// the planner mutex held.
template <typename T>
struct PlanCache
{
    struct Plans
    {
        typename FFTW<T>::Plan forward = nullptr;
        typename FFTW<T>::Plan inverse = nullptr;
        int users = 0;
    };

    std::map<std::size_t, Plans> plans;

    static PlanCache& instance()
    {
        // Never destroyed: a transform may end in a static's destructor after it would have
        // gone, and by then every transform has let its plans go, so nothing is kept.
        static PlanCache& cache = *new PlanCache();
        return cache;
    }

    // Caller holds the planner mutex; the transform is a user of the plans it gets.
    const Plans* get (std::size_t n)
    {
        if (auto it = plans.find (n); it != plans.end())
        {
            ++it->second.users;
            return &it->second;
        }

        // Planned on scratch arrays allocated like the instances' own, so that the plans
        // suit any of them (FFTW_ESTIMATE does not touch the contents).
        T* in = static_cast<T*> (FFTW<T>::allocate (n));
        T* out = static_cast<T*> (FFTW<T>::allocate (2 * (n / 2 + 1)));
        Plans p;
        if (in != nullptr && out != nullptr)
        {
            p.forward = FFTW<T>::forward (static_cast<int> (n), in, out);
            p.inverse = FFTW<T>::inverse (static_cast<int> (n), out, in);
        }
        FFTW<T>::release (in);
        FFTW<T>::release (out);
        if (p.forward == nullptr || p.inverse == nullptr)
        {
            if (p.forward != nullptr)
                FFTW<T>::destroy (p.forward);
            if (p.inverse != nullptr)
                FFTW<T>::destroy (p.inverse);
            return nullptr;
        }
        p.users = 1;
        return &plans.emplace (n, p).first->second;
    }

    // Caller holds the planner mutex: a user of size n's plans lets them go.
    void drop (std::size_t n)
    {
        auto it = plans.find (n);
        if (it == plans.end() || --it->second.users > 0)
            return;
        FFTW<T>::destroy (it->second.forward);
        FFTW<T>::destroy (it->second.inverse);
        plans.erase (it);
    }

    int size() const noexcept { return static_cast<int> (plans.size()); }
};

} // namespace

template <typename T>
FFTWRealTransform<T>::~FFTWRealTransform()
{
    release();
}

template <typename T>
void FFTWRealTransform<T>::release()
{
    if (forwardPlan_ != nullptr)
    {
        std::lock_guard<std::mutex> lock (fftwPlannerMutex());
        PlanCache<T>::instance().drop (n_);
    }
    FFTW<T>::release (signal_);
    FFTW<T>::release (spectrum_);
    signal_ = spectrum_ = nullptr;
    forwardPlan_ = inversePlan_ = nullptr;
    n_ = 0;
}

template <typename T>
bool FFTWRealTransform<T>::init (std::size_t n)
{
    if (n == n_)
        return true;
    release();
    if (n == 0 || n > static_cast<std::size_t> (1) << 30)
        return n == 0;

    signal_ = static_cast<T*> (FFTW<T>::allocate (n));
    spectrum_ = static_cast<T*> (FFTW<T>::allocate (2 * (n / 2 + 1)));
    if (signal_ == nullptr || spectrum_ == nullptr)
    {
        release();
        return false;
    }
    std::memset (signal_, 0, sizeof (T) * n);
    std::memset (spectrum_, 0, sizeof (T) * 2 * (n / 2 + 1));
    {
        std::lock_guard<std::mutex> lock (fftwPlannerMutex());
        const auto* plans = PlanCache<T>::instance().get (n);
        if (plans == nullptr)
        {
            release();
            return false;
        }
        forwardPlan_ = plans->forward;
        inversePlan_ = plans->inverse;
    }
    n_ = n;
    return true;
}

template <typename T>
void FFTWRealTransform<T>::forward() noexcept
{
    if (n_ != 0)
        FFTW<T>::executeForward (forwardPlan_, signal_, spectrum_);
}

template <typename T>
void FFTWRealTransform<T>::inverse() noexcept
{
    if (n_ != 0)
        FFTW<T>::executeInverse (inversePlan_, spectrum_, signal_);
}

template <typename T>
void FFTWRealTransform<T>::inverse (T* out) noexcept
{
    if (n_ != 0)
        FFTW<T>::executeInverse (inversePlan_, spectrum_, out);
}

template <typename T>
int FFTWRealTransform<T>::sharedPlanSizes()
{
    std::lock_guard<std::mutex> lock (fftwPlannerMutex());
    return PlanCache<T>::instance().size();
}

template class FFTWRealTransform<float>;
template class FFTWRealTransform<double>;

} // namespace Tavrin
