#include "ui/pages/pedals/PedalReverbComponent.h"

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"

namespace Korvel
{

namespace
{
constexpr FacePoint algorithmCentre { 1, 121 };
} // namespace

int PedalReverbComponent::algorithmStep (double v) noexcept
{
    const int n = (int)(2.0 * v);
    return n >= 2 ? 1 : (n < 0 ? 0 : n);
}

PedalReverbComponent::PedalReverbComponent (KorvelProfilerAudioProcessor& p, const juce::String& name)
    : PedalFace (p, name, pedalFaceRow (PedalFaceKind::reverb))
    , algorithm (KorvelResourceLoader::getImage ("KnobPedal2StepsV2.png"), 2, false, {})
    , algorithmFrame (algorithm.getWidth(), algorithm.getHeight())
{
    // No parameter, no label, no MIDI learn: the face writes the metadata itself.
    addMakeVisibleAndListen (algorithm, -1);
    // Open value labels stay over it.
    for (int i = 0; i < getNumControls(); ++i)
        if (auto* label = getValueLabel (i))
            label->toFront (false);
    onResize();
}

PedalReverbComponent::~PedalReverbComponent() { algorithm.removeListener (this); }

int PedalReverbComponent::storedStep() const
{
    const auto value = processor.getMetadataValue (algorithmKey);
    if (! value.isString())
        return 0;
    const auto text = Tavrin::juce_ext::toJuce (value.getString());
    if (text.isEmpty() || text == longPlate)
        return 0;
    return text == hall ? 1 : -1;
}

void PedalReverbComponent::onSlowTimerTick()
{
    PedalFace::onSlowTimerTick();
    // Any other text leaves the knob where it was.
    const int step = storedStep();
    if (step >= 0)
        algorithm.setValue (step, juce::dontSendNotification);
}

void PedalReverbComponent::onResize()
{
    PedalFace::onResize();
    auto* helper = getResizeHelper();
    if (helper == nullptr || helper->getDesignWidth() <= 0)
        return;
    placeScaled (algorithm, algorithmFrame, 0.26f, designPoint (algorithmCentre), helper->getScale());
}

void PedalReverbComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &algorithm)
        return;
    const int step = algorithmStep (algorithm.getValue());
    // Only a change of step is written: a drag is one change of the program, not one per move.
    if (step == storedStep())
        return;
    const auto result = processor.setMetadataValue (algorithmKey, Tavrin::Variant (step == 1 ? hall : longPlate));
    if (result.failed())
        raiseError (*this, "The reverb algorithm could not be set: " + Tavrin::juce_ext::toJuce (result.getMessage()));
}

} // namespace Korvel
