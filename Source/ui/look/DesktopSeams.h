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
class DesktopSeams
{
public:
    virtual ~DesktopSeams() = default;

    // A pop-up menu; the chosen item's id, or 0 when dismissed. An item's own action runs too.
    virtual void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                           std::function<void (int)> onResult) = 0;

    // The chosen files, empty when cancelled.
    virtual void chooseFiles (const FileChooserRequest& request,
                              std::function<void (const juce::Array<juce::File>&)> onResult) = 0;

    // A notice with one button ("OK" when the options give none); called when it closes.
    virtual void showMessageBox (const juce::MessageBoxOptions& options, std::function<void()> onClosed) = 0;

    // A box with an accepting and a refusing button ("OK" and "Cancel" when the options give
    // none); true when accepted.
    virtual void showOkCancelBox (const juce::MessageBoxOptions& options, std::function<void (bool)> onResult) = 0;

    // The window that shows the tooltips of the components under `parent` (null: the desktop
    // itself); null where no tooltips are shown.
    virtual std::unique_ptr<juce::Component> createTooltipWindow (juce::Component* parent, int delayMs) = 0;

    // Whether the component is on the screen: pages tick only while it is.
    virtual bool isShowing (const juce::Component& component) = 0;

    // A folder (or a file's own folder) in the system's file manager, and an address in the
    // system's browser. The program is started with the path as one argument, never through a
    // shell, and not waited for.
    virtual void revealInFileManager (const juce::File& fileOrFolder) = 0;
    virtual void openAddress (const juce::URL& address) = 0;
};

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
