#include "framework/midi/MidiTapTempo.h"

namespace Tavrin
{

MidiTapTempo& MidiTapTempo::getShared()
{
    static MidiTapTempo shared;
    return shared;
}

void MidiTapTempo::reset()
{
    for (auto& t : history)
        t = 0;
}

bool MidiTapTempo::tap (int64_t timeMs, float minimum, float maximum, float& value)
{
    for (int i = numTaps - 1; i > 0; --i)
        history[i] = history[i - 1];
    history[0] = timeMs;

    const int64_t newest = history[0] - history[1];
    const int64_t previous = history[1] - history[2];
    if (newest > maximumGapMs || previous > maximumGapMs)
        return false;

    const auto average = static_cast<float> (static_cast<double> (newest + previous) / 2.0);
    if (average > maximum)
        value = 1.0f;
    else if (average < minimum)
        value = 0.0f;
    else if (maximum == minimum)
        value = 0.0f; // an empty range has no inside: it would divide zero by zero
    else
        value = (average - minimum) / (maximum - minimum);
    return true;
}

} // namespace Tavrin
