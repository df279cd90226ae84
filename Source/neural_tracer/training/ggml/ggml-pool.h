#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// The CPU back end's workers, started once for the back end's life (a training session) and
// parked on a condition variable between graph runs (after waiting 2 ms on their cores for the
// next), so a run costs no thread start and an idle trainer costs no CPU. The caller of run is worker 0; the pool holds the others.
class ggml_compute_pool
{
public:
    using job = void (*) (void* context, int ith);

    // n_threads in all, the caller included: n_threads - 1 threads are started.
    explicit ggml_compute_pool (int n_threads);
    ~ggml_compute_pool();
    ggml_compute_pool (const ggml_compute_pool&) = delete;
    ggml_compute_pool& operator= (const ggml_compute_pool&) = delete;

    int n_threads() const noexcept { return (int)workers.size() + 1; }

    // Runs fn (context, ith) on every worker (ith 1 .. n_threads - 1) and on the calling thread
    // (ith 0), and returns when all have returned. One run at a time.
    void run (job fn, void* context);

    // From a job: the worker running it parks as soon as it returns instead of waiting on its
    // core, which it has handed to another thread.
    static void park_after_job() noexcept;

private:
    void loop (int ith);

    std::vector<std::thread> workers;
    std::mutex lock;
    std::condition_variable started, finished;
    uint64_t generation = 0;
    // generation, read without the lock by a worker that waits a little before it parks
    std::atomic<uint64_t> announced { 0 };
    // how long a worker waits so before it parks, in microseconds
    static constexpr int spinMicroseconds = 2000;
    int running = 0;
    bool stopping = false;
    job current = nullptr;
    void* currentContext = nullptr;
};
