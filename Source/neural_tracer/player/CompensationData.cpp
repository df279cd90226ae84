#include "neural_tracer/player/CompensationData.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cabinet/convolver/MinimumPhase.h"
#include "core/text/Base64.h"
#include "dsp/fft/FFTWRealTransform.h"

namespace Tavrin
{

String base64Encode (const void* data, int64_t numBytes, const char* alphabet)
{
    if (alphabet == nullptr)
        alphabet = base64Alphabet;
    const auto* bytes = static_cast<const unsigned char*> (data);
    std::string text;
    text.reserve (static_cast<std::size_t> ((numBytes + 2) / 3 * 4));
    for (int64_t i = 0; i < numBytes; i += 3)
    {
        const uint32_t b0 = bytes[i];
        const uint32_t b1 = i + 1 < numBytes ? bytes[i + 1] : 0u;
        const uint32_t b2 = i + 2 < numBytes ? bytes[i + 2] : 0u;
        const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += i + 1 < numBytes ? alphabet[(group >> 6) & 63] : alphabet[64];
        text += i + 2 < numBytes ? alphabet[group & 63] : alphabet[64];
    }
    return String (text.data(), static_cast<int64_t> (text.size()));
}

namespace
{
constexpr double minimumRate = 8000.0;
constexpr double maximumRate = 768000.0;

// Decoded bytes, or a failure for text that is not Base64.
Result decodeBytes (const String& text, std::vector<unsigned char>& out, int64_t maximumBytes)
{
    const int64_t n = text.getNumBytesAsUTF8();
    if (n == 0 || n % 4 != 0 || n / 4 * 3 > maximumBytes + 3)
        return Result::fail ("The data has the wrong size");
    unsigned char* decoded = nullptr;
    int64_t length = 0;
    const Result r = base64Decode (&decoded, text.toRawUTF8(), n, length);
    if (r.wasOk() && decoded != nullptr)
        out.assign (decoded, decoded + length);
    std::free (decoded);
    if (r.failed())
        return Result::fail ("The data is not Base64 text");
    return Result::ok();
}

template <typename T>
T readLittleEndian (const unsigned char* p) noexcept
{
    using U = std::conditional_t<sizeof (T) == 4, uint32_t, uint64_t>;
    U bits = 0;
    for (std::size_t i = 0; i < sizeof (T); ++i)
        bits |= static_cast<U> (p[i]) << (8 * i);
    T value;
    std::memcpy (&value, &bits, sizeof (T));
    return value;
}

template <typename T>
void appendLittleEndian (std::vector<unsigned char>& out, T value)
{
    using U = std::conditional_t<sizeof (T) == 4, uint32_t, uint64_t>;
    U bits;
    std::memcpy (&bits, &value, sizeof (T));
    for (std::size_t i = 0; i < sizeof (T); ++i)
        out.push_back (static_cast<unsigned char> (bits >> (8 * i)));
}
// Base64 of the rate followed by the values, little-endian.
template <typename T>
String encodeValues (T rate, const T* values, int count)
{
    std::vector<unsigned char> bytes;
    bytes.reserve (sizeof (T) * (static_cast<std::size_t> (count) + 1));
    appendLittleEndian (bytes, rate);
    for (int i = 0; i < count; ++i)
        appendLittleEndian (bytes, values[i]);
    return base64Encode (bytes.data(), static_cast<int64_t> (bytes.size()));
}
} // namespace

Result CompensationData::decode (const String& text, CompensationData& out)
{
    std::vector<unsigned char> bytes;
    const Result r = decodeBytes (text, bytes, 4 * (maximumTaps + 1));
    if (r.failed())
        return Result::fail (String ("Invalid compensation filter: ") + r.getMessage());
    if (bytes.size() % 4 != 0 || bytes.size() < 8 || bytes.size() > 4 * (maximumTaps + 1))
        return Result::fail ("Invalid compensation filter: the data has the wrong size");
    const float rate = readLittleEndian<float> (bytes.data());
    if (! (rate >= minimumRate && rate <= maximumRate))
        return Result::fail ("Invalid compensation filter: unsupported sample rate");
    const std::size_t count = bytes.size() / 4 - 1;
    std::vector<float> taps (count);
    for (std::size_t i = 0; i < count; ++i)
    {
        taps[i] = readLittleEndian<float> (bytes.data() + 4 * (i + 1));
        if (! std::isfinite (taps[i]))
            return Result::fail ("Invalid compensation filter: the data holds values that are not numbers");
    }
    out.sampleRate = rate;
    out.taps = std::move (taps);
    return Result::ok();
}

String CompensationData::encode (float sampleRate, const float* taps, int count)
{
    return encodeValues (sampleRate, taps, count);
}

Result RecordingSpectrum::decode (const String& text, int expectedValues, RecordingSpectrum& out)
{
    if (text.isEmpty())
        return Result::fail ("Data for cabinet matching does not exist");
    std::vector<unsigned char> bytes;
    const int64_t expectedBytes = 8 * (static_cast<int64_t> (expectedValues) + 1);
    if (decodeBytes (text, bytes, expectedBytes).failed() || static_cast<int64_t> (bytes.size()) != expectedBytes)
        return Result::fail ("Incompatible data size for cabinet matching");
    const double rate = readLittleEndian<double> (bytes.data());
    if (! (rate >= minimumRate && rate <= maximumRate))
        return Result::fail ("Incompatible data for cabinet matching");
    std::vector<double> values (static_cast<std::size_t> (expectedValues));
    for (int i = 0; i < expectedValues; ++i)
    {
        values[i] = readLittleEndian<double> (bytes.data() + 8 * (i + 1));
        if (! std::isfinite (values[i]) || values[i] < 0.0)
            return Result::fail ("Incompatible data for cabinet matching");
    }
    out.sampleRate = rate;
    out.values = std::move (values);
    return Result::ok();
}

String RecordingSpectrum::encode (double sampleRate, const double* values, int count)
{
    return encodeValues (sampleRate, values, count);
}

bool spectrumToMinimumPhaseImpulse (double* spectrum, int n)
{
    const int bins = n / 2 + 1;
    std::vector<double> re (static_cast<std::size_t> (bins)), im (re.size());
    for (int k = 0; k < bins; ++k)
    {
        re[k] = spectrum[2 * k];
        im[k] = spectrum[2 * k + 1];
    }
    if (! makeMinimumPhaseSpectrum (re.data(), im.data(), n, 120.0))
        return false;
    FFTWRealTransform<double> fft;
    if (! fft.init (static_cast<std::size_t> (n)))
        return false;
    double* X = fft.spectrum();
    for (int k = 0; k < bins; ++k)
    {
        X[2 * k] = re[k];
        X[2 * k + 1] = im[k];
    }
    fft.inverseTo (spectrum, 1.0 / n);
    spectrum[n] = spectrum[n + 1] = 0.0;
    return true;
}

} // namespace Tavrin
