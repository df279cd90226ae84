#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// The row of page buttons under the item list: "<", the first three pages, the pages around
// the current one, the last three, runs of hidden pages as "...", and ">". A button reports
// its page through onPageSelected. The owner's answer may ask for a new set of buttons at once
// (its scroll follows the click); that set is built once the click has returned, so no button
// goes while its own handler runs. Message thread.
class PageNavigator : public juce::Component, private juce::AsyncUpdater
{
public:
    explicit PageNavigator (std::function<void (int)> onPageSelected);
    ~PageNavigator() override;

    void setNewPageValues (int currentPage, int totalPages);
    void resized() override;
    void paint (juce::Graphics&) override {}

    // What a button shows and the page it chooses (0: none), in display order.
    struct Entry
    {
        juce::String text;
        int page = 0;
        bool current = false;
    };
    static std::vector<Entry> entriesFor (int currentPage, int totalPages);

    std::vector<std::unique_ptr<juce::TextButton>> pageButtons;

private:
    void handleAsyncUpdate() override;
    void rebuild (int currentPage, int totalPages);
    void choose (int page);

    std::function<void (int)> onPageSelected;
    bool inClick = false;
    int deferredCurrent = 0, deferredTotal = 0;
    int shownCurrent = 0, shownTotal = 0;
};

} // namespace Korvel
