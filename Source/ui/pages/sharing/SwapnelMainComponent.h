#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "sharing/SwapnelClient.h"
#include "ui/editor/widgets/CloseButtonX.h"
#include "ui/pages/sharing/ItemListViewerWithNav.h"

namespace Korvel
{

class SwapnelManager;

// The sharing service's page over the window's pages: a header band with the title, Home,
// User and exit, the search field, the type filter and the sort, and the paged item list. It
// sends nothing itself: it turns its controls into the list's query and asks for page 1 each
// time it shows, its controls change, or the manager says the list changed. Message thread.
class SwapnelMainComponent : public juce::ActionListener, public juce::Component
{
public:
    static constexpr int designWidth = 980;
    static constexpr int designHeight = 637;

    SwapnelMainComponent (SwapnelManager& manager, std::function<void()> onClose, const juce::String& name);
    ~SwapnelMainComponent() override;

    void reloadItems();
    // That user's items and profile; the search is cleared, sort and filter stay.
    void showUserProfile (const juce::String& userName);
    // The User button: the own profile in its editor.
    void requestUserInfoEditPopup();
    void userInfoEditPopupCallback (const SwapnelClient::UserInfoResponse& response);

    void actionListenerCallback (const juce::String& message) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    SwapnelManager& getManager() const noexcept { return manager; }

    static constexpr const char* title = "Swapnel";
    static constexpr const char* searchHint = "Search by name, product type, usernames";

    std::function<void()> onClose;
    SwapnelManager& manager;
    juce::Label titleLabel;
    std::unique_ptr<CloseButtonX> exitButton;
    juce::TextEditor searchEditor { "Search" };
    juce::ComboBox filterBox { "Filter" };
    juce::ComboBox sortBox { "Sort" };
    ItemListViewerWithNav itemList;
    std::optional<juce::String> userNameFilter;
    juce::DrawableButton homeButton { "Home", juce::DrawableButton::ImageFitted };
    juce::DrawableButton userButton { "User", juce::DrawableButton::ImageFitted };

    // The User button's flow; the profile pages set it.
    std::function<void (SwapnelMainComponent&)> editProfileFlow;
    // Reloads asked for, for the window's own checks.
    int reloads = 0;

private:
    void goHome();
    // The background at that pixel size, drawn up to that many of its bands.
    void drawBackground (int width, int height, int bands);
    juce::Image background;
    int backgroundBands = 0; // the bands of `background` drawn, from the top
    static constexpr int numBackgroundBands = 4;
    // Draws the background a band a tick while the page is laid out but hidden, as the window
    // holds it until it is asked for, so that its first show need not fill it.
    void drawBackgroundAhead();
    struct BackgroundAhead : juce::Timer
    {
        std::function<void()> tick;
        int ticks = 0;
        void timerCallback() override { tick(); }
    } backgroundAhead;
};

} // namespace Korvel
