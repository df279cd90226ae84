#include "ggml-pool.h"

#include <algorithm>
#include <chrono>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "ggml.h"

namespace
{
thread_local bool parkNow = false;
}

void ggml_compute_pool::park_after_job() noexcept { parkNow = true; }

ggml_compute_pool::ggml_compute_pool (int n)
{
    workers.reserve ((size_t)std::max (0, n - 1));
    try
    {
        for (int ith = 1; ith < n; ++ith)
            workers.emplace_back ([this, ith] { loop (ith); });
    }
    catch (...)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }
        started.notify_all();
        for (auto& t : workers)
            t.join();
        throw ggml_error ("cannot start the training threads");
    }
}

ggml_compute_pool::~ggml_compute_pool()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    started.notify_all();
    for (auto& t : workers)
        t.join();
}

void ggml_compute_pool::run (job fn, void* context)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        current = fn;
        currentContext = context;
        running = (int)workers.size();
        ++generation;
        announced.store (generation, std::memory_order_release);
    }
    started.notify_all();
    fn (context, 0);
    std::unique_lock<std::mutex> guard (lock);
    finished.wait (guard, [this] { return running == 0; });
}

void ggml_compute_pool::loop (int ith)
{
    uint64_t seen = 0;
    for (;;)
    {
        job fn = nullptr;
        void* context = nullptr;
        // A run follows the last within a millisecond or two when a trainer steps: waiting
        // for it on the core it has keeps the threads where they are, while a parked thread
        // is woken wherever the scheduler finds a core free, often beside another of ours.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (spinMicroseconds);
        for (int i = 0; ! std::exchange (parkNow, false) && announced.load (std::memory_order_acquire) == seen; ++i)
        {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
            if ((i & 63) == 63 && std::chrono::steady_clock::now() > until)
                break;
        }
        {
            std::unique_lock<std::mutex> guard (lock);
            started.wait (guard, [&] { return stopping || generation != seen; });
            if (stopping)
                return;
            seen = generation;
            fn = current;
            context = currentContext;
        }
        fn (context, ith);
        bool last = false;
        {
            std::lock_guard<std::mutex> guard (lock);
            last = --running == 0;
        }
        if (last)
            finished.notify_one();
    }
}
