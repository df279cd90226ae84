// The item cards against the stand-in: what a card shows, like and unlike, the download into
// the trace library with its dialog and errors, and deleting the user's own items.

#include "SharingTestSupport.h"

#include "framework/juce_ext/JuceConversions.h"
#include "sharing/KorvelSwapnelImpl.h"

namespace SharingTesting
{
namespace
{
using Korvel::Testing::pumpPendingMessages;

class CardTest : public SharingPageTest
{
protected:
    void SetUp() override
    {
        SharingPageTest::SetUp();
        openPage();
    }
    // A card of page 1 in view (its row scrolled to the top), with nothing loading.
    template <typename Test>
    SwapnelItem& cardInView (Test&& test)
    {
        // The first match wins: once found is set, the short circuit stops the test from being
        // called on later cards. Callers must pass a test that some card of page 1 meets. The
        // check below is an EXPECT because gtest's ASSERT macros need a function that returns
        // void.
        SwapnelItem* found = nullptr;
        for (auto& c : pageAt (0).items)
            if (found == nullptr && test (*c))
                found = c.get();
        EXPECT_NE (found, nullptr);
        list().viewport->setViewPosition (0, found->getY());
        EXPECT_TRUE (waitIdle());
        return *found;
    }
    void click (juce::Component& c)
    {
        // The centre is taken in the component's own coordinates and mapped to the window's root,
        // so this works for a button at any depth of a card. Pumping afterwards runs the messages
        // the click posted, so a caller can look for a dialog straight away.
        window->click (window->root().getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
        pumpPendingMessages();
    }
    // For an item with id "7" and the route "/v1/actions/like" this gives "/v1/actions/like/7",
    // which narrows the request counts to this one card.
    std::string path (const char* route, const SwapnelItem& c) { return std::string (route) + "/" + c.entity.id; }

    juce::File userTraces() const
    {
        // The folder is held as UTF-8 bytes. juce::String's plain char constructor expects ASCII,
        // so a user folder with accented letters needs fromUTF8.
        return juce::File (juce::String::fromUTF8 (processor->getNeuralTraceManager().userTracesFolder.c_str()));
    }
    // The program of that name in that trace folder, or null.
    const Tavrin::Program* traceIn (const juce::String& folder, const std::string& name)
    {
        // Null stands for a missing folder as well as for a missing trace in an existing one, so a
        // null result alone does not tell which.
        auto& banks = processor->getNeuralTraceManager().traceBanks;
        const int b = banks.findBankIndex (Tavrin::juce_ext::fromJuce (folder));
        if (b < 0)
            return nullptr;
        const auto& bank = banks.getBank (b);
        const int p = bank.findProgramIndex (Tavrin::String (name));
        return p < 0 ? nullptr : &bank.getProgram (p);
    }
    // The card keeps ownership. A key press can close the dialog or bring up a new one, so fetch
    // the pointer again after each press instead of storing it.
    juce::AlertWindow* dialog (SwapnelItem& c) { return c.saveModal.get(); }
    // Opens the download dialog and saves into the folder typed (or chosen, with id > 1).
    void saveInto (SwapnelItem& c, const juce::String& typed, int choiceId = 1)
    {
        // The ASSERTs in this helper leave only the helper when they fail; the calling test
        // carries on with its own checks.
        click (c.downloadButton);
        ASSERT_NE (dialog (c), nullptr);
        // The Return key below is meant for this dialog, so it has to be the alert in front.
        ASSERT_EQ (modalAlert(), dialog (c));
        if (choiceId > 1)
        {
            // A combo box reports a new selection asynchronously by default, so the messages are
            // pumped before Return; otherwise the dialog could be confirmed before it had reacted
            // to the choice.
            dialog (c)->getComboBoxComponent ("BankNameChoice")->setSelectedId (choiceId);
            pumpPendingMessages();
        }
        else
            dialog (c)->getTextEditor ("BankName")->setText (typed, false);
        press (juce::KeyPress::returnKey);
        ASSERT_TRUE (waitIdle());
    }
};
} // namespace

TEST_F (CardTest, TheTrashCanIsOnOwnItemsAndTheBadgeOnUsersBeyondRegular)
{
    // The checks in the loop would also pass on a page with no own items or no badges. The two
    // counts prove that both kinds of card were really seen.
    int own = 0, badged = 0;
    for (auto& c : pageAt (0).items)
    {
        SCOPED_TRACE (c->entity.name);
        EXPECT_EQ (c->deleteButton.isVisible(), c->entity.belongs);
        // An empty std::function converts to false: a card of someone else's item has no delete
        // handler at all, besides the button being hidden.
        EXPECT_EQ ((bool)c->deleteButton.onClick, c->entity.belongs);
        EXPECT_EQ (c->badge != nullptr, c->entity.userType != "regular");
        EXPECT_EQ (c->authorLabel.getText().toStdString(), c->entity.userName);
        EXPECT_EQ (c->nameLabel.getTooltip().toStdString(), c->entity.name);
        // The tooltip carries the full name while the label may show a cut one. The expected text
        // is worked out from the width inside the label's border, so the check holds whatever size
        // the card has.
        EXPECT_EQ (c->nameLabel.getText(),
                   SwapnelItem::fittedTitle (
                       c->nameLabel.getTooltip(), c->nameLabel.getFont(),
                       (float)c->nameLabel.getBorderSize().subtractedFrom (c->nameLabel.getLocalBounds()).getWidth()));
        EXPECT_TRUE (c->detailsEditor.getText().startsWith ("Type: "));
        if (c->badge != nullptr)
        {
            // Right after the end of the name.
            EXPECT_GT (c->badge->getDrawableBounds().transformedBy (c->badge->getTransform()).getX(),
                       (float)c->authorLabel.getX()
                           + c->authorLabel.getFont().getStringWidthFloat (c->authorLabel.getText()));
        }
        own += c->entity.belongs ? 1 : 0;
        badged += c->badge != nullptr ? 1 : 0;
    }
    EXPECT_GT (own, 0);
    EXPECT_GT (badged, 0);
}

TEST_F (CardTest, LikingAndUnlikingChangeTheCountOnlyOnSuccess)
{
    auto& c = cardInView ([] (const SwapnelItem& s) { return ! s.entity.liked; });
    // Taken before the first click, because the entity's own count changes as soon as a like
    // succeeds.
    const int likes = c.entity.likeCount;
    click (c.likeButton);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (c.entity.likeCount, likes + 1);
    EXPECT_TRUE (c.entity.liked);
    EXPECT_EQ (c.likesLabel.getText(), juce::String (likes + 1));
    // The same button now sends the opposite request, because the item is liked.
    click (c.likeButton);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (c.likesLabel.getText(), juce::String (likes));
    EXPECT_FALSE (c.entity.liked);
    const auto likesSent = service().requests();
    // The path holds the item's id, so these counts show that each of the two clicks sent exactly
    // one request for this card.
    EXPECT_EQ (requestsTo ("POST", path ("/v1/actions/like", c)).size(), 1u);
    EXPECT_EQ (requestsTo ("DELETE", path ("/v1/actions/like", c)).size(), 1u);

    // The item is not liked at this point, so the next click is a like and a fault on POST is
    // enough to hit it. The body "ignored" must not show up: for a status of 500 the alert gives
    // the client's general server error text instead.
    addFault ("POST", "/v1/actions/like/*", KorvelStandin::Fault::Kind::status, 500, "ignored");
    click (c.likeButton);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (alertText(), std::string ("Item Like Failed. ") + Korvel::SwapnelClient::serverErrorText);
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (c.likesLabel.getText(), juce::String (likes));
    EXPECT_FALSE (c.entity.liked);
}

TEST_F (CardTest, ADownloadLandsInTheTypedFolderCleanedAndCountsOnceSaved)
{
    auto& c = cardInView ([] (const SwapnelItem& s) { return ! s.entity.downloaded; });
    const int downloads = c.entity.downloadCount;
    // The window's trace browser, counted on its way.
    struct CountedBrowser final : Korvel::SwapnelTraceBrowserPage
    {
        // The real page is still called through this pointer, so the window's table is rebuilt as
        // usual while the calls are counted.
        Korvel::SwapnelTraceBrowserPage* inner = nullptr;
        int rebuilds = 0;
        void rebuildTableData() override
        {
            ++rebuilds;
            inner->rebuildTableData();
        }
    } browser;
    auto* binding = dynamic_cast<Korvel::KorvelSwapnelImpl*> (&manager().getPluginInterface());
    ASSERT_NE (binding, nullptr);
    ASSERT_NE (binding->traceBrowser, nullptr);
    browser.inner = binding->traceBrowser;
    // The binding now points to an object on this test's stack; inner keeps the real page for
    // forwarding and for putting it back at the end.
    binding->traceBrowser = &browser;
    click (c.downloadButton);
    ASSERT_NE (dialog (c), nullptr);
    auto* choice = dialog (c)->getComboBoxComponent ("BankNameChoice");
    EXPECT_EQ (choice->getNumItems(), 1); // no trace folders yet: only "Create new"
    EXPECT_EQ (choice->getItemText (0), "Create new");
    // The name field has no label: empty, it says what it is for.
    EXPECT_EQ (dialog (c)->getTextEditor ("BankName")->getTextToShowWhenEmpty(), "Name of the new folder");
    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (dialog (c), nullptr);

    // The outer spaces, the leading dots, the slash and the question mark all go, which leaves
    // "MyFolder" both as the bank's name and as the directory on disk.
    saveInto (c, "  ..My/Folder?  ");
    EXPECT_EQ (alertText(), "none");
    EXPECT_EQ (dialog (c), nullptr);
    const auto* trace = traceIn ("MyFolder", c.entity.name);
    ASSERT_NE (trace, nullptr);
    ASSERT_TRUE (trace->hasMetadata ("User"));
    EXPECT_EQ (trace->getMetadataEntry ("User").value.toString().toStdString(), c.entity.userName);
    juce::Array<juce::File> files;
    userTraces().getChildFile ("MyFolder").findChildFiles (files, juce::File::findFiles, false);
    EXPECT_EQ (files.size(), 1);
    // The card counts a download only when the trace has been stored; the clash further down
    // leaves this number as it is.
    EXPECT_EQ (c.entity.downloadCount, downloads + 1);
    EXPECT_EQ (c.downloadsLabel.getText(), juce::String (downloads + 1));
    EXPECT_TRUE (c.entity.downloaded);
    EXPECT_EQ (browser.rebuilds, 1);
    EXPECT_EQ (requestsTo ("POST", path ("/v1/actions/download", c)).size(), 1u);

    // Into the same folder again: the clash, and the dialog comes back as it was.
    saveInto (c, {}, 2);
    // Choice 2 is the entry right after "Create new", here the only folder, "MyFolder". With a
    // choice above 1 saveInto does not use the typed text, hence the empty argument.
    EXPECT_EQ (alertText(), "Error. A Trace named '" + c.entity.name
                                + "' already exists in 'MyFolder'. Please remove it and try again or choose another "
                                  "name or folder.");
    press (juce::KeyPress::returnKey);
    ASSERT_NE (dialog (c), nullptr);
    EXPECT_EQ (modalAlert(), dialog (c));
    EXPECT_EQ (dialog (c)->getTextEditorContents ("BankName"), "MyFolder");
    // An existing folder is still chosen, so its name is shown in the text field but cannot be
    // edited.
    EXPECT_FALSE (dialog (c)->getTextEditor ("BankName")->isEnabled());
    press (juce::KeyPress::escapeKey);
    // The refused save adds neither a download nor a rebuild of the trace browser.
    EXPECT_EQ (c.entity.downloadCount, downloads + 1);
    EXPECT_EQ (browser.rebuilds, 1);
    // The counting page dies with this function, so the binding must get the real one back before
    // the end.
    binding->traceBrowser = browser.inner;
}

// The stand-in's files hold only the trace's name: what the card showed comes with the item,
// and the stored trace (what the trace browser's columns read) keeps it.
TEST_F (CardTest, ADownloadedTraceKeepsTheItemsDetails)
{
    // Empty values of an item are not copied into the trace, so an item without a cabinet would
    // fail the hasMetadata check below.
    auto& c = cardInView (
        [] (const SwapnelItem& s) {
            return ! s.entity.downloaded && s.entity.entityMetadata.getProperty ("Cabinet", {}).toString().isNotEmpty();
        });
    saveInto (c, "Details");
    EXPECT_EQ (alertText(), "none");
    const auto* trace = traceIn ("Details", c.entity.name);
    ASSERT_NE (trace, nullptr);
    const auto& metadata = c.entity.entityMetadata;
    for (const char* key : { "TraceType", "InstrumentType", "GainType", "Amplifier", "Cabinet", "Microphone", "Notes" })
    {
        SCOPED_TRACE (key);
        ASSERT_TRUE (trace->hasMetadata (key));
        // Both sides are compared as text, whatever type the value has in the item or in the
        // trace.
        EXPECT_EQ (trace->getMetadataEntry (key).value.toString().toStdString(),
                   metadata.getProperty (key, {}).toString().toStdString());
    }
    // The file's own values stay; empty ones the item names nothing for stay out.
    Tavrin::Program own;
    own.addMetadata ("InstrumentType", Tavrin::Variant ("Bass"));
    Korvel::KorvelSwapnelProgram program (own);
    // A DynamicObject is reference counted. The var built from it further down takes that
    // ownership, so the raw pointer must not be used after that call.
    auto* item = new juce::DynamicObject();
    item->setProperty ("InstrumentType", "Guitar");
    item->setProperty ("GainType", "Clean");
    item->setProperty ("Stomp", "");
    program.addItemMetadata (juce::var (item));
    // InstrumentType is "Bass" in the file and "Guitar" in the item, so "Bass" stays. GainType is
    // only in the item and is added, while the empty Stomp is left out.
    EXPECT_EQ (program.program.getMetadataEntry ("InstrumentType").value.toString(), Tavrin::String ("Bass"));
    EXPECT_EQ (program.program.getMetadataEntry ("GainType").value.toString(), Tavrin::String ("Clean"));
    EXPECT_FALSE (program.program.hasMetadata ("Stomp"));
    // A value that is not an object has no properties to offer, so the call must pass without
    // adding anything.
    program.addItemMetadata (juce::var ("not an object"));
    EXPECT_FALSE (program.program.hasMetadata ("TraceType"));
}

TEST_F (CardTest, AFailedDownloadLeavesTheLibraryAndTheCardAsTheyWere)
{
    using K = KorvelStandin::Fault::Kind;
    struct Case
    {
        const char* name;
        const char* typed;
        std::optional<KorvelStandin::Fault> fault;
        std::string shown;
        // Whether the download dialog is back once the error has been dismissed.
        bool reopens;
    };
    // The cases follow a download step by step: the folder name, the request, the shape of its
    // answer, the address in it, the file and its parsing. "...." cleans to an empty name, and it
    // is the only case that brings the dialog back.
    const Case cases[] = {
        { "a name of dots", "....", {}, "Error. Please enter folder name", true },
        { "the request fails", "Fails",
          KorvelStandin::Fault { "POST", "/v1/actions/download/*", K::status, 500, "x", 0, -1 },
          std::string ("Error. ") + Korvel::SwapnelClient::serverErrorText, false },
        { "not an object", "Fails",
          KorvelStandin::Fault { "POST", "/v1/actions/download/*", K::arrayBody, 200, "", 0, -1 },
          "Error. Invalid response", false },
        { "no url", "Fails", KorvelStandin::Fault { "POST", "/v1/actions/download/*", K::status, 200, "", 0, -1 },
          "Error. Error while downloading Trace.", false },
        { "the file is gone", "Fails", KorvelStandin::Fault { "GET", "/storage/*", K::status, 404, "", 0, -1 },
          "Error. Error while downloading Trace.", false },
        { "a garbage file", "Fails", KorvelStandin::Fault { "GET", "/storage/*", K::notJson, 200, "", 0, -1 },
          "Error. Error while parsing downloaded Trace.", false },
    };
    // One card serves all the cases, which works because every failure must leave it not
    // downloaded.
    auto& c = cardInView ([] (const SwapnelItem& s) { return ! s.entity.downloaded; });
    const int downloads = c.entity.downloadCount;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // Without this, the fault of the case before would still be set and could answer first.
        service().clearFaults();
        if (k.fault)
            service().addFault (*k.fault);
        saveInto (c, k.typed);
        EXPECT_EQ (alertText(), k.shown);
        press (juce::KeyPress::returnKey);
        EXPECT_EQ (dialog (c) != nullptr, k.reopens);
        if (k.reopens)
        {
            EXPECT_EQ (modalAlert(), dialog (c));
            // The dialog returns with the text as it was typed, not with the cleaned name, which
            // would be empty here.
            EXPECT_EQ (dialog (c)->getTextEditorContents ("BankName"), juce::String (k.typed));
            press (juce::KeyPress::escapeKey);
        }
        EXPECT_EQ (c.entity.downloadCount, downloads);
        EXPECT_FALSE (c.entity.downloaded);
        // A folder made before a later step failed would show up here, either as a bank in the
        // library or as a directory on disk.
        EXPECT_EQ (processor->getNeuralTraceManager().traceBanks.findBankIndex ("Fails"), -1);
        EXPECT_FALSE (userTraces().getChildFile ("Fails").exists());
    }
}

TEST_F (CardTest, DeletingAnOwnItemAsksFirstThenReloadsTheList)
{
    auto& c = cardInView ([] (const SwapnelItem& s) { return s.entity.belongs; });
    // Copied out of the card, because the reload after a successful delete replaces the list and
    // the reference c must not be used from then on.
    const std::string id = c.entity.id, route = path ("/v1/presets", c);
    click (c.deleteButton);
    EXPECT_EQ (alertText(), "Warning. Are you sure you want to delete item from Swapnel?");
    press (juce::KeyPress::escapeKey);
    ASSERT_TRUE (waitIdle());
    // Escape counts as a no, so nothing may have been sent.
    EXPECT_TRUE (requestsTo ("DELETE", route).empty());

    // The fault has to hit the first DELETE only, since the second attempt below goes through. The
    // text sent with a 403 is shown to the user, unlike that of a 500.
    addFault ("DELETE", "/v1/presets/*", KorvelStandin::Fault::Kind::status, 403, "Not yours.", 1);
    click (c.deleteButton);
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (alertText(), "Item Delete Failed. Not yours.");
    press (juce::KeyPress::returnKey);
    // The one query is the one that filled the page when it opened.
    EXPECT_EQ (listQueries().size(), 1u); // not reloaded

    click (c.deleteButton); // the same card: nothing was reloaded
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (waitIdle());
    // The refused attempt and the successful one; the cancelled question adds none.
    EXPECT_EQ (requestsTo ("DELETE", route).size(), 2u);
    // An ASSERT, because calling back() on an empty list would be undefined.
    ASSERT_EQ (listQueries().size(), 2u);
    EXPECT_EQ (listQueries().back(), "product_type=korvel&page=1&page-size=33&sort=desc_popularity");
    EXPECT_EQ (findCard ([&] (const SwapnelItem& s) { return s.entity.id == id; }), nullptr);
}

TEST (SwapnelItemNames, AFolderNameIsCleanedLikeAFileName)
{
    // Dots are dropped at the start only, and a space inside the name stays: the colon and the
    // quotes go from the fourth name, leaving "Amp Clean". An empty result is what the download
    // dialog answers with "Please enter folder name".
    const std::pair<const char*, const char*> cases[] = {
        { "  ..My/Folder?  ", "MyFolder" }, { "....", "" },          { "   ", "" },
        { "Amp: \"Clean\"", "Amp Clean" },  { ".hidden", "hidden" }, { "Plain", "Plain" },
    };
    for (const auto& [typed, cleaned] : cases)
        EXPECT_EQ (SwapnelItem::cleanFolderName (typed), juce::String (cleaned)) << typed;
}

// A title a little too long shows whole, narrowed; a longer one is cut after a whole word.
TEST (SwapnelItemNames, ATitleNarrowsAStepThenLosesWholeWords)
{
    const juce::Font font (20.0f);
    const juce::String name ("Twin Reverb Trace 40");
    // The rooms are derived from measured widths, so the cases hold for whatever typeface the
    // machine provides.
    const float whole = font.getStringWidthFloat (name);
    struct Case
    {
        float room;
        juce::String shown;
    };
    // A shortened title is narrowed too, so its room is its own width times titleSqueeze; the
    // extra 0.5 keeps float rounding from deciding the case. At 5 pixels not even "Twin..." fits,
    // and the full name is returned.
    const Case cases[] = {
        { whole, name },
        { whole * 0.9f, name }, // "40" alone would not fit: narrowed instead
        { font.getStringWidthFloat ("Twin Reverb...") * SwapnelItem::titleSqueeze + 0.5f, "Twin Reverb..." },
        { font.getStringWidthFloat ("Twin...") * SwapnelItem::titleSqueeze + 0.5f, "Twin..." },
        { 5.0f, name }, // not even a word: the label's own cut
    };
    for (const auto& c : cases)
        EXPECT_EQ (SwapnelItem::fittedTitle (name, font, c.room), c.shown) << c.room;
}

// One shadow serves every card of a size; a few sizes are kept, never more, and the window
// caches' release lets them go.
TEST (SwapnelItemShadows, AFewSizesAreKeptAndTheReleaseLetsThemGo)
{
    // These tests have no fixture, so JUCE is started here and shut down when the test ends.
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::DropShadow shadow (juce::Colours::black, 8, {});
    // Sizes left by earlier tests would count towards the limit and make the numbers below wrong.
    SwapnelItem::releaseShadowImages();
    // the count of an image's holders: the cache and this test, or this test alone
    const auto first = SwapnelItem::shadowImage (100, 100, shadow);
    // Comparing two juce::Image objects asks whether they share the same pixel data, not whether
    // they look alike.
    EXPECT_TRUE (SwapnelItem::shadowImage (100, 100, shadow) == first); // shared, not made again
    // Widths 101 to 103 join 100 to make four sizes. The results are dropped at once, so that only
    // the cache holds these images.
    for (int width : { 101, 102, 103 })
        (void)SwapnelItem::shadowImage (width, 100, shadow);
    EXPECT_EQ (first.getReferenceCount(), 2); // four sizes fit
    const auto fifth = SwapnelItem::shadowImage (104, 100, shadow);
    EXPECT_EQ (first.getReferenceCount(), 1); // a fifth lets the old ones go
    // The newest size is kept even though its arrival cleared the older ones: one holder is the
    // cache, the other is this test.
    EXPECT_EQ (fifth.getReferenceCount(), 2);
    SwapnelItem::releaseShadowImages();
    // Release drops only the cache's own reference, so an image that someone still holds stays
    // valid.
    EXPECT_EQ (fifth.getReferenceCount(), 1);
}

} // namespace SharingTesting
