#include "sharing/SwapnelManager.h"

SwapnelManager::SwapnelManager (std::unique_ptr<SwapnelPluginInterface> binding)
    : pluginInterface (std::move (binding))
    , client (pluginInterface->getClientConfig())
    , accountSession (&pluginInterface->getAccountSession())
{
}

SwapnelManager::~SwapnelManager()
{
    // The form before the look it is drawn with.
    if (registerWindow != nullptr)
        registerWindow->removeComponentListener (this);
    registerWindow.reset();
    registerLook.reset();
}

void SwapnelManager::componentBeingDeleted (juce::Component& component)
{
    if (&component == registerWindow.get())
        (void)registerWindow.release();
}
