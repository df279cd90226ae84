#pragma once

#include <string>
#include <vector>

namespace KorvelTrace
{

// How the modelled amp is recorded.
struct Recording
{
    float gain = -1.0f;     // the preamp's gain knob, 0 to 1; below 0 its default
    double bandwidth = 0.0; // the recording's anti-alias filter passes up to here (Hz); 0: 98 % of the band
    int factor = 4;         // the amp runs at this multiple of the tone's rate
    bool linearPhase = false;
};

// A signal through the modelled amp (its stomps and pre equaliser off, no cabinet) at `factor`
// times its rate, as a recording of it would be; the gain knob it played with into gainKnob.
bool renderAmp (const std::vector<float>& input, float rate, const Recording& how, std::vector<float>& output,
                std::string& error, float* gainKnob = nullptr);

} // namespace KorvelTrace
