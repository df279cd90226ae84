#pragma once

#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/ComponentResizeHelper.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tavrin::juce_ext
{

// The base of the plug-in's editor and of every page in it: binds sliders and buttons to
// host parameters by index, offers a fast and a slow tick (driven by the top-level
// editor's one timer) and scales its children from a design size.
class AudioApplicationEditor : public juce::AudioProcessorEditor,
                               public juce::Slider::Listener,
                               public juce::Button::Listener,
                               public juce::ComboBox::Listener,
                               public juce::Timer
{
public:
    AudioApplicationEditor (AudioApplication& application, const juce::String& name);
    ~AudioApplicationEditor() override;

    virtual void addMakeVisibleAndListen (juce::Slider& slider, int zOrder);
    virtual void addMakeVisibleAndListen (juce::Button& button, int zOrder);
    virtual void addMakeVisibleAndListen (juce::ComboBox& comboBox, int zOrder);
    virtual void addMakeVisibleAndListen (juce::Slider* slider, int zOrder);
    virtual void addMakeVisibleAndListen (juce::Button* button, int zOrder);
    virtual void addMakeVisibleAndListen (juce::ComboBox* comboBox, int zOrder);
    virtual void addMakeVisibleAndBind (juce::Slider& slider, int parameterIndex, int zOrder);
    virtual void addMakeVisibleAndBind (juce::Button& button, int parameterIndex, int zOrder);
    virtual void addMakeVisibleAndBind (juce::Slider* slider, int parameterIndex, int zOrder);
    virtual void addMakeVisibleAndBind (juce::Button* button, int parameterIndex, int zOrder);

    void sliderValueChanged (juce::Slider*) override {}
    void buttonClicked (juce::Button*) override {}
    void comboBoxChanged (juce::ComboBox*) override {}

    // Creates the helper and takes the design size, once.
    virtual void enableResizeHelper (int designWidth, int designHeight);
    virtual void onSlowTimerTick() {}
    virtual void onTimerTick() {}
    virtual void onResize() {}
    virtual void onVisibilityChanged() {}
    void timerCallback() override;
    // One tick whether showing or not: the fast hook, the counter, the slow hook on every
    // divider-th count. The top-level editor ticks its pages this way.
    void tick();
    // Ticks run only while this answers true; the plug-in's editor asks its desktop seams, so
    // a test without a display can tick it.
    virtual bool isShowingForTicks() const { return isShowing(); }

    void visibilityChanged() override;
    void resized() override;

    ComponentResizeHelper* getResizeHelper() const noexcept { return resizeHelper.get(); }
    AudioApplication& getApplication() const noexcept { return application; }
    void setSlowTickDivisor (int divisor) noexcept { slowTickDivisor = std::max (1, divisor); }
    int getSlowTickDivisor() const noexcept { return slowTickDivisor; }
    uint64_t getTickCount() const noexcept { return tickCount; }

private:
    juce::AudioProcessorParameter* parameterAt (int index) const;

    AudioApplication& application;
    std::unique_ptr<ComponentResizeHelper> resizeHelper;
    int32_t slowTickDivisor = 1;
    uint64_t tickCount = 0;
};

} // namespace Tavrin::juce_ext
