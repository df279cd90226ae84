#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "effects/reverb/FigureEightTank.h"
#include "effects/reverb/GriesingerHallReverb.h"
#include "effects/reverb/PlateReverbs.h"
#include "effects/space/TavrinSpaceReverbV1.h"
#include "support/Signals.h"

using namespace Tavrin;
namespace Sig = KorvelTest::Signals;
using Chain = NestedAllPassFilterChain<double>;

namespace
{

// Piece lengths that vary (1, a few, the longest allowed), so that pieces start at every
// offset of the rings.
int pieceLength (int k, int limit)
{
    const int lengths[] = { limit, 1, 7, limit, 33, limit - 1, 2 };
    return std::clamp (lengths[k % 7], 1, limit);
}

struct ChainCase
{
    const char* name;
    int outer, second, base, excursion;
    double scale, speed;
};

// The hall's long chain shape: all-pass around all-pass around a swept all-pass around a comb.
void buildLongChain (Chain& c, const ChainCase& k)
{
    c.insert (0, new Chain::FeedforwardCombElement (3, 0.219, 0.781, 192000.0f));
    auto* m = new Chain::ModulatedAllPassElement (k.base, k.excursion, 0.25, 0.938, 192000.0f);
    m->oscillator.scale = k.scale;
    m->setOscillatorFrequency (k.speed);
    c.insert (0, m);
    c.insert (0, new Chain::AllPassElement (k.second, -0.25, 0.938, 192000.0f));
    c.insert (0, new Chain::AllPassElement (k.outer, 0.406, 0.844, 192000.0f));
}

} // namespace

// A chain run a piece at a time, stage by stage, gives what it gives sample by sample, to
// the bit, including chains whose shortest read is shorter than a piece (the limit shrinks).
TEST (ReverbPieces, ChainPiecesMatchSampleBySample)
{
    const ChainCase cases[] = {
        { "long delays, slow sweep", 7000, 4500, 6800, 680, 1.0, 0.25 },
        { "fast wide sweep", 900, 700, 300, 250, 1.0, 30.0 },
        { "reads nearer than a piece", 40, 9, 30, 20, 0.5, 5.0 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        Chain bySample, byPiece;
        buildLongChain (bySample, k);
        buildLongChain (byPiece, k);
        const int limit = byPiece.pieceLimit();
        ASSERT_GE (limit, 1);
        ASSERT_LE (limit, std::min ({ k.outer, k.second, k.base - k.excursion }));

        const auto x = Sig::noise (40000, 7);
        std::vector<double> y (x.size());
        for (int start = 0, piece = 0; start < (int)x.size(); ++piece)
        {
            const int m = std::min (pieceLength (piece, limit), (int)x.size() - start);
            byPiece.processPiece (x.data() + start, y.data() + start, m);
            start += m;
        }
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (bySample.process (x[i]), y[i]) << "sample " << i;
    }
}

namespace
{

struct TankCase
{
    const char* name;
    bool space;
    float rate;
    int form;
    bool shimmer;
};

// An insert that shifts the damped signal up, as the space reverb's shimmer does.
using Shifter = TavrinSpaceReverbV1<double>::ShimmerShifter;

struct Ring
{
    explicit Ring (const TankCase& k)
        : tank (k.space ? FigureEightDesign::space() : FigureEightDesign::hall(), 44100.0f, k.space)
        , shifters { Shifter (k.rate), Shifter (k.rate) }
    {
        tank.setSampleRate (k.rate);
        tank.reset();
        for (auto& s : shifters)
        {
            s.setIncrement (-1.0);
            s.setLength ((int)(0.05f * k.rate));
        }
        for (int i = 0; i < 10; ++i)
            nodes[i] = designSamplesAt (designs[i], k.rate);
    }
    static constexpr int designs[10] = { 276, 468, 625, 312, 8, 24, 36, 40, 192, 1572 };
    FigureEightTank tank;
    Shifter shifters[2];
    double nodes[10] {};
};

} // namespace

// The ring run a piece at a time gives, sample for sample, the outputs it gives run one
// sample at a time: both designs, both output forms, with and without the shimmer, at the
// lowest and highest rates, long enough for the ring's feedback to come round several times.
TEST (ReverbPieces, FigureEightRingPiecesMatchSampleBySample)
{
    const TankCase cases[] = {
        { "hall 44.1 kHz form 0", false, 44100.0f, 0, false },
        { "hall 192 kHz form 1", false, 192000.0f, 1, false },
        { "space 48 kHz form 0 shimmer", true, 48000.0f, 0, true },
        { "space 192 kHz form 1 shimmer", true, 192000.0f, 1, true },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        Ring bySample (k), byPiece (k);
        const int limit = byPiece.tank.pieceLimit (byPiece.nodes, k.form);
        EXPECT_GE (limit, 32); // the designs' lines are all longer than a piece
        Shifter* sampleInserts[2] = { nullptr, nullptr };
        Shifter* pieceInserts[2] = { nullptr, nullptr };
        if (k.shimmer)
            for (int s = 0; s < 2; ++s)
            {
                sampleInserts[s] = &bySample.shifters[s];
                pieceInserts[s] = &byPiece.shifters[s];
            }
        const double g = 2.2, level = 0.3;

        const int n = (int)(0.4f * k.rate);
        const auto left = Sig::noise (n, 3), right = Sig::noise (n, 4);
        std::vector<double> outLeft (left.size()), outRight (left.size());
        for (int start = 0, piece = 0; start < n; ++piece)
        {
            const int m = std::min (pieceLength (piece, limit), n - start);
            byPiece.tank.processPiece (left.data() + start, right.data() + start, m, g, pieceInserts[0],
                                       pieceInserts[1], level, byPiece.nodes, k.form, outLeft.data() + start,
                                       outRight.data() + start);
            start += m;
        }
        for (int i = 0; i < n; ++i)
        {
            bySample.tank.process (left[i], right[i], g, sampleInserts[0], sampleInserts[1], level);
            ASSERT_EQ (bySample.tank.outputLeft (bySample.nodes, k.form), outLeft[i]) << "sample " << i;
            ASSERT_EQ (bySample.tank.outputRight (bySample.nodes, k.form), outRight[i]) << "sample " << i;
        }
    }
}

namespace
{

struct PlateCase
{
    const char* name;
    float rate;
    float size, preDelay, depth, early;
    int channels; // 1 mono, 2 mono to stereo, 3 stereo
};

void setUpPlate (DattorroReverb<double>& p, const PlateCase& k)
{
    p.setSampleRate (k.rate);
    p.setParameter (DattorroReverb<double>::Size, k.size);
    p.setParameter (DattorroReverb<double>::PreDelay, k.preDelay);
    p.setParameter (DattorroReverb<double>::ModulationDepth, k.depth);
    p.setParameter (DattorroReverb<double>::EarlyLevel, k.early);
    p.setParameter (DattorroReverb<double>::Decay, 0.45f);
    p.setParameter (DattorroReverb<double>::Wet, 0.8f);
}

void runPlate (DattorroReverb<double>& p, int channels, const double* l, const double* r, double* ol, double* orr,
               int n)
{
    if (channels == 1)
        p.processMono (l, ol, n);
    else if (channels == 2)
        p.processMonoToStereo (l, ol, orr, n);
    else
        p.processStereo (l, r, ol, orr, n);
}

} // namespace

// The long plate's kernels run their tank and early reflections a piece at a time; called
// one sample at a time they run as the design steps them, and both give the same to the bit:
// every layout, the shortest size and pre-delay (lines nearer than a piece), the modulated
// read, and early reflections heard.
TEST (ReverbPieces, LongPlatePiecesMatchSampleBySample)
{
    const PlateCase cases[] = {
        { "44.1 kHz stereo, defaults", 44100.0f, 1.0f, 10.0f, 1.0f, 0.0f, 3 },
        { "192 kHz mono, early reflections", 192000.0f, 1.0f, 0.0f, 1.0f, 0.5f, 1 },
        { "192 kHz mono to stereo, smallest size", 192000.0f, 0.1f, 0.0f, 0.7f, 0.5f, 2 },
        { "48 kHz stereo, no modulation, early reflections", 48000.0f, 0.4f, 35.0f, 0.0f, 0.25f, 3 },
        { "192 kHz mono, smallest size, no early reflections", 192000.0f, 0.1f, 0.0f, 1.0f, 0.0f, 1 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        auto bySample = std::make_unique<DattorroReverb<double>>();
        auto byBlock = std::make_unique<DattorroReverb<double>>();
        setUpPlate (*bySample, k);
        setUpPlate (*byBlock, k);
        EXPECT_GE (byBlock->pieceLimit(), 32);

        const int n = (int)(0.3f * k.rate);
        const auto left = Sig::noise (n, 5), right = Sig::noise (n, 6);
        std::vector<double> sampleLeft (left.size()), sampleRight (left.size());
        for (int i = 0; i < n; ++i)
            runPlate (*bySample, k.channels, &left[(size_t)i], &right[(size_t)i], &sampleLeft[(size_t)i],
                      &sampleRight[(size_t)i], 1);
        // Blocks of the host's sizes, run in place.
        std::vector<double> blockLeft = left, blockRight = right;
        for (int start = 0, b = 0; start < n; ++b)
        {
            const int sizes[] = { 64, 1, 512, 37, 256 };
            const int m = std::min (sizes[b % 5], n - start);
            runPlate (*byBlock, k.channels, blockLeft.data() + start, blockRight.data() + start,
                      blockLeft.data() + start, blockRight.data() + start, m);
            start += m;
        }
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (sampleLeft[(size_t)i], blockLeft[(size_t)i]) << "sample " << i;
            if (k.channels > 1)
            {
                ASSERT_EQ (sampleRight[(size_t)i], blockRight[(size_t)i]) << "sample " << i;
            }
        }
        if (k.early != 0.0f)
            continue;
        // Without early reflections the kernels are the tank's own steps, wet and dry.
        auto byTank = std::make_unique<DattorroReverb<double>>();
        setUpPlate (*byTank, k);
        const double wet = byTank->getParameter (DattorroReverb<double>::Wet);
        const double dry = byTank->getParameter (DattorroReverb<double>::Dry);
        for (int i = 0; i < n; ++i)
        {
            const double l = left[(size_t)i], r = k.channels == 3 ? right[(size_t)i] : l;
            byTank->processTank (l, r);
            const double tl = byTank->tankOutputLeft(), tr = byTank->tankOutputRight();
            if (k.channels == 1)
            {
                ASSERT_EQ ((0.0 + tr + 0.0 + tl) * wet + l * dry, blockLeft[(size_t)i]) << "sample " << i;
            }
            else
            {
                ASSERT_EQ ((0.0 + tl) * wet + l * dry, blockLeft[(size_t)i]) << "sample " << i;
                ASSERT_EQ ((0.0 + tr) * wet + r * dry, blockRight[(size_t)i]) << "sample " << i;
            }
        }
    }
}

// A tapped line run a block at a time gives what it gives a sample at a time: a tap on the
// newest sample, one at the far end of the ring (the block then goes a sample at a time)
// and more taps than are placed ahead.
TEST (ReverbPieces, TappedLineBlocksMatchSampleBySample)
{
    struct Case
    {
        const char* name;
        std::vector<double> tapMs;
    };
    const Case cases[] = {
        { "early taps", { 19.7, 29.3, 37.8, 42.2, 67.1 } },
        { "newest sample and far end", { 0.0, 0.01, 1.99 } },
        { "seventeen taps", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17.5 } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        const int longest = (int)std::ceil (*std::max_element (k.tapMs.begin(), k.tapMs.end()) * 48.0) / 2 + 1;
        FractionalTappedDelayLine<double> bySample (longest, 48000.0f), byBlock (longest, 48000.0f);
        for (size_t j = 0; j < k.tapMs.size(); ++j)
        {
            bySample.addTap (k.tapMs[j], 0.9 - 0.05 * (double)j);
            byBlock.addTap (k.tapMs[j], 0.9 - 0.05 * (double)j);
        }
        const auto x = Sig::noise (20000, 9);
        std::vector<double> y = x;
        for (int start = 0, b = 0; start < (int)x.size(); ++b)
        {
            const int m = std::min (b % 3 == 0 ? 300 : 64, (int)x.size() - start);
            byBlock.processBlock (y.data() + start, y.data() + start, m);
            start += m;
        }
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (bySample.processSample (x[i]), y[i]) << "sample " << i;
    }
}

// The shimmer run a piece at a time gives what it gives a sample at a time, and both carry
// on alike afterwards: an octave and an octave and a fifth up, and a length that reaches
// nearly round the ring (pieces there go a sample at a time).
TEST (ReverbPieces, ShimmerPiecesMatchSampleBySample)
{
    struct Case
    {
        const char* name;
        int length;
        double increment;
    };
    const Case cases[] = {
        { "octave, 50 ms", 2400, -1.0 },
        { "octave and a fifth, 2 s", 96000, -2.0 },
        { "nearly the whole ring", 88190, -1.0 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        Shifter bySample (48000.0f), byPiece (48000.0f);
        for (auto* s : { &bySample, &byPiece })
        {
            s->setIncrement (k.increment);
            s->setLength (k.length);
        }
        const int n = 3 * k.length;
        const auto x = Sig::noise (n, 11);
        // In place, as an insert may be run (the tanks' own tests run it into another buffer).
        std::vector<double> y = x;
        for (int start = 0, piece = 0; start < n; ++piece)
        {
            const int m = std::min (pieceLength (piece, reverbPieceMaximum), n - start);
            byPiece.processPiece (y.data() + start, y.data() + start, m);
            start += m;
        }
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (bySample.process (x[(size_t)i]), y[(size_t)i]) << "sample " << i;
        EXPECT_EQ (bySample.getPositionA(), byPiece.getPositionA());
        EXPECT_EQ (bySample.getPositionB(), byPiece.getPositionB());
        // Both lines carry on alike from here.
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (bySample.process (0.5), byPiece.process (0.5)) << "after, sample " << i;
    }
}
