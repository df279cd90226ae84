// The traced cabinets' impulse-response sources: the source buttons, the internal boxes, the
// external IR boxes with their files, actions and cycle ranges, and bad or hostile paths.

#include "AmpTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include "framework/juce_ext/FileManagerName.h"
#include "support/TemporaryFolder.h"
#include "support/WavWriter.h"
#include "ui/pages/amp/InternalCabinetNames.h"

namespace
{
using namespace AmpTesting;
using Korvel::Testing::pumpPendingMessages;

// Each test sets keys and parameters on the processor, builds the view with show(), then works its
// boxes and buttons and reads the result back from the processor.
class CabinetSources : public AmpTest
{
protected:
    // Its own folder per test: CTest runs this binary's tests side by side.
    KorvelTest::TemporaryFolder temporary { "korvel-amp-irs" };
    juce::File folder { juce::String (temporary.path().string()) };
    std::unique_ptr<CabinetV2View> view;
    // The window refers to the view, so it must go first, as TearDown does.
    std::unique_ptr<HeadlessWindow> window;

    void SetUp() override
    {
        ASSERT_TRUE (temporary.isValid());
        // The names test the listing: "a10" against "a2" for natural order, and "C3.WAV" for an
        // extension in capitals. The text file and the folder named "sub.wav" below must stay out
        // of the list.
        for (const char* name : { "b.wav", "a10.wav", "a2.wav", "C3.WAV" })
            ASSERT_TRUE (KorvelTest::writeFloatWav (folder.getChildFile (name).getFullPathName().toStdString(),
                                                    { 1.0, 0.5 }, 48000));
        ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("not an IR"));
        ASSERT_TRUE (folder.getChildFile ("sub.wav").createDirectory().wasOk());
    }
    void TearDown() override
    {
        window.reset();
        view.reset();
    }
    // The view as the amp page shows it: built, then made visible.
    CabinetV2View& show()
    {
        view = std::make_unique<CabinetV2View> (processor);
        // JUCE reports visibility only when it changes, so the view is hidden first and shown once
        // it sits in the window.
        view->setVisible (false);
        window = std::make_unique<HeadlessWindow> (*view);
        view->setVisible (true);
        return *view;
    }
    // Gives each item as "id text", so a test checks ids, wording and order at once. JUCE doesn't
    // count separators as items, so they don't appear.
    static juce::StringArray itemsOf (const juce::ComboBox& box)
    {
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));
        return items;
    }
};

TEST_F (CabinetSources, ExternalBoxListsTheFolderNaturallyAndCyclesOverItsFiles)
{
    setText ("TracerAmpExternalCabIR1", folder.getChildFile ("a10.wav").getFullPathName());
    setText ("TracerAmpCabIRMode1", "TracerAmpCabIRModeExternal");
    automate (50, 1.0f);
    auto& v = show();
    auto& box = *v.cabinet (0).externalBox;
    // Ids 1 to 3 are the actions and files count from 4 in natural order, so a10 is 5. The order
    // on screen differs from the ids: Remove and the reveal item come after the files.
    EXPECT_EQ (itemsOf (box), (juce::StringArray { "1 Load...", "4 a2", "5 a10", "6 b", "7 C3", "2 Remove",
                                                   "3 " + Tavrin::juce_ext::revealInFileManagerText() }));
    EXPECT_EQ (box.getSelectedId(), 5);
    EXPECT_EQ (Tavrin::juce_ext::revealInFileManagerText(), "Show in File Manager");
    EXPECT_EQ (v.fileOfItem (box, 7), folder.getChildFile ("C3.WAV"));

    // The cycle buttons stay on the files and wrap.
    auto& cycle = *v.cabinet (0).externalCycle;
    // These are item positions, not ids: Load... is at 0, the four files at 1 to 4, Remove at 5.
    // The range keeps the cycle buttons from triggering an action.
    EXPECT_EQ (cycle.getFirstItem(), 1);
    EXPECT_EQ (cycle.getLastItem(), 4);
    juce::StringArray visited;
    for (int step = 0; step < 4; ++step)
    {
        cycle.getNextButton().triggerClick();
        // triggerClick() only posts a message, so the click has no effect until messages are
        // pumped.
        pumpPendingMessages();
        visited.add (box.getText());
    }
    EXPECT_EQ (visited, (juce::StringArray { "b", "C3", "a2", "a10" }));
    // Each step chose a file: the key holds its real path, extension case and all.
    cycle.getPreviousButton().triggerClick();
    pumpPendingMessages();
    cycle.getPreviousButton().triggerClick();
    pumpPendingMessages();
    EXPECT_EQ (text ("TracerAmpExternalCabIR1"), folder.getChildFile ("C3.WAV").getFullPathName());

    // The reveal item opens the playing file's folder and leaves the file chosen.
    box.setSelectedId (3, juce::sendNotificationSync);
    pumpPendingMessages();
    EXPECT_EQ (seams.revealedFiles(), juce::Array<juce::File> { folder.getChildFile ("C3.WAV") });
    EXPECT_EQ (box.getSelectedId(), 7);
}

TEST_F (CabinetSources, RemoveLoadAndBadPathsShowWhatReallyPlays)
{
    setText ("TracerAmpExternalCabIR1", folder.getChildFile ("b.wav").getFullPathName());
    auto& v = show();
    auto& box = *v.cabinet (0).externalBox;

    // Synchronous notification runs the handler before the call returns, so the key can be checked
    // at once. With no file chosen there is no folder to list, and only Load... remains.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (text ("TracerAmpExternalCabIR1"), "");
    EXPECT_EQ (itemsOf (box), (juce::StringArray { "1 Load..." }));
    EXPECT_EQ (box.getTextWhenNothingSelected(), "No external IR selected");

    // Load... through the chooser seam: the chosen file is taken and listed.
    seams.answerFileChooserWith ({ folder.getChildFile ("a2.wav") });
    box.setSelectedId (1, juce::sendNotificationSync);
    pumpPendingMessages();
    ASSERT_EQ (seams.fileChoosers().size(), 1u);
    EXPECT_EQ (seams.fileChoosers()[0].title, "Select an Impulse Response .wav file to load...");
    EXPECT_EQ (text ("TracerAmpExternalCabIR1"), folder.getChildFile ("a2.wav").getFullPathName());
    EXPECT_EQ (box.getText(), "a2");

    // A cancelled chooser changes nothing; a file that is no WAV is refused with "Error".
    seams.answerFileChooserWith ({});
    box.setSelectedId (1, juce::sendNotificationSync);
    pumpPendingMessages();
    EXPECT_EQ (box.getText(), "a2");
    seams.answerFileChooserWith ({ folder.getChildFile ("notes.txt") });
    box.setSelectedId (1, juce::sendNotificationSync);
    pumpPendingMessages();
    EXPECT_EQ (text ("TracerAmpExternalCabIR1"), folder.getChildFile ("a2.wav").getFullPathName());
    EXPECT_EQ (box.getText(), "a2");
    bool alerted = false;
    // The alert is looked for among the view's own children, not as a desktop window.
    for (auto* child : v.getChildren())
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (child))
            alerted = alerted || alert->getName() == "Error";
    EXPECT_TRUE (alerted);
}

TEST_F (CabinetSources, MissingFoldersAndHostilePathsOfferOnlyLoad)
{
    // Opening a pipe for reading blocks until something writes to it, so the file's type must be
    // checked before it is opened, or this test would hang.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.getChildFile ("empty.wav").create().wasOk());
    ASSERT_TRUE (folder.getChildFile ("fake.wav").replaceWithText ("RIFF but not a wave file at all"));
    // A real header on a sparse file past the size cap.
    const auto huge = folder.getChildFile ("huge.wav");
    // The copy brings a real WAV header, so only the size can rule the file out. truncate() then
    // stretches it to one byte over the cap without filling the disk.
    ASSERT_TRUE (folder.getChildFile ("b.wav").copyFileTo (huge));
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), CabinetV2View::maximumImpulseResponseBytes + 1), 0);
    struct Case
    {
        juce::String path;
        const char* message;
    };
    // Some paths break several rules, and the message shows which is tested first: "/dev/zero" has
    // no .wav extension either, but is reported as not a regular file. A folder counts as missing,
    // even when its name ends in .wav.
    const Case cases[] = {
        { folder.getChildFile ("gone.wav").getFullPathName(), "Error: selected external IR doesn't exist" },
        { folder.getFullPathName(), "Error: selected external IR doesn't exist" },
        { folder.getChildFile ("sub.wav").getFullPathName(), "Error: selected external IR doesn't exist" },
        { "relative/ir.wav", "Error: selected external IR doesn't exist" },
        { folder.getChildFile ("pipe.wav").getFullPathName(), "Error: the selected external IR is not a regular file" },
        { folder.getChildFile ("empty.wav").getFullPathName(), "Error: the selected external IR is empty" },
        { folder.getChildFile ("fake.wav").getFullPathName(), "Error: the selected external IR is not a WAV file" },
        { folder.getChildFile ("notes.txt").getFullPathName(), "Error: the selected external IR is not a .wav file" },
        { "/dev/zero", "Error: the selected external IR is not a regular file" },
        { huge.getFullPathName(), "Error: the selected external IR is too large" },
    };
    auto& v = show();
    auto& box = *v.cabinet (1).externalBox;
    for (const auto& c : cases)
    {
        // The same box is used for all cases, so items or messages left over from the previous
        // path would show up here.
        v.updateExternalIRComboBox (box, c.path);
        EXPECT_EQ (itemsOf (box), (juce::StringArray { "1 Load..." })) << c.path;
        EXPECT_EQ (box.getTextWhenNothingSelected(), c.message) << c.path;
        // No files means an empty cycle range. The value fits the item count less three: 7 items
        // gave 4 in the listing test, 1 item gives -2.
        EXPECT_EQ (v.cabinet (1).externalCycle->getLastItem(), -2);
    }
}

TEST_F (CabinetSources, SourceButtonsSwitchTheCabinetAndItsMode)
{
    auto& v = show();
    auto cab1 = v.cabinet (0);
    auto cab2 = v.cabinet (1);
    // Cabinet 1 on, internal: the lit internal button switches it off and keeps the mode.
    automate (50, 1.0f);
    setText ("TracerAmpCabIRMode1", "TracerAmpCabIRModeInternal");
    // Keys and parameters were written behind the view's back; the tick brings the buttons in line
    // with them before they are clicked.
    v.tick();
    ASSERT_TRUE (cab1.internalButton->getToggleState());
    cab1.internalButton->triggerClick();
    pumpPendingMessages();
    EXPECT_FLOAT_EQ (value (50), 0.0f);
    EXPECT_EQ (text ("TracerAmpCabIRMode1"), "TracerAmpCabIRModeInternal");
    // The mode is still internal, but a cabinet that is off lights neither button.
    v.tick();
    EXPECT_FALSE (cab1.internalButton->getToggleState());
    EXPECT_FALSE (cab1.externalButton->getToggleState());

    // Cabinet 2 off: its external button selects external and switches it on.
    automate (60, 0.0f);
    setText ("TracerAmpCabIRMode2", "TracerAmpCabIRModeInternal");
    v.tick();
    cab2.externalButton->triggerClick();
    pumpPendingMessages();
    EXPECT_EQ (text ("TracerAmpCabIRMode2"), "TracerAmpCabIRModeExternal");
    EXPECT_FLOAT_EQ (value (60), 1.0f);
    v.tick();
    EXPECT_TRUE (cab2.externalButton->getToggleState());

    // Cabinet 1 on with internal: the unlit external button changes only the mode.
    automate (50, 0.7f);
    v.tick();
    // Created after automate(), so that write isn't recorded. An empty list then proves the click
    // sent the host neither a value nor a gesture.
    HostRecorder host (processor);
    cab1.externalButton->triggerClick();
    pumpPendingMessages();
    EXPECT_EQ (text ("TracerAmpCabIRMode1"), "TracerAmpCabIRModeExternal");
    // v.tick() isn't called before this check.
    EXPECT_FALSE (cab1.internalButton->getToggleState());
    EXPECT_FLOAT_EQ (value (50), 0.7f);
    EXPECT_TRUE (host.events.empty());
}

TEST_F (CabinetSources, InternalBoxesListTheManagersCabinetsAndPickThePointer)
{
    const auto names = internalCabinetNames (processor.getCabinetManager());
    // Set before the view is built: a name that no cabinet has, but with a model number in it, so
    // text and microphone picture can be checked without a matching item.
    setText ("TracerAmpInternalCabIR2", "Not a cabinet 121");
    auto& v = show();
    auto& box1 = *v.cabinet (0).internalBox;
    EXPECT_EQ (box1.getNumItems(), names.size());
    // Neighbours are compared without regard to case; equal names are allowed.
    for (int i = 1; i < box1.getNumItems(); ++i)
        EXPECT_LE (box1.getItemText (i - 1).compareNatural (box1.getItemText (i), false), 0);
    EXPECT_EQ (box1.getText(), text ("TracerAmpInternalCabIR1"));
    auto& box2 = *v.cabinet (1).internalBox;
    // The unknown name is still shown as text, while id 0 says that no item is selected.
    EXPECT_EQ (box2.getText(), "Not a cabinet 121");
    EXPECT_EQ (box2.getSelectedId(), 0);
    // "121" in the name leads to the R121 strip. Only the widths of the two images are compared.
    EXPECT_EQ (v.cabinet (1).pointer->getFilmStrip().getWidth(),
               KorvelResourceLoader::getImage ("KnobMicrophonePointerR121.png").getWidth());

    // With a single cabinet there is no other item to change to.
    if (box1.getNumItems() > 1)
    {
        box1.setSelectedItemIndex (box1.getNumItems() - 1, juce::sendNotificationSync);
        EXPECT_EQ (text ("TracerAmpInternalCabIR1"), box1.getItemText (box1.getNumItems() - 1));
    }
}

} // namespace
