/*
 * Lets the user choose which gear a trace models and keeps that choice in the trace's metadata. A
 * click runs from buttonClicked to onTraceTypeSelected, which writes the metadata, recolours the
 * captions and rebuilds the explanation; showing the page runs the other way, from the metadata to
 * the buttons. The explanation is built from the buttons' toggle states, so these must be set
 * first, while the routing diagram and canProceed read the metadata. The type table, the
 * explanations, the buttons and the captions share one index, so their orders must agree.
 */
#include "ui/pages/tracer/NeuralTracerPageWelcomeComponent.h"

#include "library/KorvelResourceLoader.h"

namespace Korvel
{

namespace Commons = NeuralTracerComponentCommons;

// The value column is what the metadata stores and what every lookup compares, so it can differ
// from the caption: the last entry shows "Rig" but stores "Stomp + Amp + Cab". Changing a value
// would leave traces that hold the old text with no button lit.
const NeuralTracerPageWelcomeComponent::TraceType
    NeuralTracerPageWelcomeComponent::traceTypes[NeuralTracerPageWelcomeComponent::numTraceTypes] = {
        { "buttonTraceTypeAmp", "IconTraceTypeAmp.svg", "Amp", "Amp", "TracerHardwareSetupAmp.png",
          "Amp Routing Diagram" },
        { "buttonTraceTypeAmpCab", "IconTraceTypeAmpCab.svg", "Amp + Cab", "Amp + Cab", "TracerHardwareSetupAmpCab.png",
          "Amp + Cab Routing Diagram" },
        { "buttonTraceTypeStomp", "IconTraceTypeStomp.svg", "Stomp", "Stomp", "TracerHardwareSetupStomp.png",
          "Stomp Routing Diagram" },
        { "buttonTraceTypeStompAmp", "IconTraceTypeStompAmp.svg", "Stomp + Amp", "Stomp + Amp",
          "TracerHardwareSetupStompAmp.png", "Stomp + Amp Routing Diagram" },
        { "buttonTraceTypeStompAmpCab", "IconTraceTypeStompAmpCab.svg", "Rig", "Stomp + Amp + Cab",
          "TracerHardwareSetupStompAmpCab.png", "Rig Routing Diagram" },
    };

namespace
{
// A stretch of explanation text in one style. Weight and colour are separate because "Please note:
// " is bold in the normal text colour, while the names of the loading devices are bold and
// accented.
struct Run
{
    bool bold;
    bool accent;
    const char* text;
};

// The explanation for an index into traceTypes, which must be 0 to 4 as nothing checks it here.
// The lists are built on the first call and live until the program ends, so the returned reference
// stays valid.
const std::vector<Run>& descriptionOf (int type)
{
    static const std::vector<Run> runs[] = {
        { { false, false,
            "Model an amp head, or the amp section of a combo, only.\n\nThis type of Trace will be loaded by the " },
          { true, true, "Korvel Tracing Amp" },
          { false, false, " providing controls for the amp parameters, as well as providing a " },
          { true, true, "cabinet simulator" },
          { false, false, "." } },
        { { false, false,
            "Model an amp head and cabinet setup, or a combo amp.\n\nThis type of Trace will be loaded by the " },
          { true, true, "Korvel Tracing Amp & Cab" },
          { false, false, " providing controls for the amp and cab parameters." } },
        { { false, false, "Model one or more stomp boxes.\n\nThis type of Trace will be loaded by a single " },
          { true, true, "Korvel Tracer Stomp" },
          { false, false, " providing controls for the stomp parameters.\n\n" },
          { true, false, "Please note: " },
          { false, false,
            "if the Trace contains multiple stomp boxes but you want independent control of each stomp box, please "
            "trace each stomp box individually instead." } },
        { { false, false,
            "Model one or more stomp boxes connected to an amp head or the amp section of a combo.\n\nThis type of "
            "Trace will be loaded by the " },
          { true, true, "Korvel Tracing Amp" },
          { false, false, " providing controls for the amp parameters, as well as providing a " },
          { true, true, "cabinet simulator" },
          { false, false, ".\n\n" },
          { true, false, "Please note: " },
          { false, false,
            "if you want independent control of each stomp box, please trace each stomp box individually using the "
            "Stomp Trace type instead." } },
        { { false, false,
            "Model one or more stomp boxes connected to an amp head and cabinet setup or combo amp.\n\nThis type of "
            "Trace will be loaded by the " },
          { true, true, "Korvel Tracing Amp & Cab" },
          { false, false, " providing controls for the amp and cab parameters.\n\n" },
          { true, false, "Please note: " },
          { false, false,
            "if you want independent control of each stomp box, please trace each stomp box individually using the "
            "Stomp Trace type instead." } },
    };
    return runs[type];
}

// Only the plain stomp type counts as the stomp side. "Stomp + Amp" and "Stomp + Amp + Cab"
// contain an amp and fall on the amp side, as does an empty text.
bool isStompType (const juce::String& value) { return value == "Stomp"; }
} // namespace

// Builds the controls but chooses no type and leaves the welcome text empty; onVisibilityChanged
// fills both in. All five buttons and captions must exist before the first layout, since onResize
// reaches them by index.
NeuralTracerPageWelcomeComponent::NeuralTracerPageWelcomeComponent (KorvelProfilerAudioProcessor& p,
                                                                    DisplayMode::Value displayMode)
    : NeuralTracerPageBase (p, displayMode)
    , routingDiagramPopup (p, "routingDiagramPopup")
{
    const auto centred = juce::Justification::centred;
    Commons::setUpLabel (*this, titleLabel, "Welcome", 400, 30, true, 24.0f / 30.0f, centred);
    Commons::setUpLabel (*this, welcomeLabel, {}, 400, 60, false, 14.0f / 60.0f, centred);
    Commons::setUpLabel (*this, selectTypeLabel, "Select the Trace type:", 400, 30, true, 18.0f / 30.0f, centred);

    for (const auto& type : traceTypes)
        traceTypeButtons.add (new juce::DrawableButton (type.buttonName, juce::DrawableButton::ImageFitted));
    for (int i = 0; i < numTraceTypes; ++i)
    {
        auto normal = Commons::drawingIn (traceTypes[i].icon, Commons::textColour());
        auto selected = Commons::drawingIn (traceTypes[i].icon, Commons::accentColour());
        // The fifth image is the one shown while the button is on. setImages copies the drawables,
        // so the local ones may go at the end of each pass. If either drawing is missing the
        // button gets no image but keeps its place in the array.
        if (normal != nullptr && selected != nullptr)
            traceTypeButtons[i]->setImages (normal.get(), nullptr, nullptr, nullptr, selected.get());
    }
    for (auto* button : traceTypeButtons)
    {
        addMakeVisibleAndListen (*button, -1);
        button->setSize (65, 65);
        button->setClickingTogglesState (true);
        // The shared group lets one type be on at a time, and a click on the lit button leaves it
        // on.
        button->setRadioGroupId (2);
        button->setEdgeIndent (0);
        button->setColour (juce::DrawableButton::backgroundOnColourId, Commons::transparentColour());
    }
    for (const auto& type : traceTypes)
    {
        auto* caption = traceTypeLabels.add (new AutoResizableLabel());
        Commons::setUpLabel (*this, *caption, type.caption, 200, 25, true, 0.6f, centred);
        caption->setColour (juce::Label::textColourId, Commons::textColour());
    }

    Commons::setUpExplanation (*this, descriptionEditor, 580, 120);
    Commons::setUpButton (*this, hardwareSetupButton, "Hardware Setup Example", 180, 36,
                          [this] { showRoutingDiagram(); });

    addChildComponent (routingDiagramPopup);
    // Keeps the popup in front of the siblings that are added after it, such as the note below.
    routingDiagramPopup.setAlwaysOnTop (true);

    Commons::setUpLabel (
        *this, noteLabel,
        "Please note: Tracing cannot capture time-based or phase-based effects such as gates, reverbs, "
        "delays, compressors, pitch-shifters, choruses, phasers, tremolos etc...",
        600, 60, true, 14.0f / 60.0f, centred);

    setOpaque (true);
    enableResizeHelper (980, 517);
}

// The page is declared opaque, so the painting done here has to cover its whole area.
void NeuralTracerPageWelcomeComponent::paint (juce::Graphics& g)
{
    Commons::paintPanels (g, *this, { { 0.0f, 0.175f }, { 0.2f, 0.8f } });
}

void NeuralTracerPageWelcomeComponent::onResize()
{
    auto* helper = getResizeHelper();
    helper->placeCentred (titleLabel, 490, 20);
    helper->placeCentred (welcomeLabel, 490, 55);
    helper->placeCentred (selectTypeLabel, 490, 125);
    for (int slot = 0; slot < numTraceTypes; ++slot)
    {
        // Slots run left to right and screenOrder turns each into a table index: slot 0 is type 1
        // (Amp + Cab) at x 270, and slot 2 is type 0 (Amp) at 490, the middle of the 980 wide
        // design.
        const int type = screenOrder[slot], x = 270 + 110 * slot;
        helper->placeCentred (*traceTypeButtons[type], x, 200);
        helper->placeCentred (*traceTypeLabels[type], x, 245);
    }
    helper->placeCentred (descriptionEditor, 490, 330);
    helper->placeCentred (hardwareSetupButton, 490, 415);
    helper->placeStretched (routingDiagramPopup, 0, 0);
    helper->placeCentred (noteLabel, 490, 470);
    // The text's font height is a share of the page height, so a new size needs the text built
    // again.
    buildTraceTypeDescription();
}

void NeuralTracerPageWelcomeComponent::onVisibilityChanged()
{
    if (! isVisible())
        return;
    // All buttons are cleared first, so a trace with no type, or one not in the table, shows none
    // lit. No notification is sent, which keeps this refresh from coming back as a click and
    // writing metadata.
    for (auto* button : traceTypeButtons)
        button->setToggleState (false, juce::dontSendNotification);
    for (auto* caption : traceTypeLabels)
        caption->setColour (juce::Label::textColourId, Commons::textColour());
    const juce::String stored = traceMetadataText ("TraceType");
    for (int i = 0; i < numTraceTypes; ++i)
        if (stored == traceTypes[i].value)
        {
            traceTypeButtons[i]->setToggleState (true, juce::dontSendNotification);
            traceTypeLabels[i]->setColour (juce::Label::textColourId, Commons::accentColour());
            break;
        }
    buildTraceTypeDescription();
    welcomeLabel.setText (mode == DisplayMode::TraceEditor
                              ? "Welcome to the Trace Editor.\nThis setup will walk you through each step of the "
                                "editing process."
                              : "Welcome to the Korvel Tracer.\nThis setup will walk you through each step of the "
                                "Tracing process.",
                          juce::dontSendNotification);
    noteLabel.setVisible (mode == DisplayMode::Tracer);
}

void NeuralTracerPageWelcomeComponent::buttonClicked (juce::Button* button)
{
    // The search compares pointers and gives -1 for a button that is not a trace type. A radio
    // button switched off by its group reports a click too, so only the one that is now on counts.
    const int index = traceTypeButtons.indexOf (static_cast<juce::DrawableButton*> (button));
    if (index >= 0 && button->getToggleState())
        onTraceTypeSelected (index);
}

void NeuralTracerPageWelcomeComponent::onTraceTypeSelected (int index)
{
    // Read before the write below, which replaces it; both the side check and the match check need
    // the old type.
    const juce::String previous = traceMetadataText ("TraceType");
    const juce::String value = traceTypes[index].value;
    writeTraceMetadata ("TraceType", Tavrin::Variant (value.toRawUTF8()));

    // The chosen tone stack stays while the type stays on its side (amp or stomp); a change of
    // side takes that side's generic stack. A match made for another type is made again for
    // an amp type, and dropped for a stomp, which is never matched here.
    const bool sideChanged = previous.isEmpty() || isStompType (previous) != isStompType (value);
    if (sideChanged)
        writeTraceMetadata ("TonestackModel", Tavrin::Variant (isStompType (value) ? "TonestackModelGenericStomp"
                                                                                   : "TonestackModelGenericAmp"));
    for (auto* caption : traceTypeLabels)
        caption->setColour (juce::Label::textColourId, Commons::textColour());
    traceTypeLabels[index]->setColour (juce::Label::textColourId, Commons::accentColour());

    // Choosing the same type again asks for no new match. The new type and tone stack are already
    // written by now, so the handler of the request finds them in the metadata.
    if (previous != value && traceMetadataText ("CompensationSpectrum").isNotEmpty())
    {
        if (isStompType (value))
            writeTraceMetadata ("CompensationSpectrum", Tavrin::Variant (""));
        else if (onMatchRequest)
            onMatchRequest ("Configuring Trace type - please wait...");
    }
    buildTraceTypeDescription();
}

void NeuralTracerPageWelcomeComponent::buildTraceTypeDescription()
{
    descriptionEditor.clear();
    // At the design height of 517 this gives a font height of about 14.5.
    const float h = 0.028f * (float)getHeight();
    for (int i = 0; i < numTraceTypes; ++i)
    {
        if (! traceTypeButtons[i]->getToggleState())
            continue;
        for (const auto& run : descriptionOf (i))
        {
            // The editor applies a font and a colour only to text added afterwards, so both are
            // set before each run is inserted at the end.
            descriptionEditor.moveCaretToEnd();
            descriptionEditor.setFont (run.bold ? Commons::boldFont (h) : Commons::regularFont (h));
            descriptionEditor.setColour (juce::TextEditor::textColourId,
                                         run.accent ? Commons::accentColour() : Commons::textColour());
            descriptionEditor.insertTextAtCaret (run.text);
        }
        break;
    }
    // Each type has an explanation, so the text is empty exactly when no button is on, and then
    // there is no diagram to offer.
    hardwareSetupButton.setVisible (descriptionEditor.getText().isNotEmpty());
}

// Fills the popup before showing it, and does nothing if the stored type is not in the table. The
// parent is looked up at this point because the page has none while it is being constructed.
void NeuralTracerPageWelcomeComponent::showRoutingDiagram()
{
    const juce::String stored = traceMetadataText ("TraceType");
    for (const auto& type : traceTypes)
        if (stored == type.value)
        {
            routingDiagramPopup.diagramImage = KorvelResourceLoader::getImage (type.diagram);
            routingDiagramPopup.titleLabel.setText (type.popupTitle, juce::dontSendNotification);
            routingDiagramPopup.dimTarget = getParentComponent();
            routingDiagramPopup.setVisible (true);
            return;
        }
}

// Asks the metadata, so a trace that already has a type can go on without a click.
bool NeuralTracerPageWelcomeComponent::canProceed() { return traceMetadataText ("TraceType").isNotEmpty(); }

} // namespace Korvel
