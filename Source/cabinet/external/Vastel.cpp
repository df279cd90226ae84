/*
 * Turns the user's IR file into what two voice pairs, live and render, hold in step, and filters
 * audio blocks with the result. A metadata change reads the file, converts it to the host rate,
 * sets level and sign and loads it into both pairs; voice parameters reach both as well. Blocks go
 * through live until consolidation runs a unit impulse through render and switches playback to
 * four convolvers holding the outcome. loadMutex covers loads, that render and block size changes
 * of the convolvers, while the audio methods do not take it and read the consolidated flag
 * instead.
 */
#include "cabinet/external/Vastel.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "cabinet/convolver/ImpulseResponseResampler.h"
#include "core/io/File.h"
#include "dsp/audiofile/AudioFile.h"

namespace Tavrin
{

namespace
{
const char* const pathKey = "IRPath";

// The slot a key names, -1 when it names none of this processor's slots.
int slotOfKey (const String& key)
{
    if (! key.startsWith (pathKey))
        return -1;
    // The text after the six letters of the prefix must be digits only: "IRPath0" gives 0,
    // "IRPath12" gives 12, "IRPath" and "IRPathA" give -1.
    const String rest = key.substring (6);
    if (rest.isEmpty())
        return -1;
    for (int64_t i = 0; i < rest.length(); ++i)
        if (rest.codePointAt (i) < '0' || rest.codePointAt (i) > '9')
            return -1;
    return rest.getIntValue();
}
} // namespace

Vastel<float, 1, InstructionSet::Vector128>::Vastel (const String& instanceName)
    : ProgrammableSpecializedAudioProcessor<float> (instanceName, numParameters, 2, 2, 44100.0f)
{
    // The last argument is a proportion of the range, not a real value: 1.0 puts the low-pass at
    // 22000 Hz and 0.0 the high-pass at 10 Hz.
    addParameter (Status, "Status", ParameterRange (0.0f, 1.0f), 1.0f);
    addParameter (InputLevel, "Input Level", ParameterRange (-18.0f, 18.0f), 0.5f);
    addParameter (Resonance, "Resonance", ParameterRange (0.0f, 100.0f), 0.0f);
    addParameter (HPFFrequency, "HPF Frequency", ParameterRange (10.0f, 400.0f), 0.0f);
    addParameter (LPFFrequency, "LPF Frequency", ParameterRange (6000.0f, 22000.0f), 1.0f);
    addParameter (Delay, "Delay", ParameterRange (0.0f, 20.0f, TaperType::Convex, 9.0f), 0.0f);
    addParameter (Panning, "Panning", ParameterRange (-100.0f, 100.0f), 0.0f);
    addParameter (OutputLevel, "Output Level", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (Phase, "Phase", ParameterRange (0.0f, 1.0f), 0.0f);
    addParameter (Solo, "Solo", ParameterRange (0.0f, 1.0f), 0.0f);
    addParameter (Consolidate, "Consolidate", ParameterRange (0.0f, 1.0f), 0.0f);
    String key;
    makeSlotKey (key, pathKey);
    addMetadata (key, Variant (String ("")));

    render.forBoth ([] (Dual::Voice& v) { v.setDelayCrossfadeEnabled (false); });
    // Brings both copies to the registered defaults, which is why it follows the addParameter
    // calls. Consolidate is left out, as its flag already starts as false.
    for (int i = 0; i < numParameters; ++i)
        if (i != Consolidate)
            parameterChanged (i, getParameterValue (i));
    loaded.assign (unitImpulse, unitImpulse + unitImpulseLength);
}

void Vastel<float, 1, InstructionSet::Vector128>::makeSlotKey (String& result, const String& baseKey)
{
    result = baseKey + String::formatSigned (0, "%i");
}

Result Vastel<float, 1, InstructionSet::Vector128>::readImpulseResponse (const String& text,
                                                                         std::vector<float>& samples, float& rate,
                                                                         bool headerOnly)
{
    const String path = File (text).getFullPathName();
    std::error_code error;
    // The error_code overload reports trouble as false instead of throwing. Folders and devices
    // are refused here, before the audio reader gets the path.
    if (text.isEmpty() || path.isEmpty() || ! std::filesystem::is_regular_file (path.toStdString(), error))
        return Result::fail ("File: " + path + " does not exist");

    AudioFile file;
    if (readAudioFile (file, path.toRawUTF8(), maximumFrames, headerOnly) != audioFileOk)
        return Result::fail ("File: " + path + " is not a valid audio format");
    if (file.channels == 0 || file.frames == 0)
        return Result::fail ("File: " + path + " is empty");
    rate = static_cast<float> (file.sampleRate);
    if (headerOnly)
        return Result::ok();
    if (file.sampleRate < 8000 || file.sampleRate > 768000)
        return Result::fail ("File: " + path + " has an unsupported sample rate");
    const float* first = file.getChannel (0);
    if (first == nullptr)
        return Result::fail ("File: " + path + " is empty");
    const uint32_t n = std::min<uint32_t> (file.frames, maximumFrames);
    samples.assign (first, first + n);
    bool audible = false;
    for (float& v : samples)
    {
        // Bad samples are muted, not refused. A file of nothing but NaN therefore ends up silent
        // and fails below.
        if (! std::isfinite (v))
            v = 0.0f;
        audible = audible || v != 0.0f;
    }
    if (! audible)
        return Result::fail ("File: " + path + " is silent");
    return Result::ok();
}

Result Vastel<float, 1, InstructionSet::Vector128>::validateMetadata (const String& key, const Variant& value)
{
    if (! key.startsWith (pathKey))
        return Result::fail ("Unknown Metadata key: " + key);
    // An empty value is valid and means no file: metadataChanged then loads the unit impulse.
    if (value.isNull() || value.toString().isEmpty())
        return Result::ok();
    std::vector<float> samples;
    float rate = 0.0f;
    // The header pass turns away a wrong file before its audio is read. The samples of the second
    // pass are dropped, since metadataChanged reads the file again.
    if (Result header = readImpulseResponse (value.toString(), samples, rate, true); header.failed())
        return header;
    return readImpulseResponse (value.toString(), samples, rate, false);
}

// The caller holds loadMutex, under which getLoadedImpulseResponse copies loaded. Feeding render
// too keeps a later consolidation on the same IR.
void Vastel<float, 1, InstructionSet::Vector128>::loadIntoVoices (const float* ir, int n)
{
    forAllVoices ([ir, n] (Dual::Voice& v) { v.loadImpulseResponse (ir, n, 1e-6f); });
    loaded.assign (ir, ir + n);
}

void Vastel<float, 1, InstructionSet::Vector128>::metadataChanged (const String& key, const Variant& value)
{
    if (slotOfKey (key) != 0)
        return;
    std::lock_guard<std::mutex> lock (loadMutex);
    std::vector<float> samples;
    float rate = 0.0f;
    if (value.isNull() || value.toString().isEmpty()
        || readImpulseResponse (value.toString(), samples, rate, false).failed())
    {
        loadIntoVoices (unitImpulse, unitImpulseLength);
        return;
    }

    const float fs = getSampleRate();
    // Compared as whole numbers, so 44100 and 44100.4 count as equal.
    if (static_cast<int> (rate) != static_cast<int> (fs))
    {
        const int n = static_cast<int> (samples.size());
        // 20000 samples from 44.1 to 48 kHz give 21768.7, cut to 21768; the added one makes 21769
        // and leaves room for the fraction.
        const int m = static_cast<int> (static_cast<float> (n) * (fs / rate)) + 1;
        std::vector<float> converted (static_cast<std::size_t> (m));
        // The result is not checked: a failed conversion leaves zeros, and the zero sum further
        // down then selects the unit impulse.
        resampleImpulseResponse (samples.data(), n, converted.data(), m, rate, fs);
        samples.swap (converted);
    }

    // An absolute sum of 4, the first extreme positive.
    double sum = 0.0;
    std::size_t imax = 0, imin = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        sum += std::fabs (samples[i]);
        if (samples[i] > samples[imax])
            imax = i;
        if (samples[i] < samples[imin])
            imin = i;
    }
    if (! (sum > 0.0))
    {
        loadIntoVoices (unitImpulse, unitImpulseLength);
        return;
    }
    // For 0, -0.5, 1, 0.5 the sum is 2 and the minimum comes first, so scale is -2 and the samples
    // become 0, 1, -2, -1. The strict comparisons above keep the earliest of equal extremes.
    const float scale = static_cast<float> ((imin < imax ? -4.0 : 4.0) / sum);
    for (float& v : samples)
        v *= scale;
    loadIntoVoices (samples.data(), static_cast<int> (samples.size()));
}

std::vector<float> Vastel<float, 1, InstructionSet::Vector128>::getLoadedImpulseResponse() const
{
    std::lock_guard<std::mutex> lock (loadMutex);
    return loaded;
}

void Vastel<float, 1, InstructionSet::Vector128>::updateModes()
{
    // Solo wins over Status: a slot switched off still plays when soloed. A mode is set only where
    // it differs, so a repeated value starts no new switch.
    const int mode = slotSolo || slotStatus ? ProcessingMode::Active : ProcessingMode::Mute;
    for (Dual* d : { &live, &render })
        if (d->getProcessingMode() != mode)
            d->setProcessingMode (mode);
}

void Vastel<float, 1, InstructionSet::Vector128>::parameterChanged (int index, float value)
{
    // Has to come before the switch: Consolidate is 10, and 10 % 10 would land on Status.
    if (index == Consolidate)
    {
        std::lock_guard<std::mutex> lock (loadMutex);
        const bool on = value >= 0.5f;
        // Only the change from off to on renders. Later parameter changes reach the voices but not
        // the rendered IR, until Consolidate goes off and on again.
        if (on && ! isConsolidated())
            renderConsolidated();
        // The release store follows the render, so a block that reads true through isConsolidated
        // also sees the loaded buffers.
        consolidated.store (on, std::memory_order_release);
        return;
    }
    const float real = getParameterRange (index).proportionToValue (value);
    switch (index % 10)
    {
        case Status:
            slotStatus = value >= 0.5f;
            updateModes();
            break;
        case InputLevel:
        {
            // Decibels to a factor: +6 dB gives about 2.0, -18 dB about 0.126.
            const float gain = std::pow (10.0f, real / 20.0f);
            forAllVoices ([gain] (Dual::Voice& v) { v.setGain (gain); });
            break;
        }
        case Resonance: forAllVoices ([value] (Dual::Voice& v) { v.setResonance (value); }); break;
        case HPFFrequency:
            // The end stop of the control decides the second argument: 0 for the high-pass at the
            // bottom of its range and for the low-pass at the top.
            forAllVoices ([=] (Dual::Voice& v) { v.setHighPass (real, value <= 0.0f ? 0.0f : 1.0f); });
            break;
        case LPFFrequency:
            forAllVoices ([=] (Dual::Voice& v) { v.setLowPass (real, value >= 1.0f ? 0.0f : 1.0f); });
            break;
        case Delay: forAllVoices ([real] (Dual::Voice& v) { v.setDelay (real); }); break;
        case Panning:
            live.setBalance (value);
            render.setBalance (value);
            break;
        case OutputLevel: forAllVoices ([value] (Dual::Voice& v) { v.setOutputLevel (value); }); break;
        case Phase: forAllVoices ([value] (Dual::Voice& v) { v.setPhaseInverted (value >= 0.5f); }); break;
        case Solo:
            slotSolo = value >= 0.5f;
            updateModes();
            break;
        default: break;
    }
}

// Runs under loadMutex, held by parameterChanged. The output for a unit impulse is the chain's own
// IR; whatever rings longer than 20000 samples, about 0.42 s at 48 kHz, is cut.
void Vastel<float, 1, InstructionSet::Vector128>::renderConsolidated()
{
    // The render copy plays a unit impulse through the whole chain, mode included: a
    // muted slot renders silence and stays silent.
    render.setMaximumBlockSize (renderLength);
    // Sound left over from earlier would end up in the rendered IR, so the copy is cleared before
    // each of the two passes.
    render.reset();
    render.settleModeSwitch();
    std::vector<float> impulse (renderLength, 0.0f), left (renderLength), right (renderLength);
    impulse[0] = 1.0f;
    render.processFloatMono (impulse.data(), left.data(), renderLength);
    for (int i : { 0, 1 })
    {
        consolidatedBuffers[i].setBlockSize (consolidatedBlockSize);
        consolidatedBuffers[i].load (left.data(), renderLength, 1e-6f);
    }
    render.reset();
    render.processFloatStereoAlt (impulse.data(), impulse.data(), left.data(), right.data(), renderLength);
    consolidatedBuffers[2].setBlockSize (consolidatedBlockSize);
    consolidatedBuffers[2].load (left.data(), renderLength, 1e-6f);
    consolidatedBuffers[3].setBlockSize (consolidatedBlockSize);
    consolidatedBuffers[3].load (right.data(), renderLength, 1e-6f);
    render.reset();
}

// Takes no lock here: setting the metadata again leads to metadataChanged, which locks loadMutex
// itself. The file has to be read again because the loaded IR was converted for the old rate.
void Vastel<float, 1, InstructionSet::Vector128>::sampleRateChanged (float newRate)
{
    live.setSampleRate (newRate);
    render.setSampleRate (newRate);
    String key;
    makeSlotKey (key, pathKey);
    // Re-applies the stored path; a failure is the stored validation result, kept there.
    (void)setMetadataValue (key, getMetadataValue (key));
}

void Vastel<float, 1, InstructionSet::Vector128>::blockSizeChanged (int newSize)
{
    // Sized here so that copyInputs never has to allocate during a block.
    inputCopy[0].ensureCapacity (newSize);
    inputCopy[1].ensureCapacity (newSize);
    live.setMaximumBlockSize (newSize);
    std::lock_guard<std::mutex> lock (loadMutex);
    if (newSize != consolidatedBlockSize)
    {
        for (auto& b : consolidatedBuffers)
            b.setBlockSize (newSize);
        consolidatedBlockSize = newSize;
    }
}

// render is left alone, since renderConsolidated clears it around its own passes.
void Vastel<float, 1, InstructionSet::Vector128>::reset()
{
    live.reset();
    for (auto& b : consolidatedBuffers)
        b.reset();
}

// Copies the input so that a caller may pass the same memory for input and output:
// processMonoToStereo writes left before it reads the input again for right. Both capacities are
// checked before the first copy, so a refusal leaves both copies untouched.
bool Vastel<float, 1, InstructionSet::Vector128>::copyInputs (const float* a, const float* b, int n) noexcept
{
    if (inputCopy[0].capacity() < n || (b != nullptr && inputCopy[1].capacity() < n))
        return false;
    std::memcpy (inputCopy[0].data(), a, static_cast<std::size_t> (n) * sizeof (float));
    if (b != nullptr)
        std::memcpy (inputCopy[1].data(), b, static_cast<std::size_t> (n) * sizeof (float));
    return true;
}

void Vastel<float, 1, InstructionSet::Vector128>::processMono (const float* input, float* output, int numSamples)
{
    // A block beyond the prepared capacity gives silence.
    if (! copyInputs (input, nullptr, numSamples))
    {
        std::memset (output, 0, static_cast<std::size_t> (numSamples) * sizeof (float));
        return;
    }
    if (! isConsolidated())
        return live.processFloatMono (inputCopy[0].data(), output, numSamples);
    consolidatedBuffers[0].commit();
    consolidatedBuffers[0].process (inputCopy[0].data(), output, numSamples);
}

void Vastel<float, 1, InstructionSet::Vector128>::processMonoToStereo (const float* input, float* left, float* right,
                                                                       int numSamples)
{
    if (! copyInputs (input, nullptr, numSamples))
        return;
    if (! isConsolidated())
        return live.processFloatMonoToStereo (inputCopy[0].data(), left, right, numSamples);
    consolidatedBuffers[0].commit();
    consolidatedBuffers[1].commit();
    consolidatedBuffers[0].process (inputCopy[0].data(), left, numSamples);
    consolidatedBuffers[1].process (inputCopy[0].data(), right, numSamples);
}

void Vastel<float, 1, InstructionSet::Vector128>::processStereo (const float* inLeft, const float* inRight,
                                                                 float* outLeft, float* outRight, int numSamples)
{
    if (! copyInputs (inLeft, inRight, numSamples))
        return;
    if (! isConsolidated())
        return live.processFloatStereo (inputCopy[0].data(), inputCopy[1].data(), outLeft, outRight, numSamples);
    // Each input feeds only its own output here: left goes through buffer 2, right through buffer
    // 3.
    consolidatedBuffers[2].commit();
    consolidatedBuffers[3].commit();
    consolidatedBuffers[2].process (inputCopy[0].data(), outLeft, numSamples);
    consolidatedBuffers[3].process (inputCopy[1].data(), outRight, numSamples);
}

void Vastel<float, 1, InstructionSet::Vector128>::processStereoAlt (const float* inLeft, const float* inRight,
                                                                    float* outLeft, float* outRight, int numSamples)
{
    if (! copyInputs (inLeft, inRight, numSamples))
        return;
    if (! isConsolidated())
        return live.processFloatStereoAlt (inputCopy[0].data(), inputCopy[1].data(), outLeft, outRight, numSamples);
    // Shares buffers 0 and 1 with the mono methods; both hold the same IR.
    consolidatedBuffers[0].commit();
    consolidatedBuffers[1].commit();
    consolidatedBuffers[0].process (inputCopy[0].data(), outLeft, numSamples);
    consolidatedBuffers[1].process (inputCopy[1].data(), outRight, numSamples);
}

} // namespace Tavrin
