#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tavrin
{

enum class TracingLevelStatus : int32_t
{
    Good = 0,
    Adjust = 1,
    Clipping = 2
};

// What the check of a reference tone and its recording found. Fields a failed check did not
// reach are zero.
struct TracingAudioAnalysis
{
    uint64_t segmentLength = 0; // samples per training segment at the training rate
    int32_t referenceOnset = 0;
    int32_t processedOnset = 0;
    int32_t alignmentShift = 0; // processedOnset - referenceOnset - 7
    int32_t referenceLength = 0;
    int32_t processedLength = 0;
    int64_t alignedLength = 0;
    double referenceSampleRate = 0.0;
    double processedSampleRate = 0.0;
    double sampleRate = 0.0;
    bool ok = false;
    std::string message; // the error when not ok, else the level advice
    std::string referencePath;
    std::string processedPath;
    double headroomDb = 0.0;
    TracingLevelStatus levelStatus = TracingLevelStatus::Good;
};

// One part of the aligned audio: the reference as input, the recording as target.
struct TracingAudioSplit
{
    std::vector<float> input;
    std::vector<float> target;
};

// What training reads: both splits after a successful preparation, neither after a failure.
struct TracingAudioData
{
    std::optional<TracingAudioSplit> trainingSplit;
    std::optional<TracingAudioSplit> validationSplit;
    TracingAudioAnalysis analysis;
};

namespace TracingAudio
{
// The recording's onset lies this many samples after the reference's once aligned.
constexpr int alignmentLag = 7;
constexpr double validationSeconds = 9.0;
constexpr float clippingLevel = 0.96f;
// Below this peak (-80 dB) a file counts as silent.
constexpr float silenceLevel = 1.0e-4f;

uint64_t segmentLengthFor (double rate) noexcept;   // 8192 at 48 kHz
int64_t noiseWindowFor (double rate) noexcept;      // 6000 at 44.1 kHz
int64_t validationLengthFor (double rate) noexcept; // 9 s

// First index from the noise window on strictly above the noise floor's threshold; the
// signal's length when none.
int64_t findOnset (const float* x, int64_t n, double rate) noexcept;
bool clips (const float* x, int64_t n) noexcept;

// Level status and advice for a recording with this headroom.
TracingLevelStatus levelStatusFor (double headroomDb, bool clipping, std::string& advice);

// Checks, aligns and splits signals already at the training rate. Onsets found before a
// rate conversion are passed in (at the training rate); below 0 they are searched here.
TracingAudioAnalysis prepare (std::vector<float> reference, std::vector<float> recording, double rate,
                              TracingAudioData& data, int64_t referenceOnsetFound = -1,
                              int64_t recordingOnsetFound = -1);
} // namespace TracingAudio

// Loads the reference tone and the recording (WAV or AIFF), converts both to the training
// rate, checks, aligns and splits them into data. Audio that cannot be used (undecodable,
// silent, too short, no tone found) is refused with ok false and a message saying why.
TracingAudioAnalysis prepareTracingAudio (const std::string& referencePath, const std::string& processedPath,
                                          int trainingRate, TracingAudioData& data);

} // namespace Tavrin
