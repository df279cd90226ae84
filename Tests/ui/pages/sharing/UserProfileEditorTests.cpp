// The own profile's editor and its flow: the chosen picture, what saveChanges sends, and the
// User button through "Edit Profile" with OK, Cancel and a failing service.

#include "UserProfileTestSupport.h"
#include "support/TemporaryFolder.h"
#include "ui/pages/sharing/UserProfileEditor.h"

namespace ProfileTesting
{
namespace
{
using Korvel::UserProfileEditor;

// The left splitX columns are red and the rest blue, both opaque, so one sampled pixel tells which
// side of the split it came from. With a width of 301 and splitX 50, columns 0 to 49 are red and
// 50 to 300 blue.
juce::Image twoColour (int width, int height, int splitX)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, splitX, height);
    g.setColour (juce::Colours::blue);
    g.fillRect (splitX, 0, width - splitX, height);
    return image;
}

// Tests the editor placed straight into the frame, with no pop-up around it. Since no pop-up owns
// it here, a test ends its life itself with view.reset(), in the same place where the pop-up would
// delete it.
class EditorTest : public ProfileTest
{
public:
    // Builds the editor on first use and again after each view.reset(), with the user's record as
    // it stands at that moment. References to the old editor or its children must not be kept
    // across a reset.
    UserProfileEditor& editor()
    {
        if (view == nullptr)
        {
            view = std::make_unique<UserProfileEditor> (record ("korvel_demo"), *mainPage, *manager);
            frame.addAndMakeVisible (*view);
            Korvel::Testing::pumpMessagesUntil ([&] { return view->isProfileImageReady(); }, 15000);
        }
        return *view;
    }
    // An invalid image stands for "not a picture": the file then holds plain text under the given
    // name, whatever its extension. FileOutputStream appends to an existing file, so use each name
    // once per test.
    juce::File pictureFile (const juce::String& name, const juce::Image& image)
    {
        const auto file = juce::File (juce::String (folder.path().string())).getChildFile (name);
        if (image.isValid())
        {
            // The stream is closed at the end of this block, so the PNG is complete on disk before
            // the file is returned.
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        else
            file.replaceWithText ("no picture here");
        return file;
    }
    // Goes the way a user would: click the change button, get the file from the chooser, wait for
    // the decoding. On return the editor has either taken the picture or turned it down.
    void choose (const juce::File& file)
    {
        seams.answerFileChooserWith ({ file });
        click (editor().changeImageButton);
        Korvel::Testing::pumpPendingMessages(); // the chooser answers later
        // This wait means something only after the pump above: until the chooser has answered, no
        // decoding has begun and the condition would hold at once.
        Korvel::Testing::pumpMessagesUntil ([&] { return ! editor().isDecodingPicture(); }, 15000);
        Korvel::Testing::pumpPendingMessages();
    }

protected:
    // The user-info posts the stand-in received, each as its parts' names.
    std::vector<std::vector<std::string>> posts()
    {
        // A part with a file name is listed by that name instead of its body, which keeps the JPEG
        // bytes out of the comparison. Parts stay in the order received, so the expected lists
        // depend on that order too.
        std::vector<std::vector<std::string>> out;
        for (const auto& r : service->requests())
            if (r.method == "POST" && r.path == "/v1/user_info")
            {
                out.emplace_back();
                for (const auto& p : r.parts)
                    out.back().push_back (p.name + "=" + (p.fileName.empty() ? p.body : p.fileName));
            }
        return out;
    }
    // Searches from the newest request back and gives null if no request has such a part. The
    // pointer leads into the static copy, so it outlives this call but is invalid after the next
    // one.
    const KorvelStandin::FormPart* lastPart (const std::string& name)
    {
        static std::vector<KorvelStandin::LoggedRequest> kept;
        kept = service->requests();
        for (auto r = kept.rbegin(); r != kept.rend(); ++r)
            for (const auto& p : r->parts)
                if (p.name == name)
                    return &p;
        return nullptr;
    }
    // Waits until the "Uploading" alert is gone and the manager has no job left. That says the
    // work has ended, not that anything was sent, which is why callers look at posts() as well.
    bool saved()
    {
        return Korvel::Testing::pumpMessagesUntil (
            [&] { return alertTitled ("Uploading") == nullptr && manager->getNumPendingJobs() == 0; }, 15000);
    }

    // Members are destroyed in reverse order, so the editor goes before the folder its pictures
    // were read from.
    KorvelTest::TemporaryFolder folder { "korvel-profile-pictures" };
    std::unique_ptr<UserProfileEditor> view;
};

TEST (UserProfileEditorPicture, TheCentredSquareBecomesA220PixelJpeg)
{
    Korvel::Testing::HeadlessGui gui;
    // The crop starts at half the surplus, rounded down: 301 - 200 leaves 101 columns, of which 50
    // go on the left and 51 on the right. The portrait case does the same with rows.
    EXPECT_EQ (Korvel::UserProfilePictureCache::centredSquare (301, 200), juce::Rectangle<int> (50, 0, 200, 200));
    EXPECT_EQ (Korvel::UserProfilePictureCache::centredSquare (200, 301), juce::Rectangle<int> (0, 50, 200, 200));

    // Red in the 50 columns the crop drops, blue in the square.
    const auto picture = UserProfileEditor::preparePicture (twoColour (301, 200, 50));
    ASSERT_TRUE (picture.has_value());
    // The square keeps the source's resolution of 200; only the upload is scaled to 220. Its first
    // pixel being blue proves the crop starts at column 50, as column 49 is still red.
    EXPECT_EQ (picture->square.getBounds(), juce::Rectangle<int> (0, 0, 200, 200));
    EXPECT_EQ (picture->square.getPixelAt (0, 0), juce::Colour (juce::Colours::blue));

    // A transparent PNG goes up as an opaque JPEG of 220 x 220.
    juce::Image clear (juce::Image::ARGB, 640, 480, true);
    const auto upload = UserProfileEditor::preparePicture (clear);
    ASSERT_TRUE (upload.has_value());
    // The stream reads the upload's memory without copying it, so upload has to outlive it.
    juce::MemoryInputStream in (upload->upload, false);
    juce::JPEGImageFormat jpeg;
    EXPECT_TRUE (jpeg.canUnderstand (in));
    // canUnderstand has consumed the first bytes, and decoding needs the stream from its start.
    in.setPosition (0);
    const auto decoded = jpeg.decodeImage (in);
    EXPECT_EQ (decoded.getWidth(), 220);
    EXPECT_EQ (decoded.getHeight(), 220);
    EXPECT_FALSE (UserProfileEditor::preparePicture ({}).has_value());
}

// What OK sends for each kind of edit: one multipart post with the empty "placeholder" always,
// "bio" only when the text changed, "profile_pic" only for a chosen picture.
TEST_F (EditorTest, SaveChangesSendsWhatChangedAsOneForm)
{
    // Both files are captured by reference in the lambdas below, so they are made before the table
    // and live as long as it.
    const auto png = pictureFile ("wide.png", twoColour (301, 200, 50));
    const auto text = pictureFile ("not-a-picture.png", {});
    struct Case
    {
        const char* what;
        std::function<void (EditorTest&)> edit;
        std::vector<std::string> parts; // empty: nothing sent
    } cases[] = {
        { "no change", [] (EditorTest&) {}, {} },
        { "not a picture", [&] (EditorTest& t) { t.choose (text); }, {} },
        { "typed and restored",
          [] (EditorTest& t)
          {
              // The text ends as it began, yet the form is expected to carry the bio: a change
              // notice counts as an edit, with no comparison against the stored text.
              const auto old = t.editor().bioEditor.getText();
              t.editor().bioEditor.setText ("x", true);
              t.editor().bioEditor.setText (old, true);
          },
          { "bio=The demo account of the stand-in.", "placeholder=placeholder" } },
        { "bio only",
          [] (EditorTest& t) { t.editor().bioEditor.setText ("New words", true); },
          { "bio=New words", "placeholder=placeholder" } },
        { "cleared bio",
          [] (EditorTest& t) { t.editor().bioEditor.setText ({}, true); },
          { "bio=", "placeholder=placeholder" } },
        { "picture only",
          [&] (EditorTest& t) { t.choose (png); },
          { "placeholder=placeholder", "profile_pic=profile_pic" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs a new editor, since edit marks of the previous one would add parts to
        // this form. The editor's own fetches may land in the log as well, but posts() picks out
        // only the user-info posts.
        view.reset();
        service->clearRequests();
        c.edit (*this);
        Korvel::Testing::pumpPendingMessages(); // text changes reach the editor later
        editor().saveChanges();
        view.reset(); // the pop-up deletes the editor right after OK
        ASSERT_TRUE (saved());
        const auto sent = posts();
        if (c.parts.empty())
            EXPECT_TRUE (sent.empty());
        else
        {
            ASSERT_EQ (sent.size(), 1u);
            EXPECT_EQ (sent[0], c.parts);
        }
    }
    // The chooser was asked as the editor asks; the picture sent is the 220 x 220 JPEG.
    ASSERT_FALSE (seams.fileChoosers().empty());
    EXPECT_EQ (seams.fileChoosers().back().title, "Choose Profile Image");
    EXPECT_EQ (seams.fileChoosers().back().patterns, "*.png;*.jpg;*.jpeg");
    // The log is cleared at the start of each case, so this finds the picture of the last one.
    const auto* sentPicture = lastPart ("profile_pic");
    ASSERT_NE (sentPicture, nullptr);
    juce::MemoryInputStream in (sentPicture->body.data(), sentPicture->body.size(), false);
    const auto decoded = juce::JPEGImageFormat().decodeImage (in);
    EXPECT_EQ (decoded.getWidth(), 220);
    // JPEG is lossy, so the middle of the blue square is compared with a tolerance of 8 instead of
    // exactly.
    EXPECT_NEAR (decoded.getPixelAt (110, 110).getBlue(), 255, 8);
}

// Two ways a choice can fail: a file whose content is no picture, and a path that does not exist.
// Neither may mark the editor as edited, or OK would send a form for it.
TEST_F (EditorTest, AChosenFileThatIsNoPictureKeepsThePictureInForce)
{
    auto& e = editor();
    const auto before = e.getUserInfo().image;
    const auto text = pictureFile ("text.png", {});
    choose (text);
    EXPECT_FALSE (e.imageChanged);
    EXPECT_FALSE (e.hasUnsavedChanges());
    choose (juce::File (juce::String (folder.path().string())).getChildFile ("missing.png"));
    EXPECT_FALSE (e.imageChanged);
}

// The editor is already gone when the refusal arrives, so the error has to be reported without it.
TEST_F (EditorTest, AFailedUploadSaysErrorWithAClose)
{
    // The fault is limited to POST, so reads of the same route still work.
    service->addFault (fault ("POST", "/v1/user_info", KorvelStandin::Fault::Kind::status, 500));
    editor().bioEditor.setText ("Refused", true);
    Korvel::Testing::pumpPendingMessages();
    editor().saveChanges();
    view.reset();
    ASSERT_TRUE (waitForAlert ("Error"));
    auto* alert = alertTitled ("Error");
    EXPECT_EQ (messageOf (*alert), Korvel::SwapnelClient::serverErrorText);
    ASSERT_EQ (alert->getNumButtons(), 1);
    EXPECT_NE (buttonOf (*alert, "Close"), nullptr);
    window->key (juce::KeyPress (juce::KeyPress::escapeKey));
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (alertTitled ("Error"), nullptr);
}

// The User button of the sharing page: the profile fetched, the editor shown in "Edit Profile"
// once its picture is there, Cancel sending nothing and OK sending the edit.
class FlowTest : public ProfileTest
{
protected:
    // These tests click the page's own button, so unlike in EditorTest the page itself needs a
    // size and a place in the frame.
    void SetUp() override
    {
        ProfileTest::SetUp();
        mainPage->setBounds (0, 0, 980, 637);
        frame.addAndMakeVisible (*mainPage);
    }
    // Looks among the direct children of the "Edit Profile" pop-up and gives null if either is
    // missing. The editor goes with its pop-up, so ask again after each opening.
    UserProfileEditor* shownEditor()
    {
        if (auto* popup = alertTitled ("Edit Profile"))
            for (auto* child : popup->getChildren())
                if (auto* e = dynamic_cast<UserProfileEditor*> (child))
                    return e;
        return nullptr;
    }
};

TEST_F (FlowTest, TheUserButtonOpensEditProfileAndOkSavesTheEdit)
{
    // The picture comes 200 ms late. A pop-up shown before its picture had arrived would therefore
    // fail the isProfileImageReady check below.
    delay ("GET", "/storage/*", 200);
    click (mainPage->userButton);
    ASSERT_TRUE (waitForAlert ("Edit Profile"));
    auto* e = shownEditor();
    ASSERT_NE (e, nullptr);
    EXPECT_TRUE (e->isProfileImageReady());
    EXPECT_EQ (e->bioEditor.getText(), "The demo account of the stand-in.");
    EXPECT_EQ (requestsTo ("/v1/user_info"), 1);
    EXPECT_EQ (requestsTo ("/storage/"), 1);

    window->key (juce::KeyPress (juce::KeyPress::escapeKey));
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (alertTitled ("Edit Profile"), nullptr);

    click (mainPage->userButton);
    ASSERT_TRUE (waitForAlert ("Edit Profile"));
    e = shownEditor();
    ASSERT_NE (e, nullptr);
    e->bioEditor.setText ("Edited in the window", true);
    auto* popup = alertTitled ("Edit Profile");
    click (*buttonOf (*popup, "OK"));
    // Four requests in all: one read for each of the two openings, the post, and the read back
    // after it.
    Korvel::Testing::pumpMessagesUntil ([&] { return requestsTo ("/v1/user_info") == 4; }, 15000);
    settle();
    EXPECT_EQ (alertTitled ("Edit Profile"), nullptr);
    EXPECT_EQ (record ("korvel_demo").bio, "Edited in the window");
    // Once stored, the profile is read back for the page's header.
    EXPECT_EQ (requestLines ("/v1/user_info"),
               (std::vector<std::string> { "GET /v1/user_info", "GET /v1/user_info", "POST /v1/user_info",
                                           "GET /v1/user_info" }));
}

TEST_F (FlowTest, AServerErrorShowsErrorAndNoPopup)
{
    service->addFault (fault ("GET", "/v1/user_info", KorvelStandin::Fault::Kind::status, 500));
    click (mainPage->userButton);
    ASSERT_TRUE (waitForAlert ("Error"));
    EXPECT_EQ (messageOf (*alertTitled ("Error")), Korvel::SwapnelClient::serverErrorText);
    // That no pop-up appears can only be shown by giving it time to, hence the further 100 ms.
    Korvel::Testing::pumpMessages (100);
    EXPECT_EQ (alertTitled ("Edit Profile"), nullptr);
}
} // namespace
} // namespace ProfileTesting
