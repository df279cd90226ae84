#include "chain/KorvelCore.h"

#include "amps/poweramp/DefaultPoweramp.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

TEST (KorvelCoreAmp, PrimingRunsTenthOfASecondAndKeepsTheTube)
{
    KorvelCore core;
    EXPECT_EQ (core.getPoweramp().tubeStage(), KorvelCore::defaultTubeStage);
    core.getPoweramp().selectTubeStage (3);
    core.setSampleRate (48000.0f);
    EXPECT_EQ (core.getPrimingLength(), 4800);
    EXPECT_EQ (core.getPoweramp().tubeStage(), 3);
    core.setSampleRate (192000.0f);
    EXPECT_EQ (core.getPrimingLength(), 19200);
}

namespace
{
// A loud 220 Hz sine through preamp p, tone stack and power amp.
std::vector<double> playPreamp (KorvelCore& core, int preamp)
{
    core.setMaximumBlockSize (512);
    core.preampIndex = preamp;
    std::vector<double> y (8192);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = 0.5 * std::sin (2.0 * 3.141592653589793 * 220.0 * static_cast<double> (i) / 176400.0);
    for (size_t i = 0; i < y.size(); i += 512)
        core.processDoubleMono (y.data() + i, y.data() + i, 512);
    return y;
}
} // namespace

// What priming leaves depends only on the rate it primes for: a core that ran at another
// rate first, or was primed twice, plays every preamp as one primed once at that rate.
TEST (KorvelCoreAmp, PrimingDependsOnlyOnTheRate)
{
    struct History
    {
        const char* name;
        std::vector<float> rates;
        bool primedAgain;
    };
    const History histories[] = { { "from 352.8 kHz", { 352800.0f, 176400.0f }, false },
                                  { "from 44.1 kHz", { 44100.0f, 176400.0f }, false },
                                  { "primed twice", { 176400.0f }, true } };
    for (int p = 0; p < KorvelCore::numPreamps; ++p)
    {
        KorvelCore once;
        once.setSampleRate (176400.0f);
        const auto expected = playPreamp (once, p);
        for (const auto& h : histories)
        {
            KorvelCore core;
            for (float r : h.rates)
                core.setSampleRate (r);
            if (h.primedAgain)
                core.primeAmp();
            const auto y = playPreamp (core, p);
            size_t differing = 0;
            for (size_t i = 0; i < y.size(); ++i)
                differing += y[i] != expected[i] ? 1 : 0;
            EXPECT_EQ (differing, 0u) << "preamp " << p << ", " << h.name;
        }
    }
}
