// The profile flow in the real window on a real processor, through the window's own sharing
// manager: the sharing page's User button signs in with the development account, opens "Edit
// Profile", and OK saves the edited description on the stand-in.

#include "SharingTestSupport.h"

#include "core/io/File.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "sharing/SwapnelTokenStore.h"
#include "support/MessagePump.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"
#include "ui/editor/KorvelProfilerAudioProcessorEditor.h"
#include "ui/look/AlertManager.h"
#include "ui/pages/sharing/UserProfileEditor.h"

namespace ProfileTesting
{

namespace
{
// Lists a visible alert before the ones nested in it. The root itself is not tested, and the
// children of a hidden alert are still searched, since visibility is checked on the alert alone.
std::vector<juce::AlertWindow*> shownAlerts (juce::Component& root)
{
    std::vector<juce::AlertWindow*> found;
    for (auto* child : root.getChildren())
    {
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (child); alert != nullptr && alert->isVisible())
            found.push_back (alert);
        for (auto* inner : shownAlerts (*child))
            found.push_back (inner);
    }
    return found;
}

// Expects the editor as a direct child of the alert. Null means the pop-up is not there yet, which
// lets the test poll with this function. The pointer belongs to the component tree and is good
// only while that alert exists.
Korvel::UserProfileEditor* editProfileEditor (juce::Component& root)
{
    for (auto* alert : shownAlerts (root))
        if (alert->getName() == "Edit Profile")
            for (auto* child : alert->getChildren())
                if (auto* editor = dynamic_cast<Korvel::UserProfileEditor*> (child))
                    return editor;
    return nullptr;
}
} // namespace

TEST (UserProfileWindow, TheUserButtonEditsTheOwnProfileThroughTheWindowsManager)
{
    // The binary's stand-in, which the window's own manager reaches (SharingEnvironment.cpp).
    auto* service = SharingTesting::StandinOnLoopback::get().service.get();
    ASSERT_NE (service, nullptr);
    service->clearRequests();
    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    Korvel::Testing::SeamRecorder seams;
    seams.setShowing (true);
    // Without stored tokens the window cannot go on with a session left by an earlier test and has
    // to sign in itself.
    ASSERT_TRUE (Korvel::SwapnelTokenStore::getInstance().clear().wasOk());
    // Comes before the editor is created, because the result is cast to this editor type; another
    // type would give null and fail the assertion below.
    Korvel::KorvelProfilerAudioProcessorEditor::installAsProcessorEditor();
    Korvel::KorvelProfilerAudioProcessor processor;
    std::unique_ptr<Korvel::KorvelProfilerAudioProcessorEditor> editor (
        dynamic_cast<Korvel::KorvelProfilerAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    Korvel::Testing::HeadlessWindow window (*editor);
    auto& page = editor->getSharingPanel();
    page.setVisible (true);
    // Showing the page signs in and loads its items first, behind a modal progress alert.
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [&] { return processor.getSwapnelManager().getNumPendingJobs() == 0 && shownAlerts (window.root()).empty(); },
        20000));
    Korvel::Testing::pumpMessages (100);

    auto& button = page.userButton;
    window.click (window.root().getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat());
    // The result is kept instead of asserted at once, so that a timeout can first be described:
    // the alerts on show, the recorded boxes, the pending jobs and each request with its status.
    const bool opened =
        Korvel::Testing::pumpMessagesUntil ([&] { return editProfileEditor (window.root()) != nullptr; }, 20000);
    std::string seen;
    for (auto* a : shownAlerts (window.root()))
        seen += a->getName().toStdString() + " [" + a->getDescription().toStdString() + "] ";
    for (const auto& b : seams.boxes())
        seen += "box " + b.options.getTitle().toStdString() + ": " + b.options.getMessage().toStdString() + "; ";
    seen += "jobs " + std::to_string (processor.getSwapnelManager().getNumPendingJobs()) + "; ";
    for (const auto& r : service->requests())
        seen += r.method + " " + r.target + " " + std::to_string (r.status) + "; ";
    ASSERT_TRUE (opened) << seen << " button " << button.getScreenBounds().toString() << " page "
                         << page.getBounds().toString();
    auto* profile = editProfileEditor (window.root());
    ASSERT_NE (profile, nullptr);
    EXPECT_EQ (profile->getUserInfo().name, SharingTesting::signedInUser);
    // Passing true makes JUCE announce the change through a posted message, so the queue is pumped
    // before OK is clicked.
    profile->bioEditor.setText ("Saved from the window", true);
    Korvel::Testing::pumpPendingMessages();
    for (auto* alert : shownAlerts (window.root()))
        if (alert->getName() == "Edit Profile")
            for (auto* child : alert->getChildren())
                if (auto* ok = dynamic_cast<juce::TextButton*> (child); ok != nullptr && ok->getButtonText() == "OK")
                {
                    window.click (window.root().getLocalPoint (ok, ok->getLocalBounds().getCentre()).toFloat());
                    // Ends the walk over the alert's children right after the click, since
                    // handling it may change the very list being walked.
                    break;
                }
    // Polled until a POST to the profile route carries a part named "bio" with exactly the text
    // set above. It proves what was sent, not what the reply said.
    const auto saved = [&]
    {
        for (const auto& r : service->requests())
            if (r.method == "POST" && r.path == "/v1/user_info")
                for (const auto& p : r.parts)
                    if (p.name == "bio" && p.body == "Saved from the window")
                        return true;
        return false;
    };
    EXPECT_TRUE (Korvel::Testing::pumpMessagesUntil (saved, 20000));
    // The save may still be running when its request is seen, so the processor's jobs must end
    // before the editor goes away.
    EXPECT_TRUE (
        Korvel::Testing::pumpMessagesUntil ([&] { return processor.getBackgroundJobs().getNumJobs() == 0; }, 20000));
    Korvel::AlertManager::closeAlertsIn (*editor);
    // The processor keeps a pointer to its active editor. It has to be told before the reset, or
    // that pointer would outlive the editor.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    Korvel::Testing::pumpPendingMessages();
}

} // namespace ProfileTesting
