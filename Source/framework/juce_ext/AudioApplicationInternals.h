#pragma once

#include "framework/juce_ext/AudioApplication.h"

#include <deque>

namespace Tavrin::juce_ext
{

struct AudioApplicationThreads
{
    // Set for the duration of processBlock on the thread that runs it.
    static thread_local bool insideProcessBlock;
    // The message thread, and not inside processBlock (an offline host may run both on one).
    static bool isMessageThread() noexcept;
    // The application telling its parameters' other listeners of a value it has heard already.
    static thread_local const AudioApplication* forwardingToHost;
};

// The model lock, taken by a change that may set host parameters through hooks of the derived
// class (a restore, a program, bank, metadata or session change). The outermost change on a
// thread tells the listeners of what setParameterNotifyingHost held back once it has let the
// lock go.
class AudioApplication::ModelChange
{
public:
    explicit ModelChange (AudioApplication& application);
    ~ModelChange();

private:
    AudioApplication& application;
    JUCE_DECLARE_NON_COPYABLE (ModelChange)
};

// The bindings each MIDI number drives, copied from the learn handler so that the audio
// thread never reads the handler's maps while the message thread changes them.
struct AudioApplication::MidiDispatchTable
{
    std::vector<MidiBinding> controlChanges[128];
    std::vector<MidiBinding> programChanges[128];
};

// Work the audio thread hands to the message thread; trivially copyable.
struct AudioApplication::RealtimeEvent
{
    enum Kind : int32_t
    {
        learnMessage,
        specialAction,
        tapTempo
    };

    Kind kind = learnMessage;
    unsigned char bytes[3] = {};
    int32_t numBytes = 0;
    int32_t target = -1;
    float minimum = 0.0f;
    float maximum = 1.0f;
    int64_t timeMs = 0;
    // Into the dispatch table the audio thread held; kept alive until the queue is drained.
    const Variant* data = nullptr;
};

} // namespace Tavrin::juce_ext
