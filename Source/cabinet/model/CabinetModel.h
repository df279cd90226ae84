#pragma once

#include <vector>

namespace Tavrin
{

// A physical model of a closed-back 4x12 with 12-inch speakers, miked by a dynamic
// microphone: the cone's low resonance in the closed box, its break-up peaks and steep top
// roll-off, the box and floor reflections, and the microphone's place. Deterministic: the
// same position always gives the same samples, and responses change smoothly with it.
struct CabinetMicPosition
{
    float radius = 0.0f; // 0 at the dust cap to 1 at the cone's edge
    float angle = 0.0f;  // fraction of a turn around the cone
    float z = 0.0f;      // distance, 0 on the grille (about 2 cm) to 1 (about 30 cm)
    float w = 0.0f;      // microphone tilt, 0 on axis to 1 (45 degrees off axis)
};

class CabinetModel
{
public:
    explicit CabinetModel (float sampleRate = 44100.0f);

    // The IR at a position, `length` samples (minimum phase, reflections added, the end faded).
    std::vector<float> impulseResponse (const CabinetMicPosition& position, int length) const;

    // The magnitude in dB at a frequency, before the reflections (for tests and plots).
    double magnitudeDb (const CabinetMicPosition& position, double frequency) const;

    // The level applied to every IR: the on-axis, near, centre response peaks at 0 dB.
    double getScale() const noexcept { return scale; }

private:
    double rawMagnitudeDb (const CabinetMicPosition& p, double f) const;

    float rate;
    double scale = 1.0;
};

// The short filter of the first cabinet stage's angle blend: 138 taps at 44.1 kHz.
const std::vector<float>& angleFilterTaps();

} // namespace Tavrin
