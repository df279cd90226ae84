#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "cabinet/processor/IRCabinetProcessor.h"
#include "dsp/base/AlignedBlockBuffer.h"
#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"

namespace Tavrin
{

template <typename T, int Slots, InstructionSet I>
class Vastel;

// Plays a cabinet IR from the user's WAV or AIFF file (metadata "IRPath0") through the
// cabinet voice, under eleven parameters. "Consolidate" renders the whole chain into one
// IR once and then plays only that. The file path comes from shareable presets: it is
// checked before anything is read, only the first 20000 frames of a real audio file are
// read, and every failure is reported to the caller of setMetadataValue.
template <>
class Vastel<float, 1, InstructionSet::Vector128> : public ProgrammableSpecializedAudioProcessor<float>
{
public:
    using Dual = IRCabinetDualChannelProcessor<float, InstructionSet::Vector128>;

    enum Parameter
    {
        Status = 0,
        InputLevel,
        Resonance,
        HPFFrequency,
        LPFFrequency,
        Delay,
        Panning,
        OutputLevel,
        Phase,
        Solo,
        Consolidate,
        numParameters
    };

    static constexpr int maximumFrames = 20000;
    static constexpr int renderLength = 20000;

    explicit Vastel (const String& instanceName);
    ~Vastel() override = default;

    // The base key followed by the slot number ("IRPath" gives "IRPath0").
    static void makeSlotKey (String& result, const String& baseKey);

    Result validateMetadata (const String& key, const Variant& value);
    Result canSetMetadata (const String& key, const Variant& value) override { return validateMetadata (key, value); }
    void metadataChanged (const String& key, const Variant& value) override;
    void parameterChanged (int index, float value) override;

    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    void processMono (const float* input, float* output, int numSamples) override;
    void processMonoToStereo (const float* input, float* left, float* right, int numSamples) override;
    void processStereo (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                        int numSamples) override;
    void processStereoAlt (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                           int numSamples) override;
    using AudioProcessor::processMono;
    using AudioProcessor::processMonoToStereo;
    using AudioProcessor::processStereo;
    using AudioProcessor::processStereoAlt;

    bool isConsolidated() const noexcept { return consolidated.load (std::memory_order_acquire); }
    Dual& getLiveCopy() noexcept { return live; }
    // The IR the voices play (after rate conversion and level), for the editor and tests.
    std::vector<float> getLoadedImpulseResponse() const;
    std::vector<float> getConsolidatedImpulseResponse() const
    {
        return consolidatedBuffers[0].getLoadedImpulseResponse();
    }

    // Reads and checks an IR file the way "IRPath0" does: the first channel of at most
    // 20000 frames at the file's rate. Failures carry the texts of validateMetadata.
    static Result readImpulseResponse (const String& path, std::vector<float>& samples, float& rate, bool headerOnly);

private:
    template <class Fn>
    void forAllVoices (Fn&& fn)
    {
        live.forBoth (fn);
        render.forBoth (fn);
    }
    void loadIntoVoices (const float* ir, int n);
    void updateModes();
    void renderConsolidated();
    bool copyInputs (const float* a, const float* b, int n) noexcept;

    Dual live;
    Dual render;
    ConvolverDoubleBuffer consolidatedBuffers[4]; // mono 1, mono 2, stereo 1, stereo 2
    int consolidatedBlockSize = 64;
    std::atomic<bool> consolidated { false };
    bool slotStatus = true;
    bool slotSolo = false;
    AlignedBlockBuffer<float> inputCopy[2];
    mutable std::mutex loadMutex; // metadata loads, consolidation, rate changes
    std::vector<float> loaded;
};

} // namespace Tavrin
