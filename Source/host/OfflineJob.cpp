#include "host/OfflineJob.h"

#include "host/AudioFileIO.h"

namespace Korvel::Host
{

juce::String commandLineHelp()
{
    return "Usage: korvel-offline-host --processor NAME --in IN.wav --out OUT.wav [options]\n"
           "\n"
           "Runs an audio processor over a WAV file block by block, with MIDI and parameter\n"
           "changes from a script, and writes the result as a WAV file.\n"
           "\n"
           "  --processor NAME     processor to run (see --list)\n"
           "  --in FILE            input WAV file\n"
           "  --out FILE           output WAV file (written only when the run succeeds)\n"
           "  --script FILE        JSON script of timed events (see below)\n"
           "  --rate HZ            sample rate; must match the input file (default: the file's)\n"
           "  --block N            block size in samples, 1..65536 (default 256)\n"
           "  --layout L           mono | stereo | mono-stereo (default: mono for a mono\n"
           "                       file, stereo otherwise); mono-stereo is 1 in, 2 out\n"
           "  --bits N             output bit depth: 16, 24 or 32 (float, default)\n"
           "  --tail N             samples of silence to process after the input (default 0)\n"
           "  --load-state FILE    restore this processor state before processing\n"
           "  --save-state FILE    save the processor state after processing\n"
           "  --realtime           run as a real-time host would (default: offline render)\n"
           "  --list               list the processors and exit\n"
           "  --help               show this text\n"
           "\n"
           "Script: {\"tempo\": 120, \"events\": [ ... ]}; every event has \"sample\" (or\n"
           "\"seconds\") and \"type\":\n"
           "  param            \"id\" (or \"index\"), \"value\" 0..1; applied from that exact sample\n"
           "  noteOn/noteOff   \"note\", \"velocity\"      cc        \"controller\", \"value\"\n"
           "  program          \"program\"                pitchBend \"value\" 0..16383\n"
           "  aftertouch       \"note\", \"value\"         channelPressure \"value\"\n"
           "  raw              \"bytes\": [status, data...]\n"
           "  reload           save the state, make a new instance, restore it, continue\n"
           "MIDI events take \"channel\" 1..16 (default 1).\n";
}

namespace
{
bool parseInt (const juce::String& text, juce::int64 lo, juce::int64 hi, juce::int64& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 12)
        return false;
    out = t.getLargeIntValue();
    return out >= lo && out <= hi;
}
} // namespace

juce::Result parseCommandLine (const juce::StringArray& args, JobOptions& out)
{
    JobOptions o;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--help" || arg == "-h")
        {
            o.showHelp = true;
            continue;
        }
        if (arg == "--list")
        {
            o.listProcessors = true;
            continue;
        }
        if (arg == "--realtime")
        {
            o.realtime = true;
            continue;
        }

        static const juce::StringArray withValue { "--processor", "--in",         "--out",       "--script",
                                                   "--rate",      "--block",      "--layout",    "--bits",
                                                   "--tail",      "--load-state", "--save-state" };
        if (! withValue.contains (arg))
            return juce::Result::fail ("unknown option \"" + arg + "\" (see --help)");
        if (i + 1 >= args.size() || args[i + 1].isEmpty())
            return juce::Result::fail ("option " + arg + " needs a value");
        const auto value = args[++i];
        juce::int64 n = 0;

        if (arg == "--processor")
            o.processorName = value;
        else if (arg == "--in")
            o.input = cwd.getChildFile (value);
        else if (arg == "--out")
            o.output = cwd.getChildFile (value);
        else if (arg == "--script")
            o.script = cwd.getChildFile (value);
        else if (arg == "--load-state")
            o.loadState = cwd.getChildFile (value);
        else if (arg == "--save-state")
            o.saveState = cwd.getChildFile (value);
        else if (arg == "--rate")
        {
            if (! parseInt (value, 1000, 768000, n))
                return juce::Result::fail ("--rate must be a whole number of Hz from 1000 to 768000");
            o.sampleRate = (double)n;
        }
        else if (arg == "--block")
        {
            if (! parseInt (value, 1, 65536, n))
                return juce::Result::fail ("--block must be from 1 to 65536");
            o.blockSize = (int)n;
        }
        else if (arg == "--bits")
        {
            if (! parseInt (value, 16, 32, n) || (n != 16 && n != 24 && n != 32))
                return juce::Result::fail ("--bits must be 16, 24 or 32");
            o.bitsPerSample = (int)n;
        }
        else if (arg == "--tail")
        {
            if (! parseInt (value, 0, std::numeric_limits<int>::max(), n))
                return juce::Result::fail ("--tail must be a non-negative number of samples");
            o.tailSamples = n;
        }
        else if (arg == "--layout")
        {
            if (! parseLayout (value, o.layout))
                return juce::Result::fail ("--layout must be mono, stereo or mono-stereo");
            o.layoutGiven = true;
        }
    }

    if (! o.showHelp && ! o.listProcessors)
    {
        if (o.processorName.isEmpty())
            return juce::Result::fail ("missing --processor (see --list)");
        if (o.input == juce::File())
            return juce::Result::fail ("missing --in");
        if (o.output == juce::File())
            return juce::Result::fail ("missing --out");
        if (o.output == o.input)
            return juce::Result::fail ("--out must differ from --in");
    }
    out = std::move (o);
    return juce::Result::ok();
}

juce::Result runJob (const JobOptions& options, const ProcessorRegistry& registry)
{
    auto factory = registry.find (options.processorName);
    if (factory == nullptr)
        return juce::Result::fail ("unknown processor \"" + options.processorName
                                   + "\"; known: " + registry.names().joinIntoString (", "));

    AudioData input;
    if (auto r = readWavFile (options.input, input); r.failed())
        return r;

    if (options.sampleRate > 0.0 && std::abs (options.sampleRate - input.sampleRate) > 0.5)
        return juce::Result::fail ("the input is at " + juce::String (input.sampleRate) + " Hz but --rate is "
                                   + juce::String (options.sampleRate) + " Hz; resample the file first");

    HostSettings settings;
    settings.sampleRate = input.sampleRate;
    settings.blockSize = options.blockSize;
    settings.nonRealtime = ! options.realtime;
    settings.layout = options.layoutGiven
                          ? options.layout
                          : (input.samples.getNumChannels() == 1 ? HostLayout::mono : HostLayout::stereo);

    HostScript script;
    if (options.script != juce::File())
        if (auto r = HostScript::load (options.script, settings.sampleRate, script); r.failed())
            return r;

    OfflineHost host (factory, settings);
    if (auto r = host.createInstance(); r.failed())
        return r;
    if (options.loadState != juce::File())
        if (auto r = host.loadStateFromFile (options.loadState); r.failed())
            return r;

    juce::AudioBuffer<float> output;
    if (auto r = host.process (input.samples, script, output, options.tailSamples); r.failed())
        return r;

    if (auto r = writeWavFile (options.output, output, settings.sampleRate, options.bitsPerSample); r.failed())
        return r;
    if (options.saveState != juce::File())
        if (auto r = host.saveStateToFile (options.saveState); r.failed())
            return r;
    return juce::Result::ok();
}

} // namespace Korvel::Host
