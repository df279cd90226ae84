#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// Holds the one dialog window its owner shows, modal over the plug-in window. The dialog
// deletes itself when dismissed; the holder deletes one still open when it goes or when a
// second one is shown.
class DialogWindowHolder
{
public:
    DialogWindowHolder() = default;
    ~DialogWindowHolder();

    // Shows the content (not owned, it stays the caller's) in a new dialog centred on the
    // parent's top-level component; modal at once, never a modal loop.
    void showDialog (const juce::String& title, juce::Component* content, juce::Component* parent,
                     juce::Colour background, bool escapeKeyCloses, bool useNativeTitleBar, bool resizable);
    // Deletes the dialog still held; nothing when none is.
    void closeDialog();

    juce::DialogWindow* getDialog() const noexcept { return dialog.getComponent(); }
    bool isHoldingDialog() const noexcept { return dialog != nullptr; }

private:
    // Null once the dialog is deleted, by whomever.
    juce::Component::SafePointer<juce::DialogWindow> dialog;
    // One per dialog shown: its dismissal callback writes into the holder only while this lives,
    // that is while the holder lives and still holds that dialog.
    std::shared_ptr<DialogWindowHolder*> current;

    JUCE_DECLARE_NON_COPYABLE (DialogWindowHolder)
};

} // namespace Korvel
