/*
 * Runs a stage through repeated prepares, releases and blocks on one thread while a second thread
 * keeps moving its cabinet parameters. The template stress holds the shared loop, and each test
 * passes in the stage, how to move it and how to settle its crossfades. What is checked is that
 * the output stays finite.
 */
#include "cabinet/stages/KorvelIRPostProcessor.h"
#include "cabinet/stages/KorvelIRPostProcessorV2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace Tavrin;

namespace
{
template <class Stage, class Move, class Settle>
void stress (Stage& stage, Move&& move, Settle&& settle)
{
    std::atomic<bool> done { false };
    std::thread settings (
        [&]
        {
            for (int i = 0; ! done.load(); ++i)
            {
                // Sweeps 0 to 1 in steps of 1/12, then starts over, for as long as the main thread
                // is still preparing.
                move (static_cast<float> (i % 13) / 12.0f);
                std::this_thread::yield();
            }
        });
    const int blocks[] = { 1024, 512, 2048, 64 };
    // As long as the largest block, since processing runs in place. Each call gets the previous
    // output back as input, with a fresh impulse at sample 0.
    std::vector<float> x (2048, 0.0f);
    for (int i = 0; i < 40; ++i)
    {
        const int block = blocks[i % 4];
        // Block size, mode and rate repeat every 4, 3 and 2 passes, so the pattern repeats after
        // 12 and 40 passes meet each combination at least three times.
        stage.setNonRealtime ((i % 3) == 0);
        stage.setSampleRate ((i & 1) ? 44100.0f : 48000.0f);
        stage.setMaximumBlockSize (block);
        stage.reset();
        for (int b = 0; b < 2; ++b)
        {
            x[0] = 1.0f;
            stage.processFloatMono (x.data(), x.data(), block);
        }
        stage.release();
        // After a release only the block size is set again, without rate or reset, and to the next
        // size in the list, so the stage has to come back while growing (512 to 2048) or shrinking
        // (1024 to 512).
        stage.setMaximumBlockSize (blocks[(i + 1) % 4]);
        settle();
        x[0] = 1.0f;
        stage.processFloatMono (x.data(), x.data(), blocks[(i + 1) % 4]);
        for (float v : x)
            ASSERT_TRUE (std::isfinite (v));
    }
    done.store (true);
    settings.join();
}
} // namespace

TEST (StagePrepareStress, GridStageSurvivesPreparesAndReleases)
{
    KorvelIRPostProcessor<float> stage;
    stress (
        stage,
        [&] (float v)
        {
            stage.getCabinet().setParameterValue (Quorel::X, v);
            stage.getCabinet().setParameterValue (Quorel::Z, 1.0f - v);
        },
        [&] { stage.getCabinet().getCrossfade().settle(); });
}

TEST (StagePrepareStress, DualStageSurvivesPreparesAndReleases)
{
    KorvelIRPostProcessorV2<float> stage;
    stress (
        stage,
        [&] (float v)
        {
            stage.getInternalCabinet (0).setParameterValue (Quorel4::X, v);
            stage.getInternalCabinet (1).setParameterValue (Quorel4::W, 1.0f - v);
        },
        [&]
        {
            for (int s = 0; s < 2; ++s)
                stage.getInternalCabinet (s).getCrossfade().settle();
        });
}
