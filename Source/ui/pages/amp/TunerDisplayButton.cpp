#include "ui/pages/amp/TunerDisplayButton.h"

#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

void DigitalLabel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
    g.setColour (findColour (textColourId));
    const auto area = getBorderSize().subtractedFrom (getLocalBounds()).toFloat();
    EmbeddedFonts::drawDigitalText (g, getText(), area, getFont().getHeight(), getJustificationType());
}

juce::String tunerNoteName (int pitchClass)
{
    static const char* const names[] = { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#" };
    return pitchClass >= 0 && pitchClass < 12 ? juce::String (names[pitchClass]) : juce::String ("Error");
}

TunerDisplayButton::TunerDisplayButton (const juce::Image& filmStrip, bool reversedIn, KorvelProfilerAudioProcessor& p)
    : FilmStripToggleButton (filmStrip, reversedIn, {})
    , processor (p)
{
    addChildComponent (noteLabel);
}

void TunerDisplayButton::setMiniTunerShown (bool shown)
{
    miniDisplay = shown;
    noteLabel.setVisible (shown);
    resized();
    repaint();
}

TunerDisplayButton::Geometry TunerDisplayButton::geometryFor (double y, float w, float h) noexcept
{
    Geometry r;
    const float iw = 0.74f * w, ih = 0.74f * h;
    r.frame = { (w - iw) / 2.0f, (h - ih) / 2.0f, iw, ih };
    r.thickness = 0.03f * w;
    const float t = r.thickness;
    const float top = r.frame.getY() + 0.8f * ih, barHeight = 0.1f * ih;
    r.zone = y < inTuneLow ? 0 : y > inTuneHigh ? 2 : 1;
    const float left = r.zone == 0 ? t : r.zone == 1 ? 0.33f * iw : 0.66f * iw;
    const float width = r.zone == 1 ? 0.33f * iw : 0.33f * iw - t;
    r.bar = { r.frame.getX() + left, top, width, barHeight };
    return r;
}

void TunerDisplayButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (! miniDisplay)
    {
        FilmStripToggleButton::paintButton (g, highlighted, down);
        return;
    }
    auto& look = KorvelLookAndFeel::getInstance();
    const auto geometry = geometryFor (displayPosition, (float)getWidth(), (float)getHeight());
    g.setColour (geometry.zone == 1 ? look.getAccentColour() : juce::Colour (0xffc78bd5));
    g.fillRoundedRectangle (geometry.bar, 4.0f);
    g.setColour (look.getTextColour());
    g.drawRoundedRectangle (geometry.frame, 10.0f, geometry.thickness);
}

void TunerDisplayButton::resized()
{
    if (! miniDisplay)
        return;
    const int w = getWidth(), h = getHeight();
    noteLabel.setSize ((int)(0.74 * w), (int)(0.74 * h));
    noteLabel.setCentrePosition ((int)(0.5 * w), (int)(0.5 * h));
}

} // namespace Korvel
