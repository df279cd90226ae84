#pragma once

// A column of sections, each a header row over a content component. At most one section is
// open; an open section takes the height the others leave, and with every section closed the
// last one takes it. An action section runs a function when its header is clicked and never
// opens. Message thread only.

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

class CustomConcertinaPanel : public juce::Component
{
public:
    static constexpr int animationMs = 150;

    // One entry per section: its height with the header, the header height (a section at that
    // size is closed) and the largest height it may take.
    class PanelSizes
    {
    public:
        struct Entry
        {
            int size = 0, minSize = 0, maxSize = 0;
            bool canExpand() const noexcept { return size < maxSize; }
            bool isMinimised() const noexcept { return size <= minSize; }
        };

        std::vector<Entry> entries;

        int totalSize() const noexcept;
        int totalMinSize() const noexcept;
        // The sizes changed so that they add up to at least `total` (and to the sum of the
        // header heights when that is larger): growth goes to open sections first, then to
        // the last sections; shrinking takes from the last sections first.
        PanelSizes fittedInto (int total) const;
    };

    // The header the sidebar uses: an icon, whose `iconColour` takes the theme's text colour,
    // and a title. Subclasses draw over it after calling paint.
    class PanelHeader : public juce::Component
    {
    public:
        PanelHeader (const juce::Drawable* icon, juce::Colour iconColour, const juce::String& title);
        ~PanelHeader() override;
        void paint (juce::Graphics& g) override;
        void resized() override {}
        const juce::String& getTitle() const noexcept { return title; }

    private:
        std::unique_ptr<juce::Drawable> icon;
        juce::Colour iconColour;
        juce::String title;
    };

    // One section: the content below its header, the custom header when one was given.
    class PanelHolder : public juce::Component
    {
    public:
        PanelHolder (juce::Component* content, bool ownsContent, bool actsAsButton, std::function<void()> onClick);
        ~PanelHolder() override;

        void mouseDown (const juce::MouseEvent&) override {}
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent&) override {}
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void paint (juce::Graphics& g) override;
        void resized() override;

        void setCustomHeader (juce::Component* header, bool takeOwnership);
        juce::Component* getContent() const noexcept { return component.get(); }
        juce::Component* getCustomHeader() const noexcept { return customHeaderComponent.get(); }

        juce::OptionalScopedPointer<juce::Component> component;
        juce::OptionalScopedPointer<juce::Component> customHeaderComponent;
        const bool actsAsButton;
        std::function<void()> onClick;

    private:
        const PanelSizes::Entry* sizeEntry() const;
        bool isFirstSection() const;
    };

    CustomConcertinaPanel();
    ~CustomConcertinaPanel() override;

    void addPanel (int insertIndex, juce::Component* component, bool takeOwnership);
    void addActionPanel (int insertIndex, std::function<void()> onClick);
    void setCustomPanelHeader (juce::Component* panelComponent, juce::Component* header, bool takeOwnership);
    void setPanelHeaderSize (juce::Component* panelComponent, int headerSize);
    int getNumPanels() const noexcept { return holders.size(); }
    juce::Component* getPanel (int index) const noexcept;
    // What a header click does; owners call it to open a section from code.
    void panelHeaderClicked (juce::Component* panelComponent, bool animate);
    void setPanelSize (juce::Component* panelComponent, int contentHeight, bool animate);

    const PanelSizes& getSizes() const noexcept { return currentSizes; }
    PanelHolder* getHolder (int index) const noexcept { return holders[index]; }
    int indexOf (const juce::Component* panelComponent) const noexcept;

    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::function<void (juce::Component*)> onPanelHeaderClicked;

private:
    void insertHolder (int insertIndex, PanelHolder* holder);
    void applyLayout (const PanelSizes& sizes, bool animate);

    PanelSizes currentSizes;
    juce::OwnedArray<PanelHolder> holders;
    juce::ComponentAnimator animator;
    int headerHeight = 20;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomConcertinaPanel)
};

} // namespace Korvel
