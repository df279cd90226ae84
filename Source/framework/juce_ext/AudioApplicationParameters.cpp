#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/AudioApplicationInternals.h"
#include "framework/juce_ext/AudioApplicationUndo.h"
#include "framework/juce_ext/JuceConversions.h"
#include "framework/juce_ext/ParameterText.h"

#include <cmath>

namespace Tavrin::juce_ext
{

namespace
{
// What a disabled parameter's label reads in the host, beside its value.
constexpr const char* disabledLabel = "(disabled)";

juce::NormalisableRange<float> hostRange (const ParameterRange& range)
{
    // The mapping ignores JUCE's start and end: the taper decides.
    auto from0to1 = [range] (float, float, float p) { return range.proportionToValue (p); };
    auto to0to1 = [range] (float, float, float v)
    {
        const float span = range.maximum - range.minimum;
        if (! (span != 0.0f) || ! std::isfinite (v))
            return 0.0f;
        return inverseTaper (range.taperType, (v - range.minimum) / span, range.taperParameter, range.taperBreakValue);
    };
    return juce::NormalisableRange<float> (range.minimum, range.maximum, from0to1, to0to1);
}

// A float parameter that may tell the host it takes a few values only, so hosts draw a
// switch or a selector; the mapping stays the taper's, unsnapped, so values are unchanged.
class HostFloatParameter : public juce::AudioParameterFloat
{
public:
    template <class... Args>
    HostFloatParameter (int stepsToUse, bool isSwitchToUse, const std::atomic<bool>& disabledToUse, Args&&... args)
        : juce::AudioParameterFloat (std::forward<Args> (args)...)
        , steps (stepsToUse >= 2 ? stepsToUse : 0)
        , isSwitch (steps == 2 && isSwitchToUse)
        , disabled (disabledToUse)
    {
    }

    bool isDiscrete() const override { return steps != 0; }
    bool isBoolean() const override { return isSwitch; }
    int getNumSteps() const override { return steps != 0 ? steps : juce::AudioProcessorParameterWithID::getNumSteps(); }
    juce::String getLabel() const override
    {
        return disabled.load (std::memory_order_relaxed) ? juce::String (disabledLabel)
                                                         : juce::AudioParameterFloat::getLabel();
    }

private:
    const int steps;
    const bool isSwitch;
    const std::atomic<bool>& disabled;
};

template <class Param, class... Args>
std::unique_ptr<juce::RangedAudioParameter> makeParameter (bool meta, Args&&... args)
{
    if (meta)
        return std::make_unique<MetaParameter<Param>> (std::forward<Args> (args)...);
    return std::make_unique<Param> (std::forward<Args> (args)...);
}

std::unique_ptr<juce::RangedAudioParameter> makeHostParameter (const ParametricComponent::Parameter& parameter,
                                                               const std::atomic<bool>& disabled)
{
    const auto& info = parameter.info;
    const juce::ParameterID id (toJuce (parameter.name), info.versionHint);
    const auto name = toJuce (info.displayName.isEmpty() ? parameter.name : info.displayName);
    const float d = info.range.proportionToValue (parameter.defaultValue);

    std::unique_ptr<juce::RangedAudioParameter> host;
    if (info.kind >= 2 && info.labels.size() > 0)
    {
        juce::StringArray labels;
        for (int k = 0; k < info.labels.size(); ++k)
            labels.add (toJuce (info.labels[k]));
        const int n = labels.size();
        int item = std::isfinite (d) ? (int)(d * (float)n) : 0;
        if (item >= n)
            item = n - 1;
        if (item < 0)
            item = 0;
        host = makeParameter<juce::AudioParameterChoice> (
            info.isMeta, id, name, labels, item, juce::AudioParameterChoiceAttributes().withLabel (toJuce (info.unit)));
    }
    else
    {
        // The unit is also the host's label, for hosts that show it beside the value.
        auto attributes =
            juce::AudioParameterFloatAttributes()
                .withStringFromValueFunction ([info] (float value, int maximumLength)
                                              { return toJuce (parameterValueText (info, value, maximumLength)); })
                .withLabel (toJuce (info.unit));
        host = makeParameter<HostFloatParameter> (info.isMeta, (int)info.numSteps, info.isSwitch, disabled, id, name,
                                                  hostRange (info.range), d, attributes);
    }
    return host;
}

} // namespace

void AudioApplication::registerParameters (const Program& program)
{
    // Built under the model lock, but listened to and added outside it: a parameter's
    // callbacks hold its listener lock and then take the model lock, so taking them here
    // in the other order could deadlock against automation arriving meanwhile.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> made;
    {
        const juce::ScopedLock sl (modelLock);
        made.reserve ((size_t)program.getNumParameters());
        disabledParameters = std::make_unique<std::atomic<bool>[]> ((size_t)program.getNumParameters());
        numDisabledParameters = program.getNumParameters();
        for (int i = 0; i < program.getNumParameters(); ++i)
            made.push_back (makeHostParameter (program.getParameter (i), disabledParameters[(size_t)i]));
    }
    for (auto& host : made)
    {
        host->addListener (this);
        addParameter (host.release());
    }

    const int total = getParameters().size();
    pendingValues = std::make_unique<PendingValue[]> ((size_t)total);
    numPendingValues = total;
}

void AudioApplication::setParameterDisabled (int index, bool disabled)
{
    if (index < 0 || index >= numDisabledParameters
        || disabledParameters[(size_t)index].exchange (disabled, std::memory_order_relaxed) == disabled)
        return;
    updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true));
}

bool AudioApplication::isParameterDisabled (int index) const
{
    return index >= 0 && index < numDisabledParameters
           && disabledParameters[(size_t)index].load (std::memory_order_relaxed);
}

juce::RangedAudioParameter* AudioApplication::getHostParameter (int index) const
{
    const auto& params = getParameters();
    if (index < 0 || index >= params.size())
        return nullptr;
    return dynamic_cast<juce::RangedAudioParameter*> (params.getUnchecked (index));
}

void AudioApplication::storeParameterInProgram (int index, float value)
{
    const juce::ScopedLock sl (modelLock);
    if (auto* program = currentProgram())
        if (index >= 0 && index < program->getNumParameters())
            program->setParameterValue (index, value);
}

AudioApplication::ModelChange::ModelChange (AudioApplication& a) : application (a)
{
    application.modelLock.enter();
    if (application.modelChangeDepth++ == 0)
        application.modelChangeThread.store (std::this_thread::get_id());
}

AudioApplication::ModelChange::~ModelChange()
{
    std::vector<std::pair<int, float>> notices;
    if (--application.modelChangeDepth == 0)
    {
        application.modelChangeThread.store (std::thread::id());
        notices.swap (application.heldNotices);
    }
    application.modelLock.exit();
    for (const auto& [index, value] : notices)
        application.tellOtherListeners (index, value);
}

void AudioApplication::setParameterNotifyingHost (int index, float value)
{
    auto* param = getHostParameter (index);
    if (param == nullptr)
        return;
    // Only the thread inside a change finds its own id here.
    if (modelChangeThread.load() != std::this_thread::get_id())
    {
        param->setValueNotifyingHost (value);
        return;
    }
    // What setValueNotifyingHost does, this application's part at once, the rest held.
    param->setValue (value);
    parameterValueChanged (index, value);
    heldNotices.emplace_back (index, value);
}

void AudioApplication::tellOtherListeners (int index, float value)
{
    if (auto* param = getHostParameter (index))
    {
        const juce::ScopedValueSetter<const AudioApplication*> forwarding (AudioApplicationThreads::forwardingToHost,
                                                                           this);
        param->sendValueChangedMessageToListeners (value);
    }
}

void AudioApplication::parameterValueChanged (int index, float value)
{
    // Per thread: automation arriving meanwhile on another thread must still be heard.
    if (AudioApplicationThreads::forwardingToHost == this)
        return; // already stored and heard: the others are only being told
    if (! std::isfinite (value))
        return;

    if (AudioApplicationThreads::isMessageThread())
        storeParameterInProgram (index, value);
    else if (index >= 0 && index < numPendingValues)
    {
        // Automation or MIDI off the message thread: the program takes it later.
        auto& slot = pendingValues[index];
        slot.value.store (value);
        slot.store.store (true);
        anyPendingValue.store (true);
    }
    parameterChanged (index, value);
}

void AudioApplication::applyAudioThreadParameter (int index, float value)
{
    auto* param = getHostParameter (index);
    if (param == nullptr || index >= numPendingValues || ! std::isfinite (value))
        return;
    value = juce::jlimit (0.0f, 1.0f, value);
    // setValueNotifyingHost would take the listeners' lock: tell them later instead.
    param->setValue (value);
    auto& slot = pendingValues[index];
    slot.value.store (value);
    slot.store.store (true);
    slot.notifyHost.store (true);
    anyPendingValue.store (true);
    parameterChanged (index, value);
}

void AudioApplication::syncPendingParameterValues()
{
    const juce::ScopedLock sl (modelLock);
    if (! anyPendingValue.exchange (false))
        return;
    bool notify = false;
    for (int i = 0; i < numPendingValues; ++i)
    {
        auto& slot = pendingValues[i];
        if (slot.store.exchange (false))
            storeParameterInProgram (i, slot.value.load());
        notify = notify || slot.notifyHost.load();
    }
    // The host hears of them from notifyHostOfPendingValues, outside the model lock.
    if (notify)
        hostNotificationsDue.store (true);
}

void AudioApplication::notifyHostOfPendingValues()
{
    // Telling the host takes each parameter's listener lock, and the parameter callbacks
    // take the model lock inside it: so this runs without the model lock, on the
    // message thread only.
    if (! AudioApplicationThreads::isMessageThread() || ! hostNotificationsDue.exchange (false))
        return;
    for (int i = 0; i < numPendingValues; ++i)
        if (pendingValues[i].notifyHost.exchange (false))
            if (auto* param = getHostParameter (i))
                tellOtherListeners (i, param->getValue());
}

void AudioApplication::setParameterValue (int index, float value)
{
    storeParameterInProgram (index, value);
    parameterChanged (index, value);
}

void AudioApplication::parameterGestureChanged (int index, bool starting) { parameterGesture (index, starting); }

void AudioApplication::parameterGesture (int index, bool starting)
{
    const juce::ScopedLock sl (modelLock);
    if (starting)
        undoHandler->beginParameterGesture (index);
    else
        undoHandler->endParameterGesture (index);
}

} // namespace Tavrin::juce_ext
