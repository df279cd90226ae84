#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "sharing/SwapnelManager.h"
#include "sharing/SwapnelRegistrationPanel.h"

#include <memory>

namespace Korvel
{

// The form of the username registration panel: what the user is asked, the name field and
// the two buttons. Save and Return end the panel's modal state with 1, Cancel and Escape
// with 0; the manager does the rest. Message thread.
class RegisterWindow : public juce::Component
{
public:
    static constexpr int width = 350;
    static constexpr int height = 340;

    RegisterWindow();
    ~RegisterWindow() override;
    void resized() override;

    juce::String getUsername() const { return usernameEditor.getText(); }

    juce::Label communityLabel { "Join the community", "Join the community" };
    juce::Label titleLabel { "Create a username", "Create a username" };
    juce::Label subtitleLabel { "for your profile.", "for your profile." };
    juce::Label hintLabel { "Use between 6-30 characters.", SwapnelManager::userNameLengthText };
    juce::TextEditor usernameEditor { "Create username" };
    juce::Label profileNoteLabel { "This appears in your Swapnel profile.", "This appears in your Swapnel profile." };
    juce::TextButton saveButton { "Save username" };
    juce::TextButton cancelButton { "Cancel" };

private:
    void finish (int result);
};

// The registration panel the sharing manager shows: the form in an alert drawn in the pop-up
// alert look, over the page it was made for.
class RegisterPanel final : public SwapnelRegistrationPanel
{
public:
    explicit RegisterPanel (juce::Component& page);
    ~RegisterPanel() override;

    // The window's maker for the manager.
    static std::unique_ptr<SwapnelRegistrationPanel> make (juce::Component& page);

    juce::Component& getComponent() noexcept override { return *alert; }
    juce::String getUsername() const override { return form.getUsername(); }
    void focusName() override;

    RegisterWindow& getForm() noexcept { return form; }

private:
    // The form before the alert that hosts it, so the alert goes first.
    RegisterWindow form;
    std::unique_ptr<juce::AlertWindow> alert;
};

} // namespace Korvel
