#include "chain/KorvelTracer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chain/ChainTables.h"
#include "core/io/File.h"

namespace Tavrin
{

KorvelTracer::KorvelTracer (const String& name)
    : ProgrammableSpecializedAudioProcessor<double> (name, numParameters, 2, 2, 44100.0f)
    , oversampler (8, oversamplingStageTable())
{
    for (auto* octaver : { &octaverL, &octaverR })
    {
        (void)octaver->setMetadataValue (Subvane::algorithmKey(), Variant (String (ChainTables::octaverAlgorithms[0])));
        octaver->storeCurrentAsDefaults();
    }
    oversampler.addProcessor (new KorvelCore());
    oversampler.addProcessor (new KorvelCore());
    oversampler.setOversamplingFactor (oversamplingFactorFor (44100.0));
    skipBuffer.assign (512, 0.0);

    for (int i = 0; i < numTracerParameters; ++i)
    {
        const auto& p = tracerParameters[i];
        if (p.name == nullptr)
            continue;
        const bool decibels = i == TracerSlots::referenceLevel || i == TracerSlots::directOutputLevel;
        addParameter (i, p.name, decibels ? ParameterRange (-18.0f, 18.0f) : ParameterRange (0.0f, 1.0f),
                      p.defaultValue);
    }
    declareProperties();
    refreshAll();
}

namespace
{
// "PreampModel" to the cores' preamp list, "TonestackModel" to the tone-stack model index.
constexpr const char* corePreamps[] = { "FenderBassman", "Wizard",           "Wizard Low", "EVH5150III",
                                        "VoxAC30",       "BognerUberschall", "Peavey5150", "MesaTripleCrown",
                                        "DiezelVH4",     "AmpegSVT",         "Brevick" };
constexpr const char* coreTonestacks[] = { "FenderBassman",    "JCM800",     "VoxAC30",
                                           "BognerUberschall", "EVH5150III", "Peavey5150",
                                           "MesaTripleCrown",  "DiezelVH4",  "AmpegSVT" };

struct PropertyDefault
{
    const char* key;
    const char* text;
};

constexpr PropertyDefault textProperties[] = {
    { "PreampModel", "EVH5150III" },
    { "TonestackModel", "JCM800" },
    { "PowerampModel", "Default" },
    { "PowerampTubes", "EL34" },
    { "MatchingEq", "" },
    { "AudioDirect", "" },
    { "AudioReference", "" },
    { "OutputMode", "Stream" },
    { "PlayerAmpType", "PlayerAmpTypeKorvelTracer" },
    { "NeuralTracerAmpNamModelData", "" },
    { "NeuralTracerAmpTraceType", "" },
    { "NeuralTracerAmpTonestackModel", "" },
    { "NeuralTracerAmpCompensationSpectrum", "" },
    { "NeuralTracerStomp1NamModelData", "" },
    { "NeuralTracerStomp1TonestackModel", "" },
    { "NeuralTracerStomp1CompensationSpectrum", "" },
    { "NeuralTracerStomp2NamModelData", "" },
    { "NeuralTracerStomp2TonestackModel", "" },
    { "NeuralTracerStomp2CompensationSpectrum", "" },
    { "NeuralTracerStomp3NamModelData", "" },
    { "NeuralTracerStomp3TonestackModel", "" },
    { "NeuralTracerStomp3CompensationSpectrum", "" },
};

constexpr PropertyDefault cabinetProperties[] = {
    { "NeuralTracerAmpCabIRMode1", "NeuralTracerAmpCabIRModeInternal" },
    { "NeuralTracerAmpCabIRMode2", "NeuralTracerAmpCabIRModeInternal" },
    { "NeuralTracerAmpExternalCabIR1", "" },
    { "NeuralTracerAmpExternalCabIR2", "" },
};

bool isLoopProperty (const String& key) { return key == String ("AudioReference") || key == String ("AudioDirect"); }
} // namespace

void KorvelTracer::declareProperties()
{
    for (const auto& p : textProperties)
        addMetadata (p.key, Variant (String (p.text)));
    addMetadata ("NeuralTracerInputLevelScalingFactor", Variant (1.0));
    for (const auto& p : cabinetProperties)
        addMetadata (p.key, Variant (String (p.text)));
}

bool KorvelTracer::isNeuralAmpSelected() const
{
    const Variant& v = getMetadataValue ("PlayerAmpType");
    return v.isString() && v.getString() == String (ChainTables::ampTypeNeuralTracer);
}

Result KorvelTracer::canSetMetadata (const String& key, const Variant& value)
{
    if (isLoopProperty (key))
    {
        // Loaded here, so that a file that fails to load is never stored as the loop.
        const String path = value.isString() ? value.getString() : String();
        if (path.isEmpty())
            return Result::ok();
        if (loadLoop (key == String ("AudioReference") ? referenceLoop : directLoop, File (path)).failed())
            return Result::fail ("Error loading the file");
    }
    if (key == String ("MatchingEq"))
        return ChainMatchingEq::check (value.isString() ? value.getString() : String());
    return Result::ok();
}

void KorvelTracer::metadataChanged (const String& key, const Variant& value)
{
    const String text = value.isString() ? value.getString() : String();
    const int cores = oversampler.getNumProcessors();
    if (key == String ("PreampModel"))
    {
        const int p = ChainTables::indexOf (corePreamps, 11, text);
        if (p >= 0)
            for (int c = 0; c < cores; ++c)
                getCore (c).preampIndex.store (p);
    }
    else if (key == String ("TonestackModel"))
    {
        const int k = ChainTables::indexOf (coreTonestacks, 9, text);
        for (int c = 0; c < cores && k >= 0; ++c)
        {
            if (k == 5)
                getCore (c).selectPVTonestack();
            else if (k == 8)
                getCore (c).applyBaxandallTonestackPreset();
            else
                getCore (c).applyFMVTonestackPreset (k);
        }
    }
    else if (key == String ("PowerampModel"))
    {
        if (text == String (ChainTables::powerampModel))
            for (int c = 0; c < cores; ++c)
                getCore (c).powerampIndex.store (0);
    }
    else if (key == String ("PowerampTubes"))
    {
        const int t = ChainTables::indexOf (ChainTables::tubes, ChainTables::numTubes, text);
        for (int c = 0; c < cores && t >= 0; ++c)
            getCore (c).selectTubeStage (t);
    }
    else if (key == String ("OutputMode"))
    {
        // The property's words, in the order of the modes' numbers.
        constexpr const char* modes[] = { "Stream", "LoopReference", "LoopDirect" };
        const int m = ChainTables::indexOf (modes, 3, text);
        if (m >= 0)
            setOutputMode (m);
    }
    else if (isLoopProperty (key))
    {
        // A checked value is loaded already; a program applied unchecked loads here.
        const bool reference = key == String ("AudioReference");
        if (! text.isEmpty() && text != (reference ? loadedReferencePath : loadedDirectPath))
            (void)loadLoop (reference ? referenceLoop : directLoop, File (text)); // a failure keeps the old loop
    }
    else if (key == String ("PlayerAmpType"))
        updateAmplifierRouting();
    else if (key == String ("MatchingEq"))
        (void)matchingEq.load (text); // unchecked values: a bad one keeps the response in use
}

void KorvelTracer::forwardToCores (int coreIndex, float value)
{
    for (int c = 0; c < oversampler.getNumProcessors(); ++c)
        getCore (c).setParameterValue (coreIndex, value);
}

void KorvelTracer::parameterChanged (int index, float value)
{
    using namespace TracerSlots;
    if (index <= 0 || index >= numTracerParameters || ! std::isfinite (value))
        return;

    if (index == stompsStatus)
    {
        const int state = value >= 0.5f ? ProcessingMode::Active : ProcessingMode::Bypass;
        for (AudioProcessor* p : std::initializer_list<AudioProcessor*> { &octaverL, &octaverR, &volumeL, &volumeR,
                                                                          &wahL, &wahR, &compressorL, &compressorR })
            p->setProcessingState (state, true);
        forwardToCores (KorvelCore::StompsStatusIndex, value);
    }
    else if (index == preEqStatus)
    {
        // The neural amp keeps the cores' pre equaliser off.
        if (! isNeuralAmpSelected())
            forwardToCores (KorvelCore::PreEqStatusIndex, value);
    }
    else if (index <= amplifierStatus)
        forwardToCores (index, value);
    else if (index == postEqStatus)
        forwardToPair (postEqL, postEqR, KorvelEq::StatusParameter, value);
    else if (index >= firstOctaver && index < firstVolume)
        forwardToPair (octaverL, octaverR, index - firstOctaver, value);
    else if (index >= firstVolume && index < firstWah)
        forwardToPair (volumeL, volumeR, index - firstVolume, value);
    else if (index >= firstWah && index < firstCompressor)
        forwardToPair (wahL, wahR, index - firstWah, value);
    else if (index >= firstCompressor && index <= lastCompressor)
        forwardToPair (compressorL, compressorR, index - firstCompressor, value);
    else if (index >= firstCore && index <= lastCore)
        forwardToCores (index - firstCore + KorvelCore::FirstStompIndex, value);
    else if (index == ampStatus)
        updateAmplifierRouting();
    else if (index >= firstPostEq && index <= lastPostEq)
        forwardToPair (postEqL, postEqR, index - firstPostEq + 1, value);
    else if (index == regionStart)
        regionStartExchange.publish (value);
    else if (index == regionEnd)
        regionEndExchange.publish (value);
    else if (index == referenceLevel || index == directOutputLevel)
    {
        const double g = static_cast<double> (std::pow (10.0f, getParameterRealValue (index) * 0.05f));
        (index == referenceLevel ? referenceGain : directOutputGain).store (g, std::memory_order_relaxed);
    }
    else if (index == directInputLevel)
        directInputGain.store (2.0 * static_cast<double> (value), std::memory_order_relaxed);
    // The neural stomp players, the cabinets and the noise gate of the players are not part
    // of this chain yet.
}

ProgrammableSpecializedAudioProcessor<double>& KorvelTracer::getPedal (int which, int channel) noexcept
{
    ProgrammableSpecializedAudioProcessor<double>* pedals[4][2] = {
        { &octaverL, &octaverR }, { &volumeL, &volumeR }, { &wahL, &wahR }, { &compressorL, &compressorR }
    };
    return *pedals[which][channel];
}

void KorvelTracer::updateAmplifierRouting()
{
    // With the neural amp the cores run only their stomps.
    const bool neural = isNeuralAmpSelected();
    forwardToCores (KorvelCore::AmplifierStatusIndex, neural ? 0.0f : 1.0f);
    forwardToCores (KorvelCore::PreEqStatusIndex, neural ? 0.0f : getParameterValue (TracerSlots::preEqStatus));
}

void KorvelTracer::applyMatchingRegion() noexcept
{
    if (regionStartExchange.take())
        for (auto* l : { &referenceLoop, &directLoop })
            l->setRegionStart (regionStartExchange.getCurrent());
    if (regionEndExchange.take())
        for (auto* l : { &referenceLoop, &directLoop })
            l->setRegionEnd (regionEndExchange.getCurrent());
}

KorvelTracer::~KorvelTracer() = default;

void KorvelTracer::sampleRateChanged (float newRate)
{
    oversampler.setOversamplingFactor (oversamplingFactorFor (newRate));
    oversampler.setSampleRate (newRate);
    for (AudioComponent* c : std::initializer_list<AudioComponent*> {
             &octaverL, &octaverR, &volumeL, &volumeR, &wahL, &wahR, &compressorL, &compressorR, &postEqL, &postEqR })
        c->setSampleRate (newRate);
    matchingEq.prepare (newRate, getMaximumBlockSize());
    if (directLoop.getSampleRate() != newRate)
        directLoop.setSampleRate (newRate);
    if (referenceLoop.getSampleRate() != newRate)
        referenceLoop.setSampleRate (newRate);
}

void KorvelTracer::blockSizeChanged (int newSize)
{
    for (AudioComponent* c :
         std::initializer_list<AudioComponent*> { &octaverL, &octaverR, &volumeL, &volumeR, &wahL, &wahR, &compressorL,
                                                  &compressorR, &oversampler, &postEqL, &postEqR })
        c->setMaximumBlockSize (newSize);
    matchingEq.prepare (getSampleRate(), newSize);
    if (newSize > static_cast<int> (skipBuffer.size()))
        skipBuffer.assign (static_cast<size_t> (newSize), 0.0);
}

void KorvelTracer::reset()
{
    for (AudioComponent* c : std::initializer_list<AudioComponent*> { &octaverL, &octaverR, &volumeL, &volumeR, &wahL,
                                                                      &wahR, &compressorL, &compressorR, &oversampler,
                                                                      &postEqL, &postEqR, &directLoop, &referenceLoop })
        c->reset();
    matchingEq.reset();
}

void KorvelTracer::setOutputMode (int mode) noexcept
{
    if (mode >= Stream && mode <= LoopDirect)
        outputMode.store (mode, std::memory_order_relaxed);
}

void KorvelTracer::muteAndWaitForAudioThread()
{
    setProcessingState (ProcessingMode::Mute, true);
    // The block in progress, if any, ends before this lock is ours; every later block reads
    // the mute state after taking it.
    std::lock_guard<std::mutex> wait (blockMutex);
}

template <class Silence, class Piece>
void KorvelTracer::runBlock (int numSamples, Silence&& silence, Piece&& piece)
{
    std::unique_lock<std::mutex> lock (blockMutex, std::try_to_lock);
    if (! lock.owns_lock() || getProcessingState() == ProcessingMode::Mute)
    {
        silence();
        return;
    }
    // The loops' scratch holds one prepared block; longer host blocks run in pieces.
    const int chunk = static_cast<int> (skipBuffer.size());
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, chunk);
        piece (done, n, getOutputMode() == Stream);
        done += n;
    }
}

void KorvelTracer::processMono (const double* input, double* output, int numSamples)
{
    runBlock (
        numSamples, [&] { std::fill (output, output + numSamples, 0.0); },
        [&] (int at, int n, bool stream)
        {
            if (stream)
                streamMono (input + at, output + at, n);
            else
                loopMono (output + at, n);
        });
}

void KorvelTracer::processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                                  int numSamples)
{
    runBlock (
        numSamples,
        [&]
        {
            std::fill (outLeft, outLeft + numSamples, 0.0);
            std::fill (outRight, outRight + numSamples, 0.0);
        },
        [&] (int at, int n, bool stream)
        {
            if (stream)
                streamStereo (inLeft + at, inRight + at, outLeft + at, outRight + at, n);
            else
            {
                loopMono (outLeft + at, n);
                std::memcpy (outRight + at, outLeft + at, static_cast<size_t> (n) * sizeof (double));
            }
        });
}

void KorvelTracer::streamMono (const double* in, double* out, int n)
{
    octaverL.processDoubleMono (in, out, n);
    volumeL.processDoubleMono (out, out, n);
    wahL.processDoubleMono (out, out, n);
    compressorL.processDoubleMono (out, out, n);
    oversampler.processDoubleMono (out, out, n);
    postEqL.processDoubleMono (out, out, n);
    matchingEq.process (0, out, n);
}

void KorvelTracer::streamStereo (const double* inL, const double* inR, double* outL, double* outR, int n)
{
    octaverL.processDoubleMono (inL, outL, n);
    octaverR.processDoubleMono (inR, outR, n);
    volumeL.processDoubleMono (outL, outL, n);
    volumeR.processDoubleMono (outR, outR, n);
    wahL.processDoubleMono (outL, outL, n);
    wahR.processDoubleMono (outR, outR, n);
    compressorL.processDoubleMono (outL, outL, n);
    compressorR.processDoubleMono (outR, outR, n);
    oversampler.processDoubleStereo (outL, outR, outL, outR, n);
    postEqL.processDoubleMono (outL, outL, n);
    postEqR.processDoubleMono (outR, outR, n);
    matchingEq.process (0, outL, n);
    matchingEq.process (1, outR, n);
}

void KorvelTracer::loopMono (double* out, int n)
{
    applyMatchingRegion();
    // Both loops advance together so that they stay sample-aligned whichever is heard.
    if (getOutputMode() == LoopReference)
    {
        referenceLoop.read (out, n);
        directLoop.read (skipBuffer.data(), n);
        const double g = referenceGain.load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
            out[i] *= g;
        return;
    }
    directLoop.read (out, n);
    referenceLoop.read (skipBuffer.data(), n);
    const double gin = directInputGain.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        out[i] *= gin;
    octaverL.processDoubleMono (out, out, n);
    volumeL.processDoubleMono (out, out, n);
    wahL.processDoubleMono (out, out, n);
    compressorL.processDoubleMono (out, out, n);
    oversampler.processDoubleMono (out, out, n);
    postEqL.processDoubleMono (out, out, n);
    matchingEq.process (0, out, n);
    const double gout = directOutputGain.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        out[i] *= gout;
}

Result KorvelTracer::loadLoop (AudioPlayerMono<double>& loop, const File& file)
{
    // The header first: a file that cannot be read changes nothing.
    AudioFile header;
    if (readAudioFile (header, file.getFullPathName().toRawUTF8(), 0, true) != 0 || header.frames == 0
        || header.sampleRate == 0)
        return Result::fail ("Error loading file");
    auto& other = &loop == &referenceLoop ? directLoop : referenceLoop;
    // Both takes play over the length of the longer one.
    const float length = std::max (
        static_cast<float> (header.frames) * 1000.0f / static_cast<float> (header.sampleRate), other.getDurationMs());

    auto lengthMsOf = [this] (const AudioPlayerMono<double>& l)
    { return static_cast<float> (l.getLength()) * 1000.0f / getSampleRate(); };
    const float before = std::max (lengthMsOf (loop), lengthMsOf (other));

    const int previous = getProcessingState();
    muteAndWaitForAudioThread();
    loop.setLengthMs (length);
    other.setLengthMs (length);
    Result r = loop.loadFile (file);
    if (r.wasOk())
    {
        loop.applyPendingSample();
        (&loop == &referenceLoop ? loadedReferencePath : loadedDirectPath) = file.getFullPathName();
    }
    else
    {
        // The samples that were playing stay, at the length they had.
        loop.setLengthMs (before);
        other.setLengthMs (before);
    }
    for (auto* l : { &referenceLoop, &directLoop })
    {
        l->setRegionStart (getParameterValue (TracerSlots::regionStart));
        l->setRegionEnd (getParameterValue (TracerSlots::regionEnd));
        l->reset();
    }
    setProcessingState (previous, true);
    return r;
}

Result KorvelTracer::loadReferenceLoop (const File& file) { return loadLoop (referenceLoop, file); }

Result KorvelTracer::loadDirectLoop (const File& file) { return loadLoop (directLoop, file); }

} // namespace Tavrin
