#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/editor/widgets/AutoResizableLabel.h"

namespace Korvel
{

class KorvelProfilerAudioProcessor;

// The routing diagram of a trace type on a panel over the Welcome page, with a title and a
// close button (Escape too). While it shows, a translucent dimmer covers `dimTarget`, so the
// rest of the wizard takes no clicks. The owner sets the picture, the title and the target,
// then makes it visible.
class NeuralTracerGraphicComponent : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    class BackgroundDimmer : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
    };

    NeuralTracerGraphicComponent (KorvelProfilerAudioProcessor& processor, const juce::String& componentName);
    ~NeuralTracerGraphicComponent() override;

    void paint (juce::Graphics& g) override;
    void onResize() override;
    void onVisibilityChanged() override;

    // Where the picture is drawn in a pop-up of this size: the largest fit of its shape into
    // the panel's picture area, centred.
    juce::Rectangle<float> imageArea() const;

    BackgroundDimmer dimmer;
    juce::DrawableButton closeButton { "buttonClose", juce::DrawableButton::ImageFitted };
    AutoResizableLabel titleLabel;
    juce::Image diagramImage;
    juce::Component* dimTarget = nullptr;
};

} // namespace Korvel
