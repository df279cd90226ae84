/*
 * Pins down the rules a training run follows, without training anything. A request is built as
 * JSON and resolved into settings: the net, segment length, seed, stop criteria and choice of
 * device. The schedule supplies each epoch's learning rate and Adam factors, the shuffler its
 * order of segments, and the stop criteria decide after an epoch whether the run ends.
 * TrainingState then records the run from begin to its end, and a new run can begin once the last
 * one has ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "neural_tracer/training/TrainingRequest.h"

using namespace Tavrin;
using nlohmann::json;
namespace TS = Tavrin::TrainingSchedule;

TEST (StopCriteria, PredefinedRulesAndWhenTheyEndARun)
{
    const struct
    {
        const char* name;
        bool known;
        uint64_t minimum, maximum;
    } rules[] = { { "ESC_SCENARIO_1", true, 50, 170 },
                  { "ESC_SCENARIO_ALWAYS_50", true, 50, 50 },
                  { "ESC_SCENARIO_ALWAYS_170", true, 170, 170 },
                  { "esc_scenario_1", false, 7, 9 } };
    for (const auto& r : rules)
    {
        // Starts from values that no rule uses, so an unknown name shows that it changed nothing.
        // The lower-case name is such a case: names are matched exactly.
        StopCriteria c { 7, 9, 0.5 };
        EXPECT_EQ (c.applyPredefined (r.name), r.known) << r.name;
        EXPECT_EQ (c.minimumEpochs, r.minimum) << r.name;
        EXPECT_EQ (c.maximumEpochs, r.maximum) << r.name;
        EXPECT_DOUBLE_EQ (c.minimumValidationLoss, r.known ? 0.012 : 0.5) << r.name;
    }

    StopCriteria c;
    // Three ranges follow from 50 and 170: before epoch 50 no loss ends the run, from 50 to 169 a
    // loss below 0.012 does, and from 170 on any loss does.
    c.applyPredefined ("ESC_SCENARIO_1");
    EXPECT_FALSE (c.endsRun (20, 0.001)); // too early, however good
    EXPECT_TRUE (c.endsRun (50, 0.011));
    EXPECT_FALSE (c.endsRun (50, 0.012)); // strictly below
    EXPECT_FALSE (c.endsRun (169, 0.5));
    EXPECT_TRUE (c.endsRun (170, 0.5));
    // Minimum and maximum are both 50, so the loss plays no part: 0.0 does not end the run at 49,
    // and 0.9 does not prolong it at 50.
    c.applyPredefined ("ESC_SCENARIO_ALWAYS_50");
    EXPECT_FALSE (c.endsRun (49, 0.0));
    EXPECT_TRUE (c.endsRun (50, 0.9));
}

TEST (TrainingSchedule, LearningRateAdamAndStatus)
{
    const struct
    {
        uint64_t epoch;
        float rate;
    } rates[] = {
        { 0, 0.004f }, { 1, 0.003972f }, { 50, 0.0028152813f }, { 100, 0.0019814521f }, { 169, 0.0012203400f }
    };
    // The rate shrinks by a factor of 0.993 each epoch: 0.004 * 0.993 = 0.003972 at epoch 1, and
    // 0.004 * 0.993^50 is about 0.002815 at epoch 50.
    for (const auto& r : rates)
        EXPECT_FLOAT_EQ (TS::learningRate (r.epoch), r.rate) << r.epoch;
    // Adam's bias corrections at step 1: 0.004 / (1 - 0.9) is 0.04 and 1 / (1 - 0.999) is 1000.
    // The expected digits differ slightly because the arithmetic is done in floats.
    EXPECT_FLOAT_EQ (TS::adamStepSize (0.004f, 1.0f), 0.039999992f);
    EXPECT_FLOAT_EQ (TS::adamSecondMomentCorrection (1.0f), 1000.0129f);
    // Seconds are cut to a whole number, not rounded: 12.7 becomes 12.
    EXPECT_EQ (TS::epochStatus (12.7, 0.0345, 7), "12 seconds for step, validation loss: 0.034500, steps: 7");
}

TEST (SegmentShuffler, ReproducibleFromItsSeedAndSafeWithAnySeed)
{
    // The minimal standard generator, as the standard library defines it.
    SegmentShuffler g (1);
    std::minstd_rand reference (1);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (g.next(), reference());

    auto order = [] (uint64_t seed, int epochs)
    {
        SegmentShuffler s (seed);
        std::vector<uint32_t> all;
        for (int e = 0; e < epochs; ++e)
        {
            // The list is refilled with 0 to 52 for each epoch, so a different order can come only
            // from the generator having moved on.
            std::vector<uint32_t> list (53);
            std::iota (list.begin(), list.end(), 0u);
            s.shuffle (list);
            all.insert (all.end(), list.begin(), list.end());
        }
        return all;
    };
    const auto a = order (12345, 3);
    EXPECT_EQ (a, order (12345, 3));
    EXPECT_NE (a, order (12346, 3));
    EXPECT_FALSE (std::equal (a.begin(), a.begin() + 53, a.begin() + 53)) << "each epoch draws a new order";
    // Sorted, the first epoch's order must be 0 to 52 again: shuffling neither loses nor repeats a
    // segment.
    std::vector<uint32_t> first (a.begin(), a.begin() + 53);
    std::sort (first.begin(), first.end());
    for (uint32_t i = 0; i < 53; ++i)
        ASSERT_EQ (first[i], i);

    // Seeds that would stall the generator at 0 are moved into its range.
    for (uint64_t bad : { uint64_t (0), uint64_t (2147483647), uint64_t (2147483647) * 2, ~uint64_t (0) })
    {
        // The generator works modulo 2147483647, so a state of 0 or a multiple of that number
        // would stay at 0 forever. The usable seeds are therefore 1 to 2147483646.
        const uint32_t s = TS::normaliseSeed (bad);
        EXPECT_GE (s, 1u);
        EXPECT_LE (s, 2147483646u);
        EXPECT_EQ (order (bad, 1).size(), 53u);
    }
    std::vector<uint32_t> one { 7 };
    g.shuffle (one);
    EXPECT_EQ (one, std::vector<uint32_t> { 7 });
}

TEST (TrainingRequest, BuiltAndResolvedForALocalRun)
{
    const json request = makeTrainingRequest ("/home/u/Audio/TracerTone.wav", 48000, "EWA_DEEP", TrainingBackend::GPU,
                                              "ESC_SCENARIO_ALWAYS_50");
    EXPECT_EQ (request["predefined_config"], "EWA_DEEP");
    EXPECT_EQ (request["samplerate"], 48000);
    EXPECT_EQ (request["predefined_stopping_criteria"], "ESC_SCENARIO_ALWAYS_50");
    EXPECT_EQ (request["ref_file_name"], "TracerTone.wav");
    EXPECT_FALSE (request.contains ("precision"));
    // The low precision back end adds a precision entry that the plain GPU request above lacks.
    const json low =
        makeTrainingRequest ("TracerTone.wav", 48000, "EWA_STANDARD", TrainingBackend::GPULowPrecision, "");
    EXPECT_EQ (low["precision"], json ({ { "low", true }, { "gradient_scale", 2560000.0 } }));
    EXPECT_EQ (low["ref_file_name"], "TracerTone.wav");

    const auto s = resolveLocalTrainingRequest (request, TrainingBackend::GPU);
    EXPECT_EQ (s.request["architecture"], "WaveNet");
    EXPECT_EQ (s.request["config"]["layers"][0]["kernel_size"], 6);
    EXPECT_EQ (s.segmentLength, 8192u);
    EXPECT_EQ (s.stop.maximumEpochs, 50u);
    EXPECT_EQ (s.epochs, 0u);
    EXPECT_EQ (s.randomState, 1u);
    EXPECT_TRUE (s.useGpu);
    // The back end passed in decides about the GPU, whatever the request was built for.
    EXPECT_FALSE (resolveLocalTrainingRequest (request, TrainingBackend::CPU).useGpu);
    EXPECT_TRUE (resolveLocalTrainingRequest (request, TrainingBackend::GPULowPrecision).useGpu);

    json other = makeTrainingRequest ("a.wav", 96000, "EWA_NONE", TrainingBackend::CPU, "ESC_SCENARIO_1");
    other["random_state"] = "12345";
    other["epochs"] = 30;
    // Overrides replace single fields: the minimum of 50 epochs stays from the predefined rule,
    // while the maximum drops from 170 to 100 and the loss from 0.012 to 0.01.
    other["override_stopping_criteria"] = { { "maximum_epochs", 100 }, { "minimum_validation_loss", 0.01 } };
    const auto t = resolveLocalTrainingRequest (other, TrainingBackend::CPU);
    EXPECT_EQ (t.segmentLength, 16384u);
    EXPECT_EQ (t.request["config"]["layers"][0]["channels"], 16) << "an unknown name trains the standard net";
    EXPECT_EQ (t.randomState, 12345u);
    EXPECT_EQ (t.epochs, 30u);
    EXPECT_EQ (t.stop.minimumEpochs, 50u);
    EXPECT_EQ (t.stop.maximumEpochs, 100u);
    EXPECT_DOUBLE_EQ (t.stop.minimumValidationLoss, 0.01);

    for (const char* seed : { "0", "2147483647" })
    {
        other["random_state"] = seed;
        EXPECT_EQ (resolveLocalTrainingRequest (other, TrainingBackend::CPU).randomState, 1u) << seed;
    }
    // Text that is no number falls back to seed 1, while a seed given as a JSON number is refused
    // below: the type is strict, the content is not.
    other["random_state"] = "not a number";
    EXPECT_EQ (resolveLocalTrainingRequest (other, TrainingBackend::CPU).randomState, 1u);

    const struct
    {
        const char* what;
        json request;
    } bad[] = {
        { "array", json::array() },
        { "rate as text", json { { "samplerate", "fast" } } },
        { "rate zero", json { { "samplerate", 0 } } },
        { "seed as a number", json { { "random_state", 5 } } },
        { "no epochs at all", json { { "override_stopping_criteria", { { "maximum_epochs", 0 } } } } },
        { "epochs negative", json { { "epochs", -4 } } },
    };
    for (const auto& b : bad)
    {
        // Stays empty if nothing is thrown, and the prefix check then fails for that case.
        std::string message;
        try
        {
            resolveLocalTrainingRequest (b.request, TrainingBackend::CPU);
        }
        catch (const std::exception& e)
        {
            message = e.what();
        }
        EXPECT_EQ (message.rfind ("The training request cannot be used: ", 0), 0u) << b.what << ": " << message;
    }
}

TEST (TrainingState, EveryEndOfARunEndsIt)
{
    TrainingState state;
    ASSERT_TRUE (state.begin (TrainingBackend::CPU, "Local Tracing in progress..."));
    EXPECT_FALSE (state.begin (TrainingBackend::GPU, "again")) << "a second run waits for the first";
    EXPECT_EQ (state.getSnapshot().runningBackend, TrainingBackend::CPU);

    // A model arrives together with the progress of the run, here a quarter.
    state.onModel (json { { "version", "0.5.0" } }, 0.25);
    state.onStatus ("1 seconds for step, validation loss: 0.500000, steps: 1", TrainingState::RunEnd::stillRunning);
    auto s = state.getSnapshot();
    EXPECT_TRUE (s.inProgress);
    EXPECT_DOUBLE_EQ (s.progress, 0.25);
    EXPECT_EQ (s.modelJson["version"], "0.5.0");

    for (auto end : { TrainingState::RunEnd::cancelled, TrainingState::RunEnd::numericalError,
                      TrainingState::RunEnd::error, TrainingState::RunEnd::stopRule })
    {
        // Needed from the second round on, since the begin that closes each round leaves a run in
        // progress.
        state.reset();
        ASSERT_TRUE (state.begin (TrainingBackend::CPU, "Local Tracing in progress..."));
        // A cancel is requested before each kind of end. A run that still reaches its stop rule
        // counts as succeeded all the same.
        state.requestCancel();
        EXPECT_TRUE (state.getSnapshot().cancelInProgress);
        state.onStatus ("last", end);
        s = state.getSnapshot();
        EXPECT_FALSE (s.inProgress);
        EXPECT_FALSE (s.cancelInProgress);
        EXPECT_EQ (s.succeeded, end == TrainingState::RunEnd::stopRule);
        EXPECT_EQ (s.statusText, "last");
        EXPECT_TRUE (state.begin (TrainingBackend::CPU, "next")) << "nothing is left stuck in progress";
    }
}
