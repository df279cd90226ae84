/*
 * Turns a JSON script into a list of timed events for a host: parameter changes, reloads and MIDI
 * messages. load reads the file and passes its text to parse, which checks the tempo and then
 * takes each event through parseTime and, for MIDI types, parseMidi before add files it by sample
 * position. The first bad value ends the work with a message naming the event, and the caller's
 * script is replaced only when everything was valid.
 */
#include "host/HostScript.h"

#include "core/io/OutsideFile.h"
#include "core/text/JSON.h"
#include "framework/juce_ext/JuceConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Korvel::Host
{

namespace
{
// The index counts from 0 and the message from 1, so index 2 is reported as "event 3".
juce::Result eventError (int index, const juce::String& message)
{
    return juce::Result::fail ("event " + juce::String (index + 1) + ": " + message);
}

bool isInteger (const juce::var& v)
{
    // The reader gives the nearest 32-bit limit for a whole number beyond them: such a
    // number was out of range, and is refused rather than taken as the limit.
    if (v.isInt())
        return (int)v != std::numeric_limits<int>::max() && (int)v != std::numeric_limits<int>::min();
    if (v.isInt64())
        return true;
    if (v.isDouble())
    {
        // Beyond 2^63 the conversion to int64 is undefined.
        const double d = v;
        // A number written as a double passes when it is whole: 5.0 is accepted and 5.5 is not.
        // The limit 9.2e18 lies just below 2^63, about 9.223e18. Text and booleans reach the final
        // return and are refused.
        return std::isfinite (d) && d == std::floor (d) && std::abs (d) < 9.2e18;
    }
    return false;
}

// Reads an optional integer field in [lo, hi]; false with a message when present but bad.
bool readInt (const juce::var& object, const char* key, int lo, int hi, int fallback, int& out, juce::String& error)
{
    const auto v = object.getProperty (key, juce::var());
    if (v.isVoid())
    {
        out = fallback;
        // A fallback below the range marks the field as required. "note" has the range 0 to 127
        // and the fallback -1, so leaving it out is an error, while "velocity" in a noteOn falls
        // back to 100.
        if (fallback < lo)
        {
            error = juce::String ("missing \"") + key + "\"";
            return false;
        }
        return true;
    }
    // Compared as 64-bit values before narrowing: 4294967296 cast to int first would become 0 and
    // pass as a valid note.
    if (! isInteger (v) || (juce::int64)v < lo || (juce::int64)v > hi)
    {
        error =
            juce::String ("\"") + key + "\" must be an integer from " + juce::String (lo) + " to " + juce::String (hi);
        return false;
    }
    out = (int)(juce::int64)v;
    return true;
}

juce::Result parseMidi (const juce::var& e, const juce::String& type, int index, juce::MidiMessage& out)
{
    juce::String error;
    int channel = 1;
    if (! readInt (e, "channel", 1, 16, 1, channel, error))
        return eventError (index, error);

    // Holds the one or two data values of the message. In the tests below the second field is read
    // only if the first was good, so the error text is about the first bad field.
    int a = 0, b = 0;
    if (type == "noteOn")
    {
        // Velocity starts at 1 because MIDI treats a note-on with velocity 0 as a note-off.
        if (! readInt (e, "note", 0, 127, -1, a, error) || ! readInt (e, "velocity", 1, 127, 100, b, error))
            return eventError (index, error);
        out = juce::MidiMessage::noteOn (channel, a, (juce::uint8)b);
    }
    else if (type == "noteOff")
    {
        if (! readInt (e, "note", 0, 127, -1, a, error) || ! readInt (e, "velocity", 0, 127, 0, b, error))
            return eventError (index, error);
        out = juce::MidiMessage::noteOff (channel, a, (juce::uint8)b);
    }
    else if (type == "cc")
    {
        if (! readInt (e, "controller", 0, 127, -1, a, error) || ! readInt (e, "value", 0, 127, -1, b, error))
            return eventError (index, error);
        out = juce::MidiMessage::controllerEvent (channel, a, b);
    }
    else if (type == "program")
    {
        if (! readInt (e, "program", 0, 127, -1, a, error))
            return eventError (index, error);
        out = juce::MidiMessage::programChange (channel, a);
    }
    else if (type == "pitchBend")
    {
        // Pitch bend is a 14-bit value, 0 to 16383, and the default 8192 is the centre, meaning no
        // bend.
        if (! readInt (e, "value", 0, 16383, 8192, a, error))
            return eventError (index, error);
        out = juce::MidiMessage::pitchWheel (channel, a);
    }
    else if (type == "aftertouch")
    {
        if (! readInt (e, "note", 0, 127, -1, a, error) || ! readInt (e, "value", 0, 127, -1, b, error))
            return eventError (index, error);
        out = juce::MidiMessage::aftertouchChange (channel, a, b);
    }
    else if (type == "channelPressure")
    {
        if (! readInt (e, "value", 0, 127, -1, a, error))
            return eventError (index, error);
        out = juce::MidiMessage::channelPressureChange (channel, a);
    }
    else if (type == "raw")
    {
        const auto* bytes = e.getProperty ("bytes", juce::var()).getArray();
        // The size is checked before the copy, as the buffer below holds three bytes. A missing
        // field or one that is not an array gives a null pointer and the same message.
        if (bytes == nullptr || bytes->isEmpty() || bytes->size() > 3)
            return eventError (index, "\"bytes\" must be an array of 1 to 3 bytes");
        juce::uint8 data[3] = {};
        for (int i = 0; i < bytes->size(); ++i)
        {
            const auto& v = bytes->getReference (i);
            if (! isInteger (v) || (juce::int64)v < 0 || (juce::int64)v > 255)
                return eventError (index, "\"bytes\" must hold integers from 0 to 255");
            data[i] = (juce::uint8) (juce::int64)v;
        }
        // Accepts 0x80 to 0xEF, the channel messages, so data bytes without a status and system
        // messages such as SysEx are refused before the length is looked up.
        if (data[0] < 0x80 || data[0] >= 0xf0)
            return eventError (index, "\"bytes\" must start with a channel status byte");
        // The status byte fixes the length: 0x90 needs three bytes and 0xC0 two, so [192, 5] is
        // accepted and [192, 5, 0] is refused.
        const int expected = juce::MidiMessage::getMessageLengthFromFirstByte (data[0]);
        if (expected != bytes->size())
            return eventError (index, "status byte needs " + juce::String (expected) + " bytes");
        out = juce::MidiMessage (data, expected);
    }
    else
    {
        return eventError (index, "unknown type \"" + type + "\"");
    }
    return juce::Result::ok();
}

juce::Result parseTime (const juce::var& e, double sampleRate, int index, juce::int64& out)
{
    const auto sample = e.getProperty ("sample", juce::var());
    const auto seconds = e.getProperty ("seconds", juce::var());
    // "sample" wins when both fields are present, and "seconds" is then not even checked.
    if (! sample.isVoid())
    {
        if (! isInteger (sample) || (juce::int64)sample < 0)
            return eventError (index, "\"sample\" must be a non-negative integer below 2147483647");
        out = (juce::int64)sample;
        return juce::Result::ok();
    }
    if (! seconds.isVoid())
    {
        // A value that is not a number becomes -1, so the range test below refuses it along with
        // negative times. The upper limit of a million seconds keeps the product with usual sample
        // rates far inside int64.
        const double s = seconds.isDouble() || seconds.isInt() || seconds.isInt64() ? (double)seconds : -1.0;
        if (! std::isfinite (s) || s < 0.0 || s > 1.0e6)
            return eventError (index, "\"seconds\" must be a non-negative number");
        // Only times in seconds need the rate, so a script that uses "sample" throughout can be
        // parsed with a rate of 0.
        if (sampleRate <= 0.0)
            return eventError (index, "\"seconds\" needs a known sample rate");
        // Rounds to the nearest sample: 0.5 seconds at 48000 Hz is sample 24000.
        out = (juce::int64)std::llround (s * sampleRate);
        return juce::Result::ok();
    }
    return eventError (index, "needs \"sample\" or \"seconds\"");
}
} // namespace

void HostScript::add (HostEvent event)
{
    // upper_bound finds the place after the events with an equal sample, so events at the same
    // time keep the order of the script. With events at 0, 100 and 200, another one at 100 goes in
    // at index 2.
    auto pos = std::upper_bound (events.begin(), events.end(), event.sample,
                                 [] (juce::int64 s, const HostEvent& e) { return s < e.sample; });
    events.insert (pos, std::move (event));
}

juce::Result HostScript::parse (const juce::String& json, double sampleRate, HostScript& out)
{
    // The in-house reader: its depth limit keeps hostile nesting off the stack, and a
    // script is one object with nothing after it.
    Tavrin::Variant tree;
    const auto parsed = Tavrin::JSON::parseDocument (Tavrin::juce_ext::fromJuce (json), tree);
    if (parsed.failed())
        return juce::Result::fail ("malformed JSON: " + Tavrin::juce_ext::toJuce (parsed.getMessage()));
    // Checked before the conversion, since the property lookups below rely on the root being an
    // object.
    if (! tree.isObject())
        return juce::Result::fail ("the script must be a JSON object");
    const juce::var root = Tavrin::juce_ext::toJuce (tree);

    // Filled locally and moved to the caller at the end, so an error halfway through leaves the
    // caller's script as it was.
    HostScript script;
    const auto tempo = root.getProperty ("tempo", juce::var());
    if (! tempo.isVoid())
    {
        // A tempo of the wrong type becomes 0 and fails the range test. A missing tempo skips this
        // block and keeps the value a new HostScript has.
        const double t = tempo.isDouble() || tempo.isInt() || tempo.isInt64() ? (double)tempo : 0.0;
        if (! std::isfinite (t) || t < 1.0 || t > 999.0)
            return juce::Result::fail ("\"tempo\" must be a number from 1 to 999");
        script.tempo = t;
    }

    const auto events = root.getProperty ("events", juce::var());
    if (! events.isVoid() && ! events.isArray())
        return juce::Result::fail ("\"events\" must be an array");

    // getArray() gives null when "events" is missing, so such a script is valid and simply has no
    // events.
    if (const auto* list = events.getArray())
    {
        for (int i = 0; i < list->size(); ++i)
        {
            const auto& e = list->getReference (i);
            if (e.getDynamicObject() == nullptr)
                return eventError (i, "must be an object");

            HostEvent event;
            if (auto r = parseTime (e, sampleRate, i, event.sample); r.failed())
                return r;

            // A missing type turns into empty text, which has its own message below. Names other
            // than "param" and "reload" go to parseMidi, which reports the ones it does not know.
            const auto type = e.getProperty ("type", juce::var()).toString();
            if (type == "param")
            {
                event.type = HostEvent::Type::parameter;
                const auto id = e.getProperty ("id", juce::var());
                const auto idx = e.getProperty ("index", juce::var());
                // A non-empty "id" wins over "index"; an empty one counts as missing. Only one of
                // the two event fields is set, so the other keeps its initial value.
                if (id.isString() && id.toString().isNotEmpty())
                    event.parameterId = id.toString();
                else if (isInteger (idx) && (juce::int64)idx >= 0 && (juce::int64)idx < 100000)
                    event.parameterIndex = (int)(juce::int64)idx;
                else
                    return eventError (i, "a parameter event needs \"id\" (text) or \"index\"");

                const auto value = e.getProperty ("value", juce::var());
                // Values are normalised from 0 to 1. A missing or non-numeric value becomes -1 and
                // is refused like one out of range.
                const double v = value.isDouble() || value.isInt() || value.isInt64() ? (double)value : -1.0;
                if (! std::isfinite (v) || v < 0.0 || v > 1.0)
                    return eventError (i, "\"value\" must be a number from 0 to 1");
                event.value = (float)v;
            }
            else if (type == "reload")
            {
                event.type = HostEvent::Type::reload;
            }
            else if (type.isEmpty())
            {
                return eventError (i, "missing \"type\"");
            }
            else
            {
                event.type = HostEvent::Type::midi;
                if (auto r = parseMidi (e, type, i, event.midi); r.failed())
                    return r;
            }
            script.add (std::move (event));
        }
    }

    out = std::move (script);
    return juce::Result::ok();
}

juce::Result HostScript::load (const juce::File& file, double sampleRate, HostScript& out)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("cannot find the script \"" + file.getFullPathName() + "\"");
    juce::String text;
    {
        std::vector<char> bytes;
        // The size passed here is 64 * 2^20 = 67108864 bytes; a file within it also keeps the
        // later cast of the byte count to int in range.
        const Tavrin::Result read =
            Tavrin::OutsideFile::read (file.getFullPathName().toRawUTF8(), int64_t (64) << 20, bytes);
        if (read.failed())
            return juce::Result::fail ("cannot read the script: "
                                       + juce::String::fromUTF8 (read.getMessage().toRawUTF8()));
        // Text after a 0 byte would never be read: refuse it like any other trailing text.
        if (std::memchr (bytes.data(), 0, bytes.size()) != nullptr)
            return juce::Result::fail ("the script \"" + file.getFullPathName() + "\" is not a text file");
        // The length is given because the bytes need not end in a 0. The block around them ends
        // here, which frees the raw copy before parsing starts.
        text = juce::String::fromUTF8 (bytes.data(), (int)bytes.size());
    }
    auto r = parse (text, sampleRate, out);
    // parse does not know the file, so its name is put in front here, ahead of a text such as
    // "event 3: missing "type"".
    if (r.failed())
        return juce::Result::fail ("script \"" + file.getFullPathName() + "\": " + r.getErrorMessage());
    return r;
}

} // namespace Korvel::Host
