#include "ui/pages/amp/CabinetPadGeometry.h"

#include <algorithm>
#include <cmath>

namespace Korvel::CabinetPad
{

namespace
{
float across (double value, double low, double size) noexcept
{
    if (value > low + size)
        return 1.0f;
    if (value < low)
        return 0.0f;
    return (float)((value - low) / size);
}
} // namespace

Point ontoCone (Point p) noexcept
{
    const double u = 2.0 * p.x - 1.0, v = 2.0 * p.y - 1.0;
    if (std::sqrt (u * u + v * v) <= 1.0)
        return p;
    const double theta = std::atan2 (v, u);
    return { (float)((std::cos (theta) + 1.0) / 2.0), (float)((std::sin (theta) + 1.0) / 2.0) };
}

Point drawnPoint (float x, float y) noexcept { return ontoCone ({ x, std::clamp (y, 0.0f, drawnYLimit) }); }

Point modelledPadFromMouse (double x, double y) noexcept
{
    y = std::clamp (y, 0.0, (double)viewDesignHeight);
    return ontoCone ({ across (x, 109.0, 332.0), across (y, 424.0, 332.0) });
}

juce::Point<int> modelledPointerCentre (Point drawn) noexcept
{
    return { (int)(109.0f + 332.0f * drawn.x), (int)(424.0f + 332.0f * drawn.y) };
}

juce::Point<int> modelledMicrophoneCentre (Point drawn, float distance) noexcept
{
    return { (int)(692.0f + 140.0f * drawn.x), (int)(537.0f + 71.0f * distance) };
}

Point tracedPadFromMouse (int cabinet, double x, double y) noexcept
{
    y = std::clamp (y, 0.0, (double)viewDesignHeight);
    return ontoCone ({ across (x, cabinet == 0 ? 100.0 : 629.0, 250.0), across (y, 465.0, 250.0) });
}

juce::Point<int> tracedPointerCentre (int cabinet, Point drawn) noexcept
{
    return { (int)((cabinet == 0 ? 100.0f : 629.0f) + 250.0f * drawn.x), (int)(465.0f + 250.0f * drawn.y) };
}

juce::String microphonePointerStrip (const juce::String& cabinetName)
{
    static const std::pair<const char*, const char*> models[] = {
        { "57", "KnobMicrophonePointerSM57Tilted.png" },   { "87", "KnobMicrophonePointerU87.png" },
        { "121", "KnobMicrophonePointerR121.png" },        { "421", "KnobMicrophonePointerMD421Tilted.png" },
        { "184", "KnobMicrophonePointerKM184Tilted.png" }, { "112", "KnobMicrophonePointerD112.png" },
    };
    for (const auto& [number, strip] : models)
        if (cabinetName.contains (number))
            return strip;
    return models[0].second;
}

juce::String ampBackground (bool traceWithoutCabinet, bool tracedAmp, bool dark)
{
    const juce::String theme = dark ? "Dark" : "Light";
    if (traceWithoutCabinet)
        return "Amp&CabView" + theme + "ModeNeuralTracer2.png";
    if (tracedAmp)
        return "Amp&CabView" + theme + "ModeNeuralTracer.png";
    return "Amp&CabView" + theme + "Mode.png";
}

} // namespace Korvel::CabinetPad
