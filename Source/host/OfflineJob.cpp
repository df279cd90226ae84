/*
 * Turns a command line into JobOptions, renders one WAV file through a processor and describes the
 * outcome as text. parseCommandLine checks the options by themselves; run then checks them against
 * the registry and the files, makes the processor and creates the outputs last. Audio goes block
 * by block from the input file through OfflineHost to the output file, and the write step gathers
 * the peak and clip count that describeRun later prints from the JobReport. The audio and the
 * state are both completed before the first commit, so an earlier failure returns with the targets
 * not yet replaced.
 */
#include "host/OfflineJob.h"

#include "host/AudioFileIO.h"

#include "host/PackPresets.h"

#include <cmath>
#include <string_view>

namespace Korvel::Host
{

juce::String commandLineHelp()
{
    return "Usage: korvel-offline-host [--processor NAME] --in IN.wav --out OUT.wav [options]\n"
           "\n"
           "Runs an audio processor over a WAV file block by block, with MIDI and parameter\n"
           "changes from a script, and writes the result as a WAV file.\n"
           "\n"
           "  --processor NAME     processor to run (see --list; default: korvel)\n"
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
           "  --preset PACK/PRESET load an installed pack preset (korvel only), after any\n"
           "                       --load-state\n"
           "  --list-presets       list the installed pack presets as PACK/PRESET and exit\n"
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
           "  raw              \"bytes\": [status, data...], 1 to 3 bytes (no SysEx)\n"
           "  reload           save the state, make a new instance, restore it, continue\n"
           "MIDI events take \"channel\" 1..16 (default 1).\n";
}

namespace
{
// Accepts digits alone, after trimming: " 256 " gives 256, while "-1", "+5" and "1.5" are refused.
// At most twelve digits keep the value far inside 64 bits, so the conversion cannot overflow
// before the range test. out is written even when the value is out of range, so callers use it
// only after true.
bool parseInt (const juce::String& text, juce::int64 lo, juce::int64 hi, juce::int64& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 12)
        return false;
    out = t.getLargeIntValue();
    return out >= lo && out <= hi;
}
} // namespace

// Works on a local copy and moves it to out at the end, so a failed parse leaves the caller's
// options as they were. An option given twice keeps its last value. The help and list flags do not
// stop the loop: an unknown option after them still fails.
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
        if (arg == "--list-presets")
        {
            o.listPresets = true;
            continue;
        }

        // A name in this list must also have a branch in the chain below; without one its value
        // would be consumed and dropped with no error.
        static const juce::StringArray withValue { "--processor", "--in",         "--out",        "--script",
                                                   "--rate",      "--block",      "--layout",     "--bits",
                                                   "--tail",      "--load-state", "--save-state", "--preset" };
        if (! withValue.contains (arg))
            return juce::Result::fail ("unknown option \"" + arg + "\" (see --help)");
        // An empty argument counts as missing, so an empty --in fails here instead of naming the
        // current directory.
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
        else if (arg == "--preset")
            o.preset = value;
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
            // The range alone would let 20 through, so the three supported depths are also tested
            // one by one.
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

    // Help and the lists need no files, so --list by itself passes. The default processor name is
    // filled in just for a real run.
    if (! o.showHelp && ! o.listProcessors && ! o.listPresets)
    {
        if (o.processorName.isEmpty())
            o.processorName = "korvel"; // the plug-in's processor, unless another is named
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

namespace
{
// Every path of the run names a different file: an output over the input or over another
// output would destroy what the run reads or writes.
juce::Result checkDistinctFiles (const JobOptions& options)
{
    struct Path
    {
        const char* option;
        juce::File file;
        bool written;
    };
    // The order of the rows matters: each pair is met once with the earlier row as a, so the
    // in-place exemption below expects --load-state as a and --save-state as b. Swapping those two
    // rows would make it miss.
    const Path paths[] = {
        { "--in", options.input, false },
        { "--out", options.output, true },
        { "--load-state", options.loadState, false },
        { "--save-state", options.saveState, true },
        { "--script", options.script, false },
    };
    for (size_t i = 0; i < std::size (paths); ++i)
        for (size_t k = i + 1; k < std::size (paths); ++k)
        {
            const auto &a = paths[i], &b = paths[k];
            // A default File means the option was not given. Two paths that are just read may
            // coincide: --in with --load-state is skipped here, while --in with --save-state goes
            // on to the comparison.
            if (a.file == juce::File() || b.file == juce::File() || (! a.written && ! b.written))
                continue;
            // Updating a state file in place loses nothing: it is read whole before the run
            // and replaced only after it.
            if (std::string_view (a.option) == "--load-state" && std::string_view (b.option) == "--save-state")
                continue;
            if (isSameFile (a.file, b.file))
                return juce::Result::fail (juce::String (a.option) + " and " + b.option + " name the same file \""
                                           + b.file.getFullPathName() + "\"");
        }
    return juce::Result::ok();
}

double secondsSince (double startMs) { return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0; }

// Returns at the first failure. The report is filled as the run advances, so after a failure it
// may hold the start-up time and warnings but no totals.
juce::Result run (const JobOptions& options, const ProcessorRegistry& registry, JobReport& report)
{
    // find returns a copy of the factory, so the run does not hold the registry's lock and a later
    // remove does not affect it.
    auto factory = registry.find (options.processorName);
    if (factory == nullptr)
        return juce::Result::fail ("unknown processor \"" + options.processorName
                                   + "\"; known: " + registry.names().joinIntoString (", "));

    // Every path is checked before anything is read or written.
    if (auto r = checkDistinctFiles (options); r.failed())
        return r;
    juce::File outputTarget, stateTarget;
    if (auto r = resolveOutputFile (options.output, "output", outputTarget); r.failed())
        return r;
    if (options.saveState != juce::File())
        if (auto r = resolveOutputFile (options.saveState, "state", stateTarget); r.failed())
            return r;
    if (options.loadState != juce::File())
        if (auto r = checkInputFile (options.loadState, "state file"); r.failed())
            return r;

    InputAudioFile input;
    if (auto r = input.open (options.input); r.failed())
        return r;

    // Zero means no --rate. The half-hertz tolerance lets a file at 44100.4 Hz pass for --rate
    // 44100, while 48000 against 44100 fails. The file's own rate is the one used from here on.
    if (options.sampleRate > 0.0 && std::abs (options.sampleRate - input.getSampleRate()) > 0.5)
        return juce::Result::fail ("the input is at " + juce::String (input.getSampleRate()) + " Hz but --rate is "
                                   + juce::String (options.sampleRate) + " Hz; resample the file first");

    HostSettings settings;
    settings.sampleRate = input.getSampleRate();
    settings.blockSize = options.blockSize;
    settings.nonRealtime = ! options.realtime;
    settings.layout =
        options.layoutGiven ? options.layout : (input.getNumChannels() == 1 ? HostLayout::mono : HostLayout::stereo);

    HostScript script;
    if (options.script != juce::File())
        if (auto r = HostScript::load (options.script, settings.sampleRate, script); r.failed())
            return r;

    const double startup = juce::Time::getMillisecondCounterHiRes();
    OfflineHost host (factory, settings);
    if (auto r = host.createInstance(); r.failed())
        return r;
    if (options.loadState != juce::File())
        if (auto r = host.loadStateFromFile (options.loadState); r.failed())
            return r;
    // Comes after the state, so that what the preset sets replaces what the state restored.
    if (options.preset.isNotEmpty())
        if (auto r = loadPackPreset (*host.getProcessor(), options.preset); r.failed())
            return r;
    report.startupSeconds = secondsSince (startup);
    report.warnings = loadWarnings (*host.getProcessor());

    // A WAV file counts its data bytes in 32 bits.
    const int outChannels = host.getProcessor()->getTotalNumOutputChannels();
    const juce::int64 frames = input.getLength() + options.tailSamples;
    // A stereo frame in 32 bits takes 2 * 4 = 8 bytes, so the limit of 4294963199 bytes allows
    // 536870399 frames, about 3.1 hours at 48 kHz. The 4096 bytes held back leave room for the
    // file's headers. frames is 64 bits wide, which keeps the product from wrapping at 32.
    const juce::int64 bytes = frames * outChannels * (options.bitsPerSample / 8);
    if (bytes > (juce::int64)0xFFFFFFFFu - 4096)
        return juce::Result::fail ("the output of " + juce::String (frames)
                                   + " samples would not fit in a WAV file (4 GiB at most)");

    OutputAudioFile output (outputTarget);
    if (auto r = output.create (settings.sampleRate, outChannels, options.bitsPerSample); r.failed())
        return r;
    const double processing = juce::Time::getMillisecondCounterHiRes();
    // Measures the block, then passes it on, so the peak is that of the float samples before any
    // conversion to 16 or 24 bits. Samples count per channel: a stereo frame at full scale on both
    // channels adds 2 to samplesAtFullScale.
    auto write = [&output, &report] (const juce::AudioBuffer<float>& block, int length)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const float* x = block.getReadPointer (ch);
            for (int i = 0; i < length; ++i)
            {
                const float a = std::abs (x[i]);
                report.peak = std::max (report.peak, a);
                report.samplesAtFullScale += a >= 1.0f ? 1 : 0;
            }
        }
        return output.write (block, length);
    };
    // The host calls back for reading and writing, and both report trouble through their Result. A
    // failed run returns here, before finish and commit.
    if (auto r = host.process (
            input.getNumChannels(), input.getLength(),
            [&input] (juce::AudioBuffer<float>& block, int length) { return input.read (block, length); }, script,
            write, options.tailSamples);
        r.failed())
        return r;
    report.processingSeconds = secondsSince (processing);
    report.processorName = options.processorName;
    report.sampleRate = settings.sampleRate;
    report.outputChannels = outChannels;
    report.outputSamples = frames;
    report.latencySamples = host.getProcessor()->getLatencySamples();
    report.tailSeconds = host.getProcessor()->getTailLengthSeconds();
    if (auto r = output.finish(); r.failed())
        return r;

    // Both outputs are complete before either replaces anything.
    std::unique_ptr<PendingFile> state;
    // The state is taken after the last block, so it includes what the script and the processing
    // changed. It goes to a pending file, and the target is left alone until commit.
    if (options.saveState != juce::File())
    {
        juce::MemoryBlock bytesOfState;
        if (auto r = host.getState (bytesOfState); r.failed())
            return r;
        state = std::make_unique<PendingFile> (stateTarget);
        if (auto r = state->createWith (bytesOfState.getData(), bytesOfState.getSize()); r.failed())
            return r;
    }
    // The audio goes first: if it cannot be put in place, the old state file stays as it is.
    if (auto r = output.commit(); r.failed())
        return r;
    if (state != nullptr)
        return state->commit();
    return juce::Result::ok();
}
} // namespace

// Expects the report of a run that succeeded. The length comes from the output sample count, so
// the silence asked for with --tail is part of it.
juce::String describeRun (const JobOptions& options, const JobReport& report)
{
    const double seconds = report.sampleRate > 0.0 ? (double)report.outputSamples / report.sampleRate : 0.0;
    // Audio length over time taken: 10 s rendered in 0.5 s gives "20.0 times real time". A time of
    // zero cannot be divided by, hence "instantly".
    auto times = [seconds] (double took)
    { return took > 0.0 ? juce::String (seconds / took, 1) + " times real time" : juce::String ("instantly"); };
    juce::String text;
    text << "Rendered " << juce::String (seconds, 2) << " s of audio (" << report.outputSamples << " samples at "
         << juce::String (report.sampleRate, 0) << " Hz, " << report.outputChannels
         << (report.outputChannels == 1 ? " channel) through " : " channels) through ") << report.processorName
         << (options.preset.isNotEmpty() ? " with \"" + options.preset + "\"" : juce::String()) << " to "
         << options.output.getFullPathName() << "\n";
    text << "Latency " << report.latencySamples << " samples, tail " << juce::String (report.tailSeconds, 3) << " s\n";
    text << "Start-up " << juce::String (report.startupSeconds, 3) << " s; processing " << juce::String (seconds, 2)
         << " s of audio in " << juce::String (report.processingSeconds, 3)
         << " s: " << times (report.processingSeconds)
         << "; both: " << times (report.startupSeconds + report.processingSeconds) << "\n";
    for (const auto& warning : report.warnings)
        text << "Warning: " << warning << "\n";
    // The floor keeps the logarithm finite for silence, which comes out as -200 dB. A peak of 2.0
    // gives about 6.02, printed as "+6.0"; exactly 1.0 gives 0.0 without a plus and still counts
    // as clipped.
    const double peakDb = 20.0 * std::log10 (std::max (report.peak, 1.0e-10f));
    if (report.samplesAtFullScale > 0)
        text << "Warning: the output clipped: " << report.samplesAtFullScale
             << " samples at or beyond full scale (peak " << juce::String (peakDb > 0.0 ? "+" : "")
             << juce::String (peakDb, 1) << " dBFS)"
             << (options.bitsPerSample == 32 ? ", kept in the float file but not by fixed-point ones" : "") << "\n";
    return text;
}

juce::Result runJob (const JobOptions& options, const ProcessorRegistry& registry)
{
    JobReport report;
    return runJob (options, report, registry);
}

// The report is reset first because run takes a maximum for the peak and adds to the clip count,
// so figures from an earlier job would carry over.
juce::Result runJob (const JobOptions& options, JobReport& report, const ProcessorRegistry& registry)
{
    report = JobReport {};
    // Running out of memory, for instance on a very large state, becomes an ordinary failure with
    // a message. Exceptions of other types pass on to the caller.
    try
    {
        return run (options, registry, report);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail ("out of memory");
    }
}

} // namespace Korvel::Host
