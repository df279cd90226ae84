/*
 * Supplies the wizard pages with shared colours, fonts, control set-up, panel painting and message
 * boxes, plus one route for reading and writing the trace's metadata. The set-up helpers attach
 * controls to an owner component but do not take ownership, so the caller keeps them alive.
 * Metadata lives in the trace manager's program rather than in a page, and a write also tells the
 * manager's change callback.
 */
#include "ui/pages/tracer/NeuralTracerPageBase.h"

#include <cmath>

#include "library/KorvelResourceLoader.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelButtonLooks.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

namespace NeuralTracerComponentCommons
{
juce::Colour textColour() { return KorvelLookAndFeel::getInstance().getTextColour (true); }
juce::Colour accentColour() { return KorvelLookAndFeel::getInstance().getAccentColour (true); }
juce::Colour outlineColour() { return KorvelLookAndFeel::getInstance().getOutlineColour (true); }
juce::Colour backgroundColour() { return KorvelLookAndFeel::getInstance().getBackgroundColour (true); }
juce::Colour transparentColour() { return KorvelLookAndFeel::getInstance().getTransparentColour (true); }

juce::Font regularFont (float height) { return EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), height); }
juce::Font boldFont (float height) { return EmbeddedFonts::font (EmbeddedFonts::getInterBold(), height); }

std::unique_ptr<juce::Drawable> drawingIn (const juce::String& name, juce::Colour colour)
{
    // A name that yields no drawing comes back as null, so callers test the result before using
    // it. Black is the placeholder colour that gets swapped; other colours in the drawing stay as
    // they are.
    auto drawing = KorvelResourceLoader::getDrawable (name);
    if (drawing != nullptr)
        drawing->replaceColour (juce::Colours::black, colour);
    return drawing;
}

bool isEmptyModel (const nlohmann::json& model)
{
    // Null, {} and [] count as empty. An object with a single null member does not, nor does a
    // bare string, number or boolean.
    return model.is_null() || ((model.is_object() || model.is_array()) && model.empty());
}

void setUpLabel (juce::Component& owner, AutoResizableLabel& label, const juce::String& text, int width, int height,
                 bool bold, float heightProportion, juce::Justification justification)
{
    owner.addAndMakeVisible (label);
    label.setText (text, juce::dontSendNotification);
    label.setSize (width, height);
    label.setFont (bold ? boldFont (14.0f) : regularFont (14.0f), heightProportion);
    label.setJustificationType (justification);
    // A minimum scale of 1 stops the label from squeezing its glyphs sideways to fit a long text.
    label.setMinimumHorizontalScale (1.0f);
}

void setUpButton (juce::Component& owner, juce::TextButton& button, const juce::String& text, int width, int height,
                  std::function<void()> onClick)
{
    owner.addAndMakeVisible (button);
    button.setButtonText (text);
    button.setSize (width, height);
    // The button refers to this shared look without owning it, so the instance has to outlive the
    // button.
    button.setLookAndFeel (&KorvelBoldTextButtonLookAndFeel::getInstance());
    button.onClick = std::move (onClick);
}

void setUpExplanation (juce::Component& owner, juce::TextEditor& editor, int width, int height)
{
    owner.addAndMakeVisible (editor);
    editor.setReadOnly (true);
    editor.setMultiLine (true, true);
    editor.setPopupMenuEnabled (false);
    editor.setScrollbarsShown (false);
    editor.setCaretVisible (false);
    // Both flags are false, so clicks pass through the text to whatever lies beneath; with the
    // caret and menu off, the editor acts as a wrapping label.
    editor.setInterceptsMouseClicks (false, false);
    editor.setIndents (0, 0);
    editor.setSize (width, height);
    editor.setJustification (juce::Justification::centredTop);
    for (auto id : { juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId,
                     juce::TextEditor::backgroundColourId })
        editor.setColour (id, juce::Colours::transparentBlack);
}

// Each pair is a panel's top and height as fractions of the page height. On a 980 x 500 page, {
// 0.1, 0.3 } gives a panel at x 196, y 50, 588 wide and 150 high. The black fill covers the whole
// page, so call this before painting anything else.
void paintPanels (juce::Graphics& g, const juce::Component& page, std::initializer_list<std::pair<float, float>> panels)
{
    const float w = (float)page.getWidth(), h = (float)page.getHeight();
    g.fillAll (juce::Colours::black);
    g.setColour (outlineColour());
    for (const auto& [top, height] : panels)
        g.fillRoundedRectangle (0.2f * w, top * h, 0.6f * w, height * h, 10.0f);
}

namespace
{
juce::MessageBoxOptions boxFrom (juce::Component& from, const juce::String& title, const juce::String& message)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::NoIcon)
        .withTitle (title)
        .withMessage (message)
        .withAssociatedComponent (from.getTopLevelComponent());
}
} // namespace

void showError (juce::Component& from, const juce::String& message)
{
    desktopSeams().showMessageBox (boxFrom (from, "Error", message).withButton ("OK"), [] {});
}

// The answer arrives through `onResult`, not as a return value, so work that depends on it belongs
// in that callback.
void askOkCancel (juce::Component& from, const juce::String& message, std::function<void (bool)> onResult)
{
    desktopSeams().showOkCancelBox (boxFrom (from, "Warning", message).withButton ("OK").withButton ("Cancel"),
                                    std::move (onResult));
}
} // namespace NeuralTracerComponentCommons

NeuralTracerPageBase::NeuralTracerPageBase (KorvelProfilerAudioProcessor& p, DisplayMode::Value displayMode)
    : AudioApplicationEditor (p, "NeuralTracerPageBase")
    , mode (displayMode)
    , processor (p)
    , traceManager (p.getNeuralTraceManager())
{
}

void NeuralTracerPageBase::writeTraceMetadata (const char* key, const Tavrin::Variant& value)
{
    // The value is stored before the callback runs, so a listener that reads the program back sees
    // the new one. The callback fires even when the value is unchanged, so a listener that writes
    // the same key unconditionally would recurse.
    traceManager.traceProgram.setMetadataValue (key, value);
    if (traceManager.onTraceDataChanged)
        traceManager.onTraceDataChanged (key, value);
}

juce::String NeuralTracerPageBase::traceMetadataText (const char* key) const
{
    // The bytes are decoded explicitly as UTF-8 so that accented names survive; the raw pointer is
    // valid until the end of this expression, by which time the result has its own copy.
    return juce::String::fromUTF8 (traceManager.traceProgram.getMetadataEntry (key).value.toString().toRawUTF8());
}

} // namespace Korvel
