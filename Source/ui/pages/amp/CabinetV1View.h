#pragma once

// The modelled cabinet under the amp page: the speaker with the microphone's pointer on its
// cone, the microphone seen from the side, and five cabinet knobs on parameters 43 to 47. The
// pointer and the microphone are dragged; a right click on the pointer offers MIDI learn of the
// pad's two axes.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/KnobListeningValueLabel.h"
#include "ui/pages/amp/CabinetControls.h"
#include "ui/pages/amp/CabinetPadGeometry.h"
#include "ui/pages/amp/FramedPicture.h"
#include "ui/pages/amp/ParameterGestures.h"

namespace Korvel
{

class KorvelProfilerAudioProcessor;

class CabinetV1View : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    explicit CabinetV1View (KorvelProfilerAudioProcessor& processor);
    ~CabinetV1View() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void onSlowTimerTick() override;
    void onResize() override;

    static constexpr int distance = cabinetDistance, angle = cabinetAngle, resonance = cabinetResonance,
                         highPass = cabinetHighPass, lowPass = cabinetLowPass, numKnobs = cabinetKnobCount;
    FilmStripKnob& getKnob (int k) noexcept { return knobs[k]; }
    KnobListeningValueLabel& getValueLabel (int k) noexcept { return labels[k]; }
    juce::ImageComponent& getSpeaker() noexcept { return speaker; }
    FilmStripKnob& getMicrophone() noexcept { return microphone; }
    FilmStripKnob& getPointer() noexcept { return pointer; }

    static constexpr int parameterOf (int knob) noexcept { return 43 + knob; }

private:
    // The stored pad point as drawn.
    CabinetPad::Point drawnNow() const;
    bool inside (juce::Component& c, juce::Point<int> p) const { return c.getBoundsInParent().contains (p); }
    double scale() const { return (double)getWidth() / CabinetPad::viewDesignWidth; }
    void showPadMenu();

    FilmStripKnob knobs[numKnobs];
    KnobListeningValueLabel labels[numKnobs];
    FramedPicture speaker;
    FilmStripKnob microphone;
    FilmStripKnob pointer;

    bool micDrag = false, padDrag = false, angleDrag = false, angleChanged = false;
    float x0 = 0.0f, y0 = 0.0f, z0 = 0.0f, a0 = 0.0f;
    float xp = -1.0f, yp = -1.0f, zp = -1.0f;

    KorvelProfilerAudioProcessor& processor;
    DragGestures gestures;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetV1View)
};

} // namespace Korvel
