#pragma once

#include "core/text/Result.h"
#include "dsp/audiofile/AudioFile.h"
#include "dsp/base/AudioComponent.h"
#include "neural_tracer/player/SamplePlayer.h"

namespace Tavrin
{

class File;

template <typename T>
class AudioPlayerMono;

// Plays the first channel of an audio file, converted to the player's rate at load time and
// fitted to a set length, in a region, once or in a loop. A new sample is built beside the
// playing one and taken into use at the next read (or applyPendingSample). Nothing here
// locks: the owner keeps loads and length changes apart from reads.
template <>
class AudioPlayerMono<double> : public AudioComponent
{
public:
    explicit AudioPlayerMono (bool loop = false);
    ~AudioPlayerMono() override = default;

    // "Error loading file" for any reader failure or a sample that cannot be built; the
    // playing sample stays.
    Result loadFile (const File& file);
    Result loadFile (const char* path);
    float getDurationMs() const noexcept;
    float setLengthMs (float milliseconds);
    int setRegionStart (float fraction);
    int setRegionEnd (float fraction);
    void applyPendingSample();
    void read (double* output, int count) noexcept;

    void reset() override;
    void sampleRateChanged (float newRate) override;

    int getLength() const noexcept { return length; }
    const SamplePlayer<double>& getCurrent() const noexcept { return *current; }
    bool hasPendingSample() const noexcept { return pending != current; }
    const AudioFile& getFile() const noexcept { return file; }

private:
    bool prepareSample();
    void takePending();
    static int positionAt (int position, float fromRate, float toRate) noexcept;

    AudioFile file;
    SamplePlayer<double> samplePlayers[2];
    SamplePlayer<double>* current = &samplePlayers[0];
    SamplePlayer<double>* pending = &samplePlayers[0];
    SamplePlayer<double>* spare = &samplePlayers[1];
    int32_t regionStart = 0;
    float regionStartRate = 44100.0f;
    int32_t regionEnd = 0;
    float regionEndRate = 44100.0f;
    int32_t length = 0;
    float lengthRate = 44100.0f;
    bool loop;
};

} // namespace Tavrin
