// Feeds arbitrary bytes as the recording of a tracing run (and, on every other input, as the
// reference): preparation either refuses with a text or gives splits of finite samples.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "cabinet/model/CabinetPack.h"
#include "neural_tracer/training/TracingAudio.h"

namespace
{
// Half a second of a tone burst at 16 kHz, as a float WAV: a reference preparation can align.
const std::string& referencePath()
{
    static const std::string path = []
    {
        std::vector<float> x (8000, 0.0f);
        for (size_t i = 2000; i < x.size(); ++i)
            x[i] = 0.3f * std::sin (0.05f * float (i)) * std::sin (0.0007f * float (i));
        const auto bytes = Tavrin::makeFloatWav (x.data(), int (x.size()), 16000);
        return KorvelFuzz::writeScratch ("reference.wav", bytes.data(), bytes.size()).string();
    }();
    return path;
}

bool allFinite (const std::vector<float>& v)
{
    for (float x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string input = KorvelFuzz::writeScratch ("input.wav", data, size).string();
    const bool asReference = size > 0 && (data[0] & 1) != 0;
    Tavrin::TracingAudioData prepared;
    const auto analysis = Tavrin::prepareTracingAudio (asReference ? input : referencePath(),
                                                       asReference ? referencePath() : input, 16000, prepared);
    if (analysis.ok != prepared.trainingSplit.has_value() || (! analysis.ok && analysis.message.empty()))
        std::abort();
    if (analysis.ok
        && (! allFinite (prepared.trainingSplit->input) || ! allFinite (prepared.trainingSplit->target)
            || ! allFinite (prepared.validationSplit->input) || ! allFinite (prepared.validationSplit->target)))
        std::abort();
    return 0;
}
