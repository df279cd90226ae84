/*
 * Shows the MIDI bindings on two tabs: the global ones with their tables and file buttons, and the
 * preset ones with a reminder to save. The chosen tab lives in scope, which is read from the
 * processor on construction and written back on destruction. Import and export share
 * chooseBindingsFile, which passes the picked file to the matching member function. That function
 * calls the MIDI learn handler under the processor's model lock and reports errors once the lock
 * is released.
 */
#include "ui/pages/manager/MidiSettingsComponent.h"

#include "framework/juce_ext/JuceConversions.h"
#include "framework/midi/MidiLearnHandler.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelButtonLooks.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

namespace
{
// The leading 0x80 is the alpha, so the chosen tab is about half transparent.
constexpr juce::uint32 chosenTabColour = 0x80c78bd5;
const char* const patterns = "*.kvmb";

// A var that was never set is void and selects tab 0, the global bindings.
int readScope (const juce::var& value) { return value.isVoid() ? 0 : (int)value; }
} // namespace

MidiSettingsComponent::MidiSettingsComponent (KorvelProfilerAudioProcessor& p)
    : Tavrin::juce_ext::AudioApplicationEditor (p, "MidiSettingsView")
    , processor (p)
    , globalTable (p, true, 220)
    , presetTable (p, false, 520)
    , specialTable (p)
    , scope (readScope (p.midiSettingsScope))
{
    globalBindingsButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    presetBindingsButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    reminderLabel.setText ("* Remember to save the current Preset to persist the MIDI Bindings",
                           juce::dontSendNotification);
    reminderLabel.setJustificationType (juce::Justification::topLeft);
    reminderLabel.setColour (juce::Label::textColourId, KorvelLookAndFeel::getInstance().getTextColour (true));
    reminderLabel.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 16.0f));

    for (auto* tab : { &globalBindingsButton, &presetBindingsButton })
    {
        tab->setLookAndFeel (&KorvelAltTextButtonLookAndFeel::getInstance());
        // Sizes are in design units; onResize gives the helper positions only.
        tab->setSize (460, 40);
    }
    importButton.setSize (100, 40);
    exportButton.setSize (100, 40);
    reminderLabel.setSize (800, 36);

    for (juce::Component* child : { (juce::Component*)&globalBindingsButton, (juce::Component*)&presetBindingsButton,
                                    (juce::Component*)&exportButton, (juce::Component*)&importButton,
                                    (juce::Component*)&globalTable, (juce::Component*)&specialTable })
        addAndMakeVisible (child);
    // The preset parts start hidden and the global ones visible, which is also what remains if the
    // stored scope is neither 0 nor 1.
    addChildComponent (presetTable);
    addChildComponent (reminderLabel);

    setBindingsScope (scope);

    globalBindingsButton.onClick = [this] { setBindingsScope (0); };
    presetBindingsButton.onClick = [this] { setBindingsScope (1); };
    exportButton.onClick = [this] { exportGlobalBindings(); };
    importButton.onClick = [this] { importGlobalBindings(); };

    setOpaque (true);
    // Must come before setSize, because onResize places nothing without a helper.
    enableResizeHelper (designWidth, designHeight);
    setSize (designWidth, designHeight);
}

MidiSettingsComponent::~MidiSettingsComponent()
{
    // The next view built for this processor opens on the same tab.
    processor.midiSettingsScope = scope;
    // The look is a shared instance that does not belong to the buttons, so they let go of it
    // before they are destroyed.
    globalBindingsButton.setLookAndFeel (nullptr);
    presetBindingsButton.setLookAndFeel (nullptr);
}

void MidiSettingsComponent::setBindingsScope (int s)
{
    scope = s;
    // Another value is kept in scope, and later handed back to the processor, but leaves the
    // colours and visible parts alone.
    if (s != 0 && s != 1)
        return;
    const bool global = s == 0;
    const juce::Colour chosen (chosenTabColour), other (juce::Colours::black);
    globalBindingsButton.setColour (juce::TextButton::buttonColourId, global ? chosen : other);
    presetBindingsButton.setColour (juce::TextButton::buttonColourId, global ? other : chosen);
    // Hide first, so that the table shown refreshes after the other has gone.
    juce::Component* const globalParts[] = { &globalTable, &specialTable, &importButton, &exportButton };
    juce::Component* const presetParts[] = { &presetTable, &reminderLabel };
    for (auto* hidden : presetParts)
        if (global)
            hidden->setVisible (false);
    for (auto* hidden : globalParts)
        if (! global)
            hidden->setVisible (false);
    for (auto* shown : globalParts)
        if (global)
            shown->setVisible (true);
    for (auto* shown : presetParts)
        if (! global)
            shown->setVisible (true);
}

void MidiSettingsComponent::refreshTables()
{
    // The cast gives the braced list a single pointer type. The tables of the hidden tab are
    // refreshed too, so switching tabs does not show old rows.
    for (MidiSettingsTableListBox* table : { &globalTable, (MidiSettingsTableListBox*)&specialTable, &presetTable })
    {
        // updateContent makes the list ask for its row count again, so it follows the refresh.
        table->refresh();
        table->updateContent();
    }
}

// JUCE calls this when the view or one of its parents is added or removed, so the tables catch up
// when the view is put into a window.
void MidiSettingsComponent::parentHierarchyChanged() { refreshTables(); }

// setOpaque (true) promises that paint covers the whole area, and this fill keeps that promise.
void MidiSettingsComponent::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void MidiSettingsComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    constexpr int w = designWidth, h = designHeight;
    // The cast drops the fraction: at a width of 1000 the left tab starts at 39, is 460 wide and
    // ends at 499, one short of the right tab at 500.
    helper->placeStretched (globalBindingsButton, (int)(w * 0.5 - 460.6), 24);
    helper->placeStretched (presetBindingsButton, w / 2, 24);
    // The centres are 120 apart and the buttons 100 wide, which leaves a gap of 20.
    helper->placeCentred (exportButton, w - 80, h - 48);
    helper->placeCentred (importButton, w - 200, h - 48);
    helper->placeStretched (specialTable, (int)(w * 0.03), (int)(h * 0.5 - 229));
    helper->placeStretched (globalTable, (int)(w * 0.03), (int)(h * 0.5 + 9));
    // Shares its space with the two tables above, which works because setBindingsScope does not
    // leave both sets visible.
    helper->placeStretched (presetTable, (int)(w * 0.03), 89);
    helper->placeStretched (reminderLabel, (int)(w * 0.03), h - 25);
    // The font does not follow the label's bounds, so it is scaled by hand: 16 at the design
    // width, 8 at half of it.
    reminderLabel.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 16.0f * (float)getWidth() / w));
}

void MidiSettingsComponent::showError (const juce::String& message)
{
    desktopSeams().showMessageBox (juce::MessageBoxOptions()
                                       .withIconType (juce::MessageBoxIconType::NoIcon)
                                       .withTitle ("Error")
                                       .withMessage (message)
                                       .withButton ("OK"),
                                   [] {});
}

// Opens the chooser and, once a file is picked, calls `then` on this view with it. Without a
// handler no dialog appears.
void MidiSettingsComponent::chooseBindingsFile (const juce::String& title, int flags,
                                                void (MidiSettingsComponent::*then) (const juce::File&))
{
    auto* handler = processor.getMidiLearnHandler();
    if (handler == nullptr)
        return;
    FileChooserRequest request;
    request.title = title;
    // Starts in the folder of the global bindings file in use.
    request.initialLocation = Tavrin::juce_ext::toJuce (handler->getGlobalBindingsFile()).getParentDirectory();
    request.patterns = patterns;
    request.flags = flags | juce::FileBrowserComponent::canSelectFiles;
    // The view may be closed while the dialog is open, so the callback holds a SafePointer and
    // does nothing once the view is gone. An empty list, as after a cancel, is ignored as well.
    desktopSeams().chooseFiles (
        request,
        [safe = juce::Component::SafePointer<MidiSettingsComponent> (this), then] (const juce::Array<juce::File>& files)
        {
            if (safe != nullptr && ! files.isEmpty())
                ((*safe).*then) (files.getFirst());
        });
}

void MidiSettingsComponent::importGlobalBindings()
{
    chooseBindingsFile ("Select a Global MIDI Bindings file to import...", juce::FileBrowserComponent::openMode,
                        &MidiSettingsComponent::importGlobalBindingsFrom);
}

void MidiSettingsComponent::importGlobalBindingsFrom (const juce::File& file)
{
    // Asked for again, since time may have passed while the dialog was open.
    auto* handler = processor.getMidiLearnHandler();
    if (handler == nullptr)
        return;
    Tavrin::Result result = Tavrin::Result::ok();
    {
        // The inner block ends the lock before the message box or the table refresh, so neither
        // runs while the model is held.
        const juce::ScopedLock lock (processor.getModelLock());
        result = handler->importBindings (Tavrin::juce_ext::fromJuce (file));
    }
    if (result.failed())
    {
        // The extra sentence depends on how the message begins; if the handler's wording changes,
        // this prefix must change with it.
        const juce::String message = Tavrin::juce_ext::toJuce (result.getMessage());
        // A file that was read but could not be saved kept the bindings in force.
        showError (message.startsWith ("Error writing file: ") ? message + "\nThe MIDI bindings in force were kept."
                                                               : message);
        return;
    }
    // Reached only after a successful import. The processor is told first, then the tables are
    // refreshed.
    processor.midiBindingsChanged();
    refreshTables();
}

void MidiSettingsComponent::exportGlobalBindings()
{
    // The chooser itself asks before an existing file is replaced, so exportGlobalBindingsTo does
    // not check for one.
    chooseBindingsFile ("Save Global MIDI Bindings to file...",
                        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                        &MidiSettingsComponent::exportGlobalBindingsTo);
}

void MidiSettingsComponent::exportGlobalBindingsTo (const juce::File& file)
{
    auto* handler = processor.getMidiLearnHandler();
    if (handler == nullptr)
        return;
    Tavrin::Result result = Tavrin::Result::ok();
    {
        // Held while writing, so that code taking the same lock cannot change the bindings halfway
        // through the file.
        const juce::ScopedLock lock (processor.getModelLock());
        result = handler->writeBindings (Tavrin::juce_ext::fromJuce (file));
    }
    // The user gets the path and what to check instead of the handler's own message. Success needs
    // no refresh, as this function only writes the bindings out.
    if (result.failed())
        showError ("Error writing file: " + file.getFullPathName()
                   + "\nCheck your user permission for the selected folder and the available drive space.");
}

} // namespace Korvel
