#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace Tavrin
{
class AudioFileStreamReader;
}

namespace juce
{
class AudioFormatWriter;
}

namespace Korvel::Host
{

struct AudioData
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

// A WAV or AIFF input read block by block. A missing, unreadable, empty, truncated or
// corrupt file gives an error naming the file.
class InputAudioFile
{
public:
    InputAudioFile();
    ~InputAudioFile();

    juce::Result open (const juce::File& file);
    int getNumChannels() const noexcept { return channels; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getLength() const noexcept { return length; }

    // The next `frames` frames into the first channels of `block`.
    juce::Result read (juce::AudioBuffer<float>& block, int frames);

private:
    std::unique_ptr<Tavrin::AudioFileStreamReader> reader;
    juce::File file;
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
};

// Bytes written to a temporary file beside the target, which replaces the target only on
// commit(); dropped without commit the temporary goes and the target stays untouched.
// The target must already be resolved (see resolveOutputFile).
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    juce::Result create();
    // create(), then the bytes into the temporary.
    juce::Result createWith (const void* data, size_t size);
    const juce::File& getTemporary() const noexcept { return temporary; }
    const juce::File& getTarget() const noexcept { return target; }
    juce::Result commit();

private:
    juce::File target, temporary;
    bool committed = false;
};

// A WAV output written block by block into a PendingFile.
class OutputAudioFile
{
public:
    explicit OutputAudioFile (const juce::File& target);
    ~OutputAudioFile();

    // bitsPerSample: 16, 24 or 32 (float).
    juce::Result create (double sampleRate, int channels, int bitsPerSample);
    juce::Result write (const juce::AudioBuffer<float>& block, int frames);
    // Completes the file (header sizes) without replacing the target yet.
    juce::Result finish();
    juce::Result commit();

private:
    PendingFile pending;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// Where an output the user named is written: a new file in an existing folder, or an
// existing regular file (a symbolic link is followed and must end at one). Devices,
// FIFOs, folders and links to nothing are refused. `what` names the option in messages.
juce::Result resolveOutputFile (const juce::File& file, const juce::String& what, juce::File& target);

// An existing regular file to read.
juce::Result checkInputFile (const juce::File& file, const juce::String& what);

// True when both paths name the same file: the same device and inode when both exist,
// else the same resolved path.
bool isSameFile (const juce::File& a, const juce::File& b);

// Reads a whole file (small files: tests, tools).
juce::Result readWavFile (const juce::File& file, AudioData& out);

// Writes a whole buffer through a PendingFile. bitsPerSample: 16, 24 or 32 (float).
juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                           int bitsPerSample = 32);

// Replaces a file with the given bytes, also through a PendingFile.
juce::Result writeFileAtomically (const juce::File& file, const void* data, size_t size);

} // namespace Korvel::Host
