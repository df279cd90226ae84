#pragma once

#include <array>

#include "ui/pages/pedals/PedalDelayComponent.h"
#include "ui/pages/pedals/PedalFaceTable.h"
#include "ui/pages/pedals/PedalReverbComponent.h"

namespace Korvel
{

// The pedal board of the effects section: eight faces on a black board of 980 × 927 design
// units, and an options button whose menu switches the effects' tail spill-over.
class EffectsComponent final : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    static constexpr int designWidth = 980;
    static constexpr int designHeight = 927;
    static constexpr int spilloverParameter = 150;
    static constexpr int spilloverItem = 1;
    static constexpr const char* spilloverText = "FX Tail Spillover";

    EffectsComponent (KorvelProfilerAudioProcessor& processor, const juce::String& name);
    ~EffectsComponent() override;

    void paint (juce::Graphics& g) override;
    void onSlowTimerTick() override;
    void onResize() override;

    // The options menu, as a click on the options button opens it.
    void showOptionsMenu();
    // 22 units at the page's width, truncated.
    int menuItemHeight() const noexcept;

    // In member order: delay, reverb, chorus, flanger, phaser, tremolo, space reverb, doubler.
    static constexpr int numFaces = 8;
    PedalFace& getFace (int index) noexcept { return *faces[(size_t)index]; }
    static juce::Point<int> faceCentre (int index) noexcept;

    PedalDelayComponent delay;
    PedalReverbComponent reverb;
    PedalChorusComponent chorus;
    PedalFlangerComponent flanger;
    PedalPhaserComponent phaser;
    PedalTremoloComponent tremolo;
    PedalSpaceverbComponent spaceverb;
    PedalDoublerComponent doubler;
    juce::DrawableButton optionsButton;

private:
    void writeSpillover (bool wasTicked);

    KorvelProfilerAudioProcessor& processor;
    std::array<PedalFace*, numFaces> faces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsComponent)
};

} // namespace Korvel
