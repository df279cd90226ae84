#pragma once

// One column of a browser's filter panel: the distinct values of a table column, in natural,
// case-sensitive order, multi-selectable, with a reset button in its title bar.

#include <set>
#include <unordered_map>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

class BrowserFilterListComponent : public juce::Component, public juce::ListBoxModel, public juce::KeyListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // The selection changed, for whatever reason.
        virtual void filterSelectionChanged (int listId, juce::StringArray selectedValues) = 0;
        // The user acted on the list (row click, arrows, type-ahead, reset).
        virtual void filterListEdited (int listId) = 0;
    };

    class HeaderComponent : public juce::Component
    {
    public:
        HeaderComponent (BrowserFilterListComponent& owner, const juce::String& title);
        void paint (juce::Graphics&) override;
        void resized() override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
        juce::MouseCursor getMouseCursor() override;
        void refreshIcon();
        void setResizing (bool isResizing);

        BrowserFilterListComponent& owner;
        juce::String title;
        juce::DrawableButton resetButton { "buttonReset", juce::DrawableButton::ImageFitted };
        bool overResizeEdge = false;
        bool resizing = false;
    };

    // Case-sensitive natural order: values differing only in case are two entries.
    struct NaturalLess
    {
        bool operator() (const juce::String& a, const juce::String& b) const { return a.compareNatural (b, true) < 0; }
    };

    BrowserFilterListComponent (int listId, const juce::String& title, const juce::String& componentName);
    ~BrowserFilterListComponent() override;

    void refreshTheme();
    HeaderComponent& getHeader() noexcept { return *header; }
    const juce::String& getTitle() const noexcept { return header->title; }
    // The value at a row, empty beyond the last.
    juce::String getValue (int row) const;
    // Adds a value unless it is blank or excluded; true when it was added or already there.
    bool addValue (const juce::String& value);
    void clearValues();
    void clearSelection();

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void onResetClicked();

    juce::ListBox listBox;
    std::set<juce::String, NaturalLess> values;
    // Every value offered since the last clear, and whether it was kept: most repeat, and a hash
    // look-up spares them the natural-order insert.
    std::unordered_map<juce::String, bool> offeredValues;
    juce::StringArray selectedValues;
    juce::StringArray selectionToRestore;
    juce::StringArray excludedValues { "N/A", "NA", "-", "Unknown" };
    int listId;
    bool shown = true;
    int width = 150;
    int minimumWidth = 50;
    int maximumWidth = 1000;
    juce::ListenerList<Listener> listeners;
    bool lastEdited = false;
    // The cell the value update added last (a repeat adds nothing new).
    juce::String lastAddedCell;

private:
    void notifyEdited();
    HeaderComponent* header = nullptr; // owned by listBox
};

} // namespace Korvel
