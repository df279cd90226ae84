#pragma once

// What the tracer wizard's shell and pages share: the display mode, the page base, and the
// wizard's fixed look (the dark colours in every theme, the Inter faces, recoloured icons).

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>
#include <nlohmann/json.hpp>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/editor/widgets/AutoResizableLabel.h"

namespace Korvel
{

namespace NeuralTracerComponentCommons
{
struct DisplayMode
{
    enum Value
    {
        Tracer = 0,
        TraceEditor = 1
    };
};

// The wizard looks the same in both themes: the look's dark colours.
juce::Colour textColour();
juce::Colour accentColour();
juce::Colour outlineColour();
juce::Colour backgroundColour();
juce::Colour transparentColour();

juce::Font regularFont (float height);
juce::Font boldFont (float height);

// A drawing of the archive with its black replaced by `colour`; null when the archive has none.
std::unique_ptr<juce::Drawable> drawingIn (const juce::String& name, juce::Colour colour);

// A null model, an object without members and an array without elements are no model.
bool isEmptyModel (const nlohmann::json& model);

// A label of the wizard: visible, its text, design size, face and height proportion, never
// squeezed sideways.
void setUpLabel (juce::Component& owner, AutoResizableLabel& label, const juce::String& text, int width, int height,
                 bool bold, float heightProportion, juce::Justification justification);

// A text button of the wizard: visible, its text and design size, the bold look, its action.
void setUpButton (juce::Component& owner, juce::TextButton& button, const juce::String& text, int width, int height,
                  std::function<void()> onClick);

// A read-only explanation in runs of text: no caret, menu, scroll bars or clicks, transparent.
void setUpExplanation (juce::Component& owner, juce::TextEditor& editor, int width, int height);

// A page's background: black, with panels across the middle three fifths of its width, each
// (top, height) in fractions of the page's height.
void paintPanels (juce::Graphics& g, const juce::Component& page,
                  std::initializer_list<std::pair<float, float>> panels);

// The wizard's message boxes, through the desktop seams: no icon, associated with the
// component's top-level window.
void showError (juce::Component& from, const juce::String& message);
void askOkCancel (juce::Component& from, const juce::String& message, std::function<void (bool)> onResult);
} // namespace NeuralTracerComponentCommons

// The base of the wizard's five pages: built on the processor in a display mode, it reaches the
// trace being built through the processor's trace manager.
class NeuralTracerPageBase : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    using DisplayMode = NeuralTracerComponentCommons::DisplayMode;

    NeuralTracerPageBase (KorvelProfilerAudioProcessor& processor, DisplayMode::Value mode);

    // Whether the shell may offer Next while this page shows (Tracer mode).
    virtual bool canProceed() = 0;
    // Clears the page's own inputs when the session starts over.
    virtual void resetPage() = 0;

    // Writes one metadata value of the trace and tells the processor, changed or not.
    void writeTraceMetadata (const char* key, const Tavrin::Variant& value);
    juce::String traceMetadataText (const char* key) const;

    const DisplayMode::Value mode;
    KorvelProfilerAudioProcessor& processor;
    Tavrin::NeuralTraceManager& traceManager;
};

} // namespace Korvel
