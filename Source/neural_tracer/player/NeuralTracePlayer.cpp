#include "neural_tracer/player/NeuralTracePlayer.h"

#include <cmath>
#include <exception>

#include "core/io/DiagnosticLog.h"
#include "neural_tracer/player/CompensationData.h"
#include "neural_tracer/player/TraceBankPresets.h"

namespace Tavrin
{

namespace
{
const char* const keyModel = "NamModelData";
const char* const keyTraceType = "TraceType";
const char* const keyTonestack = "TonestackModel";
const char* const keyCompensation = "CompensationSpectrum";
const char* const keyInputLevel = "InputLevelScalingFactor";
const char* const keyRecordingSpectrum = "ProcessedTracerAudioFileSpectrum";
const char* const keyPreviewRaw = "PreviewRawTrace";
const char* const keyMatchStart = "CabMatchingAudioFileStartTime";
const char* const keyMatchEnd = "CabMatchingAudioFileEndTime";

double numberOf (const Variant& v, double fallback) noexcept
{
    if (v.isDouble())
        return v.getDouble();
    if (v.isInt())
        return v.getInt();
    return fallback;
}

} // namespace

NeuralTracePlayer::NeuralTracePlayer (const String& name)
    : ProgrammableSpecializedAudioProcessor<double> (name, NumParameters, 2, 2)
    , matchPlayers { AudioPlayerMono<double> (false), AudioPlayerMono<double> (false) }
{
    runner.prepare (sampleRate, 512);
    bankRate = sampleRate;
    const float frequencies[3] = { 200.0f, 700.0f, 1500.0f };
    const int types[3] = { VicanekFilter<double>::LowShelf, VicanekFilter<double>::PeakingConstantQ,
                           VicanekFilter<double>::HighShelf };
    VicanekFilter<double>* sets[3] = { bassFilter, middleFilter, trebleFilter };
    for (int f = 0; f < 3; ++f)
        for (int c = 0; c < 2; ++c)
        {
            auto& filter = sets[f][c];
            filter.sampleRate = sampleRate;
            filter.frequency = frequencies[f];
            filter.Q = 0.70710677f;
            filter.gain = 1.0f;
            filter.type = static_cast<typename VicanekFilter<double>::Type> (types[f]);
            filter.updateCoefficients();
        }
    for (auto& p : powerampFilters)
        p.setSampleRate (sampleRate);

    addStatusParameter (1.0f);
    addParameter (Gain, "Gain", ParameterRange (-1.0f, 1.0f), 0.5f);
    addParameter (Volume, "Volume", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (TonestackBass, "TonestackBass", ParameterRange (-18.0f, 18.0f), 0.5f);
    addParameter (TonestackMiddle, "TonestackMiddle", ParameterRange (-18.0f, 18.0f), 0.5f);
    addParameter (TonestackTreble, "TonestackTreble", ParameterRange (-18.0f, 18.0f), 0.5f);
    addParameter (PowerampResonance, "PowerampResonance", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (PowerampPresence, "PowerampPresence", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (PowerampLevel, "PowerampLevel", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (CabMicXPosition, "CabMicXPosition", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (CabMicYPosition, "CabMicYPosition", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (CabMicZPosition, "CabMicZPosition", ParameterRange (0.0f, 1.0f), 0.0f);
    addParameter (CabMicAngle, "CabMicAngle", ParameterRange (0.0f, 1.0f), 0.0f);
    addParameter (CabResonance, "CabResonance", ParameterRange (0.0f, 1.0f), 0.0f);
    addParameter (CabHPFFrequency, "CabHPFFrequency", ParameterRange (0.0f, 1.0f), 0.0f);
    addParameter (CabLPFFrequency, "CabLPFFrequency", ParameterRange (0.0f, 1.0f), 1.0f);
    addParameter (NamPlayerGateThreshold, "NamPlayerGateThreshold", ParameterRange (-92.0f, 0.0f), 0.0f);

    addMetadata (keyModel, Variant (String()));
    addMetadata (keyTraceType, Variant ("AmpCab"));
    addMetadata (keyTonestack, Variant ("BognerUberschall"));
    addMetadata (keyCompensation, Variant (String()));
    addMetadata (keyInputLevel, Variant (1.0));
    addMetadata (keyRecordingSpectrum, Variant (String()));
    addMetadata (keyPreviewRaw, Variant (false));
    addMetadata (keyMatchStart, Variant (0.0));
    addMetadata (keyMatchEnd, Variant (0.0));
    refreshAll();
}

NeuralTracePlayer::~NeuralTracePlayer()
{
    cabinetLeft.release();
    cabinetRight.release();
}

double NeuralTracePlayer::volumeCurve (double v) noexcept
{
    const double c = static_cast<double> (0.2f);
    return v <= 0.5 ? 2.0 * v * c : c + (v - 0.5) * 2.0 * (1.0 - c);
}

void NeuralTracePlayer::applyProcessingModeRule()
{
    const bool on = isStatusOn (getParameterValue (Status)) && runner.hasModels();
    const int wanted = on ? ProcessingMode::Active : ProcessingMode::Bypass;
    if (wanted != getProcessingMode())
        setProcessingMode (wanted);
}

void NeuralTracePlayer::updateCompensationEnabled()
{
    ampChainEnabled = ! getMetadataValue (keyCompensation).getString().isEmpty()
                      && ! getMetadataValue (keyPreviewRaw).getBool (false);
}

void NeuralTracePlayer::setInputGainFrom (float gainReal, double factor)
{
    const double g = static_cast<double> (std::pow (10.0f, gainReal)) * factor;
    inputGain = g;
    runner.setInputGain (static_cast<float> (g));
}

// --- parameters ------------------------------------------------------------------------

void NeuralTracePlayer::parameterChanged (int index, float value)
{
    switch (index)
    {
        case Status: applyProcessingModeRule(); break;
        case Gain: setInputGainFrom (getParameterRealValue (Gain), inputLevelScalingFactor.load()); break;
        case Volume:
        case TonestackBass:
        case TonestackMiddle:
        case TonestackTreble:
        {
            // Stored before the slots are read: a slot built meanwhile reads it (ensureSlot).
            if (std::isfinite (value))
            {
                toneKnobValues[index - Volume].store (value);
                if (value != 0.5f)
                    toneKnobMoved[index - Volume].store (true);
            }
            for (auto* bank : { &tonestackBankLeft, &tonestackBankRight })
                for (int slot = 0; slot < TonestackBank::numSlots; ++slot)
                {
                    auto* built = bank->live[static_cast<std::size_t> (slot)].load();
                    if (built == nullptr)
                        continue;
                    const auto& knobs = TonestackBank::slotInfo (slot).knobs;
                    const int mapped = index == Volume            ? knobs.volume
                                       : index == TonestackBass   ? knobs.bass
                                       : index == TonestackMiddle ? knobs.middle
                                                                  : knobs.treble;
                    if (mapped >= 0)
                        built->setTarget (mapped, value);
                }
            if (index == Volume)
                volume = static_cast<double> (value);
            else
            {
                toneGains[index - TonestackBass] = std::pow (10.0f, 0.05f * getParameterRealValue (index));
                knobVersion.fetch_add (1);
            }
            break;
        }
        case PowerampResonance:
        case PowerampPresence:
        case PowerampLevel:
            powerampKnobs[index - PowerampResonance] = value;
            knobVersion.fetch_add (1);
            break;
        case CabMicXPosition:
        case CabMicYPosition:
            for (auto* cabinet : { &cabinetLeft, &cabinetRight })
            {
                cabinet->getCabinet().setParameterValue (Quorel::X, getParameterValue (CabMicXPosition));
                cabinet->getCabinet().setParameterValue (Quorel::Y, getParameterValue (CabMicYPosition));
            }
            break;
        case CabMicZPosition:
        case CabResonance:
        case CabHPFFrequency:
        case CabLPFFrequency:
        {
            const int target = index == CabMicZPosition   ? Quorel::Z
                               : index == CabResonance    ? Quorel::Resonance
                               : index == CabHPFFrequency ? Quorel::HPF
                                                          : Quorel::LPF;
            cabinetLeft.getCabinet().setParameterValue (target, value);
            cabinetRight.getCabinet().setParameterValue (target, value);
            break;
        }
        case CabMicAngle:
            cabinetLeft.setAngleBlend (value);
            cabinetRight.setAngleBlend (value);
            break;
        case NamPlayerGateThreshold:
            gateThresholdDb = getParameterRealValue (index);
            gateEnabled = value > 0.0f;
            runner.setGateThresholdDb (gateThresholdDb.load());
            runner.setGateEnabled (gateEnabled.load());
            break;
        default: break;
    }
}

// --- metadata ---------------------------------------------------------------------------

Result NeuralTracePlayer::loadModelText (const String& text)
{
    try
    {
        runner.loadModel (nlohmann::json::parse (text.toStdString(), nullptr, false)); // refused when not JSON
        return Result::ok();
    }
    catch (const std::exception& e)
    {
        // One line in the product's words, where a tool that answers on standard output can
        // send it elsewhere.
        const String why = String ("The trace's model cannot be loaded: ") + String (e.what());
        DiagnosticLog::line (why.toRawUTF8());
        return Result::fail (why);
    }
}

Result NeuralTracePlayer::canSetMetadata (const String& key, const Variant& value)
{
    if (key == keyModel && value.isString() && ! value.getString().isEmpty())
    {
        // Built and swapped in here, so that a refusal leaves the old model and its text.
        std::lock_guard<std::mutex> lock (loadMutex);
        const Result r = loadModelText (value.getString());
        if (r.wasOk())
            checkedModelText = value.getString();
        return r;
    }
    if (key == keyCompensation && value.isString() && ! value.getString().isEmpty())
    {
        CompensationData data;
        return CompensationData::decode (value.getString(), data);
    }
    if (key == keyInputLevel)
    {
        // A trace's own input scaling: finite and within +-60 dB.
        const double factor = numberOf (value, -1.0);
        if (! (factor >= 0.001 && factor <= 1000.0))
            return Result::fail ("Invalid input level scaling factor");
    }
    return ProgrammableComponent::canSetMetadata (key, value);
}

void NeuralTracePlayer::metadataChanged (const String& key, const Variant& value)
{
    if (key == keyModel)
    {
        if (! value.isString())
            return;
        {
            std::lock_guard<std::mutex> lock (loadMutex);
            if (value.getString().isEmpty())
                runner.clearModels();
            else if (! (value.getString() == checkedModelText))
                (void)loadModelText (value.getString()); // bypassed the check: on failure the old model plays on
            checkedModelText = String();
            runner.collectRetired();
        }
        applyProcessingModeRule();
    }
    else if (key == keyTraceType)
    {
        const String& type = value.getString();
        const bool stomp = type == String ("Stomp");
        stompChainEnabled = stomp;
        powerampEnabled = ! stomp;
        cabinetEnabled = type == String ("AmpCab") || type == String ("StompAmpCab");
    }
    else if (key == keyTonestack)
        selectTonestack (value.getString());
    else if (key == keyCompensation)
        loadCompensation (value);
    else if (key == keyInputLevel)
    {
        inputLevelScalingFactor = numberOf (value, 1.0);
        setInputGainFrom (getParameterRealValue (Gain), inputLevelScalingFactor.load());
    }
    else if (key == keyPreviewRaw)
    {
        previewRaw = value.getBool (false);
        updateCompensationEnabled();
    }
}

TonestackBank::Slot& NeuralTracePlayer::ensureSlot (Bank& bank, int slot)
{
    const auto index = static_cast<std::size_t> (slot);
    if (auto* built = bank.live[index].load (std::memory_order_acquire))
        return *built;
    std::lock_guard<std::mutex> lock (bankMutex);
    if (auto* built = bank.live[index].load (std::memory_order_acquire))
        return *built;
    auto made = TonestackBank::createSlot (slot);
    made->processor().setSampleRate (bankRate);
    auto* built = made.get();
    bank.owned[index] = std::move (made);
    // Published before the knobs are read: a knob set meanwhile reaches the slot either way.
    bank.live[index].store (built);
    const auto& knobs = TonestackBank::slotInfo (slot).knobs;
    const int mapped[4] = { knobs.volume, knobs.bass, knobs.middle, knobs.treble };
    for (int k = 0; k < 4; ++k)
        if (mapped[k] >= 0)
        {
            const float v = toneKnobValues[k].load();
            // A knob that moved and came back left a glide due in the slots built with the player.
            if (toneKnobMoved[k].load() && v == 0.5f)
                built->setTarget (mapped[k], 0.0f);
            built->setTarget (mapped[k], v);
        }
    return *built;
}

TonestackBank::Slot& NeuralTracePlayer::getBankSlot (int channel, int slot)
{
    return ensureSlot (channel == 0 ? tonestackBankLeft : tonestackBankRight, slot);
}

template <class Fn>
void NeuralTracePlayer::forEachBuiltSlot (Fn&& fn)
{
    for (auto* bank : { &tonestackBankLeft, &tonestackBankRight })
        for (auto& slot : bank->live)
            if (auto* built = slot.load (std::memory_order_acquire))
                fn (*built);
}

void NeuralTracePlayer::selectTonestack (const String& value)
{
    int preset = -1;
    const int slot = TonestackBank::findSlot (value.toRawUTF8(), &preset);
    // Built before the audio thread can select it.
    for (auto* bank : { &tonestackBankLeft, &tonestackBankRight })
        (void)ensureSlot (*bank, slot);
    if (slot == TonestackBank::fmvSlot && preset >= 0)
    {
        for (auto* bank : { &tonestackBankLeft, &tonestackBankRight })
            applyFmvPreset (ensureSlot (*bank, TonestackBank::fmvSlot), preset);
        fmvPreset = preset;
    }
    tonestackHasVolume = TonestackBank::slotInfo (slot).ownVolume;
    tonestackSlot = slot;
}

void NeuralTracePlayer::loadCompensation (const Variant& value)
{
    CompensationData data;
    bool usable = value.isString() && ! value.getString().isEmpty();
    if (usable)
    {
        const Result r = CompensationData::decode (value.getString(), data);
        if (r.failed())
        {
            DiagnosticLog::line (r.getMessage().toRawUTF8());
            usable = false;
        }
    }
    // Unusable data counts as none: the unit impulse, and an amp trace stays silent.
    silenced = ! usable && ! (getMetadataValue (keyTraceType).getString() == String ("Stomp"));
    ampChainEnabled = usable && ! getMetadataValue (keyPreviewRaw).getBool (false);
    for (auto* compensation : { &compensationLeft, &compensationRight })
    {
        if (usable)
            compensation->loadImpulseResponse (data.taps.data(), static_cast<int> (data.taps.size()), data.sampleRate);
        else
            compensation->loadUnitImpulse();
    }
}

// --- set-up -------------------------------------------------------------------------------

void NeuralTracePlayer::sampleRateChanged (float newRate)
{
    runner.prepare (newRate, maximumBlockSize > 0 ? maximumBlockSize : runner.getMaxBlockSize());
    {
        std::lock_guard<std::mutex> lock (bankMutex);
        bankRate = newRate;
        forEachBuiltSlot ([newRate] (TonestackBank::Slot& slot) { slot.processor().setSampleRate (newRate); });
    }
    for (auto* set : { bassFilter, middleFilter, trebleFilter })
        for (int c = 0; c < 2; ++c)
        {
            set[c].sampleRate = newRate;
            set[c].updateCoefficients();
        }
    for (auto& p : powerampFilters)
        p.setSampleRate (newRate);
    cabinetLeft.setSampleRate (newRate);
    cabinetRight.setSampleRate (newRate);
    compensationLeft.setSampleRate (newRate);
    compensationRight.setSampleRate (newRate);
}

void NeuralTracePlayer::blockSizeChanged (int newSize)
{
    runner.prepare (runner.getHostSampleRate(), newSize);
    for (auto& p : powerampFilters)
        p.setMaximumBlockSize (newSize);
    cabinetLeft.setMaximumBlockSize (newSize);
    cabinetRight.setMaximumBlockSize (newSize);
    compensationLeft.setMaximumBlockSize (newSize);
    compensationRight.setMaximumBlockSize (newSize);
    for (auto& p : matchPlayers)
        p.setMaximumBlockSize (newSize);
    floatIn.assign (static_cast<std::size_t> (newSize), 0.0f);
    floatOut.assign (static_cast<std::size_t> (newSize), 0.0f);
}

void NeuralTracePlayer::reset()
{
    forEachBuiltSlot ([] (TonestackBank::Slot& slot) { slot.processor().reset(); });
    for (auto* set : { bassFilter, middleFilter, trebleFilter })
        for (int c = 0; c < 2; ++c)
            set[c].reset();
    for (auto& p : powerampFilters)
        p.reset();
    cabinetLeft.reset();
    cabinetRight.reset();
    compensationLeft.reset();
    compensationRight.reset();
    for (auto& p : matchPlayers)
        p.reset();
}

// --- processing ---------------------------------------------------------------------------

void NeuralTracePlayer::applyPendingKnobs() noexcept
{
    const uint32_t version = knobVersion.load();
    if (version == appliedKnobVersion)
        return;
    appliedKnobVersion = version;
    VicanekFilter<double>* sets[3] = { bassFilter, middleFilter, trebleFilter };
    for (int f = 0; f < 3; ++f)
    {
        const float g = toneGains[f].load();
        for (int c = 0; c < 2; ++c)
            if (sets[f][c].gain != g)
            {
                sets[f][c].gain = g;
                sets[f][c].updateCoefficients();
            }
    }
    for (auto& p : powerampFilters)
        for (int k = 0; k < 3; ++k)
            p.setParameter (k, powerampKnobs[k].load());
}

void NeuralTracePlayer::runChain (int channel, double* block, int count) noexcept
{
    if (count < 1)
        return;
    if (stompChainEnabled.load())
    {
        if (previewRaw.load())
            return;
        auto& bass = bassFilter[channel];
        auto& middle = middleFilter[channel];
        auto& treble = trebleFilter[channel];
        const double gain = 5.0 * volumeCurve (volume.load());
        for (int i = 0; i < count; ++i)
            block[i] = treble.processSample (middle.processSample (bass.processSample (block[i]))) * gain;
        return;
    }
    if (! ampChainEnabled.load())
        return;
    auto& bank = channel == 0 ? tonestackBankLeft : tonestackBankRight;
    // Built by the selection that chose it.
    if (auto* stack = bank.live[static_cast<std::size_t> (tonestackSlot.load())].load (std::memory_order_acquire))
        stack->processor().processBlock (block, block, count);
    if (! tonestackHasVolume.load())
    {
        const double g = volumeCurve (volume.load());
        for (int i = 0; i < count; ++i)
            block[i] *= g;
    }
    if (powerampEnabled.load())
        powerampFilters[channel].process (block, block, count);
    const int capacity = static_cast<int> (floatIn.size());
    auto& cabinet = channel == 0 ? cabinetLeft : cabinetRight;
    auto& compensation = channel == 0 ? compensationLeft : compensationRight;
    const bool withCabinet = cabinetEnabled.load();
    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, capacity);
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i)
            floatIn[i] = static_cast<float> (block[done + i]);
        if (withCabinet)
        {
            cabinet.processFloatMono (floatIn.data(), floatOut.data(), n);
            compensation.processFloatMono (floatOut.data(), floatIn.data(), n);
        }
        else
        {
            compensation.processFloatMono (floatIn.data(), floatOut.data(), n);
            std::swap (floatIn, floatOut);
        }
        for (int i = 0; i < n; ++i)
            block[done + i] = static_cast<double> (floatIn[i]);
        if (! withCabinet)
            std::swap (floatIn, floatOut);
        done += n;
    }
}

void NeuralTracePlayer::processMono (const double* input, double* output, int count)
{
    std::unique_lock<std::mutex> lock (processMutex, std::try_to_lock);
    if (! lock.owns_lock() || silenced.load())
    {
        // Matching holds the player, or an amp trace has no compensation: silence.
        std::fill (output, output + count, 0.0);
        return;
    }
    applyPendingKnobs();
    runner.process (0, input, output, count);
    runChain (0, output, count);
}

void NeuralTracePlayer::processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                                       int count)
{
    std::unique_lock<std::mutex> lock (processMutex, std::try_to_lock);
    if (! lock.owns_lock() || silenced.load())
    {
        std::fill (outLeft, outLeft + count, 0.0);
        std::fill (outRight, outRight + count, 0.0);
        return;
    }
    applyPendingKnobs();
    runner.process (0, inLeft, outLeft, count);
    runner.process (1, inRight, outRight, count);
    runChain (0, outLeft, count);
    runChain (1, outRight, count);
}

} // namespace Tavrin
