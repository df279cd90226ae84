#include "chain/ChainMatchingEq.h"
#include "chain/FloatStage.h"

#include "cabinet/convolver/KorvelIRConvolver.h"
#include "core/text/Base64.h"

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

// The decoded floats, or a failure with nothing kept.
Result decode (const String& text, std::vector<float>& floats)
{
    unsigned char* bytes = nullptr;
    int64_t count = 0;
    const Result r = base64Decode (&bytes, text.toRawUTF8(), text.getNumBytesAsUTF8(), count);
    const bool whole = r.wasOk() && count >= 8 && count % 4 == 0
                       && count / 4 - 1 <= static_cast<int64_t> (KorvelIRConvolver<float>::maximumLength);
    if (whole)
    {
        floats.resize (static_cast<size_t> (count / 4));
        std::memcpy (floats.data(), bytes, static_cast<size_t> (count));
    }
    std::free (bytes);
    if (! whole)
        return Result::fail (invalidResponse);
    const float rate = floats[0];
    if (! (rate >= 8000.0f && rate <= 768000.0f))
        return Result::fail (invalidResponse);
    for (size_t i = 1; i < floats.size(); ++i)
        if (! std::isfinite (floats[i]))
            return Result::fail (invalidResponse);
    return Result::ok();
}
} // namespace

struct ChainMatchingEq::Convolvers
{
    KorvelIRConvolver<float> channels[2] { KorvelIRConvolver<float> (false), KorvelIRConvolver<float> (false) };
    std::vector<float> scratch = std::vector<float> (512, 0.0f);
};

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
    if (! isActive())
        return;
    auto& c = convolvers->channels[channel];
    runAsFloat (convolvers->scratch, io, count, [&c] (float* f, int n) { c.processFloatMono (f, f, n); });
}

} // namespace Tavrin
