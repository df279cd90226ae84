#include "host/AudioFileIO.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>

namespace Korvel::Host
{

namespace
{
juce::String quoted (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; }

// Longer runs than this are refused: the buffer counts its samples in an int.
constexpr juce::int64 maxSamplesPerChannel = std::numeric_limits<int>::max();
} // namespace

juce::Result readWavFile (const juce::File& file, AudioData& out)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("cannot find the audio file " + quoted (file));

    auto stream = file.createInputStream();
    if (stream == nullptr || ! stream->openedOk())
        return juce::Result::fail ("cannot open the audio file " + quoted (file));

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return juce::Result::fail ("the audio file " + quoted (file) + " is not a readable WAV file");

    const auto length = reader->lengthInSamples;
    const auto channels = (int)reader->numChannels;
    if (channels < 1 || channels > 64 || ! (reader->sampleRate > 0.0))
        return juce::Result::fail ("the audio file " + quoted (file) + " has a corrupt header");
    if (length <= 0)
        return juce::Result::fail ("the audio file " + quoted (file) + " holds no audio");
    if (length > maxSamplesPerChannel)
        return juce::Result::fail ("the audio file " + quoted (file) + " is too long");

    // A truncated data chunk claims more frames than the file holds.
    const auto bytesPerFrame = (juce::int64)channels * (juce::int64)std::max (1u, reader->bitsPerSample / 8);
    if (length * bytesPerFrame > file.getSize())
        return juce::Result::fail ("the audio file " + quoted (file) + " is truncated");

    AudioData data;
    data.sampleRate = reader->sampleRate;
    data.samples.setSize (channels, (int)length);
    if (! reader->read (&data.samples, 0, (int)length, 0, true, true))
        return juce::Result::fail ("cannot read the audio in " + quoted (file));

    out = std::move (data);
    return juce::Result::ok();
}

juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                           int bitsPerSample)
{
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        return juce::Result::fail ("unsupported bit depth " + juce::String (bitsPerSample));
    if (samples.getNumChannels() < 1)
        return juce::Result::fail ("no channels to write to " + quoted (file));

    juce::TemporaryFile temp (file);
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr || ! stream->openedOk())
            return juce::Result::fail ("cannot write the audio file " + quoted (file));

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            stream.get(), sampleRate, (unsigned int)samples.getNumChannels(), bitsPerSample, {}, 0));
        if (writer == nullptr)
            return juce::Result::fail ("cannot write a WAV file with these settings to " + quoted (file));
        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
            return juce::Result::fail ("cannot write the audio file " + quoted (file));
        writer.reset(); // flushes and finishes the header
    }
    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace the audio file " + quoted (file));
    return juce::Result::ok();
}

juce::Result writeFileAtomically (const juce::File& file, const void* data, size_t size)
{
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (data, size))
            return juce::Result::fail ("cannot write the file " + quoted (file));
        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail ("cannot write the file " + quoted (file) + ": "
                                       + out.getStatus().getErrorMessage());
    }
    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace the file " + quoted (file));
    return juce::Result::ok();
}

} // namespace Korvel::Host
