#pragma once

#include <array>

#include "processor/TraceUnits.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/KnobListeningValueLabel.h"
#include "ui/pages/tracer/NeuralTracerPageBase.h"

namespace Korvel
{

// The control positions the finished trace carries as its defaults: the amp knobs, the tone
// stack whose circuit the tone knobs imitate and, for traces with a cabinet, the virtual
// microphone and cabinet filters. Everything reads and writes the trace program; the tone stack
// choice and the Match button ask the shell for a tone match.
class NeuralTracerPageSettingsComponent : public NeuralTracerPageBase
{
public:
    // The knobs in parameter order of the trace program, cabinet knobs from 10.
    enum Knob
    {
        gain,
        master,
        bass,
        middle,
        treble,
        resonance,
        presence,
        level,
        micZ,
        micAngle,
        cabResonance,
        cabHighPass,
        cabLowPass,
        numKnobs
    };
    // The knobs run in the program's order, less the pad's X and Y.
    static constexpr int parameterOf (int knob) noexcept
    {
        return knob < micZ ? knob : knob - micZ + TraceParameter::cabMicZ;
    }
    static constexpr float maximumMicrophoneY = 0.62f;

    NeuralTracerPageSettingsComponent (KorvelProfilerAudioProcessor& processor, DisplayMode::Value displayMode);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void onSlowTimerTick() override;
    void onResize() override;
    void onVisibilityChanged() override;
    bool canProceed() override { return true; }
    void resetPage() override;

    void rebuildToneStackList (bool force);
    void layoutForTraceType();
    void onKnobValueChanged (int knob);
    void onTonestackChanged();
    void onMatchClicked();
    void onInfoClicked();

    // Stores v when it differs (marking the trace modified), then tells the processor either way.
    void writeTraceParameter (int index, float v);
    float traceParameter (int index) const;
    // The microphone's drawn position: Y at most 0.62, (X, Y) inside the unit circle.
    static juce::Point<float> clampToPad (float x, float y) noexcept;
    juce::Rectangle<int> padArea (const juce::Component& image) const;
    bool isStompTrace() const;
    bool hasCabinet() const;

    juce::ImageComponent cabinetBackground;
    AutoResizableLabel titleLabel, sectionLabel, toneStackLabel, cabinetLabel;
    juce::ComboBox toneStackComboBox;
    juce::OwnedArray<FilmStripKnob> knobs;
    FilmStripKnob microphoneImage, microphonePointerImage;
    juce::OwnedArray<KnobListeningValueLabel> valueLabels;
    // Under the eight amp knobs, in knob order.
    juce::OwnedArray<AutoResizableLabel> captions;
    juce::TextButton matchButton;
    juce::DrawableButton buttonMatchInfo { "buttonMatchInfo", juce::DrawableButton::ImageFitted };
    std::function<void (const juce::String&)> onMatchRequest;
    juce::ToggleButton previewRawTraceToggle { "Preview Raw Trace" };
    AutoResizableLabel disclaimerLabel;

    bool microphoneMove = false, pointerMove = false, angleTurn = false;
    std::array<float, 4> dragStartValues { 0.5f, 0.5f, 0.0f, 0.0f };
    juce::Point<float> placedMicrophone { -1.0f, -1.0f };
    float placedMicrophoneZ = -1.0f;
    bool listIsForStomp = false;

private:
    void placeMicrophone (juce::Point<float> xy, float z);
};

} // namespace Korvel
