/*
 * Builds an FIR that corrects the player's tone and stores it as trace metadata. White noise
 * through the tone stack, volume and power filter gives a first correction; with the cabinet
 * enabled, a dry recording through the runner and cabinet, compared with the spectrum of a
 * processed recording, gives a second, and the two are merged. Each correction is a ratio of
 * averaged spectra turned into a minimum-phase impulse. The measurements use the player's own
 * processors, switched to the matching rate under the process mutex, so the host settings must be
 * put back before that mutex is released. Failures travel as thrown Result values and come out as
 * the return value.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include "cabinet/convolver/MinimumPhase.h"
#include "core/io/DiagnosticLog.h"
#include "core/io/File.h"
#include "dsp/fft/FFTWRealTransform.h"
#include "neural_tracer/player/CompensationData.h"
#include "neural_tracer/player/NeuralTracePlayer.h"

namespace Tavrin
{

namespace
{
// Silence flushes what the stages still hold from earlier audio; the averages start after it.
constexpr int leadIn = 44100;        // one second of silence before every processed stretch
constexpr double ratioRange = 100.0; // +-40 dB around the ratio at 440 Hz

void logLine (const char* text) { Tavrin::DiagnosticLog::line (text); }

// U / P per bin, 0 where both are 0, with a tiny divisor floor and every ratio kept within
// +-40 dB of the ratio at 440 Hz, so that no bin carries an infinite or absurd gain.
void spectralRatio (const std::vector<double>& num, const std::vector<double>& den, std::vector<double>& out, int n)
{
    // Spectra are interleaved pairs: bin k has its real part at 2 * k and its imaginary part at 2
    // * k + 1. Only the real slots carry values here, so the odd ones stay 0.
    const int bins = n / 2 + 1;
    double denPeak = 0.0;
    for (int k = 0; k < bins; ++k)
        denPeak = std::max (denPeak, den[2 * k]);
    // Relative to the loudest bin: a peak of 2.0 gives a floor of 2e-9. The fixed value applies
    // only when the divisor is 0 throughout.
    const double floor = denPeak > 0.0 ? denPeak * 1.0e-9 : 1.0e-30;
    out.assign (static_cast<std::size_t> (n + 2), 0.0);
    // A bin with a zero numerator stays at exactly 0, and the clamp below skips it.
    for (int k = 0; k < bins; ++k)
        if (num[2 * k] != 0.0 || den[2 * k] != 0.0)
            out[2 * k] = num[2 * k] / std::max (den[2 * k], floor);
    // The nearest bin: with n = 8192 at 44100 Hz, 440 Hz falls at 81.7, so bin 82.
    const int k440 = static_cast<int> (std::lround (440.0 * n / NeuralTracePlayer::matchSampleRate));
    double reference = out[2 * k440];
    // Written as a negated comparison so that NaN is caught too. With the fallback of 1.0 the
    // ratios are held between 0.01 and 100.
    if (! (reference > 0.0) || ! std::isfinite (reference))
        reference = 1.0;
    // With a reference of 2.0, a ratio of 1e6 from an almost silent divisor bin comes down to 200,
    // and 0.001 goes up to 0.02.
    for (int k = 0; k < bins; ++k)
        if (out[2 * k] != 0.0)
            out[2 * k] = std::clamp (out[2 * k], reference / ratioRange, reference * ratioRange);
}

// Resets the accumulator first and returns a copy of its own, so the same accumulator can serve
// the next measurement while earlier averages stay valid.
std::vector<double> averageOf (SpectrumAccumulator<double>& accumulator, const double* x, int count)
{
    accumulator.reset();
    accumulator.process (x, count);
    std::vector<double> average (static_cast<std::size_t> (accumulator.getSize() + 2));
    accumulator.getAverage (average.data());
    return average;
}
} // namespace

// An empty processedTracerAudio path skips the analysis of that recording; the cabinet stage then
// relies on the spectrum already kept in the metadata.
Result NeuralTracePlayer::match (const File& whiteNoise, const File& processedTracerAudio,
                                 const File& unprocessedTracerAudio)
{
    logLine ("NeuralTracePlayer::match started...");
    if (getProcessingMode() != ProcessingMode::Mute)
        setProcessingMode (ProcessingMode::Mute);
    // Held through the whole measurement, because the processors and float buffers used below
    // belong to the player. A unique_lock, since it is released by hand before the mode is worked
    // out again.
    std::unique_lock<std::mutex> lock (processMutex);

    const int n = matchWindowSize;
    // Bounded by floatIn as well, because the cabinet loop copies each block into it: a maximum of
    // 512 with 256 floats gives 256. An unprepared player gives 0, which is refused below.
    const int block = maximumBlockSize > 0 ? std::min<int> (maximumBlockSize, static_cast<int> (floatIn.size())) : 0;
    const float hostRate = sampleRate;
    const float rate = static_cast<float> (matchSampleRate);
    const double start = numberOfMetadata ("CabMatchingAudioFileStartTime");
    const double end = numberOfMetadata ("CabMatchingAudioFileEndTime");

    // Declared outside the inner block so that the outcome outlives the restoring guard.
    Result result = Result::ok();
    {
        // Whatever happens below, the player leaves with its own rate, gains, gate and mode.
        struct Restore
        {
            NeuralTracePlayer& p;
            float hostRate;
            // Runs after the catch clauses, since the guard is declared before the try. Gain and
            // gate are read afresh here, so a change made during matching is kept.
            ~Restore()
            {
                // A failure on an unprepared player also ends here, with a maximum block size of
                // 0; the runner then keeps its own block size.
                p.runner.prepare (hostRate, p.maximumBlockSize > 0 ? p.maximumBlockSize : p.runner.getMaxBlockSize());
                p.runner.setInputGain (static_cast<float> (p.inputGain.load()));
                p.runner.setGateEnabled (p.gateEnabled.load());
                p.cabinetLeft.setSampleRate (hostRate);
                // Slots whose tone stack has not been built hold null and are passed over.
                for (auto& slot : p.tonestackBankLeft.live)
                    if (auto* built = slot.load())
                        built->processor().setSampleRate (hostRate);
                p.powerampFilters[0].setSampleRate (hostRate);
            }
        } restore { *this, hostRate };

        try
        {
            // Checked inside the try so that it leaves by the common path. A block of 0 would also
            // keep the processing loops from ever advancing.
            if (block <= 0)
                throw Result::fail ("The player is not prepared for matching");
            for (auto& spectrum : matchSpectra)
                if (spectrum == nullptr)
                    spectrum = std::make_unique<SpectrumAccumulator<double>> (matchWindowSize, 10);

            // Loads a file into a matching player and reads its region (after a lead-in when asked).
            auto readRegion = [&] (AudioPlayerMono<double>& player, const File& file, double from, double to,
                                   bool withLeadIn, const char* logText, const char* failure)
            {
                AudioFile header;
                if (readAudioFile (header, file.getFullPathName().toRawUTF8(), 0, true) < 0 || header.sampleRate == 0)
                {
                    logLine (logText);
                    throw Result::fail (failure);
                }
                player.setSampleRate (rate);
                // Taken from the header's own rate, not the matching rate: 88200 frames at 44100
                // Hz make 2000 ms.
                player.setLengthMs (static_cast<float> (header.frames) * 1000.0f
                                    / static_cast<float> (header.sampleRate));
                if (player.loadFile (file).failed())
                    throw Result::fail (failure);
                player.applyPendingSample();
                player.setRegionStart (static_cast<float> (from));
                player.setRegionEnd (static_cast<float> (to));
                player.reset();
                const auto& current = player.getCurrent();
                // The region's end is its last sample, hence the + 1: 100 to 299 is 200 samples.
                // An empty buffer has start and end both 0, which would count as 1 without the
                // first test.
                const int count = current.getCount() > 0 ? current.getEnd() - current.getStart() + 1 : 0;
                if (count < n)
                    throw Result::fail ("The audio for matching is shorter than one analysis window");
                std::vector<double> x (static_cast<std::size_t> (count + (withLeadIn ? leadIn : 0)), 0.0);
                player.read (x.data() + (withLeadIn ? leadIn : 0), count);
                return x;
            };

            // Tone stack, volume and power filter, measured with white noise.
            std::vector<double> toneFir;
            {
                auto x = readRegion (matchPlayers[0], whiteNoise, 0.0, 1.0, true, "FILE CAN'T LOAD",
                                     "Can't load audio file for tone stack matching");
                const int count = static_cast<int> (x.size()) - leadIn;
                // Must come before the loop, which overwrites x in place. Both averages cover the
                // same stretch, so the noise's own spectrum cancels in the ratio.
                const auto U = averageOf (*matchSpectra[0], x.data() + leadIn, count);
                auto& stack = ensureSlot (tonestackBankLeft, tonestackSlot.load()).processor();
                applyPendingKnobs();
                stack.setSampleRate (rate);
                powerampFilters[0].setSampleRate (rate);
                // A tone stack with its own volume already includes it; otherwise the gain is
                // applied between the stack and the power filter. These settings are read once, so
                // they stay fixed for the whole measurement.
                const bool ownVolume = tonestackHasVolume.load();
                const double g = volumeCurve (volume.load());
                const bool withPoweramp = powerampEnabled.load();
                for (int at = 0; at < static_cast<int> (x.size()); at += block)
                {
                    const int m = std::min (block, static_cast<int> (x.size()) - at);
                    stack.processBlock (x.data() + at, x.data() + at, m);
                    if (! ownVolume)
                        for (int i = 0; i < m; ++i)
                            x[at + i] *= g;
                    if (withPoweramp)
                        powerampFilters[0].process (x.data() + at, x.data() + at, m);
                }
                stack.setSampleRate (hostRate);
                powerampFilters[0].setSampleRate (hostRate);
                const auto P = averageOf (*matchSpectra[1], x.data() + leadIn, count);
                // Input over output, the inverse of the stages' response: a bin they halve gets a
                // ratio of 2.
                spectralRatio (U, P, toneFir, n);
                // Works in place: the n + 2 spectrum values become an impulse, of which the first
                // n values are used from here on.
                spectrumToMinimumPhaseImpulse (toneFir.data(), n);
                matchPlayers[0].reset();
            }

            // The recording's spectrum, kept in the trace so that cabinet matching can run again.
            if (! processedTracerAudio.getFullPathName().isEmpty())
            {
                const auto x = readRegion (matchPlayers[1], processedTracerAudio, start, end, false,
                                           "processedTracerAudioFile CAN'T LOAD", "Can't load audio file for matching");
                const auto R = averageOf (*matchSpectra[0], x.data(), static_cast<int> (x.size()));
                // Our own freshly computed spectrum: its check cannot fail.
                (void)setMetadataValue ("ProcessedTracerAudioFileSpectrum",
                                        Variant (RecordingSpectrum::encode (matchSampleRate, R.data(), n + 2)));
                matchPlayers[1].reset();
            }

            // A copy, because toneFir is still needed for the convolution below. With the cabinet
            // off this is already the final filter.
            std::vector<double> compensation = toneFir;
            if (cabinetEnabled.load())
            {
                RecordingSpectrum stored;
                // Read back from the metadata even when it was stored just above, so fresh and
                // earlier recordings take the same path. The n + 2 values must fit the current
                // window.
                const Result decoded = RecordingSpectrum::decode (
                    getMetadataValue ("ProcessedTracerAudioFileSpectrum").getString(), n + 2, stored);
                if (decoded.failed())
                    throw decoded;
                auto x =
                    readRegion (matchPlayers[0], unprocessedTracerAudio, start, end, true,
                                "unprocessedTracerAudioFile CAN'T LOAD", "Can't load audio file for cabinet matching");
                runner.prepare (rate, block);
                cabinetLeft.setSampleRate (rate);
                // Unity gain and an open gate keep the user's settings out of the measured
                // spectrum.
                runner.setInputGain (1.0f);
                runner.setGateEnabled (false);
                for (int at = 0; at < static_cast<int> (x.size()); at += block)
                {
                    const int m = std::min (block, static_cast<int> (x.size()) - at);
                    runner.process (0, x.data() + at, x.data() + at, m);
                    for (int i = 0; i < m; ++i)
                        floatIn[i] = static_cast<float> (x[at + i]);
                    cabinetLeft.processFloatMono (floatIn.data(), floatOut.data(), m);
                    for (int i = 0; i < m; ++i)
                        x[at + i] = static_cast<double> (floatOut[i]);
                }
                runner.setInputGain (static_cast<float> (inputGain.load()));
                runner.setGateEnabled (gateEnabled.load());
                runner.prepare (hostRate, maximumBlockSize);
                cabinetLeft.setSampleRate (hostRate);
                const auto Q = averageOf (*matchSpectra[1], x.data() + leadIn, static_cast<int> (x.size()) - leadIn);

                std::vector<double> D (static_cast<std::size_t> (n + 2), 0.0);
                if (stored.sampleRate != matchSampleRate)
                {
                    std::printf ("Resampling required... (from %g to %g)\n", stored.sampleRate, matchSampleRate);
                    for (int k = 0; k <= n / 2; ++k)
                    {
                        // The stored bin at the same frequency as bin k. From 48000 to 44100 Hz, k
                        // = 100 maps to 91.875: bin 91 plus 0.875 of the step to bin 92.
                        const float f = static_cast<float> (k * matchSampleRate / stored.sampleRate);
                        // Above the recording's highest frequency there is nothing to read, so D
                        // stays 0 there, and so does the ratio.
                        if (f > n / 2)
                            continue;
                        const int i = static_cast<int> (f);
                        const double t = f - i;
                        const double a = stored.values[2 * i];
                        // The last bin has no upper neighbour and stands in for it.
                        const double b = i < n / 2 ? stored.values[2 * (i + 1)] : a;
                        D[2 * k] = a + (b - a) * t;
                    }
                }
                else
                {
                    logLine ("No resampling required - copying metadata...");
                    D = stored.values;
                }
                std::vector<double> cabinetFir;
                // Recording over own output, so the filter moves the player's sound towards the
                // recording.
                spectralRatio (D, Q, cabinetFir, n);
                spectrumToMinimumPhaseImpulse (cabinetFir.data(), n);
                matchPlayers[0].reset();

                // Both corrections in one minimum-phase FIR of n taps.
                std::vector<double> both (static_cast<std::size_t> (2 * n), 0.0);
                // Convolving n taps with n taps gives 2 * n - 1 values, so the buffer of 2 * n
                // holds them without wrapping.
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j)
                        both[i + j] += toneFir[i] * cabinetFir[j];
                FFTWRealTransform<double> fft;
                if (! fft.init (static_cast<std::size_t> (2 * n)))
                    throw Result::fail ("Not enough memory for matching");
                fft.forwardFrom (both.data());
                std::vector<double> re (static_cast<std::size_t> (n + 1)), im (re.size(), 0.0);
                // Only the magnitude is kept; the next call supplies the phase. A transform of 2 *
                // n points has n + 1 bins.
                for (int k = 0; k <= n; ++k)
                    re[k] = std::hypot (fft.spectrum()[2 * k], fft.spectrum()[2 * k + 1]);
                makeMinimumPhaseSpectrum (re.data(), im.data(), 2 * n, 96.0);
                for (int k = 0; k <= n; ++k)
                {
                    fft.spectrum()[2 * k] = re[k];
                    fft.spectrum()[2 * k + 1] = im[k];
                }
                // The forward and inverse transforms together scale by their length, which the
                // factor undoes.
                fft.inverseTo (both.data(), 1.0 / (2 * n));
                // Minimum phase gathers the energy at the start, so the first n taps hold nearly
                // all of the response.
                compensation.assign (both.begin(), both.begin() + n);
            }

            std::vector<float> taps (static_cast<std::size_t> (n));
            for (int i = 0; i < n; ++i)
            {
                taps[i] = static_cast<float> (compensation[i]);
                // Tested after narrowing, since a finite double such as 1e39 becomes infinite as a
                // float. Throwing here leaves the previous CompensationSpectrum in place.
                if (! std::isfinite (taps[i]))
                    throw Result::fail ("Matching gave no usable filter");
            }
            const Result stored =
                setMetadataValue ("CompensationSpectrum", Variant (CompensationData::encode (rate, taps.data(), n)));
            if (stored.failed())
                throw stored;
            logLine ("...NeuralTracePlayer::match finished!");
        }
        catch (const Result& failure)
        {
            result = failure;
        }
        catch (const std::exception& e)
        {
            result = Result::fail (String ("Matching failed: ") + String (e.what()));
        }

    } // restored here, still under the process mutex

    lock.unlock();
    // Back to what Status and the model allow (not forced on).
    applyProcessingModeRule();
    return result;
}

// Accepts doubles and integers; other kinds of value count as 0. An integer 3 comes back as 1.0.
double NeuralTracePlayer::numberOfMetadata (const char* key) const
{
    const Variant& v = getMetadataValue (key);
    const double x = v.isDouble() ? v.getDouble() : (v.isInt() ? v.getInt() : 0.0);
    // Finiteness is tested first because clamp would let NaN through; infinity therefore gives 0,
    // not 1.
    return std::isfinite (x) ? std::clamp (x, 0.0, 1.0) : 0.0;
}

} // namespace Tavrin
