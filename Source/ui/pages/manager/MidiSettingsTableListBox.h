#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/containers/Array.h"
#include "ui/pages/manager/MidiSettingsTableCommons.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

// The parameter bindings of one scope as a table that is its own model. It owns no binding:
// refresh reads the learn handler's sets under the model lock, and every change goes back
// through the handler. Rows keep their cell components and update them in place, and a row
// button's own refresh waits for the next message, so no click deletes the button it runs in.
class MidiSettingsTableListBox : public juce::TableListBoxModel,
                                 public juce::TableListBox,
                                 public juce::Slider::Listener,
                                 public juce::Button::Listener,
                                 public juce::ComboBox::Listener
{
public:
    using DataEntry = MidiSettingsTableCommons::DataEntry;

    MidiSettingsTableListBox (KorvelProfilerAudioProcessor& processor, bool isGlobal, int tableHeight);
    ~MidiSettingsTableListBox() override;

    // Rebuilds the rows from the handler; callers follow it with updateContent.
    void refresh();
    const Tavrin::Array<DataEntry>& getRows() const noexcept { return rows; }
    bool showsGlobalScope() const noexcept { return isGlobal; }

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void cellClicked (int, int, const juce::MouseEvent&) override {}
    void backgroundClicked (const juce::MouseEvent&) override {}
    void sortOrderChanged (int columnId, bool forwards) override;
    int getColumnAutoSizeWidth (int columnId) override;

    void resized() override;
    void visibilityChanged() override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override {}

    static constexpr int tableWidth = 921;

protected:
    // The special-actions table: global, 220 high, its own columns and rows.
    struct SpecialTable
    {
    };
    MidiSettingsTableListBox (KorvelProfilerAudioProcessor& processor, SpecialTable);

private:
    enum class Cell
    {
        name,
        message,
        minimum,
        maximum,
        content,
        action,
        none
    };

    void build();
    Cell cellOf (int columnId) const noexcept;
    juce::Component* labelCell (juce::Component* existing, const juce::String& text);
    juce::Component* buttonCell (juce::Component* existing, int row, const DataEntry& entry, int action);
    juce::Component* sliderCell (juce::Component* existing, int row, const DataEntry& entry, bool isMax);
    void writeRange (const MidiSettingsTableCommons::MidiValueSlider& slider);
    void bind (const MidiSettingsTableCommons::MidiBindingActionButton& button);
    void refreshLater();
    float fontHeight() const noexcept;

    Tavrin::Array<DataEntry> rows { 16 };
    KorvelProfilerAudioProcessor& processor;
    int tableHeight;
    bool isGlobal;
    bool special;
    Tavrin::AbstractComparator<DataEntry>* comparator;
    bool sortForwards = true;
    bool refreshPending = false;
};

// The special actions ("Preset - Next" ... "Tap Tempo"), always of the global scope; the two
// preset steps show as unbound rows until they are bound.
class MidiSettingsSpecialBindingsTableListBox final : public MidiSettingsTableListBox
{
public:
    explicit MidiSettingsSpecialBindingsTableListBox (KorvelProfilerAudioProcessor& processor);
};

} // namespace Korvel
