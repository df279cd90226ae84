#include "AmpRender.h"

#include <algorithm>
#include <cstddef>

#include <soxr.h>

#include "chain/KorvelCore.h"

namespace KorvelTrace
{
using namespace Tavrin;

namespace
{
// Rate conversion with a minimum-phase filter, as in an analog chain: a linear-phase one rings
// before every attack of the high-gain output, and the onset search then takes that ringing,
// some 50 samples early, for the start of the recording.
bool convertCausally (const std::vector<float>& input, std::vector<float>& output, double from, double to,
                      bool linearPhase = false, double passband = 0.98)
{
    soxr_quality_spec_t quality =
        soxr_quality_spec (SOXR_VHQ | (linearPhase ? SOXR_LINEAR_PHASE : SOXR_MINIMUM_PHASE), 0);
    quality.passband_end = passband;
    quality.stopband_begin = 1.0;
    const soxr_io_spec_t io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    std::size_t done = 0;
    return soxr_oneshot (from, to, 1, input.data(), input.size(), nullptr, output.data(), output.size(), &done, &io,
                         &quality, nullptr)
           == nullptr;
}

} // namespace

bool renderAmp (const std::vector<float>& input, float rate, const Recording& how, std::vector<float>& output,
                std::string& error, float* gainKnob)
{
    const float gain = how.gain;
    const int factor = how.factor;
    const bool linearPhase = how.linearPhase;
    const int n = static_cast<int> (input.size());
    std::vector<float> up (static_cast<std::size_t> (n) * factor);
    if (! convertCausally (input, up, rate, static_cast<double> (rate) * factor, linearPhase))
    {
        error = "Cannot convert the tracing tone's rate";
        return false;
    }

    KorvelCore amp;
    amp.setSampleRate (rate * factor);
    amp.setMaximumBlockSize (512);
    amp.setParameterValue (KorvelCore::StompsStatusIndex, 0.0f);
    amp.setParameterValue (KorvelCore::PreEqStatusIndex, 0.0f);
    amp.setParameterValue (KorvelCore::AmplifierStatusIndex, 1.0f);
    if (gain >= 0.0f)
        amp.setParameterValue (KorvelCore::PreampGainIndex, std::min (gain, 1.0f));
    if (gainKnob != nullptr)
        *gainKnob = amp.getParameterValue (KorvelCore::PreampGainIndex);
    std::vector<double> block (512), shaped (512);
    for (std::size_t i = 0; i < up.size(); i += 512)
    {
        const int count = static_cast<int> (std::min<std::size_t> (512, up.size() - i));
        for (int k = 0; k < count; ++k)
            block[static_cast<std::size_t> (k)] = up[i + static_cast<std::size_t> (k)];
        amp.processDoubleMono (block.data(), shaped.data(), count);
        for (int k = 0; k < count; ++k)
            up[i + static_cast<std::size_t> (k)] = static_cast<float> (shaped[static_cast<std::size_t> (k)]);
    }
    output.assign (static_cast<std::size_t> (n), 0.0f);
    const double passband = how.bandwidth > 0.0 ? std::min (0.98, how.bandwidth / (0.5 * rate)) : 0.98;
    if (! convertCausally (up, output, static_cast<double> (rate) * factor, rate, linearPhase, passband))
    {
        error = "Cannot convert the recording's rate";
        return false;
    }
    return true;
}


} // namespace KorvelTrace
