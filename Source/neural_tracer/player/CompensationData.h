#pragma once

#include <cstdint>
#include <vector>

#include "core/text/Result.h"
#include "core/text/String.h"

namespace Tavrin
{

// Base64 of bytes with the 65-character alphabet (64 digits then the pad), "=" padded.
String base64Encode (const void* data, int64_t numBytes, const char* alphabet = nullptr);

// A trace's compensation filter: its rate and impulse response, as stored in
// "CompensationSpectrum" (Base64 of little-endian floats: the rate, then the taps).
struct CompensationData
{
    // Longest filter a trace may carry.
    static constexpr int maximumTaps = 1 << 16;

    float sampleRate = 0.0f;
    std::vector<float> taps;

    // Checks everything before use: Base64 text, whole floats, a rate from 8 kHz to 768 kHz,
    // one to maximumTaps finite taps.
    static Result decode (const String& text, CompensationData& out);
    static String encode (float sampleRate, const float* taps, int count);
};

// The averaged recording spectrum of a trace ("ProcessedTracerAudioFileSpectrum"): the rate,
// then n + 2 values, as little-endian doubles.
struct RecordingSpectrum
{
    double sampleRate = 0.0;
    std::vector<double> values;

    // Checks the size (expectedValues doubles after the rate), a rate from 8 kHz to 768 kHz
    // and finite, non-negative values. message receives the reason of a refusal.
    static Result decode (const String& text, int expectedValues, RecordingSpectrum& out);
    static String encode (double sampleRate, const double* values, int count);
};

// The n taps of the minimum-phase impulse response of an n + 2 value spectrum (interleaved
// bins 0 to n/2; the real parts are the magnitudes), in place, with a 120 dB floor.
bool spectrumToMinimumPhaseImpulse (double* spectrum, int n);

} // namespace Tavrin
