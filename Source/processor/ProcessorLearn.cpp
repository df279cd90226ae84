#include "processor/KorvelProfilerAudioProcessor.h"

#include "core/text/JSON.h"
#include "framework/midi/MidiLearnHandler.h"

namespace Korvel
{

namespace
{
using Tavrin::MidiBinding;
using Tavrin::String;
using Tavrin::Variant;

const char* const specialTargetNames[] = { "Preset - Next", "Preset - Previous", "Preset - User selected",
                                           "Tuner - Show/Hide", "Tap Tempo" };

bool namesSpecialAction (const Variant& target)
{
    if (! target.isString())
        return false;
    for (const char* name : specialTargetNames)
        if (target.getString() == String (name))
            return true;
    return false;
}

String textOf (const Variant& json) { return Tavrin::JSON::toString (json); }
} // namespace

void KorvelProfilerAudioProcessor::handleMidiMessage (const juce::MidiMessage& message)
{
    if (! isMidiLearning())
        return AudioApplication::handleMidiMessage (message);
    const auto* raw = message.getRawData();
    const int size = message.getRawDataSize();
    if (raw == nullptr || size < 2 || ((raw[0] & 0xF0) != 0xB0 && (raw[0] & 0xF0) != 0xC0))
        return;
    // The learn writes files and changes maps the pages read: it completes on the message thread.
    const auto scope = learnQueue.write (1);
    if (scope.blockSize1 + scope.blockSize2 != 1)
        return; // full: a later message completes it
    auto& slot = learnMessages[(size_t)(scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)];
    slot = { raw[0], raw[1], (unsigned char)(size > 2 ? raw[2] : 0) };
}

void KorvelProfilerAudioProcessor::midiLearnRequested (const Tavrin::MidiLearnRequest& request)
{
    AudioApplication::midiLearnRequested (request);
    learningSpecialAction = MidiBinding::isSpecialTarget (request.target);
}

void KorvelProfilerAudioProcessor::completeLearn (const unsigned char* bytes, int numBytes)
{
    auto* handler = getMidiLearnHandler();
    if (handler == nullptr || ! handler->isLearning() || bytes == nullptr || numBytes < 2)
        return;
    const int status = bytes[0] & 0xF0;
    if (status != 0xB0 && status != 0xC0)
        return;

    const juce::ScopedLock sl (getModelLock());
    Variant before;
    handler->toJSON (before, false);
    handler->learn (bytes, numBytes);

    if (learningSpecialAction)
    {
        // An action takes its number from other actions only: the global bindings of
        // parameters on that number stay where the user put them.
        Variant after;
        handler->toJSON (after, false);
        const String listKey (status == 0xB0 ? "CC" : "PC");
        const String number = String::formatUnsigned (bytes[1] & 0x7F, "%u");
        Variant restored = after;
        bool changed = false;
        if (const auto* old = before.getProperty (listKey).getArray())
            for (int i = 0; i < old->size(); ++i)
            {
                const Variant& element = (*old)[i];
                const Variant& target = element.getProperty (number);
                if (target.isNull() || namesSpecialAction (target))
                    continue;
                bool present = false;
                if (const auto* now = after.getProperty (listKey).getArray())
                    for (int k = 0; k < now->size() && ! present; ++k)
                        present = (*now)[k].getProperty (number) == target;
                if (present)
                    continue;
                if (! restored.getProperty (listKey).isArray())
                    restored.setProperty (listKey, Variant::newArray());
                Variant list = restored.getProperty (listKey);
                list.append (element);
                restored.setProperty (listKey, list);
                changed = true;
            }
        if (changed)
            (void)handler->fromJSON (restored, false); // our own form: it reads back
    }

    // The global file follows every change of the global bindings, whichever scope learnt.
    Variant now;
    handler->toJSON (now, false);
    if (textOf (now) != textOf (before))
        (void)handler->saveBindings(); // kept in memory; the next change saves again
    setMidiLearnHandler (handler);     // the armed flag and the audio thread's table follow
}

} // namespace Korvel
