/*
 * Lays out eight pedal faces and an options button on a black board and runs the menu that flips
 * the spill-over parameter. The faces array and the centres table share one order, so an index
 * means the same pedal in layout and in getFace. Positions are in design units and go through the
 * resize helper. The menu answers later, so the page may be gone by then and the tick it showed is
 * carried along to the write.
 */
#include "ui/pages/pedals/EffectsComponent.h"

#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

namespace
{
// Member order. Three rows 308 apart: delay and reverb, the four modulations 244 apart, then
// the space reverb and the doubler under the first two.
constexpr juce::Point<int> centres[EffectsComponent::numFaces] = {
    { 244, 154 }, // delay
    { 732, 154 }, // reverb
    { 366, 462 }, // chorus
    { 610, 462 }, // flanger
    { 854, 462 }, // phaser
    { 122, 462 }, // tremolo
    { 244, 770 }, // space reverb
    { 732, 770 }, // doubler
};
} // namespace

EffectsComponent::EffectsComponent (KorvelProfilerAudioProcessor& p, const juce::String& name)
    : AudioApplicationEditor (p, name)
    , delay (p, "PedalDelayComponent")
    , reverb (p, "PedalReverbComponent")
    , chorus (p, "PedalChorusComponent")
    , flanger (p, "PedalFlangerComponent")
    , phaser (p, "PedalPhaserComponent")
    , tremolo (p, "PedalTremoloComponent")
    , spaceverb (p, "PedalSpaceverbComponent")
    , doubler (p, "PedalDoublerComponent")
    , optionsButton ("buttonOptions", juce::DrawableButton::ImageFitted)
    , processor (p)
    , faces { &delay, &reverb, &chorus, &flanger, &phaser, &tremolo, &spaceverb, &doubler }
{
    // Showing a face reads its parameters at once.
    for (auto* face : faces)
        addAndMakeVisible (face);

    // Added after the faces, so it lies in front of them and gets the clicks where they overlap.
    addAndMakeVisible (optionsButton);
    optionsButton.setEdgeIndent (0);
    optionsButton.setSize (16, 16);
    // Tinted with the dark look's text in either theme: the board is black in both.
    if (auto icon = KorvelResourceLoader::getDrawable ("IconDropDown.svg"))
    {
        // Copied before any recolouring: replaceColour changes the drawable in place, and a later
        // copy would have no black left to replace.
        auto hover = icon->createCopy();
        const auto text = KorvelLookAndFeel::getInstance().getTextColour (true);
        // The resting icon has an alpha of 204 out of 255, about 80 percent; the hover copy is
        // fully tinted.
        icon->replaceColour (juce::Colour (0xff000000), text.withAlpha ((juce::uint8)0xcc));
        hover->replaceColour (juce::Colour (0xff000000), text);
        // The button makes its own copies of both drawables, so the local ones may be freed here.
        optionsButton.setImages (icon.get(), hover.get());
    }
    optionsButton.onClick = [this] { showOptionsMenu(); };

    // Holds because paint fills the whole area; a paint that left gaps would break this promise.
    setOpaque (true);
    enableResizeHelper (designWidth, designHeight);
}

EffectsComponent::~EffectsComponent() = default;

// The index is not checked and must lie from 0 to 7.
juce::Point<int> EffectsComponent::faceCentre (int index) noexcept { return centres[index]; }

void EffectsComponent::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff000000)); }

void EffectsComponent::onSlowTimerTick()
{
    // Runs the faces' timer callbacks from the page's tick, so they refresh together.
    for (auto* face : faces)
        face->timerCallback();
}

void EffectsComponent::onResize()
{
    auto* helper = getResizeHelper();
    // A resize can come before the constructor has enabled the helper; there is nothing to scale
    // with yet.
    if (helper == nullptr)
        return;
    for (int i = 0; i < numFaces; ++i)
        helper->placeCentred (*faces[(size_t)i], centres[i].x, centres[i].y);
    helper->placeStretched (optionsButton, 8, 8);
}

int EffectsComponent::menuItemHeight() const noexcept
{
    // At a width of 980 this gives 22, at 490 it gives 11, and at 735 the 16.5 is cut to 16.
    return (int)(22.0 * ((double)getWidth() / (double)designWidth));
}

void EffectsComponent::showOptionsMenu()
{
    auto* parameter = processor.getParameters()[spilloverParameter];
    if (parameter == nullptr)
        return;
    const bool ticked = PedalFace::readsOn (parameter->getValue());
    juce::PopupMenu menu;
    menu.addItem (spilloverItem, spilloverText, true, ticked);
    const auto options =
        juce::PopupMenu::Options().withTargetComponent (this).withMousePosition().withStandardItemHeight (
            menuItemHeight());
    // The tick shown decides what is written, whatever automation did meanwhile.
    desktopSeams().showMenu (menu, options,
                             [page = juce::Component::SafePointer<EffectsComponent> (this), ticked] (int chosen)
                             {
                                 // A dismissed menu answers 0, which differs from the item's id
                                 // and writes nothing.
                                 if (page != nullptr && chosen == spilloverItem)
                                     page->writeSpillover (ticked);
                             });
}

// Writes the opposite of the tick shown: a ticked item gives 0, an unticked one 1.
void EffectsComponent::writeSpillover (bool wasTicked)
{
    auto* parameter = processor.getParameters()[spilloverParameter];
    if (parameter == nullptr)
        return;
    // The gesture pair brackets the write so that a host recording automation sees one complete
    // user edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (wasTicked ? 0.0f : 1.0f);
    parameter->endChangeGesture();
}

} // namespace Korvel
