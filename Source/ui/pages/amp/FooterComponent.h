#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "processor/HostParameterIndices.h"
#include "ui/editor/widgets/AutoResizableLabel.h"
#include "ui/editor/widgets/DialogWindowHolder.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/FilmStripMultiStateButton.h"
#include "ui/editor/widgets/FilmStripToggleButton.h"
#include "ui/editor/widgets/KnobListeningValueLabel.h"
#include "ui/editor/widgets/VectorVerticalMeter.h"
#include "ui/pages/amp/InputLevelListenerComponent.h"
#include "ui/pages/amp/TunerDisplayButton.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

// The bar under every page: input meters and level, gate, the tuner button with its mini
// display, the section buttons, routing with its lock, output level and meters, and the
// locks that keep sections and routing through preset loads.
class FooterComponent final : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    static constexpr int designWidth = 987;
    static constexpr int designHeight = 104;
    using enum EditorSection;

    FooterComponent (KorvelProfilerAudioProcessor& processor, const juce::String& name);
    ~FooterComponent() override;

    void paint (juce::Graphics&) override {}
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void onSlowTimerTick() override;
    void onResize() override;
    void setSelectedSection (int section);
    void updateTheme();

    // The editor sets it while its tracer view or sharing panel covers the page area.
    bool overlayShown = false;

    // The routing switch's value for a "Routing" text, and the text a switch value stores.
    static double routingSwitchValue (const juce::String& routing) noexcept;
    static juce::String routingForSwitchValue (double value);
    // The gate knob's text: "OFF" at 0, else -92 to 0 dB.
    static const Tavrin::ParameterTextToValueMapper& gateMapper();

    FilmStripToggleButton& getStompsButton() noexcept { return stompsButton; }
    FilmStripToggleButton& getAmpCabButton() noexcept { return ampCabButton; }
    FilmStripToggleButton& getEqButton() noexcept { return eqButton; }
    FilmStripToggleButton& getEffectsButton() noexcept { return effectsButton; }
    FilmStripToggleButton& getMidiButton() noexcept { return midiButton; }
    juce::DrawableButton& getListenerButton() noexcept { return listenerButton; }
    TunerDisplayButton& getTunerButton() noexcept { return tunerButton; }
    FilmStripMultiStateButton& getRoutingSwitch() noexcept { return routingSwitch; }
    FilmStripKnob& getInputKnob() noexcept { return inputKnob; }
    FilmStripKnob& getOutputKnob() noexcept { return outputKnob; }
    FilmStripKnob& getGateKnob() noexcept { return gateKnob; }
    VectorVerticalMeter& getMeter (int which) noexcept { return *meters[(size_t)juce::jlimit (0, 3, which)]; }
    KnobListeningValueLabel& getInputLabel() noexcept { return inputLabel; }
    KnobListeningValueLabel& getOutputLabel() noexcept { return outputLabel; }
    KnobListeningValueLabel& getGateLabel() noexcept { return gateLabel; }
    InputLevelListenerComponent& getInputLevelListener() noexcept { return inputLevelListener; }
    DialogWindowHolder& getDialogHolder() noexcept { return dialogHolder; }
    AutoResizableLabel& getColumnCaption (int i) noexcept { return *columnCaptions[i]; }
    AutoResizableLabel& getRoutingCaption (int i) noexcept { return *routingCaptions[i]; }
    juce::DrawableButton& getStompsLock() noexcept { return lockStomps; }
    juce::DrawableButton& getEqLock() noexcept { return lockEq; }
    juce::DrawableButton& getEffectsLock() noexcept { return lockEffects; }
    juce::DrawableButton& getRoutingLock() noexcept { return lockRouting; }
    juce::DrawableButton& getMiniTunerEnable() noexcept { return enableMiniTuner; }
    int getShownSection() const noexcept { return shownSection; }

private:
    void showSection (EditorSection section);
    void toggleParameter (int index);
    void clickSectionWithStatus (EditorSection section, int parameterIndex);
    void openListenerDialog();
    void placeStrip (juce::Component& child, int frameWidth, int frameHeight, float scale, float cx, float cy);
    void tickRouting();
    void tickTuner();

    KorvelProfilerAudioProcessor& processor;
    FilmStripToggleButton stompsButton, ampCabButton, eqButton, effectsButton, midiButton;
    juce::DrawableButton listenerButton { "buttonViewInputLevelListener", juce::DrawableButton::ImageFitted };
    TunerDisplayButton tunerButton;
    FilmStripMultiStateButton routingSwitch;
    FilmStripKnob inputKnob, outputKnob, gateKnob;
    VectorVerticalMeter inputMeterLeft, inputMeterRight, outputMeterLeft, outputMeterRight;
    std::array<VectorVerticalMeter*, 4> meters { &inputMeterLeft, &inputMeterRight, &outputMeterLeft,
                                                 &outputMeterRight };
    KnobListeningValueLabel inputLabel, outputLabel, gateLabel;
    InputLevelListenerComponent inputLevelListener;
    DialogWindowHolder dialogHolder;
    juce::OwnedArray<AutoResizableLabel> columnCaptions;
    juce::OwnedArray<AutoResizableLabel> routingCaptions;
    juce::DrawableButton lockStomps { "buttonLockStomps", juce::DrawableButton::ImageFitted };
    juce::DrawableButton lockEq { "buttonLockEq", juce::DrawableButton::ImageFitted };
    juce::DrawableButton lockEffects { "buttonLockEffects", juce::DrawableButton::ImageFitted };
    juce::DrawableButton lockRouting { "buttonLockRouting", juce::DrawableButton::ImageFitted };
    juce::DrawableButton enableMiniTuner { "buttonEnableMiniTuner", juce::DrawableButton::ImageFitted };
    int shownSection = -1;
};
} // namespace Korvel
