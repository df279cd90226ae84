#pragma once

#include "ui/pages/pedals/PedalFaceTable.h"
#include "ui/pages/pedals/PedalNeuralTracerComponent.h"

namespace Korvel
{

// The pedal board of the stomp section: fourteen faces on a black board of 980 × 1236 design
// units, taller than the window's page area, so the window shows it in a scrolling viewport.
// It forwards the window's tick to its faces and draws nothing of its own but the board.
class StompsComponent final : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    static constexpr int designWidth = 980;
    static constexpr int designHeight = 1236;

    StompsComponent (KorvelProfilerAudioProcessor& processor, const juce::String& name);
    ~StompsComponent() override;

    void paint (juce::Graphics& g) override;
    void onSlowTimerTick() override;
    void onResize() override;

    // In member order: compressor, tracer stomps 1 to 3, drives 1 to 6, graphic EQ, octaver,
    // volume pedal, wah.
    static constexpr int numFaces = 14;
    PedalFace& getFace (int index) noexcept { return *faces[(size_t)index]; }
    // The design point a face's centre lies on.
    static juce::Point<int> faceCentre (int index) noexcept;

    PedalCompressorComponent compressor;
    PedalNeuralTracerComponent tracerStomp1, tracerStomp2, tracerStomp3;
    PedalOd1Component drive1;
    PedalOd2Component drive2;
    PedalOd3Component drive3;
    PedalOd4Component drive4;
    PedalOd5Component drive5;
    PedalOd6Component drive6;
    PedalGraphicEqComponent graphicEq;
    PedalOctaverComponent octaver;
    PedalVolumeComponent volumePedal;
    PedalWahComponent wah;

private:
    std::array<PedalFace*, numFaces> faces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StompsComponent)
};

} // namespace Korvel
