#pragma once

#include "ui/editor/widgets/AutoResizableLabel.h"
#include "ui/editor/widgets/FilmStripToggleButton.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

// A label in the digital face whose "#" is drawn in Inter Bold, as the face has none.
class DigitalLabel : public AutoResizableLabel
{
public:
    using AutoResizableLabel::AutoResizableLabel;
    void paint (juce::Graphics& g) override;
};

// The note names of the tuner's pitch classes, counted from A; "Error" past the table.
juce::String tunerNoteName (int pitchClass);

// The footer's TUNER button: its strip, or, while the mini display is on, the note in a
// rounded frame over a bar that sits left (flat), in the middle (in tune) or right (sharp).
class TunerDisplayButton : public FilmStripToggleButton
{
public:
    // Just inside 0.46 and 0.54, so those two positions count as out of tune.
    static constexpr double inTuneLow = 0.46000000089406967;
    static constexpr double inTuneHigh = 0.5399999991059303;
    static bool isInTune (double position) noexcept { return inTuneLow <= position && position <= inTuneHigh; }

    TunerDisplayButton (const juce::Image& filmStrip, bool reversed, KorvelProfilerAudioProcessor& processor);

    // Sets the flag and the label's visibility, lays out and repaints.
    void setMiniTunerShown (bool shown);
    bool isMiniTunerShown() const noexcept { return miniDisplay; }
    void setDisplayPosition (double y) noexcept { displayPosition = y; }
    double getDisplayPosition() const noexcept { return displayPosition; }
    KorvelProfilerAudioProcessor& getProcessor() const noexcept { return processor; }
    DigitalLabel& getNoteLabel() noexcept { return noteLabel; }

    // Where the mini display draws, for a button of that size.
    struct Geometry
    {
        juce::Rectangle<float> frame, bar;
        float thickness = 0.0f;
        int zone = 1; // 0 flat, 1 in tune, 2 sharp
    };
    static Geometry geometryFor (double position, float width, float height) noexcept;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;

private:
    KorvelProfilerAudioProcessor& processor;
    DigitalLabel noteLabel;
    double displayPosition = 0.5;
    bool miniDisplay = false;
};
} // namespace Korvel
