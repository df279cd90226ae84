#pragma once

// The "My Rating" cell of the preset browser: five stars, a click sets 0 to 5 (the slot left of
// the first star 0, right of the last 5), a double click or an Alt-click clears. Each change
// goes to the ratings store, which rewrites the pack's ratings file.

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/widgets/IconStripSlider.h"
#include "ui/pages/browsers/BrowserRows.h"

namespace Korvel
{
class PresetBrowserComponent;

class RatingColumnComponent final : public juce::Component
{
public:
    explicit RatingColumnComponent (PresetBrowserComponent& owner);
    ~RatingColumnComponent() override;

    void refreshTheme();
    void resized() override;

    // The stored rating of a shown row (its "Pack" and "Preset"), 0 when none.
    static int getRatingForRow (const BrowserRows::Rows& shownRows, int row);
    void onRatingChanged();

    IconStripSlider starSlider;
    int rowNumber = -1;
    int columnId = 14;

private:
    PresetBrowserComponent& owner;
};

} // namespace Korvel
