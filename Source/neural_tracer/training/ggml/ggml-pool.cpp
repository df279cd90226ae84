#include "ggml-pool.h"

#include <algorithm>

#include "ggml.h"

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
