/*
 * Draws a page that is just its title, centred over a rounded panel on black.
 */
#include "ui/pages/tracer/NeuralTracerStandinPages.h"

namespace Korvel
{

NeuralTracerStandinPage::NeuralTracerStandinPage (KorvelProfilerAudioProcessor& processor, DisplayMode::Value mode,
                                                  const juce::String& pageTitle)
    : NeuralTracerPageBase (processor, mode)
    , title (pageTitle)
{
    setOpaque (true);
    enableResizeHelper (980, 517);
}

void NeuralTracerStandinPage::paint (juce::Graphics& g)
{
    namespace Commons = NeuralTracerComponentCommons;
    // The page is opaque, so this fill has to cover what the panel leaves free: its corners and,
    // at 980 wide, 196 pixels on each side.
    g.fillAll (juce::Colours::black);
    g.setColour (Commons::outlineColour());
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (0.2f * (float)getWidth(), 0.0f), 10.0f);
    g.setColour (Commons::textColour());
    g.setFont (Commons::boldFont (0.05f * (float)getHeight()));
    g.drawText (title, getLocalBounds(), juce::Justification::centred, false);
}

} // namespace Korvel
