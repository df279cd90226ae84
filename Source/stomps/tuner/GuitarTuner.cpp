/*
 * Feeds each block to a pitch-detecting core, then copies the input out or, in the muted variants,
 * writes silence. Parameter changes become a processing mode, a smoothing coefficient or a pending
 * calibration reference. The reader calls getReading, which first brings the core's note table up
 * to that reference and then turns the latest measurement into a note and a position. The
 * smoother's state sits in atomics, while appliedReference is a plain float that belongs to the
 * reading thread.
 */
#include "stomps/tuner/GuitarTuner.h"

#include <algorithm>
#include <cmath>

namespace Tavrin
{

namespace
{
constexpr double twoPi = 6.283185307179586;

// Nothing is cleared here: when both pointers are equal the samples are already in place,
// otherwise n samples are copied. An output that starts inside the input's range breaks
// std::copy's precondition.
void copyOrClear (const double* input, double* output, int n)
{
    if (input != output)
        std::copy (input, input + n, output);
}
} // namespace

GuitarTuner::GuitarTuner() : ProgrammableSpecializedAudioProcessor<double> ("Guitar Tuner", NumParameters, 2, 2)
{
    addStatusParameter (1.0f);
    addParameter (Mute, "Mute", ParameterRange (0.0f, 1.0f), 0.0f);
    addParameter (Sensitivity, "Sensitivity", ParameterRange (200.0f, 800.0f), 0.5f);
    addParameter (CalibrationFrequency, "CalibrationFrequency", ParameterRange (200.0f, 600.0f), 0.6f);
    refreshAll();
    applyCalibration();
}

void GuitarTuner::applyCalibration()
{
    // The acquire load pairs with the release store in parameterChanged. Several changes between
    // two readings collapse into one table rebuild with the last value.
    const float reference = pendingReference.load (std::memory_order_acquire);
    if (reference != appliedReference)
    {
        core.setReferenceFrequency (reference);
        appliedReference = reference;
    }
}

void GuitarTuner::readingFrom (const TunerMeasurement& m, Reading& reading) const
{
    reading = Reading {};
    // Written as a negated comparison so that NaN also counts as no note. The position then stays
    // 0, which a very flat note can give too, so hasNote has to tell them apart.
    if (! (m.frequency > 0.0f))
        return;
    const double f = static_cast<double> (m.frequency);
    reading.hasNote = true;
    reading.frequency = f;
    reading.position = core.getPosition (f);
    reading.noteIndex = core.findNote (f, reading.pitchClass);
}

void GuitarTuner::getReading (Reading& reading)
{
    // Calibration comes first, so position and note index are both looked up in the current table.
    applyCalibration();
    readingFrom (core.takeMeasurement(), reading);
}

double GuitarTuner::getTuningPosition()
{
    Reading reading;
    getReading (reading);
    return reading.position;
}

double GuitarTuner::smoothPosition (double position)
{
    const double b = smoothing.load (std::memory_order_relaxed);
    // With b = 0.1, a state of 0 and a steady input of 0.5, successive calls return 0.05, 0.095
    // and so on towards 0.5. The load and the store are separate steps, so one thread at a time
    // should call this.
    const double value = position * b + (1.0 - b) * smoothed.load (std::memory_order_relaxed);
    smoothed.store (value, std::memory_order_relaxed);
    return value;
}

void GuitarTuner::processMono (const double* input, double* output, int n)
{
    core.process (input, n);
    copyOrClear (input, output, n);
}

void GuitarTuner::processMonoToStereo (const double* input, double* left, double* right, int n)
{
    core.process (input, n);
    copyOrClear (input, left, n);
    copyOrClear (input, right, n);
}

void GuitarTuner::processMonoToStereoAlt (const double* input, double* left, double* right, int n)
{
    processMonoToStereo (input, left, right, n);
}

void GuitarTuner::processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n)
{
    // Only the left channel is analysed. Left is written before the right input is read, so
    // outLeft must not be the same buffer as inRight.
    core.process (inLeft, n);
    copyOrClear (inLeft, outLeft, n);
    copyOrClear (inRight, outRight, n);
}

void GuitarTuner::processStereoAlt (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                                    int n)
{
    processStereo (inLeft, inRight, outLeft, outRight, n);
}

void GuitarTuner::processMonoMuted (const double* input, double* output, int n)
{
    // Analysis precedes the fill because input and output may be one buffer, which the fill would
    // wipe.
    core.process (input, n);
    std::fill (output, output + n, 0.0);
}

// Muted, the readings keep updating on every layout (tuning silently is what Mute is for).
void GuitarTuner::processMonoToStereoMuted (const double* input, double* left, double* right, int n)
{
    core.process (input, n);
    std::fill (left, left + n, 0.0);
    std::fill (right, right + n, 0.0);
}

void GuitarTuner::processMonoToStereoAltMuted (const double* input, double* left, double* right, int n)
{
    processMonoToStereoMuted (input, left, right, n);
}

void GuitarTuner::processStereoMuted (const double* inLeft, const double*, double* outLeft, double* outRight, int n)
{
    core.process (inLeft, n);
    std::fill (outLeft, outLeft + n, 0.0);
    std::fill (outRight, outRight + n, 0.0);
}

void GuitarTuner::processStereoAltMuted (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                                         int n)
{
    processStereoMuted (inLeft, inRight, outLeft, outRight, n);
}

void GuitarTuner::sampleRateChanged (float newRate)
{
    core.setSampleRate (newRate);
    // Keep the smoother's cutoff at the new rate.
    double b = smoothing.load (std::memory_order_relaxed);
    // A coefficient of 1 would make the division below divide by zero.
    if (! (b < 1.0))
        b = 0.999999;
    // Inverts b = w / (w + 1) at the old rate to get the cutoff back in Hz: b = 0.1023 at 44100
    // gives about 800 Hz, which at 96000 becomes about 0.0498. smootherRate is therefore replaced
    // last.
    const float cutoff = static_cast<float> (b / ((1.0 - b) * twoPi / static_cast<double> (smootherRate.load())));
    const double w = static_cast<double> (cutoff) * twoPi / static_cast<double> (newRate);
    smoothing.store (w / (w + 1.0), std::memory_order_relaxed);
    smootherRate.store (newRate);
}

void GuitarTuner::reset()
{
    core.reset();
    smoothed.store (0.0, std::memory_order_relaxed);
}

void GuitarTuner::parameterChanged (int index, float value)
{
    switch (index)
    {
        case Status:
        case Mute:
        {
            // Both cases read both parameters, so the order of changes does not matter; a status
            // that is off wins over Mute.
            int mode = ProcessingMode::Active;
            if (! isStatusOn (getParameterValue (Status)))
                mode = ProcessingMode::Bypass;
            else if (getParameterValue (Mute) >= 0.5f)
                mode = ProcessingMode::Mute;
            setProcessingMode (mode);
            break;
        }
        case Sensitivity:
        {
            // A real value of 500 at 44100 Hz gives w of about 0.0712 and a coefficient of about
            // 0.0665.
            const double w = static_cast<double> (getParameterRealValue (Sensitivity))
                             * (twoPi / static_cast<double> (smootherRate.load()));
            smoothing.store (w / (w + 1.0), std::memory_order_relaxed);
            break;
        }
        case CalibrationFrequency:
        {
            const double c = static_cast<double> (getParameterRealValue (CalibrationFrequency));
            // A calibration of 440 gives 440 * 0.5 * 0.0625 = 13.75, the centre of note 0. It is
            // only left pending here, because the note table belongs to the reading thread.
            const float reference = static_cast<float> (c * octaveFactor) * 0.0625f;
            pendingReference.store (reference, std::memory_order_release);
            break;
        }
        default: break;
    }
}

} // namespace Tavrin
