#pragma once

#include "ui/pages/tracer/NeuralTracerGraphicComponent.h"
#include "ui/pages/tracer/NeuralTracerPageBase.h"

namespace Korvel
{

// The first page in both modes: the trace type, one of five, written into the trace with its
// tone stack family; the explanation of the chosen type and its routing diagram.
class NeuralTracerPageWelcomeComponent : public NeuralTracerPageBase
{
public:
    static constexpr int numTraceTypes = 5;
    struct TraceType
    {
        const char* buttonName;
        const char* icon;
        const char* caption;
        const char* value; // "TraceType"
        const char* diagram;
        const char* popupTitle;
    };
    static const TraceType traceTypes[numTraceTypes];
    // The buttons' order on screen, left to right.
    static constexpr int screenOrder[numTraceTypes] = { 1, 4, 0, 3, 2 };

    NeuralTracerPageWelcomeComponent (KorvelProfilerAudioProcessor& processor, DisplayMode::Value displayMode);

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void onResize() override;
    void onVisibilityChanged() override;
    bool canProceed() override;
    void resetPage() override {}

    void onTraceTypeSelected (int index);
    void buildTraceTypeDescription();
    void showRoutingDiagram();

    AutoResizableLabel titleLabel, welcomeLabel, selectTypeLabel;
    juce::OwnedArray<juce::DrawableButton> traceTypeButtons;
    juce::OwnedArray<AutoResizableLabel> traceTypeLabels;
    juce::TextEditor descriptionEditor;
    juce::TextButton hardwareSetupButton;
    NeuralTracerGraphicComponent routingDiagramPopup;
    AutoResizableLabel noteLabel;
    std::function<void (const juce::String&)> onMatchRequest;
};

} // namespace Korvel
