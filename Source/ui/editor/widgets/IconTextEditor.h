#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// A one-line text field with a leading icon, an optional clear button and a placeholder (the
// search fields, the tracer's metadata fields). It draws no background or outline of its own.
class IconTextEditor : public juce::TextEditor, public juce::TextEditor::Listener
{
public:
    // Unset (transparent) by default; a colour counts as set when its alpha is not 0.
    enum ColourIds
    {
        iconFocusedColourId = 1000, // the icon while the keyboard focus is in the field
        iconColourId = 1001,        // the icon otherwise (and focused, when 1000 is unset)
        clearButtonColourId = 1002  // the clear button's image
    };

    IconTextEditor();
    ~IconTextEditor() override;

    // Keeps a copy; null removes the icon. colour: the colour the drawable is drawn in.
    void setIcon (const juce::Drawable* drawable, juce::Colour colour);
    // Keeps a copy as the image of a "Clear" button; null removes the button.
    void setClearButton (const juce::Drawable* image, juce::Colour colour);
    void setIconProportion (float proportionOfHeight);
    void setFontProportion (float proportionOfHeight);
    void setClearButtonProportion (float proportionOfHeight);
    void setExtraIndents (int left, int right);
    void setClearButtonShownWithoutFocus (bool shown);
    // As the text editor's, and the clear button follows at once, notified or not.
    void setText (const juce::String& newText, bool sendTextChangeMessage = true);
    // The placeholder, shifted past the icon with blanks.
    void setTextToShowWhenEmpty (const juce::String& text, juce::Colour colour);

    juce::Rectangle<float> getIconArea() const noexcept { return iconArea; }
    int getLeftIndent() const noexcept { return leftIndent; }
    int getRightIndent() const noexcept { return rightIndent; }
    juce::DrawableButton* getClearButton() const noexcept { return clearButton.get(); }
    const juce::Drawable* getIcon() const noexcept { return icon.get(); }
    juce::Colour getIconTint() const noexcept { return iconTint; }
    // Called with the cause each time the field gains the keyboard focus.
    std::function<void (juce::Component::FocusChangeType)> onFocusGained;

    // juce::TextEditor
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void focusGained (juce::Component::FocusChangeType) override;
    void focusLost (juce::Component::FocusChangeType) override;
    void enablementChanged() override;

    // juce::TextEditor::Listener (its own text)
    void textEditorTextChanged (juce::TextEditor&) override;

private:
    static bool isSet (juce::Colour c) noexcept { return c.getAlpha() != 0; }
    bool hasFocusInside() const;
    void updateClearButtonVisibility();
    void layOut();

    std::unique_ptr<juce::Drawable> icon;
    juce::Colour iconColour, iconTint;
    juce::Rectangle<float> iconArea;
    int leftIndent = 0, extraLeftIndent = 0;
    int rightIndent = 0, extraRightIndent = 0;
    float iconProportion = 0.5f;
    float fontProportion = 0.5f;
    float clearButtonProportion = 0.5f;
    std::unique_ptr<juce::DrawableButton> clearButton;
    juce::Colour clearButtonTint;
    bool clearButtonShownWithoutFocus = true;
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconTextEditor)
};

} // namespace Korvel
