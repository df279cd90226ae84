/*
 * Convolves both channels with one impulse response that arrives as base64 text. The decoded bytes
 * are 32-bit floats: the sample rate first, then the response. Both check and load use the same
 * decoding, so a text that one refuses the other refuses too; empty text stands for the unit
 * impulse. A refused text leaves the response that plays, because decoding ends before a convolver
 * is touched. The channels share one float scratch buffer and must be processed in turn.
 */
#include "chain/ChainMatchingEq.h"
#include "chain/FloatStage.h"

#include "cabinet/convolver/KorvelIRConvolver.h"
#include "core/text/Base64.h"
#include "dsp/fft/AudioFFT.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Tavrin
{

namespace
{
constexpr const char* invalidResponse = "The matching EQ is not a valid impulse response";

// An equaliser that lifts any frequency by more than 24 dB is no match of two recordings.
constexpr double maximumGain = 15.848931924611133; // +24 dB

// Whether the peak of the response's magnitude is within maximumGain. The sum of the
// magnitudes bounds it from above; beyond that the spectrum decides, sampled four times
// finer than the response is long.
bool gainIsSane (const float* h, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += std::abs (static_cast<double> (h[i]));
    // No frequency can exceed the sum of the magnitudes, so a small sum saves the transform.
    if (sum <= maximumGain)
        return true;
    size_t size = 64;
    // A response of 100 samples needs at least 400 points and gets 512, the next power of two,
    // with 257 bins from 0 to Nyquist.
    while (size < 4 * n)
        size *= 2;
    std::vector<float> padded (size, 0.0f), re (size / 2 + 1), im (size / 2 + 1);
    std::copy (h, h + n, padded.begin());
    audiofft::AudioFFT fft;
    fft.init (size);
    fft.fft (padded.data(), re.data(), im.data());
    double peak = 0.0;
    for (size_t k = 0; k < re.size(); ++k)
        peak = std::max (peak, std::hypot (static_cast<double> (re[k]), static_cast<double> (im[k])));
    return peak <= maximumGain; // false for a NaN peak too
}

// The decoded floats, or a failure with nothing kept.
Result decode (const String& text, std::vector<float>& floats)
{
    unsigned char* bytes = nullptr;
    int64_t count = 0;
    const Result r = base64Decode (&bytes, text.toRawUTF8(), text.getNumBytesAsUTF8(), count);
    // At least 8 bytes means the rate and one sample; 12 bytes are the rate and two. The length is
    // bounded before the vector is sized by it.
    const bool whole = r.wasOk() && count >= 8 && count % 4 == 0
                       && count / 4 - 1 <= static_cast<int64_t> (KorvelIRConvolver<float>::maximumLength);
    if (whole)
    {
        floats.resize (static_cast<size_t> (count / 4));
        std::memcpy (floats.data(), bytes, static_cast<size_t> (count));
    }
    // Frees the decoder's buffer on both paths; free accepts the initial null.
    std::free (bytes);
    if (! whole)
        return Result::fail (invalidResponse);
    const float rate = floats[0];
    // Written as a negated range so that a NaN rate fails too.
    if (! (rate >= 8000.0f && rate <= 768000.0f))
        return Result::fail (invalidResponse);
    // Has to come before the gain test, whose sum and spectrum need finite samples.
    for (size_t i = 1; i < floats.size(); ++i)
        if (! std::isfinite (floats[i]))
            return Result::fail (invalidResponse);
    if (! gainIsSane (floats.data() + 1, floats.size() - 1))
        return Result::fail (invalidResponse);
    return Result::ok();
}
} // namespace

struct ChainMatchingEq::Convolvers
{
    KorvelIRConvolver<float> channels[2] { KorvelIRConvolver<float> (false), KorvelIRConvolver<float> (false) };
    std::vector<float> scratch = std::vector<float> (512, 0.0f);
};

// The unit impulse gives both convolvers a response before the first load.
ChainMatchingEq::ChainMatchingEq() : convolvers (std::make_unique<Convolvers>()) { loadUnitImpulse(); }

ChainMatchingEq::~ChainMatchingEq() = default;

void ChainMatchingEq::prepare (float sampleRate, int maximumBlockSize)
{
    for (auto& c : convolvers->channels)
    {
        if (c.getSampleRate() != sampleRate)
            c.setSampleRate (sampleRate);
        if (maximumBlockSize > 0)
            c.setMaximumBlockSize (maximumBlockSize);
    }
    if (maximumBlockSize > static_cast<int> (convolvers->scratch.size()))
        convolvers->scratch.assign (static_cast<size_t> (maximumBlockSize), 0.0f);
}

void ChainMatchingEq::reset()
{
    for (auto& c : convolvers->channels)
        c.reset();
}

Result ChainMatchingEq::check (const String& base64)
{
    if (base64.isEmpty())
        return Result::ok();
    std::vector<float> floats;
    return decode (base64, floats);
}

Result ChainMatchingEq::load (const String& base64)
{
    if (base64.isEmpty())
    {
        loadUnitImpulse();
        return Result::ok();
    }
    std::vector<float> floats;
    const Result r = decode (base64, floats);
    if (r.failed())
        return r;
    // The samples start after the rate, so 3 decoded floats load 2 samples.
    for (auto& c : convolvers->channels)
        c.loadImpulseResponse (floats.data() + 1, static_cast<int> (floats.size()) - 1, floats[0]);
    return r;
}

void ChainMatchingEq::loadUnitImpulse()
{
    for (auto& c : convolvers->channels)
        c.loadUnitImpulse();
}

void ChainMatchingEq::process (int channel, double* io, int count) noexcept
{
    // When inactive, the block stays as it is, with no trip through float.
    if (! isActive())
        return;
    auto& c = convolvers->channels[channel];
    runAsFloat (convolvers->scratch, io, count, [&c] (float* f, int n) { c.processFloatMono (f, f, n); });
}

} // namespace Tavrin
