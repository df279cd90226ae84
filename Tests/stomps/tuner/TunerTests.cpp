/*
 * Exercises the guitar tuner from its note table up to whole signals. The first tests take names,
 * ranges and smoothing on their own; the later ones push synthetic audio through in blocks with
 * feed and then ask for a single reading. A tuner keeps its audio, parameters and last reading
 * between calls, so tests that reuse one either reset it or rely on what came before. The last
 * test reads from a second thread while the audio thread is watched for allocations and locks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "stomps/tuner/GuitarTuner.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

using namespace Tavrin;
namespace S = KorvelTest::Signals;

namespace
{

constexpr double twoPi = 6.283185307179586;

// Signed distance in hundredths of a semitone, positive when sharp: 442 against 440 gives about
// 7.85.
double cents (double measured, double truth) { return 1200.0 * std::log2 (measured / truth); }

// The output is thrown away, since only the tuner's reading matters here. The default block equals
// the maximum that makeTuner announces, so a larger one would break that promise.
void feed (GuitarTuner& tuner, const std::vector<double>& x, int block = 512)
{
    std::vector<double> out ((size_t)block);
    for (size_t i = 0; i < x.size(); i += (size_t)block)
    {
        // The last block may be short: 12000 samples make 23 blocks of 512 and one of 224.
        const int n = (int)std::min<size_t> ((size_t)block, x.size() - i);
        tuner.processDoubleMono (x.data() + i, out.data(), n);
    }
}

// Does not reset the tuner, so earlier audio and settings still count unless the caller clears
// them.
GuitarTuner::Reading readingAfter (GuitarTuner& tuner, const std::vector<double>& x)
{
    feed (tuner, x);
    GuitarTuner::Reading reading;
    tuner.getReading (reading);
    return reading;
}

std::unique_ptr<GuitarTuner> makeTuner (float rate)
{
    auto tuner = std::make_unique<GuitarTuner>();
    tuner->setSampleRate (rate);
    tuner->setMaximumBlockSize (512);
    return tuner;
}

// A plucked string: harmonics with 1/k amplitudes, the upper ones dying faster.
std::vector<double> pluck (double f0, double rate, int length)
{
    std::vector<double> x ((size_t)length);
    // The fundamental fades with a time constant of 0.5 s, the twelfth harmonic with 1/13 s. The
    // amplitudes add up to about 0.93, so the sum stays within full scale whatever the phases.
    for (int k = 1; k <= 12; ++k)
        for (int i = 0; i < length; ++i)
            x[(size_t)i] += 0.3 / k * std::exp (-(1.0 + k) * i / rate) * std::sin (twoPi * k * f0 * i / rate + 0.4 * k);
    return x;
}

} // namespace

TEST (TunerNotes, NamesRunFromA0ToC8)
{
    const auto& names = tunerNoteNames();
    ASSERT_EQ (names.size(), 88);
    // The octave digit changes at C, not at A, so B0 is followed by C1, and the sharp sign comes
    // after the digit. Each multiple of 12 is an A.
    const std::pair<int, const char*> expected[] = { { 0, "A0" },  { 1, "A0#" },  { 2, "B0" },  { 3, "C1" },
                                                     { 4, "C1#" }, { 31, "E3" },  { 48, "A4" }, { 60, "A5" },
                                                     { 70, "G6" }, { 71, "G6#" }, { 86, "B7" }, { 87, "C8" } };
    for (const auto& [index, name] : expected)
        EXPECT_EQ (names[index], String (name)) << index;
}

TEST (TunerRanges, MappingOfFrequenciesGivenDirectly)
{
    Tuner<double> core;
    const auto& ranges = core.getRanges();
    ASSERT_EQ (ranges.size(), 88);
    EXPECT_NEAR (ranges[0].centre, 13.75, 1e-9);
    // Sixty semitones are five octaves: 13.75 * 32 = 440.
    EXPECT_NEAR (ranges[60].centre, 440.0, 1e-3);
    EXPECT_NEAR (ranges[0].lower, 13.75 * std::exp2 (-0.5 / 12.0), 1e-12);
    EXPECT_NEAR (ranges[87].upper, 2154.33, 0.01);
    // Bounds must be equal to the bit, or a frequency could fall between two notes or into both.
    for (int i = 0; i + 1 < ranges.size(); ++i)
        ASSERT_EQ (ranges[i].upper, ranges[i + 1].lower);

    struct Case
    {
        double frequency;
        int note, pitchClass;
    };
    // The next floats above and below this bound lie on either side of the double it was rounded
    // from, so the two cases built from it test the switch from note 30 to 31 as tightly as float
    // allows.
    const float lower31 = (float)ranges[31].lower;
    // The pitch class is the note modulo 12, counted from A: 31 gives 7 and 87 gives 3.
    // Frequencies outside the table, such as 13 and 5000 Hz, go to the nearest end note.
    const Case cases[] = { { 440.0, 60, 0 },
                           { 82.41, 31, 7 },
                           { 13.0, 0, 0 },
                           { 2154.33, 87, 3 },
                           { 5000.0, 87, 3 },
                           { (double)std::nextafter (lower31, 1e9f), 31, 7 },
                           { (double)std::nextafter (lower31, 0.0f), 30, 6 } };
    for (const auto& c : cases)
    {
        int pitchClass = -1;
        EXPECT_EQ (core.findNote (c.frequency, pitchClass), c.note) << c.frequency;
        EXPECT_EQ (pitchClass, c.pitchClass) << c.frequency;
    }
    // A bound shared by two notes belongs to the upper one; positions are linear inside a note.
    EXPECT_TRUE (ranges[31].contains (ranges[31].lower));
    EXPECT_FALSE (ranges[30].contains (ranges[31].lower));
    // 0.5 means in tune. Outside the table the position stops at 0 or 1.
    EXPECT_EQ (core.getPosition (ranges[60].centre), 0.5);
    EXPECT_EQ (core.getPosition (10.0), 0.0);
    EXPECT_EQ (core.getPosition (3000.0), 1.0);
    EXPECT_LT (core.getPosition (437.0), 0.5);
    EXPECT_GT (core.getPosition (443.0), 0.5);
}

TEST (GuitarTuner, DefaultsAndSmoother)
{
    GuitarTuner tuner;
    EXPECT_EQ (tuner.getName(), String ("Guitar Tuner"));
    EXPECT_EQ (tuner.getProcessingMode(), ProcessingMode::Active);
    // The coefficient is w / (w + 1) with w = 2 pi * cutoff / rate. A cutoff of 500 Hz at 44100 Hz
    // gives w = 0.0712 and so 0.0665.
    EXPECT_NEAR (tuner.getSmoothingCoefficient(), 0.0665, 1e-4);
    tuner.setParameterRealValue (GuitarTuner::Sensitivity, 200.0f);
    EXPECT_NEAR (tuner.getSmoothingCoefficient(), 0.0277, 1e-4);
    tuner.setParameterRealValue (GuitarTuner::Sensitivity, 800.0f);
    EXPECT_NEAR (tuner.getSmoothingCoefficient(), 0.10231836807665741, 1e-9);
    // The cutoff survives a rate change.
    tuner.setSampleRate (88200.0f);
    // Twice the rate halves w to about 0.057, so the coefficient must be worked out again to keep
    // the cutoff at 800 Hz.
    const double w = 800.0 * twoPi / 88200.0;
    EXPECT_NEAR (tuner.getSmoothingCoefficient(), w / (w + 1.0), 1e-6);
    const double b = tuner.getSmoothingCoefficient();
    // The smoother starts at zero and moves by b of the remaining distance on each call. The
    // second check depends on the state left by the first.
    EXPECT_NEAR (tuner.smoothPosition (1.0), b, 1e-15);
    EXPECT_NEAR (tuner.smoothPosition (1.0), b + (1.0 - b) * b, 1e-15);
}

KORVEL_ONE_THREAD ("GuitarTuner.SinesFrom27HzTo4kHzAtEveryHostRate");
TEST (GuitarTuner, SinesFrom27HzTo4kHzAtEveryHostRate)
{
    // The neck of a guitar and a bass, and the ends of the range the tuner covers.
    const double frequencies[] = { 27.5,   41.2,   55.0,  82.41,  110.0,  146.83, 196.0,
                                   246.94, 329.63, 440.0, 659.26, 1318.5, 2093.0, 4186.0 };
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        auto tuner = makeTuner (rate);
        for (const double f : frequencies)
            for (const bool noisy : { false, true })
            {
                // One tuner serves all runs at a rate, so each must start without the previous
                // frequency's audio.
                tuner->reset();
                // The length is fixed in seconds, so each rate hears the same number of periods,
                // about 9.6 at 27.5 Hz.
                auto x = S::sine (f, rate, (int)(0.35 * rate), 0.3, 0.1);
                if (noisy)
                {
                    const auto n = S::noise ((int)x.size(), 11, 0.03 * std::sqrt (3.0) / std::sqrt (2.0));
                    for (size_t i = 0; i < x.size(); ++i)
                        x[i] += n[i];
                }
                const auto reading = readingAfter (*tuner, x);
                ASSERT_TRUE (reading.hasNote) << f << " Hz at " << rate;
                // One cent is only 0.016 Hz at 27.5 Hz but 2.4 Hz at 4186 Hz, so the low notes are
                // the strict part.
                EXPECT_LT (std::abs (cents (reading.frequency, f)), noisy ? 3.0 : 1.0)
                    << f << " Hz at " << rate << (noisy ? " with noise" : "");
            }
    }
}

TEST (GuitarTuner, ReadsNotesEndToEnd)
{
    auto tuner = makeTuner (48000.0f);
    auto reading = readingAfter (*tuner, S::sine (440.0, 48000.0, 12000, 0.2));
    EXPECT_EQ (reading.noteIndex, 60);
    EXPECT_EQ (reading.pitchClass, 0);
    EXPECT_NEAR (reading.position, 0.5, 0.01);
    // Calibrated to 442 Hz, the same string reads flat.
    tuner->setParameterRealValue (GuitarTuner::CalibrationFrequency, 442.0f);
    reading = readingAfter (*tuner, S::sine (440.0, 48000.0, 12000, 0.2));
    EXPECT_EQ (reading.noteIndex, 60);
    // 440 lies about 7.85 cents below 442, and a note's 100 cents span positions 0 to 1, so
    // roughly 0.42 is expected.
    EXPECT_LT (reading.position, 0.45);
    tuner->setParameterRealValue (GuitarTuner::CalibrationFrequency, 440.0f);
    // A plucked low E with its harmonics.
    tuner->reset();
    reading = readingAfter (*tuner, pluck (82.41, 48000.0, 24000));
    ASSERT_TRUE (reading.hasNote);
    // Taking the second harmonic for the pitch would give note 43, which has the same pitch class
    // 7; this check tells the octaves apart.
    EXPECT_EQ (reading.noteIndex, 31);
    EXPECT_EQ (reading.pitchClass, 7);
    EXPECT_LT (std::abs (cents (reading.frequency, 82.41)), 1.0);
}

TEST (GuitarTuner, NoNoteWithoutAClearPitch)
{
    auto tuner = makeTuner (44100.0f);
    GuitarTuner::Reading reading;
    // Nothing before the first full window.
    reading = readingAfter (*tuner, S::sine (440.0, 44100.0, 4000, 0.5));
    EXPECT_FALSE (reading.hasNote);
    struct Case
    {
        const char* what;
        std::vector<double> signal;
    };
    const Case cases[] = { { "silence", std::vector<double> (44100, 0.0) },
                           { "direct current", std::vector<double> (44100, 0.5) },
                           { "noise", S::noise (44100, 4, 0.5) },
                           { "a sine far below the noise floor", S::sine (220.0, 44100.0, 44100, 1e-4) } };
    for (const auto& c : cases)
    {
        // Starts each case from a clear note, so that the signal after it has to clear the reading
        // and not merely leave it empty.
        readingAfter (*tuner, S::sine (440.0, 44100.0, 8192, 0.5));
        reading = readingAfter (*tuner, c.signal);
        EXPECT_FALSE (reading.hasNote) << c.what;
        EXPECT_EQ (reading.frequency, 0.0) << c.what;
        // Index 0 is also the lowest note, so readers must look at hasNote before they trust it.
        EXPECT_EQ (reading.noteIndex, 0) << c.what;
        EXPECT_EQ (reading.position, 0.0) << c.what;
    }
}

TEST (GuitarTuner, MuteSilencesAndStatusOffFreezes)
{
    auto tuner = makeTuner (44100.0f);
    tuner->setParameterValue (GuitarTuner::Mute, 1.0f);
    EXPECT_EQ (tuner->getProcessingMode(), ProcessingMode::Mute);
    const auto x = S::sine (220.0, 44100.0, 512 * 20, 0.5);
    // Filled with ones so that silence has to be written by the tuner.
    std::vector<double> left (512, 1.0), right (512, 1.0);
    for (int i = 0; i < 20; ++i)
        tuner->processDoubleMonoToStereo (x.data() + 512 * i, left.data(), right.data(), 512);
    EXPECT_EQ (S::peak (left), 0.0);
    EXPECT_EQ (S::peak (right), 0.0);
    GuitarTuner::Reading reading;
    tuner->getReading (reading);
    // Mute affects the output only; the pitch is still measured.
    EXPECT_TRUE (reading.hasNote);
    EXPECT_NEAR (reading.frequency, 220.0, 0.5);

    // Mute is still on here, so Bypass has to win over it.
    tuner->setParameterValue (GuitarTuner::Status, 0.0f);
    EXPECT_EQ (tuner->getProcessingMode(), ProcessingMode::Bypass);
    const auto other = S::sine (330.0, 44100.0, 512 * 20, 0.5);
    for (int i = 0; i < 20; ++i)
        tuner->processDoubleStereo (other.data() + 512 * i, other.data() + 512 * i, left.data(), right.data(), 512);
    // Bypass copies the input exactly; the buffers hold the last block.
    EXPECT_EQ (left, std::vector<double> (other.end() - 512, other.end()));
    tuner->getReading (reading);
    // The 330 Hz input must not reach the detector while the status is off.
    EXPECT_NEAR (reading.frequency, 220.0, 0.5);
    tuner->setParameterValue (GuitarTuner::Status, 1.0f);
    EXPECT_EQ (tuner->getProcessingMode(), ProcessingMode::Mute);
    tuner->setParameterValue (GuitarTuner::Mute, 0.0f);
    EXPECT_EQ (tuner->getProcessingMode(), ProcessingMode::Active);
}

TEST (GuitarTuner, AudioThreadAllocatesNothingWhileReadersRead)
{
    auto tuner = makeTuner (48000.0f);
    const auto x = S::sine (110.0, 48000.0, 48000, 0.3);
    std::atomic<bool> done { false };
    std::atomic<int> notes { 0 };
    std::thread reader (
        [&]
        {
            while (! done.load())
            {
                GuitarTuner::Reading reading;
                tuner->getReading (reading);
                tuner->smoothPosition (reading.position);
                // Reads before the first detected note count neither way. 110 Hz is three octaves
                // above 13.75, hence index 36.
                if (reading.hasNote && reading.noteIndex != 36)
                    notes = -1000;
                else if (reading.hasNote)
                    ++notes;
                tuner->setParameterRealValue (GuitarTuner::Sensitivity, 300.0f);
            }
        });
    std::vector<double> out (256);
    {
        // The guard counts for its own thread alone, so the reader's work does not show. The
        // output vector is created before it because its allocation would count.
        KorvelTest::AudioThreadGuard guard;
        // 187 full blocks are processed; the last 128 samples are left out.
        for (size_t i = 0; i + 256 <= x.size(); i += 256)
            tuner->processDoubleMono (x.data() + i, out.data(), 256);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
    }
    done = true;
    // Must come before the tuner and the atomics go out of scope, as the reader uses them by
    // reference.
    reader.join();
    GuitarTuner::Reading reading;
    tuner->getReading (reading);
    EXPECT_EQ (reading.noteIndex, 36); // A3 names 110 Hz in this table
    // Zero is fine, since the scheduler may never let the reader see a note.
    EXPECT_GE (notes.load(), 0);
}
