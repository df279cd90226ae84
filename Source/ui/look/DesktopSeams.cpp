#include "ui/look/DesktopSeams.h"

#include <atomic>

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
    static void start (const juce::StringArray& arguments)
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
            return;
        auto& reaper = get();
        reaper.pending.push_back (pid);
        if (! reaper.isTimerRunning())
            reaper.startTimer (500);
    }

    ~FinishedOpenerReaper() override
    {
        stopTimer();
        reap();
        instance = nullptr;
    }

private:
    static FinishedOpenerReaper& get()
    {
        if (instance == nullptr)
            instance = new FinishedOpenerReaper();
        return *instance;
    }

    void reap()
    {
        pending.erase (std::remove_if (pending.begin(), pending.end(),
                                       [] (pid_t pid)
                                       {
                                           const pid_t r = ::waitpid (pid, nullptr, WNOHANG);
                                           return r == pid || (r < 0 && errno == ECHILD);
                                       }),
                       pending.end());
    }

    void timerCallback() override
    {
        reap();
        if (pending.empty())
            stopTimer();
    }

    std::vector<pid_t> pending;
    static inline FinishedOpenerReaper* instance = nullptr;
};
#endif

class RealDesktopSeams final : public DesktopSeams
{
public:
    void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                   std::function<void (int)> onResult) override
    {
        menu.showMenuAsync (options, std::move (onResult));
    }

    void chooseFiles (const FileChooserRequest& request,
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

    void showMessageBox (const juce::MessageBoxOptions& options, std::function<void()> onClosed) override
    {
        juce::AlertWindow::showAsync (withButtons (options, { "OK" }),
                                      [onClosed = std::move (onClosed)] (int)
                                      {
                                          if (onClosed)
                                              onClosed();
                                      });
    }

    void showOkCancelBox (const juce::MessageBoxOptions& options, std::function<void (bool)> onResult) override
    {
        // The first button answers 1, the second 0.
        juce::AlertWindow::showAsync (withButtons (options, { "OK", "Cancel" }),
                                      [onResult = std::move (onResult)] (int result)
                                      {
                                          if (onResult)
                                              onResult (result == 1);
                                      });
    }

    std::unique_ptr<juce::Component> createTooltipWindow (juce::Component* parent, int delayMs) override
    {
        return std::make_unique<juce::TooltipWindow> (parent, delayMs);
    }

    bool isShowing (const juce::Component& component) override { return component.isShowing(); }

    void revealInFileManager (const juce::File& fileOrFolder) override
    {
        const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
#if JUCE_LINUX || JUCE_BSD
        FinishedOpenerReaper::start ({ "xdg-open", folder.getFullPathName() });
#else
        fileOrFolder.revealToUser();
        juce::ignoreUnused (folder);
#endif
    }

    void openAddress (const juce::URL& address) override
    {
#if JUCE_LINUX || JUCE_BSD
        FinishedOpenerReaper::start ({ "xdg-open", address.toString (true) });
#else
        address.launchInDefaultBrowser();
#endif
    }
};

DesktopSeams* current = nullptr;
std::atomic<bool> frozen { false };

} // namespace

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
