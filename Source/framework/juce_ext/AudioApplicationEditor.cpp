/*
 * Carries user input one way, from controls to the host's parameters, and paces the editor's
 * periodic work. addMakeVisibleAndBind installs callbacks that turn a slider position or toggle
 * state into a normalised value and pass it to the parameter; nothing here moves a control when
 * its parameter changes. timerCallback leads to tick, which runs the fast hook and, on every
 * slowTickDivisor-th count, the slow one.
 */
#include "framework/juce_ext/AudioApplicationEditor.h"

namespace Tavrin::juce_ext
{

AudioApplicationEditor::AudioApplicationEditor (AudioApplication& a, const juce::String& name)
    : juce::AudioProcessorEditor (a)
    , application (a)
{
    setName (name);
}

AudioApplicationEditor::~AudioApplicationEditor()
{
    // The helper was built with a pointer to this editor, so it goes first, while the editor is
    // still whole.
    resizeHelper.reset();
    stopTimer();
}

juce::AudioProcessorParameter* AudioApplicationEditor::parameterAt (int index) const
{
    // Both ends are checked, so -1 or an index equal to the size gives null, which the callers
    // test for.
    const auto& params = application.getParameters();
    return index >= 0 && index < params.size() ? params.getUnchecked (index) : nullptr;
}

void AudioApplicationEditor::addMakeVisibleAndListen (juce::Slider& slider, int zOrder)
{
    addAndMakeVisible (slider, zOrder);
    // Removing first leaves a single registration when the same slider is added again.
    slider.removeListener (this);
    slider.addListener (this);
}

void AudioApplicationEditor::addMakeVisibleAndListen (juce::Button& button, int zOrder)
{
    addAndMakeVisible (button, zOrder);
    button.removeListener (this);
    button.addListener (this);
}

void AudioApplicationEditor::addMakeVisibleAndListen (juce::ComboBox& comboBox, int zOrder)
{
    addAndMakeVisible (comboBox, zOrder);
    comboBox.removeListener (this);
    comboBox.addListener (this);
}

void AudioApplicationEditor::addMakeVisibleAndListen (juce::Slider* slider, int zOrder)
{
    if (slider != nullptr)
        addMakeVisibleAndListen (*slider, zOrder);
}

void AudioApplicationEditor::addMakeVisibleAndListen (juce::Button* button, int zOrder)
{
    if (button != nullptr)
        addMakeVisibleAndListen (*button, zOrder);
}

void AudioApplicationEditor::addMakeVisibleAndListen (juce::ComboBox* comboBox, int zOrder)
{
    if (comboBox != nullptr)
        addMakeVisibleAndListen (*comboBox, zOrder);
}

void AudioApplicationEditor::addMakeVisibleAndBind (juce::Slider& slider, int parameterIndex, int zOrder)
{
    addMakeVisibleAndBind (&slider, parameterIndex, zOrder);
}

void AudioApplicationEditor::addMakeVisibleAndBind (juce::Button& button, int parameterIndex, int zOrder)
{
    addMakeVisibleAndBind (&button, parameterIndex, zOrder);
}

void AudioApplicationEditor::addMakeVisibleAndBind (juce::Slider* slider, int parameterIndex, int zOrder)
{
    if (slider == nullptr)
        return;
    auto* parameter = parameterAt (parameterIndex);
    const double start = slider->getMinimum();
    const double span = std::max (slider->getMaximum(), start) - start;
    // The default is normalised and the slider wants its own units: 0.25 on a slider from 20 to
    // 220 gives 0.25 * 200 + 20 = 70. The range is read now, so it must be set before binding.
    if (parameter != nullptr)
        slider->setDoubleClickReturnValue (true, parameter->getDefaultValue() * span + start,
                                           juce::ModifierKeys::altModifier);
    addAndMakeVisible (slider, zOrder);

    // Looked up at every call: an index the processor does not have does nothing.
    slider->onDragStart = [this, parameterIndex]
    {
        if (auto* p = parameterAt (parameterIndex))
            p->beginChangeGesture();
    };
    // Unlike the double-click value, the range is read at each change, so a range altered after
    // binding is followed.
    slider->onValueChange = [this, parameterIndex, slider]
    {
        auto* p = parameterAt (parameterIndex);
        const double range = slider->getMaximum() - slider->getMinimum();
        if (p == nullptr || ! (range > 0.0)) // a range without width has no position
            return;
        // The inverse of the mapping above: 70 on a slider from 20 to 220 gives 50 / 200 = 0.25.
        const float v = (float)juce::jlimit (0.0, 1.0, (slider->getValue() - slider->getMinimum()) / range);
        p->setValueNotifyingHost (v);
    };
    slider->onDragEnd = [this, parameterIndex]
    {
        if (auto* p = parameterAt (parameterIndex))
            p->endChangeGesture();
    };
    if (parameter != nullptr)
        slider->setTitle (parameter->getName (72));
}

void AudioApplicationEditor::addMakeVisibleAndBind (juce::Button* button, int parameterIndex, int zOrder)
{
    if (button == nullptr)
        return;
    addAndMakeVisible (button, zOrder);
    button->onClick = [this, parameterIndex, button]
    {
        auto* p = parameterAt (parameterIndex);
        if (p == nullptr)
            return;
        // A click has no drag to bracket it, so the whole gesture is sent here around the one
        // value.
        p->beginChangeGesture();
        p->setValueNotifyingHost (button->getToggleState() ? 1.0f : 0.0f);
        p->endChangeGesture();
    };
    if (auto* parameter = parameterAt (parameterIndex))
        button->setTitle (parameter->getName (72));
}

void AudioApplicationEditor::enableResizeHelper (int designWidth, int designHeight)
{
    // A later call keeps the first design size, whatever it passes.
    if (resizeHelper != nullptr)
        return;
    // The helper is created before the bounds change, so a resized() set off by it already finds
    // the helper.
    resizeHelper = std::make_unique<ComponentResizeHelper> (this, designWidth, designHeight);
    setBounds (getX(), getY(), designWidth, designHeight);
}

void AudioApplicationEditor::timerCallback()
{
    // A skipped tick does not advance the counter either, so the slow rhythm pauses while hidden.
    if (isShowingForTicks())
        tick();
}

void AudioApplicationEditor::tick()
{
    onTimerTick();
    ++tickCount;
    // With a divisor of 4 the slow hook runs on counts 4, 8 and 12, after the fast hook. The
    // setter keeps the divisor at 1 or more, so this never divides by zero.
    if (tickCount % (uint64_t)slowTickDivisor == 0)
        onSlowTimerTick();
}

void AudioApplicationEditor::visibilityChanged()
{
    // Refreshes a page as it appears, without waiting for the next slow count; tickCount is left
    // alone.
    if (isVisible())
        onSlowTimerTick();
    onVisibilityChanged();
}

void AudioApplicationEditor::resized() { onResize(); }

} // namespace Tavrin::juce_ext
