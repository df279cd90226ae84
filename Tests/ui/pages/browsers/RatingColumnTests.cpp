// The preset table's "My Rating" stars: clicks set and clear the rating, and each change
// rewrites the pack's ratings file; showing a rating writes nothing.

#include "BrowsersTestSupport.h"

#include <fstream>

#include "framework/properties/PluginProperties.h"
#include "library/ProfileRatingsStore.h"
#include "ui/pages/browsers/RatingColumnComponent.h"

namespace
{
using namespace BrowsersTesting;

// Returns the raw text of the pack's ratings file, or "(none)" if it cannot be opened, so a
// missing file differs from an empty one.
std::string packFile (const char* pack)
{
    const auto path =
        Tavrin::juce_ext::toJuce (PluginProperties::getPackSettingsFolder().getFullPathName()) + "/" + pack + ".kvps";
    std::ifstream in (path.toStdString(), std::ios::binary);
    return in ? std::string (std::istreambuf_iterator<char> (in), {}) : std::string ("(none)");
}

class RatingColumnTest : public BrowsersTest
{
};

TEST_F (RatingColumnTest, StarsSetAndClearTheRatingAndRewriteThePackFile)
{
    makeLibrary ({ { "Rated Pack", 3 } });
    auto browser = openBrowser (PresetBrowserComponent::singlePack, "Rated Pack");
    browser->setBounds (0, 0, 980, 318);
    HeadlessWindow window (*browser);
    browser->getHeader().moveColumn (14, 0); // on the screen
    browser->table.updateContent();
    auto* cell = dynamic_cast<RatingColumnComponent*> (browser->table.getCellComponent (14, 0));
    ASSERT_NE (cell, nullptr);
    // Only the rating column holds this component; a cell of column 1 does not.
    EXPECT_EQ (dynamic_cast<RatingColumnComponent*> (browser->table.getCellComponent (1, 0)), nullptr);
    EXPECT_EQ (packFile ("Rated Pack"), "(none)"); // showing writes nothing

    // The cell is divided into seven equal slots, and atSlot gives the middle of one. Slot 3 rates
    // three, and slot 6, past the last star, still gives five.
    const int slot = cell->getWidth() / 7;
    auto atSlot = [&] (int s)
    { return browser->getLocalPoint (cell, juce::Point<float> ((float)(s * slot + slot / 2), 11.0f)); };

    window.click (atSlot (3));
    EXPECT_EQ ((int)cell->starSlider.getValue(), 3);
    EXPECT_EQ (ProfileRatingsStore::getRating ("Rated Pack", "Preset 0"), 3);
    EXPECT_EQ (packFile ("Rated Pack"), R"({ "Profile Ratings" : [ { "profile" : "Preset 0", "rating" : 3 } ] })");
    EXPECT_TRUE (browser->ratingsChanged);

    // Turning the wheel over the stars must not alter the rating.
    window.wheel (atSlot (3), 1.0f);
    EXPECT_EQ ((int)cell->starSlider.getValue(), 3);

    // With Alt held, a click clears the rating whichever star it hits: slot 2 gives 0, not 2.
    window.click (atSlot (2),
                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_EQ ((int)cell->starSlider.getValue(), 0);
    EXPECT_EQ (ProfileRatingsStore::getRating ("Rated Pack", "Preset 0"), 0);
    EXPECT_EQ (packFile ("Rated Pack"), R"({ "Profile Ratings" : [  ] })");

    // The slot right of the last star is five; a refresh shows the store's rating again.
    window.click (atSlot (6));
    EXPECT_EQ (ProfileRatingsStore::getRating ("Rated Pack", "Preset 0"), 5);
    browser->table.updateContent();
    browser->table.repaint();
    // The cell is fetched again, now for row 1. That preset was never rated, so it shows 0, while
    // row 0 still reads 5: a rating belongs to its own preset.
    cell = dynamic_cast<RatingColumnComponent*> (browser->table.getCellComponent (14, 1));
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ ((int)cell->starSlider.getValue(), 0);
    EXPECT_EQ (RatingColumnComponent::getRatingForRow (*browser->getShownData(), 0), 5);
}

} // namespace
