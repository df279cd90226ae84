/*
 * Ties thirteen knobs and a status button to host parameters over one background picture. Knob,
 * label, text and place share one index, the parameter number less firstParameter, so the tables
 * must keep the same order. User changes go out through the bindings; the slow tick brings
 * parameter values back without notification. The background follows the status parameter, and
 * backgroundOn keeps both the button's callback and the tick from repainting the page needlessly.
 * Painting and layout both depend on compactLayout and must agree on it.
 */
#include "ui/pages/pedals/PostEqComponent.h"

#include <cmath>

#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/pages/pedals/PedalFace.h"

namespace Korvel
{

namespace
{
constexpr const char* knobStrip = "KnobEqV2.png";
constexpr int knobFrames = 111;
constexpr float knobScale = 0.55f, buttonScale = 0.5f;
// Design units from a knob's centre up to its label's centre.
constexpr int labelAbove = 50;

constexpr auto gain = PedalValueText::mapped (0, 1, "dB", -18.0f, 18.0f);
constexpr auto q = PedalValueText::mapped (0, 1, "", 0.1f, 5.0f);
// Parameters 62 to 74.
constexpr PedalValueText texts[PostEqComponent::numKnobs] = {
    PedalValueText::mapped (0, 0, "Hz", 10.0f, 400.0f),
    PedalValueText::mapped (0, 0, "Hz", 40.0f, 1000.0f),
    gain,
    PedalValueText::mapped (0, 0, "Hz", 10.0f, 4000.0f),
    gain,
    q,
    PedalValueText::mapped (0, 1, "KHz", 1.0f, 22.0f),
    gain,
    q,
    PedalValueText::mapped (0, 1, "KHz", 0.8f, 22.0f),
    gain,
    PedalValueText::mapped (0, 1, "KHz", 2.0f, 22.0f),
    gain,
};

// Columns and rows of parameters 62 to 74 and of the status button (last).
struct Place
{
    int x;
    // Chooses the lower of the two rows; the heights themselves are in designCentre(), as they
    // differ in the compact layout.
    bool rowB;
};
// In parameter order, not left to right: parameter 64 is entry 2, at column 318 in the lower row.
constexpr Place places[PostEqComponent::numKnobs + 1] = {
    { 216, false }, { 318, false }, { 318, true },  { 423, false }, { 528, false }, { 640, false }, { 423, true },
    { 528, true },  { 640, true },  { 744, false }, { 744, true },  { 216, true },  { 851, false }, { 851, true },
};

int nearest (double v) { return (int)std::nearbyint (v); }
} // namespace

// For a picture 1200 high the compact page shows rows 300 to 899, dropping a quarter at the top
// and at the bottom.
juce::Rectangle<int> PostEqComponent::sourceArea (juce::Rectangle<int> picture, bool compact) noexcept
{
    if (! compact)
        return picture;
    return { 0, picture.getHeight() / 4, picture.getWidth(), picture.getHeight() / 2 };
}

juce::Point<int> PostEqComponent::designCentre (int parameterIndex, bool compact) noexcept
{
    // The status button takes the extra last entry. Other indices are limited to the table, so one
    // below 62 gives the first knob's place.
    const int row = parameterIndex == statusParameter ? numKnobs : parameterIndex - firstParameter;
    const auto& place = places[(size_t)juce::jlimit (0, numKnobs, row)];
    // The compact rows sit about 159 units higher, a quarter of the design height of 637, so the
    // controls stay on the parts of the picture drawn for them.
    const int y = place.rowB ? (compact ? 209 : 368) : (compact ? 100 : 260);
    return { place.x, y };
}

PostEqComponent::PostEqComponent (KorvelProfilerAudioProcessor& p, const juce::String& name)
    : AudioApplicationEditor (p, name)
    , processor (p)
    , knobs (
          []
          {
              return [&]<size_t... I> (std::index_sequence<I...>)
              {
                  return std::array<FilmStripKnob, numKnobs> { (
                      (void)I, FilmStripKnob (KorvelResourceLoader::getImage (knobStrip), knobFrames, false, {}))... };
              }
              (std::make_index_sequence<numKnobs>());
          }())
    , statusButton (KorvelResourceLoader::getImage ("ButtonEqV2.png"), false, {})
    , labels (
          []
          {
              return [&]<size_t... I> (std::index_sequence<I...>)
              {
                  return std::array<PedalValueLabel, numKnobs> { PedalValueLabel (texts[I])... };
              }
              (std::make_index_sequence<numKnobs>());
          }())
    , knobFrame (knobs[0].getWidth(), knobs[0].getHeight())
    , buttonFrame (statusButton.getWidth(), statusButton.getHeight())
{
    for (int i = 0; i < numKnobs; ++i)
        bindKnob (knobs[(size_t)i], firstParameter + i, labels[(size_t)i], texts[i]);

    addMakeVisibleAndBind (statusButton, statusParameter, -1);
    // Hover and press repaint the button alone; the page only when the status flips (a click's
    // binding has written the parameter by then).
    statusButton.onStateChange = [this]
    {
        if (statusButton.getToggleState() != backgroundOn)
        {
            backgroundOn = statusButton.getToggleState();
            repaint();
        }
    };
    statusButton.setMidiLearnTarget (
        &processor, MidiConfigurableControl::MidiLearnTarget { statusParameter, 0.0f, 1.0f, {}, false });

    setOpaque (true);
    enableResizeHelper (designWidth, designHeight);
}

PostEqComponent::~PostEqComponent() = default;

// The label is added without being shown, and the tick refreshes it only while it is visible. The
// page keeps ownership of both components; the knob is given just the label's address.
void PostEqComponent::bindKnob (FilmStripKnob& knob, int parameterIndex, PedalValueLabel& label,
                                const PedalValueText& text)
{
    knob.setValueLabel (&label, text.makeMapper());
    addMakeVisibleAndBind (knob, parameterIndex, -1);
    addChildComponent (label);
    knob.setMidiLearnTarget (&processor,
                             MidiConfigurableControl::MidiLearnTarget { parameterIndex, 0.0f, 1.0f, {}, false });
}

// Reads the parameter rather than the button, so a repaint shows the current status even before
// the tick has updated the button. JUCE's array gives null for an index out of range.
bool PostEqComponent::showsOn() const
{
    auto* parameter = processor.getParameters()[statusParameter];
    return parameter != nullptr && PedalFace::readsOn (parameter->getValue());
}

void PostEqComponent::paint (juce::Graphics& g)
{
    const auto picture = KorvelResourceLoader::getImage (showsOn() ? onPicture : offPicture);
    if (! picture.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;
    const auto source = sourceArea (picture.getBounds(), compactLayout);
    // The source is stretched to fill the page, whatever the page's proportions.
    g.drawImage (picture, 0, 0, getWidth(), getHeight(), source.getX(), source.getY(), source.getWidth(),
                 source.getHeight());
}

void PostEqComponent::onSlowTimerTick()
{
    for (int i = 0; i < numKnobs; ++i)
    {
        auto* parameter = processor.getParameters()[firstParameter + i];
        // Without notification, so that a value read from the host is not written back as a user's
        // change. The visible label is therefore refreshed by hand below.
        if (parameter != nullptr)
            knobs[(size_t)i].setValue (parameter->getValue(), juce::dontSendNotification);
        if (labels[(size_t)i].isVisible())
            labels[(size_t)i].refresh();
    }
    const bool on = showsOn();
    if (statusButton.getToggleState() != on)
    {
        // The silent toggle does not run onStateChange, so backgroundOn and the repaint are
        // handled here.
        statusButton.setToggleState (on, juce::dontSendNotification);
        backgroundOn = on;
        repaint();
    }
}

void PostEqComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    // The width alone sets the scale. At 1470 wide it is 1.5, which puts the full-size knob of
    // parameter 62 at 324, 390 and its label's centre at 324, 315.
    const double r = (double)getWidth() / (double)designWidth;
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto at = designCentre (firstParameter + i, compactLayout);
        PedalFace::placeScaled (knobs[(size_t)i], knobFrame, knobScale, at, r);
        labels[(size_t)i].setCentrePosition (nearest (at.x * r), nearest ((at.y - labelAbove) * r));
    }
    PedalFace::placeScaled (statusButton, buttonFrame, buttonScale, designCentre (statusParameter, compactLayout), r);
}

} // namespace Korvel
