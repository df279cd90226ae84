#pragma once

// The amp and cabinet page: ten amp knobs over the amp's picture, the power and trace-name
// buttons of a traced amp, and under them the cabinet view that fits the loaded amp: the
// modelled cabinet for the modelled amp, the two traced-amp cabinets for a trace made without
// a cabinet, and none for a trace that carries its own.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "processor/HostParameterIndices.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/KnobListeningValueLabel.h"
#include "ui/pages/amp/CabinetV1View.h"
#include "ui/pages/amp/CabinetV2View.h"

namespace Korvel
{

class KorvelProfilerAudioProcessor;

class AmplifierComponent : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    explicit AmplifierComponent (KorvelProfilerAudioProcessor& processor);
    ~AmplifierComponent() override;

    void paint (juce::Graphics& g) override;
    void onSlowTimerTick() override;
    void onResize() override;
    void buttonClicked (juce::Button* button) override;
    void updateTheme();

    enum Knob
    {
        gain,
        bass,
        mids,
        treble,
        master,
        resonance,
        presence,
        level,
        bias,
        sag,
        numKnobs
    };
    static int parameterOf (int knob) noexcept;
    static constexpr int ampStatusParameter = HostParameter::ampStatus;

    // The picture paint draws now, by name.
    juce::String getBackgroundName() const;

    FilmStripKnob& getKnob (int k) noexcept { return knobs[k]; }
    KnobListeningValueLabel& getValueLabel (int k) noexcept { return labels[k]; }
    juce::DrawableButton& getPowerButton() noexcept { return powerButton; }
    juce::TextButton& getTraceNameButton() noexcept { return traceNameButton; }
    CabinetV1View& getModelledCabinet() noexcept { return cabinetV1; }
    CabinetV2View& getTracedCabinets() noexcept { return cabinetV2; }

private:
    bool isTracedAmp() const;
    juce::String metadataText (const char* key) const;

    FilmStripKnob knobs[numKnobs];
    KnobListeningValueLabel labels[numKnobs];
    DrawableButtonMidiAware powerButton { "buttonNeuralTracerAmpStatus" };
    juce::TextButton traceNameButton;
    CabinetV1View cabinetV1;
    CabinetV2View cabinetV2;

    KorvelProfilerAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmplifierComponent)
};

} // namespace Korvel
