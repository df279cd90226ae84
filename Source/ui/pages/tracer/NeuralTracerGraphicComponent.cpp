/*
 * Paints a picture on a rounded panel and keeps a dimmer behind it in step with its visibility.
 * The dimmer is a member here but becomes a child of `dimTarget` while the pop-up shows, so hiding
 * and destruction both detach it from there. The target has to be set before the pop-up is made
 * visible, since a null one ends the visibility handler early.
 */
#include "ui/pages/tracer/NeuralTracerGraphicComponent.h"

#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/pages/tracer/NeuralTracerPageBase.h"

namespace Korvel
{

namespace Commons = NeuralTracerComponentCommons;

void NeuralTracerGraphicComponent::BackgroundDimmer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x80000000));
}

NeuralTracerGraphicComponent::NeuralTracerGraphicComponent (KorvelProfilerAudioProcessor& processor,
                                                            const juce::String& componentName)
    : AudioApplicationEditor (processor, componentName)
{
    addAndMakeVisible (closeButton);
    closeButton.onClick = [this] { setVisible (false); };
    closeButton.setSize (24, 24);
    closeButton.setEdgeIndent (0);
    closeButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    if (auto icon = Commons::drawingIn ("IconReset.svg", Commons::textColour()))
        closeButton.setImages (icon.get());

    Commons::setUpLabel (*this, titleLabel, {}, 400, 30, true, 24.0f / 30.0f, juce::Justification::centred);

    // The panel fills just the middle 80% of the width, so whatever lies behind must still be
    // drawn at the sides and rounded corners.
    setOpaque (false);
    enableResizeHelper (980, 517);
}

NeuralTracerGraphicComponent::~NeuralTracerGraphicComponent()
{
    if (auto* parent = dimmer.getParentComponent())
        parent->removeChildComponent (&dimmer);
}

void NeuralTracerGraphicComponent::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    g.setColour (Commons::outlineColour());
    g.fillRoundedRectangle (0.1f * w, 0.0f, 0.8f * w, h, 10.0f);
    if (diagramImage.isValid())
        g.drawImage (diagramImage, imageArea(), juce::RectanglePlacement::centred);
}

juce::Rectangle<float> NeuralTracerGraphicComponent::imageArea() const
{
    const float w = (float)getWidth(), h = (float)getHeight();
    const juce::Rectangle<float> area (0.12f * w, 0.1f * h, 0.76f * w, 0.8f * h);
    if (! diagramImage.isValid())
        return area;
    // The smaller ratio wins, so neither side overflows: at 980 x 517 the area is 744.8 x 413.6,
    // and a 1000 x 500 picture gets s = 0.7448 and is drawn 744.8 x 372.4.
    const float s =
        std::min (area.getWidth() / (float)diagramImage.getWidth(), area.getHeight() / (float)diagramImage.getHeight());
    return juce::Rectangle<float> ((float)diagramImage.getWidth() * s, (float)diagramImage.getHeight() * s)
        .withCentre (area.getCentre());
}

void NeuralTracerGraphicComponent::onResize()
{
    auto* helper = getResizeHelper();
    helper->placeCentred (titleLabel, 490, 20);
    helper->placeStretched (closeButton, 980 - 129, 8);
}

void NeuralTracerGraphicComponent::onVisibilityChanged()
{
    if (dimTarget == nullptr)
        return;
    // This component's own flag can be set while a parent is hidden, so the whole chain is checked
    // before dimming.
    bool shown = true;
    for (const juce::Component* c = this; c != nullptr && shown; c = c->getParentComponent())
        shown = c->isVisible();
    if (shown)
    {
        dimmer.setVisible (true);
        dimTarget->addChildComponent (dimmer);
        dimmer.toFront (false);
        dimmer.setSize (dimTarget->getWidth(), dimTarget->getHeight());
        // The page is raised after the dimmer; in the reverse order a page that shares the
        // dimmer's parent would end up covered, pop-up included.
        dimmer.setCentrePosition (dimTarget->getWidth() / 2, dimTarget->getHeight() / 2);
        if (auto* page = getParentComponent())
            page->toFront (true);
    }
    else if (auto* parent = dimmer.getParentComponent())
    {
        parent->removeChildComponent (&dimmer);
    }
}

} // namespace Korvel
