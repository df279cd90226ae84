#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
    juce::Label hintLabel { "Use between 6-30 characters.", "Use between 6-30 characters." };
    juce::TextEditor usernameEditor { "Create username" };
    juce::Label profileNoteLabel { "This appears in your Swapnel profile.", "This appears in your Swapnel profile." };
    juce::TextButton saveButton { "Save username" };
    juce::TextButton cancelButton { "Cancel" };

private:
    void finish (int result);
};
