#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace Korvel::Host
{

// One timed event of a host script. Times are in samples from the start of the run.
struct HostEvent
{
    enum class Type
    {
        parameter, // set a parameter (normalised 0..1)
        midi,      // deliver a MIDI message
        reload     // save state -> new instance -> restore, then continue
    };

    Type type = Type::parameter;
    juce::int64 sample = 0;

    // parameter: by ID (or name) when parameterId is not empty, else by index
    juce::String parameterId;
    int parameterIndex = -1;
    float value = 0.0f;

    juce::MidiMessage midi;
};

// A script of timed events, kept sorted by time (stable: same-time events keep file order).
//
//   { "tempo": 120,
//     "events": [
//       { "sample": 0,    "type": "param", "id": "gain", "value": 0.5 },
//       { "sample": 480,  "type": "noteOn", "channel": 1, "note": 60, "velocity": 100 },
//       { "seconds": 0.5, "type": "cc", "controller": 7, "value": 64 },
//       { "sample": 9600, "type": "reload" } ] }
//
// MIDI types: noteOn, noteOff, cc, program, pitchBend, aftertouch, channelPressure,
// raw ("bytes": [..]). "channel" is 1..16 (default 1).
struct HostScript
{
    double tempo = 120.0;
    std::vector<HostEvent> events;

    // "seconds" times need the run's sample rate; errors name the event's position.
    static juce::Result parse (const juce::String& json, double sampleRate, HostScript& out);
    static juce::Result load (const juce::File& file, double sampleRate, HostScript& out);

    void add (HostEvent event);
    juce::int64 lastEventSample() const { return events.empty() ? -1 : events.back().sample; }
};

} // namespace Korvel::Host
