/*
 * Runs cabinet preparation against concurrent change: the test thread prepares and processes again
 * and again while other threads move parameters or plan FFTs. Trouble shows as non-finite samples,
 * extra threads, crashes or hangs, not as a wrong sound. The helper threads hold references to the
 * test's objects and loop on an atomic flag, so a test must set the flag and join them before
 * those objects go out of scope.
 */
#include "chain/ChainCabinets.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <dirent.h>
#include <thread>
#include <vector>

using namespace Tavrin;

namespace
{
// Each thread of the process has one entry below /proc/self/task on Linux; names starting with a
// dot are the folder's own entries. Gives 0 where the folder cannot be opened.
int countThreads()
{
    int n = 0;
    if (DIR* d = opendir ("/proc/self/task"))
    {
        while (dirent* e = readdir (d))
            n += e->d_name[0] != '.';
        closedir (d);
    }
    return n;
}

// Processes in place through one buffer, so each call gets the output of the one before and a
// non-finite value is carried on to the check. Needs a block of at least 1 because x[0] is
// written. A failed ASSERT leaves this helper only; the calling test goes on.
void runBlocks (ChainCabinets& cabinets, int block, int count)
{
    std::vector<double> x (static_cast<size_t> (block), 0.0);
    for (int b = 0; b < count; ++b)
    {
        x[0] = 1.0;
        for (int c = 0; c < 2; ++c)
        {
            cabinets.processGrid (c, x.data(), block);
            cabinets.processDual (c, x.data(), block);
        }
        for (double v : x)
            ASSERT_TRUE (std::isfinite (v));
    }
}

// A setting thread that keeps moving both cabinets' microphones until done is set.
std::thread moveMicrophones (ChainCabinets& cabinets, const std::atomic<bool>& done)
{
    return std::thread (
        [&cabinets, &done]
        {
            for (int i = 0; ! done.load(); ++i)
            {
                // Steps from 0 to 1 in sixteenths and starts over: i = 20 gives 3 / 16.
                const float v = static_cast<float> (i % 17) / 16.0f;
                cabinets.setGridParameter (i % 3, v, 1.0f - v);
                // Alternates between indices 0 to 2 and 10 to 12: i = 5 gives 12.
                cabinets.setDualParameter ((i % 3) + 10 * (i & 1), 1.0f - v, v);
                std::this_thread::yield();
            }
        });
}
} // namespace

// What a host does on insert, export and re-activation: prepares again with other block
// sizes while microphone moves rebuild on the workers and a setting thread moves more.
TEST (CabinetPrepareStress, RepeatedPreparesWhileMicrophonesRebuild)
{
    ChainCabinets cabinets;
    cabinets.setGridActive (true);
    cabinets.setDualActive (true);
    cabinets.prepare (48000.0f, 1024);
    runBlocks (cabinets, 1024, 2);
    // Counted after the first prepare and blocks, so threads started by then belong to the
    // baseline.
    const int threadsAtStart = countThreads();

    std::atomic<bool> done { false };
    std::thread settings = moveMicrophones (cabinets, done);

    const int blocks[] = { 1024, 512, 2048, 64, 1024 };
    const float rates[] = { 48000.0f, 44100.0f, 96000.0f };
    int peakThreads = 0;
    for (int i = 0; i < 60; ++i)
    {
        const int block = blocks[i % 5];
        cabinets.prepare (rates[i % 3], block);
        cabinets.reset();
        runBlocks (cabinets, block, 2);
        // The second size differs from the first in every round: i = 1 goes from 512 to 64.
        cabinets.prepare (48000.0f, blocks[(i + 2) % 5]);
        runBlocks (cabinets, blocks[(i + 2) % 5], 1);
        peakThreads = std::max (peakThreads, countThreads());
    }
    done.store (true);
    settings.join();
    cabinets.settle();
    // The last prepare, at i = 59, was for 512 samples, so these blocks are longer than the
    // prepared size.
    runBlocks (cabinets, 2048, 2);
    EXPECT_LE (peakThreads, threadsAtStart + 1); // the setting thread, no new workers
}

#include "chain/KorvelTracer.h"
#include "support/TestMarks.h"

// The same through the whole chain, as the processor prepares it.
TEST (CabinetPrepareStress, TracerPreparesWhileCabinetValuesMove)
{
    KorvelTracer tracer;
    tracer.setSampleRate (48000.0f);
    tracer.setMaximumBlockSize (1024);
    tracer.settleCabinets();
    const int threadsAtStart = countThreads();
    std::atomic<bool> done { false };
    std::thread settings (
        [&]
        {
            for (int i = 0; ! done.load(); ++i)
            {
                tracer.setParameterValue (102 + (i % 3), static_cast<float> (i % 11) / 10.0f);
                std::this_thread::yield();
            }
        });
    const int blocks[] = { 1024, 512, 2048 };
    std::vector<double> l (2048, 0.1), r (2048, 0.1), ol (2048), orr (2048);
    int peakThreads = 0;
    for (int i = 0; i < 20; ++i)
    {
        tracer.setNonRealtime ((i & 1) != 0);
        tracer.setSampleRate (48000.0f);
        tracer.setMaximumBlockSize (blocks[i % 3]);
        tracer.settleCabinets();
        tracer.processDoubleStereo (l.data(), r.data(), ol.data(), orr.data(), blocks[i % 3]);
        tracer.setMaximumBlockSize (blocks[(i + 1) % 3]);
        tracer.settleCabinets();
        tracer.processDoubleStereo (l.data(), r.data(), ol.data(), orr.data(), blocks[(i + 1) % 3]);
        peakThreads = std::max (peakThreads, countThreads());
    }
    done.store (true);
    settings.join();
    EXPECT_LE (peakThreads, threadsAtStart + 1);
}

// The host plans its own transforms (an export's analysis) while it prepares the chain again
// and the workers rebuild: FFTW's planner is shared with it.
KORVEL_SLOW ("CabinetPrepareStress.HostPlansTransformsWhileCabinetsPrepare");
// Has no expectation to meet: it passes by running through. By default FFTW lets only plan
// execution run in parallel, while making and destroying plans touches shared state.
TEST (CabinetPrepareStress, HostPlansTransformsWhileCabinetsPrepare)
{
    ChainCabinets cabinets;
    cabinets.setGridActive (true);
    cabinets.setDualActive (true);
    cabinets.prepare (48000.0f, 1024);
    std::atomic<bool> done { false };
    std::thread host (
        [&]
        {
            std::vector<float> in (1 << 16), out (1 << 16);
            for (int i = 0; ! done.load(); ++i)
            {
                // Sizes run from 96 to 5095, within the 65536-sample buffers, and repeat only
                // after 5000 plans.
                const int n = 96 + (i * 37) % 5000;
                fftwf_plan p = fftwf_plan_r2r_1d (n, in.data(), out.data(), FFTW_R2HC, FFTW_ESTIMATE);
                fftwf_destroy_plan (p);
            }
        });
    std::thread settings = moveMicrophones (cabinets, done);
    // Holds the longest block below, at most 17 + 3999 = 4016 samples.
    std::vector<double> x (4096, 0.0);
    for (int i = 0; i < 150; ++i)
    {
        const int block = 17 + (i * 131) % 4000; // fresh FFT sizes
        cabinets.prepare (48000.0f + (i % 3) * 1000.0f, block);
        for (int c = 0; c < 2; ++c)
        {
            cabinets.processGrid (c, x.data(), block);
            cabinets.processDual (c, x.data(), block);
        }
    }
    done.store (true);
    host.join();
    settings.join();
}
