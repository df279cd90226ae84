#include "ui/look/DesktopSeams.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "ui/look/AlertManager.h"
#include "ui/look/DisplayKeys.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace Korvel
{
namespace
{

juce::MessageBoxOptions withButtons (juce::MessageBoxOptions options, juce::StringArray wanted)
{
    for (int i = options.getNumButtons(); i < wanted.size(); ++i)
        options = options.withButton (wanted[i]);
    return options;
}

#if JUCE_LINUX || JUCE_BSD
// Openers are started without waiting; finished ones are reaped a moment later on the message
// thread, so none lingers as a zombie of the host. Deleted with JUCE's other singletons.
class FinishedOpenerReaper final : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    static bool start (const juce::StringArray& arguments, std::function<void()> onFailed)
    {
        std::vector<std::string> texts;
        for (const auto& a : arguments)
            texts.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& t : texts)
            argv.push_back (t.data());
        argv.push_back (nullptr);
        pid_t pid = 0;
        if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        auto& reaper = get();
        reaper.pending.push_back ({ pid, std::move (onFailed) });
        if (! reaper.isTimerRunning())
            reaper.startTimer (250);
        return true;
    }

    ~FinishedOpenerReaper() override
    {
        stopTimer();
        // Nothing is told any more: the windows are going.
        for (auto& p : pending)
            p.onFailed = nullptr;
        reap();
        instance = nullptr;
    }

private:
    struct Opener
    {
        pid_t pid;
        std::function<void()> onFailed;
    };

    static FinishedOpenerReaper& get()
    {
        if (instance == nullptr)
            instance = new FinishedOpenerReaper();
        return *instance;
    }

    void reap()
    {
        std::vector<std::function<void()>> failed;
        pending.erase (std::remove_if (pending.begin(), pending.end(),
                                       [&failed] (Opener& opener)
                                       {
                                           int status = 0;
                                           const pid_t r = ::waitpid (opener.pid, &status, WNOHANG);
                                           if (r != opener.pid && ! (r < 0 && errno == ECHILD))
                                               return false;
                                           // xdg-open says with its exit code that nothing could show it.
                                           const bool ok =
                                               r == opener.pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
                                           if (! ok && opener.onFailed)
                                               failed.push_back (std::move (opener.onFailed));
                                           return true;
                                       }),
                       pending.end());
        // Told after the list is whole again: a caller may start another opener.
        for (auto& f : failed)
            f();
    }

    void timerCallback() override
    {
        reap();
        if (pending.empty())
            stopTimer();
    }

    std::vector<Opener> pending;
    static inline FinishedOpenerReaper* instance = nullptr;
};
#endif

// The window a box is shown in: the one of its associated component, else the one with the
// keyboard focus; inside a document window, its content.
juce::Component* boxHost (const juce::MessageBoxOptions& options)
{
    juce::Component* from = options.getAssociatedComponent();
    if (from == nullptr)
        from = juce::Component::getCurrentlyFocusedComponent();
    if (from == nullptr || ! from->isShowing())
        return nullptr;
    auto* top = from->getTopLevelComponent();
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (top))
        if (auto* content = window->getContentComponent())
            return content;
    return top;
}

// A box inside the window it belongs to, with the keys every alert answers: a lone button
// gives 0 on Return or Escape; of two, the first gives 1 on Return, the second 0 on Escape.
void showBoxInside (juce::Component& host, const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
{
    auto* alert = AlertManager::createAlertWindow (options.getIconType(), options.getTitle(), options.getMessage(),
                                                   &host, &PopupAlertsLookAndFeel::getInstance());
    const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);
    if (options.getNumButtons() == 1)
        alert->addButton (options.getButtonText (0), 0, returnKey, escapeKey);
    else
    {
        alert->addButton (options.getButtonText (0), 1, returnKey);
        alert->addButton (options.getButtonText (1), 0, escapeKey);
    }
    alert->setEscapeKeyCancels (true);
    AlertManager::showAlert (alert,
                             juce::ModalCallbackFunction::create (
                                 [onResult = std::move (onResult)] (int result)
                                 {
                                     if (onResult)
                                         onResult (result);
                                 }),
                             false, nullptr, 8);
}

void showBox (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
{
    if (auto* host = boxHost (options))
        showBoxInside (*host, options, std::move (onResult));
    else // no window of ours to hold it
        juce::AlertWindow::showAsync (options, std::move (onResult));
}

class RealDesktopSeams final : public DesktopSeams
{
public:
    std::unique_ptr<juce::Component> createTooltipWindow (juce::Component* parent, int delayMs) override
    {
        return std::make_unique<juce::TooltipWindow> (parent, delayMs);
    }

    bool isShowing (const juce::Component& component) override { return component.isShowing(); }

    bool revealInFileManager (const juce::File& fileOrFolder, std::function<void()> onFailed) override
    {
        const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
#if JUCE_LINUX || JUCE_BSD
        return FinishedOpenerReaper::start ({ "xdg-open", folder.getFullPathName() }, std::move (onFailed));
#else
        fileOrFolder.revealToUser();
        juce::ignoreUnused (folder, onFailed);
        return true;
#endif
    }

    bool openAddress (const juce::URL& address, std::function<void()> onFailed) override
    {
#if JUCE_LINUX || JUCE_BSD
        return FinishedOpenerReaper::start ({ "xdg-open", address.toString (true) }, std::move (onFailed));
#else
        juce::ignoreUnused (onFailed);
        return address.launchInDefaultBrowser();
#endif
    }

protected:
    void openMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                   std::function<void (int)> onResult) override
    {
        menu.showMenuAsync (options, std::move (onResult));
    }

    void openFileChooser (const FileChooserRequest& request,
                          std::function<void (const juce::Array<juce::File>&)> onResult) override
    {
        auto chooser = std::make_shared<juce::FileChooser> (request.title, request.initialLocation, request.patterns);
        chooser->launchAsync (request.flags,
                              [chooser, onResult = std::move (onResult)] (const juce::FileChooser& fc)
                              {
                                  // The chooser is still inside its own call here: let it go after this message.
                                  juce::MessageManager::callAsync ([chooser] {});
                                  if (onResult)
                                      onResult (fc.getResults());
                              });
    }

    void openMessageBox (const juce::MessageBoxOptions& options, std::function<void()> onClosed) override
    {
        showBox (withButtons (options, { "OK" }),
                 [onClosed = std::move (onClosed)] (int)
                 {
                     if (onClosed)
                         onClosed();
                 });
    }

    void openOkCancelBox (const juce::MessageBoxOptions& options, std::function<void (bool)> onResult) override
    {
        showBox (withButtons (options, { "OK", "Cancel" }),
                 [onResult = std::move (onResult)] (int result)
                 {
                     if (onResult)
                         onResult (result == 1);
                 });
    }
};

// Our windows on the screen now: what a pop-up opened now may cover.
std::vector<juce::Component::SafePointer<juce::Component>> windowsOnScreen()
{
    std::vector<juce::Component::SafePointer<juce::Component>> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            windows.emplace_back (window);
    return windows;
}

// The answer, handed on once those windows have been asked to draw themselves anew.
template <typename... Args>
std::function<void (Args...)> repaintingFirst (std::function<void (Args...)> onResult)
{
    return [covered = windowsOnScreen(), onResult = std::move (onResult)] (Args... args)
    {
        for (const auto& window : covered)
            if (window != nullptr)
                window->repaint();
        if (onResult)
            onResult (args...);
    };
}

DesktopSeams* current = nullptr;
std::atomic<bool> frozen { false };

} // namespace

namespace
{
// An Escape still held down when a dialog it closed went (its release went to the dialog, or
// the tool that typed it gave up) makes the server repeat it to whatever has the focus, and
// would close every menu and box the moment it opens. A pop-up that opens while the display
// holds Escape down lets it by until the display has it up again. Only the server tells a
// repeat from the user's press: a repeat comes as a release and a press, and on a busy machine
// the two are handled far enough apart to look like a user's.
class HeldEscapeFilter final : public juce::KeyListener
{
public:
    void watch (juce::Component& popUp)
    {
        popUp.addKeyListener (this);
        // Only a window on a real display can say which keys are down.
        if (auto* peer = popUp.getPeer(); peer == nullptr || peer->getNativeHandle() == nullptr)
            return;
        if (displayHoldsEscape())
            openedWhileHeld.emplace_back (&popUp);
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component* popUp) override
    {
        if (! key.isKeyCode (juce::KeyPress::escapeKey) || ! heldWhenOpened (popUp))
            return false;
        // A tap already over by now was the user's: repeats come only while the key is held.
        if (displayHoldsEscape())
            return true;
        openedWhileHeld.clear();
        return false;
    }

    bool keyStateChanged (bool isKeyDown, juce::Component*) override
    {
        if (! isKeyDown && ! openedWhileHeld.empty() && ! displayHoldsEscape())
            openedWhileHeld.clear();
        return false;
    }

private:
    bool heldWhenOpened (juce::Component* popUp) const
    {
        return std::any_of (openedWhileHeld.begin(), openedWhileHeld.end(),
                            [popUp] (const auto& p) { return p.get() == popUp; });
    }

    std::vector<juce::WeakReference<juce::Component>> openedWhileHeld;
};
} // namespace

void ignoreHeldEscape (juce::Component& popUp)
{
    // One for every pop-up: it outlives them all, and each drops it as it goes.
    static HeldEscapeFilter filter;
    filter.watch (popUp);
}

namespace
{
// The pop-up just opened, where one is now in its modal state.
void ignoreHeldEscapeInModal()
{
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        ignoreHeldEscape (*modal);
}
} // namespace

void activateWindowOf (juce::Component* component)
{
    if (component == nullptr)
        component = juce::Component::getCurrentlyFocusedComponent();
    if (component == nullptr || ! component->isShowing())
        return;
    if (auto* peer = component->getTopLevelComponent()->getPeer(); peer != nullptr && ! peer->isFocused())
        peer->grabFocus();
}

void DesktopSeams::showInFileManager (const juce::File& fileOrFolder, juce::Component* from)
{
    const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
    auto sayWhere = [folder, window = juce::Component::SafePointer<juce::Component> (
                                 from != nullptr ? from->getTopLevelComponent() : nullptr)]
    {
        desktopSeams().showMessageBox (
            juce::MessageBoxOptions()
                .withIconType (juce::MessageBoxIconType::WarningIcon)
                .withTitle ("Error")
                .withMessage ("The folder could not be shown: no program here shows it. It is at\n"
                              + folder.getFullPathName())
                .withButton ("OK")
                .withAssociatedComponent (window.getComponent()),
            {});
    };
    if (! revealInFileManager (fileOrFolder, sayWhere))
        sayWhere();
}

void DesktopSeams::showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                             std::function<void (int)> onResult)
{
    activateWindowOf (options.getTargetComponent() != nullptr ? options.getTargetComponent()
                                                              : options.getParentComponent());
    openMenu (std::move (menu), options, repaintingFirst (std::move (onResult)));
    ignoreHeldEscapeInModal();
}

void DesktopSeams::chooseFiles (const FileChooserRequest& request,
                                std::function<void (const juce::Array<juce::File>&)> onResult)
{
    activateWindowOf (nullptr);
    openFileChooser (request, repaintingFirst (std::move (onResult)));
}

void DesktopSeams::showMessageBox (const juce::MessageBoxOptions& options, std::function<void()> onClosed)
{
    activateWindowOf (options.getAssociatedComponent());
    openMessageBox (options, repaintingFirst (std::move (onClosed)));
    ignoreHeldEscapeInModal();
}

void DesktopSeams::showOkCancelBox (const juce::MessageBoxOptions& options, std::function<void (bool)> onResult)
{
    activateWindowOf (options.getAssociatedComponent());
    openOkCancelBox (options, repaintingFirst (std::move (onResult)));
    ignoreHeldEscapeInModal();
}

DesktopSeams& realDesktopSeams()
{
    static RealDesktopSeams seams;
    return seams;
}

DesktopSeams& desktopSeams() { return current != nullptr ? *current : realDesktopSeams(); }

ScopedDesktopSeams::ScopedDesktopSeams (DesktopSeams& seams) : previous (current) { current = &seams; }

ScopedDesktopSeams::~ScopedDesktopSeams() { current = previous; }

bool animationsFrozen() noexcept { return frozen.load (std::memory_order_relaxed); }

void setAnimationsFrozen (bool shouldFreeze) noexcept { frozen.store (shouldFreeze, std::memory_order_relaxed); }

} // namespace Korvel
