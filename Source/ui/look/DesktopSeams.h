#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// What a file chooser is asked for; flags are juce::FileBrowserComponent's.
struct FileChooserRequest
{
    juce::String title;
    juce::File initialLocation;
    juce::String patterns; // "*.wav;*.aiff", empty for any file
    int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
};

// Everything of the window that needs a real desktop goes through one of these calls, so the
// window's code runs unchanged in a test without a display. Every call answers later, on the
// message thread, never inside the call: nothing here runs a modal loop.
//
// A menu, chooser or box first makes the window it opens from the active one (a dialog that
// went leaves the keyboard focus nowhere when no window manager hands it back, and JUCE then
// dismisses every menu at once), lets an Escape the server keeps repeating by, and when it
// closes, the windows it may have covered are drawn anew before its answer is handed on (the
// desktop does not always tell them).
class DesktopSeams
{
public:
    virtual ~DesktopSeams() = default;

    // A pop-up menu; the chosen item's id, or 0 when dismissed. An item's own action runs too.
    void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult);

    // The chosen files, empty when cancelled.
    void chooseFiles (const FileChooserRequest& request, std::function<void (const juce::Array<juce::File>&)> onResult);

    // A notice with one button ("OK" when the options give none); called when it closes.
    void showMessageBox (const juce::MessageBoxOptions& options, std::function<void()> onClosed);

    // A box with an accepting and a refusing button ("OK" and "Cancel" when the options give
    // none); true when accepted.
    void showOkCancelBox (const juce::MessageBoxOptions& options, std::function<void (bool)> onResult);

    // The window that shows the tooltips of the components under `parent` (null: the desktop
    // itself); null where no tooltips are shown.
    virtual std::unique_ptr<juce::Component> createTooltipWindow (juce::Component* parent, int delayMs) = 0;

    // Whether the component is on the screen: pages tick only while it is.
    virtual bool isShowing (const juce::Component& component) = 0;

    // A folder (or a file's own folder) in the system's file manager, and an address in the
    // system's browser. The program is started with the path as one argument, never through a
    // shell, and not waited for; false when no program could be started for it. A program that
    // starts and then ends in failure (a desktop with no viewer for the file) calls onFailed
    // later on the message thread.
    virtual bool revealInFileManager (const juce::File& fileOrFolder, std::function<void()> onFailed) = 0;
    virtual bool openAddress (const juce::URL& address, std::function<void()> onFailed) = 0;

    // The folder in the file manager; when no program shows it, a box over `from`'s window
    // says where it is.
    void showInFileManager (const juce::File& fileOrFolder, juce::Component* from);

protected:
    // The pop-ups themselves, the care above already taken.
    virtual void openMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                           std::function<void (int)> onResult) = 0;
    virtual void openFileChooser (const FileChooserRequest& request,
                                  std::function<void (const juce::Array<juce::File>&)> onResult) = 0;
    virtual void openMessageBox (const juce::MessageBoxOptions& options, std::function<void()> onClosed) = 0;
    virtual void openOkCancelBox (const juce::MessageBoxOptions& options, std::function<void (bool)> onResult) = 0;
};

// Makes the window that holds `component` (null: the focused one) the one with the keyboard
// focus when it has not, so that the menus JUCE opens from it stay open (message thread).
void activateWindowOf (juce::Component* component);

// A pop-up (menu, box, alert) opened while Escape is held down, as it is when its release
// went to a dialog that Escape closed, does not close on that key until it is released.
// The seams' pop-ups have this already.
void ignoreHeldEscape (juce::Component& popUp);

// The seams in use: the desktop's own, unless a test has put others in place.
DesktopSeams& desktopSeams();

// The desktop's own seams (JUCE's menus, choosers, alert windows and tooltip window).
DesktopSeams& realDesktopSeams();

// Puts other seams in place for its lifetime (message thread; tests only).
class ScopedDesktopSeams
{
public:
    explicit ScopedDesktopSeams (DesktopSeams& seams);
    ~ScopedDesktopSeams();
    ScopedDesktopSeams (const ScopedDesktopSeams&) = delete;
    ScopedDesktopSeams& operator= (const ScopedDesktopSeams&) = delete;

private:
    DesktopSeams* previous;
};

// While set (snapshot tests), animated widgets draw their resting frame and start no motion.
bool animationsFrozen() noexcept;
void setAnimationsFrozen (bool frozen) noexcept;

} // namespace Korvel
