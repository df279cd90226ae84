/*
 * Ties the star strip in one table cell to the stored rating of the row it stands on. A click
 * changes starSlider, whose callback looks up the row's pack and preset names in the owner's shown
 * data and hands them to ProfileRatingsStore. The lookup uses rowNumber at that moment, so
 * rowNumber must match the displayed row before the stars can be clicked.
 */
#include "ui/pages/browsers/RatingColumnComponent.h"

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelResourceLoader.h"
#include "library/ProfileRatingsStore.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/browsers/PresetBrowserComponent.h"

namespace Korvel
{
using Tavrin::juce_ext::fromJuce;
using Tavrin::juce_ext::toJuce;

namespace
{
struct RowNames
{
    // Both are strings, so swapping them still compiles; namesOf fills them in this order.
    juce::String pack, preset;
};

RowNames namesOf (const BrowserRows::Rows* rows, int row)
{
    const auto* item = rows != nullptr ? BrowserRows::rowAt (*rows, row) : nullptr;
    // No rows or no item gives two empty names.
    if (item == nullptr)
        return {};
    return {
        item->getStringAttribute (PresetBrowserComponent::getColumnAttributeName (PresetBrowserComponent::packColumn)),
        item->getStringAttribute (PresetBrowserComponent::getColumnAttributeName (PresetBrowserComponent::presetColumn))
    };
}

// The star shows the new rating and keeps it until the plug-in is unloaded; the user hears
// why it may not be there next time.
void reportRatingProblem (const Tavrin::Result& result)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::NoIcon)
                             .withTitle ("Error")
                             .withMessage (toJuce (result.getMessage()))
                             .withButton ("OK");
    desktopSeams().showMessageBox (options, [] {});
}
} // namespace

RatingColumnComponent::RatingColumnComponent (PresetBrowserComponent& ownerIn)
    : starSlider (KorvelResourceLoader::getDrawable ("IconStar.svg").get(), 5, juce::Colours::black,
                  juce::Colours::black)
    , owner (ownerIn)
{
    // With the wheel off, scrolling over the stars cannot change a rating.
    starSlider.setScrollWheelEnabled (false);
    starSlider.onValueChange = [this] { onRatingChanged(); };
    addAndMakeVisible (starSlider);
    refreshTheme();
}

RatingColumnComponent::~RatingColumnComponent() = default;

void RatingColumnComponent::refreshTheme()
{
    const auto text = KorvelLookAndFeel::getInstance().getTextColour (false);
    starSlider.setColour (IconStripSlider::onColourId, text);
    // The cast picks the byte overload of withAlpha: 0x33 is 51 of 255, a fifth opaque.
    starSlider.setColour (IconStripSlider::offColourId, text.withAlpha ((juce::uint8)0x33));
    starSlider.repaint();
}

void RatingColumnComponent::resized() { starSlider.setBounds (getLocalBounds()); }

int RatingColumnComponent::getRatingForRow (const BrowserRows::Rows& shownRows, int row)
{
    const RowNames names = namesOf (&shownRows, row);
    return ProfileRatingsStore::getRating (fromJuce (names.pack), fromJuce (names.preset));
}

void RatingColumnComponent::onRatingChanged()
{
    const RowNames names = namesOf (owner.getShownData(), rowNumber);
    // Only a row with neither name is skipped; one name is enough to go on.
    if (names.preset.isEmpty() && names.pack.isEmpty())
        return;
    const auto result =
        ProfileRatingsStore::setRating (fromJuce (names.pack), fromJuce (names.preset), (int)starSlider.getValue());
    // Set before the result is checked, so a failed save marks the browser too.
    owner.ratingsChanged = true;
    owner.forceRowsRebuild = true;
    if (result.failed())
        reportRatingProblem (result);
}

} // namespace Korvel
