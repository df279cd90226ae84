#pragma once

// The two cabinets of a traced amp whose trace carries none: per cabinet a speaker with a
// draggable microphone pointer, five knobs, a level fader with its readout, a phase button and
// two impulse-response sources (an internal cabinet or an external WAV file), and the balance
// between them. Parameters 41 to 61; the sources live in the program's metadata.

#include <map>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/editor/widgets/AutoResizableLabel.h"
#include "ui/editor/widgets/ComboBoxCycleButtons.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/KnobListeningValueLabel.h"
#include "ui/pages/amp/CabinetControls.h"
#include "ui/pages/amp/CabinetPadGeometry.h"
#include "ui/pages/amp/FramedPicture.h"
#include "ui/pages/amp/ParameterGestures.h"

namespace Korvel
{

class KorvelProfilerAudioProcessor;

class CabinetV2View : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    explicit CabinetV2View (KorvelProfilerAudioProcessor& processor);
    ~CabinetV2View() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void buttonClicked (juce::Button* button) override;
    void onSlowTimerTick() override;
    void onResize() override;
    void onVisibilityChanged() override;

    void updateTheme();
    // The pointer picture of cabinet 0 or 1 from its internal cabinet's name.
    void getMicrophonePointerImage (int cabinet);
    // Rebuilds an external IR box for a stored path: the WAV files beside it, or a message.
    void updateExternalIRComboBox (juce::ComboBox& box, const juce::String& path);
    // What the chosen item of an external IR box does.
    void externalIRComboBoxChanged (juce::ComboBox& box, const juce::String& metadataKey);

    static constexpr int distance = cabinetDistance, angle = cabinetAngle, resonance = cabinetResonance,
                         highPass = cabinetHighPass, lowPass = cabinetLowPass, knobsPerCabinet = cabinetKnobCount;
    // Parameter of a knob, fader (48), phase (49) or status (50) slot of cabinet 0 or 1.
    static constexpr int parameterOf (int cabinet, int offsetFrom43) noexcept
    {
        return (cabinet == 0 ? 43 : 53) + offsetFrom43;
    }
    static constexpr int balanceParameter = 61;

    // An external IR is used only when it is an existing regular file named ".wav" (any case),
    // no larger than this, that starts as a RIFF WAVE file.
    static constexpr juce::int64 maximumImpulseResponseBytes = 64 * 1024 * 1024;
    // Empty when usable, else why not.
    static juce::String checkImpulseResponse (const juce::File& file);

    struct Cabinet
    {
        FilmStripKnob* knobs[knobsPerCabinet];
        juce::Label* captions[knobsPerCabinet];
        KnobListeningValueLabel* labels[knobsPerCabinet];
        juce::Slider* fader;
        AutoResizableLabel* levelReadout;
        juce::DrawableButton* phase;
        FramedPicture* picture;
        FilmStripKnob* pointer;
        juce::DrawableButton* internalButton;
        juce::DrawableButton* externalButton;
        juce::ComboBox* internalBox;
        juce::ComboBox* externalBox;
        ComboBoxCycleButtons* internalCycle;
        ComboBoxCycleButtons* externalCycle;
    };
    Cabinet cabinet (int c) noexcept;
    juce::Slider& getBalance() noexcept { return balance; }
    AutoResizableLabel& getBalanceReadout (int side) noexcept { return side == 0 ? balanceLeft : balanceRight; }
    // The file an external box's item stands for; none for the other items.
    juce::File fileOfItem (const juce::ComboBox& box, int itemId) const;

private:
    struct Press
    {
        bool move = false, rotate = false, rotated = false;
        float x = -1.0f, y = -1.0f, angleAtPress = 0.0f, distance = -1.0f;
    };

    double scale() const { return (double)getWidth() / CabinetPad::viewDesignWidth; }
    bool insidePointer (int c, juce::Point<int> p) { return cabinet (c).pointer->getBoundsInParent().contains (p); }
    void showPadMenu (int c);
    void sourceClicked (int c, bool internal, bool nowOn);
    void internalBoxChanged (int c);
    // Writes a metadata value; a refusal raises "Error" with the processor's reason.
    bool writeMetadata (const juce::String& key, const juce::String& value);
    void raiseError (const juce::String& message);
    void reveal (const juce::File& file);
    juce::String metadataText (const juce::String& key) const;
    int cabinetOfExternalBox (const juce::ComboBox& box) const;

    FilmStripKnob knobs[2 * knobsPerCabinet];
    juce::OwnedArray<AutoResizableLabel> captions;
    KnobListeningValueLabel labels[2 * knobsPerCabinet];
    SliderMidiAware fader1 { juce::Slider::LinearVertical, {} }, fader2 { juce::Slider::LinearVertical, {} },
        balance { juce::Slider::LinearVertical, {} };
    AutoResizableLabel levelReadout1, levelReadout2, balanceLeft, balanceRight;
    DrawableButtonMidiAware phase1 { "buttonPhase" }, phase2 { "buttonPhase2" };
    FramedPicture picture1, picture2;
    FilmStripKnob pointer1, pointer2;
    Press press[2];
    KorvelProfilerAudioProcessor& processor;
    DrawableButtonMidiAware internalButton1 { "buttonInternalIRStatus" }, externalButton1 { "buttonExternalIRStatus" },
        internalButton2 { "buttonInternalIRStatus2" }, externalButton2 { "buttonExternalIRStatus2" };
    juce::ComboBox internalBox1, internalBox2, externalBox1, externalBox2;
    ComboBoxCycleButtons internalCycle1 { &internalBox1 }, externalCycle1 { &externalBox1 },
        internalCycle2 { &internalBox2 }, externalCycle2 { &externalBox2 };

    DragGestures gestures;
    // Item id to file, per external box: the path is never rebuilt from an item's text.
    std::map<int, juce::File> externalFiles[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetV2View)
};

} // namespace Korvel
