#include "ui/look/DesktopSeams.h"

#include <atomic>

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
