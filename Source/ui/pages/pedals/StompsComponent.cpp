#include "ui/pages/pedals/StompsComponent.h"

#include "processor/KorvelProfilerAudioProcessor.h"

namespace Korvel
{

namespace
{
// Member order. Four columns 244 apart, rows 308 apart; the last row's two faces sit 19
// units left of the first two columns and 307 below the third row.
constexpr juce::Point<int> centres[StompsComponent::numFaces] = {
    { 122, 154 },  // compressor
    { 854, 154 },  // tracer stomp 1
    { 122, 462 },  // tracer stomp 2
    { 366, 462 },  // tracer stomp 3
    { 366, 154 },  // drive 1
    { 610, 154 },  // drive 2
    { 610, 462 },  // drive 3
    { 854, 462 },  // drive 4
    { 122, 770 },  // drive 5
    { 366, 770 },  // drive 6
    { 610, 770 },  // graphic EQ
    { 854, 770 },  // octaver
    { 103, 1077 }, // volume pedal
    { 347, 1077 }, // wah
};
} // namespace

StompsComponent::StompsComponent (KorvelProfilerAudioProcessor& p, const juce::String& name)
    : AudioApplicationEditor (p, name)
    , compressor (p, "PedalCompressorView")
    , tracerStomp1 (p, 0, "pedalNeuralTracer1View")
    , tracerStomp2 (p, 1, "pedalNeuralTracer2View")
    , tracerStomp3 (p, 2, "pedalNeuralTracer3View")
    , drive1 (p, "PedalOd1Component")
    , drive2 (p, "PedalOd2Component")
    , drive3 (p, "PedalOd3Component")
    , drive4 (p, "PedalOd4Component")
    , drive5 (p, "PedalOd5Component")
    , drive6 (p, "PedalOd6Component")
    , graphicEq (p, "PedalGraphicEqComponent")
    , octaver (p, "PedalOctaverComponent")
    , volumePedal (p, "PedalVolumeComponent")
    , wah (p, "PedalWahComponent")
    , faces { &compressor, &tracerStomp1, &tracerStomp2, &tracerStomp3, &drive1,  &drive2,      &drive3,
              &drive4,     &drive5,       &drive6,       &graphicEq,    &octaver, &volumePedal, &wah }
{
    // Stacking order; showing a face reads its parameters at once.
    for (PedalFace* face : { (PedalFace*)&wah, (PedalFace*)&volumePedal, (PedalFace*)&compressor,
                             (PedalFace*)&tracerStomp1, (PedalFace*)&tracerStomp2, (PedalFace*)&tracerStomp3,
                             (PedalFace*)&drive1, (PedalFace*)&drive2, (PedalFace*)&drive3, (PedalFace*)&drive4,
                             (PedalFace*)&drive5, (PedalFace*)&drive6, (PedalFace*)&graphicEq, (PedalFace*)&octaver })
        addAndMakeVisible (face);
    setOpaque (true);
    enableResizeHelper (designWidth, designHeight);
}

StompsComponent::~StompsComponent() = default;

juce::Point<int> StompsComponent::faceCentre (int index) noexcept { return centres[index]; }

void StompsComponent::paint (juce::Graphics& g)
{
    // The board is black in either theme; the faces draw over it.
    g.fillAll (juce::Colour (0xff000000));
}

void StompsComponent::onSlowTimerTick()
{
    for (auto* face : faces)
        face->timerCallback();
}

void StompsComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    for (int i = 0; i < numFaces; ++i)
        helper->placeCentred (*faces[(size_t)i], centres[i].x, centres[i].y);
}

} // namespace Korvel
