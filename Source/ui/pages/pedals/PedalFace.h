#pragma once

// The on-screen stomp box every pedal of the stomps and effects pages is: its picture, a
// footswitch and an LED on the pedal's status parameter, and knobs, faders or toggles on its
// other parameters, each knob and fader with a value label and MIDI learn. A face is one row of
// data (PedalFaceTable.h); this class builds, refreshes and lays out any row.

#include <memory>
#include <span>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/editor/widgets/FilmStripToggleButton.h"
#include "ui/pages/pedals/PedalValueLabel.h"

namespace Korvel
{

class KorvelProfilerAudioProcessor;

// A point of a face in design units: x from the face's centre line c (half its design width),
// y from its top, or from its middle (half its design height) when fromMiddle is set.
struct FacePoint
{
    int dx = 0;
    int y = 0;
    bool fromMiddle = false;
};

enum class FaceControlKind : uint8_t
{
    knob,  // a film-strip knob
    fader, // a vertical fader with a thumb picture
    toggle // a two-frame switch bound like a footswitch
};

// One control of a face besides its footswitch and LED.
struct FaceControlRow
{
    FaceControlKind kind = FaceControlKind::knob;
    int parameter = -1;      // host parameter index, before the face's offset
    const char* strip = "";  // the strip (knob, toggle) or thumb (fader) picture
    int frames = 1;          // a knob's frame count
    float scale = 1.0f;      // the share of one strip frame it shows at
    FacePoint centre;        //
    PedalValueText text;     // knobs and faders
    FacePoint labelCentre;   //
    int shownWhen = -1;      // shown only while this parameter (before the offset) reads
    bool shownWhenOn = true; //   on (or off); -1: always shown
    bool inverted = false;   // a toggle's frames the other way round
};

struct FaceSwitchRow
{
    const char* strip = "";
    bool inverted = false;
    float scale = 0.35f;
    FacePoint centre;
};

struct PedalFaceRow
{
    const char* className = "";
    const char* componentName = ""; // what the page names it
    const char* background = "";    // gives the design size
    const char* painted = nullptr;  // the picture drawn, when another than the background
    float designFactor = 0.35f;
    int statusParameter = -1;
    FaceSwitchRow footswitch;
    FaceSwitchRow led;
    std::span<const FaceControlRow> controls;
};

class PedalFace : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    // parameterOffset moves every index of the row (a face shown once per slot).
    PedalFace (KorvelProfilerAudioProcessor& processor, const juce::String& name, const PedalFaceRow& design,
               int parameterOffset = 0);
    ~PedalFace() override;

    void paint (juce::Graphics& g) override;
    // Reads the parameters into the controls, never writing one back.
    void onSlowTimerTick() override;
    void onResize() override;
    // Visible up to the window, and the window on the screen (the desktop seams say).
    bool isShowingForTicks() const override;

    // A status value reads on from one half.
    static bool readsOn (float normalisedValue) noexcept { return normalisedValue >= 0.5f; }
    // int (size × factor) in single precision, truncated; 0 × 0 for a missing picture.
    static juce::Point<int> designSizeOf (const juce::Image& background, float factor) noexcept;

    const PedalFaceRow& getDesign() const noexcept { return design; }
    int getStatusParameter() const noexcept { return design.statusParameter + parameterOffset; }
    int getParameterOf (int control) const noexcept;
    // In design units, with c and the middle of this face's design size (or of the one given).
    juce::Point<int> designPoint (FacePoint point) const noexcept;
    static juce::Point<int> designPointFor (FacePoint point, juce::Point<int> designSize) noexcept;
    // Sizes a control to one strip frame times scale times r and centres it on the design
    // point times r, drawn at the size it shows (no transform to resample it on every paint).
    static void placeScaled (juce::Component& control, juce::Point<int> frame, float scale,
                             juce::Point<int> designCentre, double r);

    FilmStripToggleButton& getFootswitch() noexcept { return footswitch; }
    FilmStripToggleButton& getLed() noexcept { return led; }
    int getNumControls() const noexcept { return (int)controls.size(); }
    juce::Component& getControl (int index) const noexcept { return *controls[(size_t)index].component; }
    // Null for a toggle.
    juce::Slider* getSlider (int index) const noexcept { return controls[(size_t)index].slider; }
    // Null for a knob or fader.
    FilmStripToggleButton* getToggle (int index) const noexcept { return controls[(size_t)index].toggle; }
    PedalValueLabel* getValueLabel (int index) const noexcept { return controls[(size_t)index].label.get(); }
    const juce::Image& getBackground() const noexcept { return background; }

    // An "Error" alert over the host, with an OK button.
    static void raiseError (juce::Component& host, const juce::String& message);

protected:
    // The host parameter's normalised value; 0 for an index the processor does not have.
    float parameterValue (int index) const;

    KorvelProfilerAudioProcessor& processor;

private:
    struct Control
    {
        std::unique_ptr<juce::Component> component;
        juce::Slider* slider = nullptr;
        FilmStripToggleButton* toggle = nullptr;
        std::unique_ptr<PedalValueLabel> label;
        juce::Point<int> frame; // one frame of its strip, in pixels
    };

    const PedalFaceRow& design;
    const int parameterOffset;
    juce::Image background;
    juce::Image painted;
    FilmStripToggleButton footswitch;
    FilmStripToggleButton led;
    const juce::Point<int> footswitchFrame, ledFrame;
    std::vector<Control> controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalFace)
};

} // namespace Korvel
