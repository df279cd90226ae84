#pragma once

#include "sharing/SwapnelClient.h"
#include "sharing/SwapnelPluginInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AccountSession;

// The processor's one object for the sharing service: it owns the plug-in's binding and the
// client, keeps the username registration while one is under way, and points at the user's
// account. The pages learn through its broadcaster that the item list changed. Message thread.
class SwapnelManager : public juce::ActionBroadcaster, public juce::ComponentListener
{
public:
    // Takes the binding over; the client copies the binding's configuration.
    explicit SwapnelManager (std::unique_ptr<SwapnelPluginInterface> pluginInterface);
    ~SwapnelManager() override;

    SwapnelPluginInterface& getPluginInterface() const noexcept { return *pluginInterface; }
    const SwapnelClient& getClient() const noexcept { return client; }
    AccountSession& getAccountSession() const noexcept { return *accountSession; }
    // The registration form and its look, while a registration is under way.
    juce::Component* getRegisterWindow() const noexcept { return registerWindow.get(); }
    juce::LookAndFeel* getRegisterLook() const noexcept { return registerLook.get(); }

    // A registration form that its parent deletes is no longer ours to delete.
    void componentBeingDeleted (juce::Component& component) override;

private:
    std::unique_ptr<SwapnelPluginInterface> pluginInterface;
    SwapnelClient client;
    std::unique_ptr<juce::Component> registerWindow;
    std::unique_ptr<juce::LookAndFeel> registerLook;
    AccountSession* accountSession;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwapnelManager)
};
