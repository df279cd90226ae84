/*
 * Turns a stream of samples into published pitch measurements and maps a frequency onto a table of
 * 88 semitone ranges. Samples pass a DC blocker and, at high rates, a low-pass and decimator, then
 * gather into hops for the pitch accumulator; each new result is gated by clarity and power and
 * handed to the reader. The table side is separate: setReferenceFrequency rewrites it, and
 * getPosition and findNote search it on the same reading thread.
 */
#include "stomps/tuner/Tuner.h"

#include <cmath>

namespace Tavrin
{

// The table is built once, on the first call, and the returned reference stays valid for the rest
// of the program.
const Array<String>& tunerNoteNames()
{
    static const Array<String> names = []
    {
        static const char* const letters[12] = { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#" };
        Array<String> table (88);
        for (int i = 0; i < 88; ++i)
        {
            // For i = 3 the pitch class is 3 and the octave (3 + 9) / 12 = 1, giving "C1"; i = 87
            // gives "C8".
            const int pitchClass = i % 12;
            // The octave digit rises at each C (index 3 of the pattern).
            const int octave = (i + 9) / 12;
            // Just the letter is taken here, because the sharp goes after the octave digit: i = 1
            // becomes "A0#".
            std::string name (1, letters[pitchClass][0]);
            name += static_cast<char> ('0' + octave);
            if (letters[pitchClass][1] == '#')
                name += '#';
            table.add (String (name));
        }
        return table;
    }();
    return names;
}

template <typename T>
Tuner<T>::Tuner()
{
    const auto& names = tunerNoteNames();
    for (int i = 0; i < numNotes; ++i)
    {
        TunerRange range;
        range.name = names[i];
        ranges.add (range);
    }
    // At high rates and small blocks a whole analysis in one block would take much of it.
    accumulator.setSpread (true);
    // The ranges must already be in the table, since this call loops over however many there are.
    setReferenceFrequency (13.75f);
    setSampleRate (44100.0f);
}

template <typename T>
void Tuner<T>::setReferenceFrequency (float reference)
{
    const double r = static_cast<double> (reference);
    for (int i = 0; i < ranges.size(); ++i)
    {
        auto& range = ranges[i];
        range.reference = static_cast<T> (reference);
        range.centre = static_cast<T> (std::exp2 (static_cast<float> (i) / 12.0f) * reference);
        // Each range reaches half a semitone either way. The upper edge of note i and the lower
        // edge of note i + 1 come from the same exponent, so the half-open ranges meet without gap
        // or overlap. With a reference of 13.75, note 12 is centred on 27.5 and runs from about
        // 26.72 to 28.31.
        range.lower = static_cast<T> (std::exp2 ((i - 0.5) / 12.0) * r);
        range.upper = static_cast<T> (std::exp2 ((i + 0.5) / 12.0) * r);
    }
}

template <typename T>
void Tuner<T>::setSampleRate (float fs)
{
    sampleRate = fs;
    // 96000 gives 2 and a detector rate of 48000; 44100 and 48000 stay at 1. The low-pass runs
    // before samples are dropped, so it is set up with the full rate fs.
    decimation = fs > 48000.0f ? static_cast<int> (std::ceil (fs / 48000.0f)) : 1;
    const float detectorRate = fs / static_cast<float> (decimation);
    // A fourth-order Butterworth well below the detector's Nyquist frequency.
    const double qs[2] = { 0.5411961001461970, 1.3065629648763766 };
    for (int k = 0; k < 2; ++k)
    {
        antiAlias[k].type = RBJFilter<T, TDFII>::LowPass;
        antiAlias[k].frequency = 0.35 * static_cast<double> (detectorRate);
        antiAlias[k].Q = qs[k];
        antiAlias[k].setSampleRate (fs);
    }
    // A one-pole DC blocker at about 8 Hz.
    dcPole = static_cast<T> (1.0 - 6.283185307179586 * 8.0 / static_cast<double> (fs));
    reset();
}

template <typename T>
void Tuner<T>::reset()
{
    accumulator.reset();
    for (auto& f : antiAlias)
        f.reset();
    dcInput = dcOutput = 0;
    decimationPhase = 0;
    gatheredCount = 0;
    windowsPublished = 0;
    // An empty measurement replaces the last one, so a reader does not keep showing a note from
    // before the reset.
    measurement.publish (TunerMeasurement {});
}

template <typename T>
void Tuner<T>::process (const T* x, int n) noexcept
{
    while (n > 0)
    {
        int produced = 0;
        int consumed = 0;
        // Stops at the end of the input or at a full hop. Without decimation, a block of 1500
        // samples fills one hop of 1024 and leaves 476 gathered for the next call, so host block
        // sizes need not match the hop.
        while (consumed < n && gatheredCount + produced < hopSize)
        {
            T y = x[consumed++];
            const T blocked = y - dcInput + dcPole * dcOutput;
            dcInput = y;
            dcOutput = blocked;
            y = blocked;
            if (decimation > 1)
            {
                // The filters see every sample, including those dropped next, because their state
                // has to advance at the full rate.
                y = antiAlias[1].processSample (antiAlias[0].processSample (y));
                if (++decimationPhase < decimation)
                    continue;
                decimationPhase = 0;
            }
            gathered[gatheredCount + produced++] = y;
        }
        x += consumed;
        n -= consumed;
        gatheredCount += produced;
        // The window moves on a whole hop at a time (when it fills, the accumulator starts an
        // analysis); the analysis in work goes on as the values come, finishing over the hop
        // after its window, and each result is published as it is found.
        if (gatheredCount == hopSize)
        {
            accumulator.process (gathered, hopSize);
            gatheredCount = 0;
        }
        accumulator.advance (produced);
        if (accumulator.getNumResults() != windowsPublished)
        {
            windowsPublished = accumulator.getNumResults();
            publish();
        }
    }
}

template <typename T>
void Tuner<T>::publish() noexcept
{
    TunerMeasurement m;
    const T clarity = accumulator.getLatestClarity();
    m.clarity = static_cast<float> (clarity);
    // Clarity is published even when a gate fails; the frequency then keeps its default of 0. The
    // accumulator's frequency is relative to the detector rate, hence the multiplication.
    if (accumulator.hasPeriod() && clarity >= minimumClarity && accumulator.getLatestPower() >= minimumPower)
        m.frequency = static_cast<float> (static_cast<T> (sampleRate / static_cast<float> (decimation))
                                          * accumulator.getLatestFrequency());
    measurement.publish (m);
}

template <typename T>
T Tuner<T>::getPosition (T f) const noexcept
{
    const int count = ranges.size();
    if (count == 0 || f < ranges[0].lower)
        return 0;
    if (f >= ranges[count - 1].upper)
        return 1;
    for (int i = 0; i < count; ++i)
    {
        const auto& range = ranges[i];
        if (! range.contains (f))
            continue;
        // The centre is the geometric middle of the range and lies slightly below the arithmetic
        // one. Scaling moves it there, so 27.5 in note 12 becomes about 27.511 and reads 0.5. Near
        // the top the scaled value can pass the upper edge, hence the clamps.
        const T g = f / (range.centre / ((range.lower + range.upper) * T (0.5)));
        if (g > range.upper)
            return 1;
        if (g < range.lower)
            return 0;
        return static_cast<T> (static_cast<float> ((g - range.lower) / (range.upper - range.lower)));
    }
    // A NaN fails all the comparisons above and ends here.
    return 0;
}

template <typename T>
int Tuner<T>::findNote (T f, int& pitchClass) const noexcept
{
    // GuitarTuner passes a float widened to double, so narrowing it back loses nothing and this
    // search agrees with getPosition.
    const T single = static_cast<T> (static_cast<float> (f));
    const int count = ranges.size();
    pitchClass = 0;
    if (count == 0 || single < ranges[0].lower)
        return 0;
    // Frequencies outside the table stick to its ends: note 0 below, note 87 with pitch class 3
    // above.
    if (single >= ranges[count - 1].upper)
    {
        pitchClass = (count - 1) % 12;
        return count - 1;
    }
    for (int i = 0; i < count; ++i)
        if (ranges[i].contains (single))
        {
            pitchClass = i % 12;
            return i;
        }
    return 0;
}

// The header declares this instantiation extern, so the member functions defined here are emitted
// by this line; another sample type needs its own.
template class Tuner<double>;

} // namespace Tavrin
