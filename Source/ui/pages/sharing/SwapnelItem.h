#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "sharing/SwapnelPluginInterface.h"
#include "sharing/SwapnelRecords.h"

namespace Korvel
{
class SwapnelManager;
class SwapnelMainComponent;

// The card of one shared item: who shared it (with a badge unless a regular user), its name,
// its like and download counts, its description, and the like, download and (on the user's
// own items) delete buttons. Like, download and delete sign in first and run their request on
// a worker behind a progress alert; their outcome reaches the card only while it exists.
// Message thread.
// A one-button notice ("OK" for Escape and Return) over that window, in the alerts' look;
// callback (may be null) runs when it is dismissed.
void showNoticeOver (juce::Component& window, const juce::String& title, const juce::String& message,
                     std::function<void()> onDismissed);

class SwapnelItem : public juce::Component
{
public:
    SwapnelItem (SwapnelEntity entity, SwapnelManager& manager, SwapnelMainComponent& mainComponent);
    ~SwapnelItem() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // The page's drop shadow, drawn under the card's outline.
    void setShadow (const juce::DropShadow& pageShadow);
    // The shadow of a card of that size, made once and shared; a few sizes are kept (one per
    // window scale in use), and the window caches' release lets them all go.
    static juce::Image shadowImage (int width, int height, const juce::DropShadow& shadow);
    static void releaseShadowImages();

    void performLikeOrDislike();
    // The "Download Trace" dialog, built afresh with the folders read again.
    void initiateSave();
    // Shows the dialog again when the card holds one.
    void showSaveModal();
    void initiateDelete();

    // The whole lines of lineHeight that fit in height, and the indent above them that the
    // rest allows (at most the editor's usual 4 pixels).
    static int wholeLinesIn (int height, float lineHeight, int& topIndent);
    // The text's first count lines (all of it when it has no more).
    static juce::String firstLines (const juce::String& text, int count);
    static constexpr int defaultTopIndent = 4;

    // A folder name as the dialog takes it: trimmed, a legal file name, no leading dots.
    static juce::String cleanFolderName (const juce::String& typed);

    // The texts of the alerts.
    static constexpr const char* likeFailedTitle = "Item Like Failed";
    static constexpr const char* deleteFailedTitle = "Item Delete Failed";
    static constexpr const char* deleteQuestion = "Are you sure you want to delete item from Swapnel?";
    static constexpr const char* enterFolderText = "Please enter folder name";
    static constexpr const char* newFolderHint = "Name of the new folder";
    static constexpr const char* downloadFailedText = "Error while downloading Trace.";
    static constexpr const char* parseFailedText = "Error while parsing downloaded Trace.";

    class MyLabelMouseListener : public juce::MouseListener
    {
    public:
        explicit MyLabelMouseListener (SwapnelItem& item) : owner (item) {}
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

    private:
        SwapnelItem& owner;
    };

    std::unique_ptr<juce::AlertWindow> saveModal;
    SwapnelEntity entity;
    SwapnelManager& manager;
    SwapnelMainComponent& mainComponent;
    MyLabelMouseListener userNameListener { *this };
    juce::Label authorLabel { "Author" };
    juce::Label nameLabel { "Name" };
    juce::Label likesLabel { "Likes" };
    juce::Label downloadsLabel { "Downloads" };
    juce::DrawableButton likeButton { "Like", juce::DrawableButton::ImageFitted };
    juce::DrawableButton downloadButton { "Download", juce::DrawableButton::ImageFitted };
    juce::DrawableButton deleteButton { "Delete", juce::DrawableButton::ImageFitted };
    std::unique_ptr<juce::Drawable> badge;
    juce::TextEditor detailsEditor { "Details" };
    // The whole description; the editor shows as many of its lines as fit whole.
    juce::String description;

    // How far a title may be narrowed before words go: a name a little too long still shows whole.
    static constexpr float titleSqueeze = 0.85f;
    // The title as it fits `room` pixels in `font`: whole (narrowed up to titleSqueeze), else cut
    // after its last word that fits, with "..."; a first word too long for the room is left to the
    // label's own cut.
    static juce::String fittedTitle (const juce::String& name, const juce::Font& font, float room);
    std::optional<juce::DropShadow> shadow;

private:
    struct Download;
    void saveDialogFinished (int result);
    void startDownload (const juce::String& folderName, const juce::String& traceName);
    // Turns the bytes into a trace and files it: the failure's text, empty once saved.
    static juce::String saveDownload (SwapnelPluginInterface& binding, const SwapnelEntity& entity,
                                      const Download& download);
    void showNotice (const juce::String& title, const juce::String& message, bool reopenDialog);
    void showWholeLines (const juce::Font& font);
    void updateLikeImage();
    void updateDownloadImage();
    juce::Component& alertParent();

    JUCE_DECLARE_WEAK_REFERENCEABLE (SwapnelItem)
};

} // namespace Korvel
