/*
 * Keeps a button in step with the trace stored in one slot, and turns mouse releases on it into
 * browsing or removing. The processor owns the trace as metadata under traceKey; the face holds
 * only the last payload seen and whether it decoded. Each slow tick reads the metadata again and
 * renames the button, so neither the browser nor the removal has to update it. Removal runs
 * through a menu, then a question, then the write, and the first two answer through callbacks.
 */
#include "ui/pages/pedals/PedalNeuralTracerComponent.h"

#include <algorithm>

#include "framework/juce_ext/JuceConversions.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/look/AlertManager.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/KorvelButtonLooks.h"

namespace Korvel
{

namespace
{
// Must not be 0, which a JUCE menu reports when it is dismissed without a choice.
constexpr int removeTraceItem = 1;
constexpr int traceButtonY = 112;

// Out-of-range slots are pulled to the nearest end: -1 gives 0 and 7 gives 2.
int validSlot (int slot) { return std::clamp (slot, 0, 2); }

// A missing key and a value that is not a string both read as empty text.
juce::String metadataText (const Tavrin::Program& program, const char* key)
{
    if (! program.hasMetadata (key))
        return {};
    const auto& value = program.getMetadataEntry (key).value;
    return value.isString() ? Tavrin::juce_ext::toJuce (value.getString()) : juce::String();
}
} // namespace

// The argument is clamped for each use because the base is initialised before the slot member
// exists. Slots count from 0 but keys from 1: slot 1 shifts the row's parameters by one stride and
// reads "TracerStomp2Trace".
PedalNeuralTracerComponent::PedalNeuralTracerComponent (KorvelProfilerAudioProcessor& p, int slotNumber,
                                                        const juce::String& name)
    : PedalFace (p, name, pedalFaceRow (PedalFaceKind::neuralTracer), validSlot (slotNumber) * neuralTracerSlotStride)
    , slot (validSlot (slotNumber))
    , traceKey ("TracerStomp" + juce::String (validSlot (slotNumber) + 1) + "Trace")
{
    addAndMakeVisible (traceButton);
    traceButton.setSize (130, 17);
    traceButton.setLookAndFeel (&KorvelAltLargeTextButtonLookAndFeel::getInstance());
    traceButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd0d0d0));
    traceButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
    traceButton.setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00ffffff));
    // The face takes its clicks: a release on it is the button's.
    traceButton.setInterceptsMouseClicks (false, false);
    // An open value label lies over the button.
    for (int i = 0; i < getNumControls(); ++i)
        if (auto* label = getValueLabel (i))
            label->toFront (false);
    // The base laid out its own controls before the button existed.
    onResize();
}

// The look and feel is a shared instance that the button does not own, so it is detached before
// the button is destroyed.
PedalNeuralTracerComponent::~PedalNeuralTracerComponent() { traceButton.setLookAndFeel (nullptr); }

// The raw payload, not checked for decoding. It can be non-empty while the button shows
// emptySlotText, and such a payload can still be removed.
juce::String PedalNeuralTracerComponent::traceValue() const
{
    const auto value = processor.getMetadataValue (Tavrin::juce_ext::fromJuce (traceKey));
    return value.isString() ? Tavrin::juce_ext::toJuce (value.getString()) : juce::String();
}

Tavrin::Program PedalNeuralTracerComponent::traceProgram() const { return processor.getTraceProgram (slot + 1); }

void PedalNeuralTracerComponent::onSlowTimerTick()
{
    PedalFace::onSlowTimerTick();
    const auto name = traceName();
    traceButton.setButtonText (name.isNotEmpty() ? name : juce::String (emptySlotText));
}

juce::String PedalNeuralTracerComponent::traceName()
{
    const auto value = processor.getMetadataValue (Tavrin::juce_ext::fromJuce (traceKey));
    if (! value.isString() || value.getString().isEmpty())
    {
        // Lets go of the held buffer. The next payload is not empty, so its length differs from
        // this one's and it is decoded afresh.
        lastPayload = {};
        return {};
    }
    // Texts share their buffers: the same buffer is the same payload, and holding it keeps its
    // address from being reused.
    const auto& payload = value.getString();
    // Compares address and length, not characters, so an unchanged payload costs almost nothing
    // per tick. Equal text in another buffer merely costs one more decode.
    if (payload.toRawUTF8() != lastPayload.toRawUTF8()
        || payload.getNumBytesAsUTF8() != lastPayload.getNumBytesAsUTF8())
    {
        lastPayload = payload;
        lastPayloadDecodes = processor.decodeTracePayload (Tavrin::juce_ext::fromJuce (traceKey)).isObject();
    }
    // The payload only decides whether a name is shown; the name itself comes from the slot's
    // program and is asked for on each tick.
    return lastPayloadDecodes ? Tavrin::juce_ext::toJuce (traceProgram().getName()) : juce::String();
}

void PedalNeuralTracerComponent::onResize()
{
    PedalFace::onResize();
    auto* helper = getResizeHelper();
    if (helper == nullptr || helper->getDesignWidth() <= 0 || helper->getDesignHeight() <= 0)
        return;
    const auto at = designPoint ({ 0, traceButtonY });
    helper->placeCentred (traceButton, at.x, at.y);
}

// Only the place of release counts: a press begun elsewhere on the face and let go over the button
// also acts.
void PedalNeuralTracerComponent::mouseUp (const juce::MouseEvent& e)
{
    if (traceButton.getBounds().contains (e.getEventRelativeTo (this).getPosition()))
        onButtonTraceModelClick (e);
}

void PedalNeuralTracerComponent::onButtonTraceModelClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showRemoveMenu();
    else
        openTraceBrowser();
}

void PedalNeuralTracerComponent::showRemoveMenu()
{
    juce::PopupMenu menu;
    menu.addItem (removeTraceItem, "Remove Trace", traceValue().isNotEmpty(), false);
    // The item height follows the face's scale: at 1.5 an item is 33 pixels high.
    const double r = getResizeHelper() != nullptr ? getResizeHelper()->getScale() : 1.0;
    // At the mouse, and tied to this face: a menu outliving it answers nothing.
    const auto options =
        juce::PopupMenu::Options().withTargetComponent (this).withMousePosition().withStandardItemHeight (
            (int)(22.0 * r));
    desktopSeams().showMenu (menu, options,
                             [face = juce::Component::SafePointer<PedalNeuralTracerComponent> (this)] (int chosen)
                             {
                                 if (face != nullptr && chosen == removeTraceItem)
                                     face->askToRemove();
                             });
}

// The answer may come after the face is gone, so the pointer is tested before anything else.
void PedalNeuralTracerComponent::askToRemove()
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::NoIcon)
                             .withTitle ("Warning")
                             .withMessage (removeQuestion)
                             .withAssociatedComponent (getTopLevelComponent());
    desktopSeams().showOkCancelBox (options,
                                    [face = juce::Component::SafePointer<PedalNeuralTracerComponent> (this)] (bool ok)
                                    {
                                        if (face != nullptr && ok)
                                            face->removeTrace();
                                    });
}

// Acts on whatever the slot holds when the question is answered, not when the menu was opened.
void PedalNeuralTracerComponent::removeTrace()
{
    const auto result = processor.setMetadataValue (Tavrin::juce_ext::fromJuce (traceKey), Tavrin::Variant (""));
    if (result.wasOk())
        return;
    raiseError (*this, "The trace could not be removed from this Tracer Stomp: "
                           + Tavrin::juce_ext::toJuce (result.getMessage()));
}

void PedalNeuralTracerComponent::openTraceBrowser()
{
    // JUCE's active editor, read under its editor lock only (never the audio callback's).
    auto* host = dynamic_cast<EditorPageHost*> (processor.getActiveEditor());
    // No editor is open, or it is of another kind; the cast gives null for both.
    if (host == nullptr)
        return;
    host->showTraceBrowser (true, slot + 1);
    // An empty slot passes empty text without fetching its program.
    host->showTraceInBrowser (traceValue().isNotEmpty() ? metadataText (traceProgram(), "TraceUuid") : juce::String());
}

} // namespace Korvel
