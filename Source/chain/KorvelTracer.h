#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "chain/ChainCabinets.h"
#include "chain/ChainMatchingEq.h"
#include "chain/ChainPlayers.h"
#include "chain/KorvelCore.h"
#include "chain/KorvelEq.h"
#include "chain/TracerParameters.h"
#include "dsp/base/TripleBuffer.h"
#include "dsp/oversampling/PolyphaseIIROversamplerWrapper.h"
#include "neural_tracer/player/AudioPlayerMono.h"
#include "stomps/dynamics/SimpleCompressor.h"
#include "stomps/octaver/Subvane.h"
#include "stomps/pedals/Wah.h"

namespace Tavrin
{

// The chain between the pre-amp and the post-amp effects: octaver, volume, wah and
// compressor, three neural stomp players, the two modelled amp cores inside the oversampler
// or the neural amp player, the cabinets, the post equaliser and the matching EQ, each as
// a left and a right instance, and two loop players of the tracing takes.
//
// A block holds blockMutex; the audio thread only tries it and writes silence while a
// rebuild holds it, so it never waits on the message thread. Rebuilds mute the chain first
// (an atomic state the audio thread reads after taking the lock), wait for the block in
// progress and rebuild outside the lock.
class KorvelTracer : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum OutputMode
    {
        Stream = 0,
        LoopReference = 1,
        LoopDirect = 2
    };

    static constexpr int numParameters = numTracerParameters;

    // When the amp's cores settle to their rest points (their priming, 100 ms of silence
    // through every preamp and tube stage): at once on every rate change and resetToRest, or
    // not before the owner prepares the chain (prepareAmp), which an owner that always
    // prepares before audio asks for so that construction runs none.
    enum class AmpPriming
    {
        AtOnce,
        WhenPrepared
    };

    explicit KorvelTracer (const String& name = "Korvel Tracer", AmpPriming priming = AmpPriming::AtOnce);
    ~KorvelTracer() override;

    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    // Not on the audio thread, with no block in progress: reset, then the modelled amp's
    // cores settle to their rest points (their priming) as after a rate change.
    void resetToRest();
    // Not on the audio thread: primes what construction, a rate change or resetToRest left due,
    // and from then on the cores prime at once. The owner calls it after the rate and before
    // the block size, where a rate change primes.
    void prepareAmp();
    void processMono (const double* input, double* output, int numSamples) override;
    void processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                        int numSamples) override;

    // Any thread; no lock. Routes a slot to the stages that implement it.
    void parameterChanged (int index, float value) override;
    // The modelled amp always runs its amp block, and its pre equaliser follows "PreEq Status";
    // with the neural amp the cores run only their stomps and "AmpStatus" switches the amp
    // player.
    void updateAmplifierRouting();
    // The modelled amp is followed by the matching EQ and the grid cabinet ("Cabinet
    // Status"); the neural amp by the dual cabinets, for traces recorded without a cabinet
    // and while a cabinet slot is on.
    void updateCabinetStates();

    // Properties: the amp models, the loop files, the output mode, the amp type, the trace
    // data of the four players and the cabinet modes and files. Model data and external IR
    // files are loaded while they are checked (off the audio thread); a refusal says why
    // and the model or IR that played plays on.
    Result canSetMetadata (const String& key, const Variant& value) override;
    void metadataChanged (const String& key, const Variant& value) override;
    bool isNeuralAmpSelected() const;

    // External IR files come from programs, which travel: only files below these folders
    // are opened. The user folder ("Zelv/Korvel Pell" in the documents) is allowed from the
    // start; the processor adds the folder of a file the user picked. Message thread.
    void allowImpulseResponseFolder (const File& folder);
    Result checkExternalImpulseResponse (const String& path) const;

    // Message thread: a pack cabinet of the manager in cabinet slot 0 or 1 of both dual
    // cabinets, loaded on this thread; the chain shares the cabinet, so the manager may go
    // first. clearCabinet puts the transparent cabinet back.
    Result loadCabinet (int slot, NeuralTraceCabinetManager& manager, const String& name);
    // The same through the manager's worker, which loads and installs the grid (an unknown
    // name: the transparent cabinet) and returns at once. The manager's worker must stop
    // (the manager be destroyed) before the chain.
    void requestCabinet (int slot, NeuralTraceCabinetManager& manager, const String& name);
    void clearCabinet (int slot);
    // The host renders offline: the cabinets wait for their rebuilds within the block.
    void setNonRealtime (bool offline) noexcept { cabinets.setNonRealtime (offline); }
    // Not on the audio thread: the cabinets' pending rebuilds and microphone moves are done
    // and play without a fade, under the block lock (a block meanwhile plays silence).
    void settleCabinets();

    // Message thread: mutes the chain and returns once no block is in progress. The caller
    // makes it active again with setProcessingState (Active, true).
    void muteAndWaitForAudioThread();

    void setOutputMode (int mode) noexcept;
    int getOutputMode() const noexcept { return outputMode.load (std::memory_order_relaxed); }
    double getReferenceGain() const noexcept { return referenceGain.load (std::memory_order_relaxed); }
    double getDirectInputGain() const noexcept { return directInputGain.load (std::memory_order_relaxed); }
    double getDirectOutputGain() const noexcept { return directOutputGain.load (std::memory_order_relaxed); }
    ProgrammableSpecializedAudioProcessor<double>& getPedal (int which, int channel) noexcept;
    void setReferenceGain (double g) noexcept { referenceGain.store (g, std::memory_order_relaxed); }
    void setDirectInputGain (double g) noexcept { directInputGain.store (g, std::memory_order_relaxed); }
    void setDirectOutputGain (double g) noexcept { directOutputGain.store (g, std::memory_order_relaxed); }

    // Message thread: loads a take into the reference or the direct loop and fits both loops
    // to the longer take. A failed load keeps the loop that was there and says why.
    Result loadReferenceLoop (const File& file);
    Result loadDirectLoop (const File& file);

    KorvelCore& getCore (int channel) noexcept
    {
        return *static_cast<KorvelCore*> (oversampler.getProcessor (channel));
    }
    PolyphaseIIROversamplerWrapper<double>& getOversampler() noexcept { return oversampler; }
    KorvelEq& getPostEq (int channel) noexcept { return channel == 0 ? postEqL : postEqR; }
    AudioPlayerMono<double>& getReferenceLoop() noexcept { return referenceLoop; }
    AudioPlayerMono<double>& getDirectLoop() noexcept { return directLoop; }
    // 0 to 2 the stomp players, ChainPlayers::ampPlayer the amp player.
    ProgrammableSpecializedAudioProcessor<double>& getPlayer (int player) noexcept { return players.get (player); }
    ChainPlayers& getPlayers() noexcept { return players; }
    ChainCabinets& getCabinets() noexcept { return cabinets; }

private:
    using StereoStage = ProgrammableSpecializedAudioProcessor<double>;

    // Under the block lock, in pieces of the prepared size; silence while muted or while a
    // rebuild holds the lock.
    template <class Silence, class Piece>
    void runBlock (int numSamples, Silence&& silence, Piece&& piece);
    void streamMono (const double* in, double* out, int n);
    void streamStereo (const double* inL, const double* inR, double* outL, double* outR, int n);
    void loopMono (double* out, int n);
    Result loadLoop (AudioPlayerMono<double>& loop, const File& file);
    void applyMatchingRegion() noexcept;
    void rebuildRegionStart (float& start, TripleBuffer<float>::Parts) noexcept { start = regionValues[0].load(); }
    void rebuildRegionEnd (float& end, TripleBuffer<float>::Parts) noexcept { end = regionValues[1].load(); }
    void declareProperties();
    void forwardToCores (int coreIndex, float value);
    void cabinetParameterChanged (int index, float value);
    Result setPlayerProperty (const String& key, const Variant& value, bool checked);
    Result setExternalImpulseResponseProperty (int slot, const String& path, bool checked);
    template <class Stage>
    static void forwardToPair (Stage& left, Stage& right, int index, float value)
    {
        left.setParameterValue (index, value);
        right.setParameterValue (index, value);
    }

    Subvane octaverL { "Subvane" }, octaverR { "Subvane" };
    TavrinVolumePedal volumeL { "Volume Left" }, volumeR { "Volume Right" };
    DunlopCryBabyGCB95 wahL { "Wah Cry Baby Left" }, wahR { "Wah Cry Baby Right" };
    SimpleCompressor compressorL { "Compressor Left" }, compressorR { "Compressor Right" };
    ChainPlayers players;
    PolyphaseIIROversamplerWrapper<double> oversampler;
    ChainCabinets cabinets;
    KorvelEq postEqL { "Korvel Eq" }, postEqR { "Korvel Eq" };
    ChainMatchingEq matchingEq;
    std::atomic<int32_t> outputMode { Stream };
    // What the amp properties say, for the switching that knob changes on any thread run
    // (the property texts themselves change on the message thread).
    std::atomic<bool> neuralAmpSelected { false }, traceWithoutCabinet { false };
    AudioPlayerMono<double> directLoop { true };
    AudioPlayerMono<double> referenceLoop { true };
    std::atomic<double> referenceGain { 1.0 }, directInputGain { 1.0 }, directOutputGain { 1.0 };
    TripleBuffer<float> regionStartExchange { 0.0f }, regionEndExchange { 1.0f };
    std::atomic<float> regionValues[2] { 0.0f, 1.0f };      // as last set, on any thread
    String loadedReferencePath, loadedDirectPath;           // message thread
    String appliedImpulseResponse[ChainCabinets::numSlots]; // message thread
    std::vector<String> impulseResponseFolders;             // message thread, canonical
    std::vector<double> skipBuffer;                         // where the loop that is not heard reads, one block
    std::mutex blockMutex;
};

} // namespace Tavrin
