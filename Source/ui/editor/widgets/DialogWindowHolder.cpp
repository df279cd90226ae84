/*
 * Launches a modal dialog and tracks it until it is dismissed, closed or replaced. showDialog
 * closes the one held, launches the new one and attaches a dismissal callback that carries only a
 * weak pointer to a token. closeDialog drops that token, which cuts the callback off from the
 * holder.
 */
#include "ui/editor/widgets/DialogWindowHolder.h"

namespace Korvel
{

DialogWindowHolder::~DialogWindowHolder() { closeDialog(); }

void DialogWindowHolder::closeDialog()
{
    // Dropped before the deletion, so the late callback of this dialog cannot clear a newer one
    // shown in the meantime.
    current.reset();
    // The modal manager forgets a component deleted while modal; its callback still runs, later.
    delete dialog.getComponent();
    dialog = nullptr;
}

void DialogWindowHolder::showDialog (const juce::String& title, juce::Component* content, juce::Component* parent,
                                     juce::Colour background, bool escapeKeyCloses, bool useNativeTitleBar,
                                     bool resizable)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.content.setNonOwned (content);
    options.componentToCentreAround = parent != nullptr ? parent->getTopLevelComponent() : nullptr;
    options.dialogBackgroundColour = background;
    options.escapeKeyTriggersCloseButton = escapeKeyCloses;
    options.useNativeTitleBar = useNativeTitleBar;
    options.resizable = resizable;

    // Closed before the launch, so the same content can pass from the old window to the new one.
    closeDialog();
    auto* shown = options.launchAsync();
    dialog = shown;
    if (shown == nullptr)
        return;

    current = std::make_shared<DialogWindowHolder*> (this);
    std::weak_ptr<DialogWindowHolder*> token = current;
    // Attached only after the launch, because the manager accepts callbacks just for a component
    // that is already modal.
    juce::ModalComponentManager::getInstance()->attachCallback (shown, juce::ModalCallbackFunction::create (
                                                                           [token] (int)
                                                                           {
                                                                               if (const auto holder = token.lock())
                                                                               {
                                                                                   (*holder)->dialog = nullptr;
                                                                                   (*holder)->current.reset();
                                                                               }
                                                                           }));
}

} // namespace Korvel
