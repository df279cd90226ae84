/*
 * Edits the trace's amplifier, cabinet and microphone parameters with knobs, a tone stack list and
 * a draggable microphone. Input goes to the trace program through writeTraceParameter, and
 * onSlowTimerTick reads the program back into the controls without notifications, so the program
 * stays the one source of truth. The trace type decides which controls are visible and where they
 * sit, which layoutForTraceType settles on resizing and on showing. Choosing a tone stack or
 * pressing the match button only raises onMatchRequest with a message to show.
 */
#include "ui/pages/tracer/NeuralTracerPageSettingsComponent.h"

#include <cmath>

#include "library/KorvelResourceLoader.h"
#include "ui/look/KorvelButtonLooks.h"
#include "ui/pages/tracer/CallOutBoxLabelComponent.h"

namespace Korvel
{

namespace Commons = NeuralTracerComponentCommons;

namespace
{
// The middle of the 980 wide design; columns are given as offsets from it.
constexpr int centreX = 490;
// Knobs below this index belong to the amplifier and have a caption; those from it on belong to
// the cabinet. knobNames and valueRanges are indexed by the same knob number, so a new knob needs
// an entry at the same place in both.
constexpr int numAmpKnobs = 8;
const char* const knobNames[] = { "GAIN",  "MASTER", "BASS",     "MIDDLE",       "TREBLE", "RESO.", "PRES.",
                                  "LEVEL", "MicZ",   "MicAngle", "CabResonance", "CabHPF", "CabLPF" };

// How a knob's value is written in its label. It affects the text only: onKnobValueChanged stores
// the knob's value without applying this range.
struct ValueRange
{
    float minimum, maximum;
    int decimals;
    const char* unit;
};
// The two escaped bytes are the degree sign in UTF-8.
const ValueRange valueRanges[] = { { 0, 10, 1, "" },         { 0, 10, 1, "" },   { 0, 10, 1, "" },
                                   { 0, 10, 1, "" },         { 0, 10, 1, "" },   { 0, 10, 1, "" },
                                   { 0, 10, 1, "" },         { 0, 10, 1, "" },   { 0, 100, 0, "%" },
                                   { 0, 45, 0, "\xc2\xb0" }, { 0, 100, 0, "%" }, { 10, 400, 0, "Hz" },
                                   { 6, 22.05f, 0, "KHz" } };

// Where a point outside the unit circle around the pad's middle lands: on the circle.
juce::Point<float> ontoCircle (float x, float y) noexcept
{
    // Moves the pad's 0 to 1 coordinates to -1 to 1, so that the middle (0.5, 0.5) becomes the
    // origin and the circle has radius 1.
    const float u = 2.0f * x - 1.0f, v = 2.0f * y - 1.0f;
    if (std::sqrt (u * u + v * v) <= 1.0f)
        return { x, y };
    float angle = v == 0.0f ? 0.0f : std::atan2 (v, u);
    if (angle < 0.0f)
        angle += juce::MathConstants<float>::twoPi;
    // Keeps the direction from the middle and sets the distance to 1, then returns to 0 to 1. The
    // corner (1, 1) has length 1.41 and an angle of 45 degrees, and lands at about (0.854, 0.854).
    return { (std::cos (angle) + 1.0f) / 2.0f, (std::sin (angle) + 1.0f) / 2.0f };
}

const char* const infoText =
    "The 'Match Settings To Trace' option allows you to set the control positions (and cabinet microphone position) "
    "to match that of the original signal chain, allowing the saved Trace to respond to control changes like the "
    "original gear. Most notably, using our Revezedu Zozovuz technology you can select a matching Tone Stack so that "
    "the tone controls behave like that of the original Amp / Stomp.\n\nTo apply these settings, simply set any* of "
    "the above controls to the desired values / positions and then click on 'Match Settings To Trace' to revert the "
    "sound of the Trace and apply the new default control settings.\n\nPlease note that certain changes to the above "
    "settings may result in a volume drop or increase - please use the Volume / Level / Master controls to adjust "
    "the level accordingly to compensate for this.\n\n*The Gain control cannot be matched by this process.";
} // namespace

NeuralTracerPageSettingsComponent::NeuralTracerPageSettingsComponent (KorvelProfilerAudioProcessor& p,
                                                                      DisplayMode::Value displayMode)
    : NeuralTracerPageBase (p, displayMode)
    , microphoneImage (KorvelResourceLoader::getImage ("KnobMicrophone.png"), 16, true, "microphoneImage")
    , microphonePointerImage (KorvelResourceLoader::getImage ("KnobMicrophonePointer.png"), 45, false,
                              "microphonePointerImage")
{
    const auto centred = juce::Justification::centred;
    addAndMakeVisible (cabinetBackground);
    const auto background = KorvelResourceLoader::getImage ("TracerCabSettingsBackground.png");
    cabinetBackground.setImage (background, juce::RectanglePlacement::centred);
    cabinetBackground.setInterceptsMouseClicks (false, false);
    cabinetBackground.setSize ((int)(0.37 * background.getWidth()), (int)(0.37 * background.getHeight()));

    addAndMakeVisible (toneStackComboBox);
    toneStackComboBox.setSize (250, 25);
    toneStackComboBox.setColour (juce::ComboBox::backgroundColourId, Commons::backgroundColour());
    toneStackComboBox.setColour (juce::ComboBox::textColourId, Commons::textColour());
    toneStackComboBox.setColour (juce::ComboBox::arrowColourId, Commons::textColour());
    toneStackComboBox.setColour (juce::ComboBox::outlineColourId, Commons::transparentColour());
    toneStackComboBox.setColour (juce::ComboBox::focusedOutlineColourId, Commons::textColour());
    // Forced, because the list is still empty whatever listIsForStomp holds. The change handler is
    // attached only afterwards.
    rebuildToneStackList (true);
    toneStackComboBox.onChange = [this] { onTonestackChanged(); };

    const auto ampStrip = KorvelResourceLoader::getImage ("KnobFooterDarkMode.png");
    const auto cabStrip = KorvelResourceLoader::getImage ("KnobCabV2.png");
    for (int k = 0; k < numKnobs; ++k)
    {
        // The array position is the knob's index for the rest of the class, so the knobs have to
        // be created in this order.
        auto* knob = knobs.add (new FilmStripKnob (k < numAmpKnobs ? ampStrip : cabStrip, 111, false, knobNames[k]));
        addAndMakeVisible (*knob);
        auto* label = valueLabels.add (new KnobListeningValueLabel());
        // Added without being made visible, unlike the knob it belongs to.
        addChildComponent (*label);
        const auto& range = valueRanges[k];
        knob->setValueLabel (
            label, Tavrin::ParameterTextToValueMapper (0, range.decimals, range.unit, range.minimum, range.maximum));
        knob->onValueChange = [this, k] { onKnobValueChanged (k); };
    }
    // Both images let clicks through, so the page itself receives the mouse and tests their areas
    // in mouseDown. If they took clicks, dragging the microphone would stop working.
    for (auto* image : { &microphoneImage, &microphonePointerImage })
    {
        addAndMakeVisible (*image);
        image->setInterceptsMouseClicks (false, false);
    }

    Commons::setUpLabel (*this, titleLabel, {}, 400, 30, true, 24.0f / 30.0f, centred);
    Commons::setUpLabel (*this, toneStackLabel, "Tone Stack:", 80, 30, false, 14.0f / 30.0f, centred);
    Commons::setUpLabel (*this, sectionLabel, "Amplifier:", 200, 30, true, 18.0f / 30.0f, centred);
    Commons::setUpLabel (*this, cabinetLabel, "Cabinet:", 200, 30, true, 18.0f / 30.0f, centred);
    // Only amplifier knobs get a caption; code that indexes captions has to stay below
    // numAmpKnobs.
    for (int k = 0; k < numAmpKnobs; ++k)
        Commons::setUpLabel (*this, *captions.add (new AutoResizableLabel()), knobNames[k], 200, 30, false,
                             14.0f / 30.0f, centred);

    Commons::setUpButton (*this, matchButton, "Match Settings To Trace", 270, 36, [this] { onMatchClicked(); });
    matchButton.setLookAndFeel (&KorvelBoldTextButtonLookAndFeel::getInstance());
    addAndMakeVisible (buttonMatchInfo);
    buttonMatchInfo.setEdgeIndent (0);
    buttonMatchInfo.setSize (20, 20);
    buttonMatchInfo.onClick = [this] { onInfoClicked(); };
    // The hover image is the same drawing at about 70 percent opacity (0xb2 of 255). Either
    // drawing may be missing from the archive, and the button then gets no images.
    auto normal = Commons::drawingIn ("IconInfo.svg", Commons::textColour());
    auto over = Commons::drawingIn ("IconInfo.svg", Commons::textColour().withAlpha ((juce::uint8)0xb2));
    if (normal != nullptr && over != nullptr)
        buttonMatchInfo.setImages (normal.get(), over.get());

    addChildComponent (previewRawTraceToggle);
    previewRawTraceToggle.setSize (150, 15);
    previewRawTraceToggle.setColour (juce::ToggleButton::textColourId, Commons::textColour());
    previewRawTraceToggle.setColour (juce::ToggleButton::tickColourId, Commons::textColour());
    // This flag belongs to the preview player and is not stored in the trace. The timer tick reads
    // it back into the toggle.
    previewRawTraceToggle.onClick = [this]
    {
        (void)processor.previewPlayer.setMetadataValue ("PreviewRawTrace",
                                                        Tavrin::Variant (previewRawTraceToggle.getToggleState()));
    };

    Commons::setUpLabel (*this, disclaimerLabel,
                         "All names of amps and pedals are trademarks owned by their respective manufacturers and are "
                         "in no way affiliated with Zelvane or Korvel. Amp and pedal names are simply used for the "
                         "purpose of identifying the hardware chain that is used to create the digital Tone Stack.",
                         580, 50, false, 14.0f / 50.0f, juce::Justification::centredTop);

    setOpaque (true);
    enableResizeHelper (980, 517);
}

// Only a pure stomp counts. "Stomp + Amp" and "Stomp + Amp + Cab" are laid out with the full set
// of amplifier controls.
bool NeuralTracerPageSettingsComponent::isStompTrace() const { return traceMetadataText ("TraceType") == "Stomp"; }

bool NeuralTracerPageSettingsComponent::hasCabinet() const
{
    const auto type = traceMetadataText ("TraceType");
    return type == "Amp + Cab" || type == "Stomp + Amp + Cab";
}

float NeuralTracerPageSettingsComponent::traceParameter (int index) const
{
    return traceManager.traceProgram.getParameter (index).value;
}

// The listener is called for an equal value as well; only the program's setter is skipped.
void NeuralTracerPageSettingsComponent::writeTraceParameter (int index, float v)
{
    // The program's setter marks it modified; an equal value must leave that flag alone.
    if (traceParameter (index) != v)
        traceManager.traceProgram.setParameterValue (index, v);
    if (traceManager.onTraceParameterChanged)
        traceManager.onTraceParameterChanged (index, v);
}

// Used for showing the microphone: a stored point outside the pad is drawn at its limited place,
// while the parameters keep their values.
juce::Point<float> NeuralTracerPageSettingsComponent::clampToPad (float x, float y) noexcept
{
    return ontoCircle (x, juce::jlimit (0.0f, maximumMicrophoneY, y));
}

// The images are shrunk by a transform, which getBoundsInParent takes into account and getBounds
// does not. The result is in the page's coordinates, like the mouse positions it is compared with.
juce::Rectangle<int> NeuralTracerPageSettingsComponent::padArea (const juce::Component& image) const
{
    return image.getBoundsInParent();
}

// The list depends only on whether the trace is a stomp, so it is rebuilt when that changes or
// when forced. Rebuilding drops the selection, which the caller has to set again.
void NeuralTracerPageSettingsComponent::rebuildToneStackList (bool force)
{
    const bool isStomp = isStompTrace();
    if (listIsForStomp == isStomp && ! force)
        return;
    toneStackComboBox.clear (juce::dontSendNotification);
    const auto menu = Tavrin::makeTonestackMenu (isStomp);
    auto* root = toneStackComboBox.getRootMenu();
    // Ids are the menu index plus one, because 0 means no selection: index 0 gets id 1.
    // onTonestackChanged and onVisibilityChanged use the same shift.
    if (menu.generic != nullptr)
        root->addItem (menu.generic->menuIndex + 1, menu.generic->displayName);
    root->addSeparator();
    for (const auto& group : menu.groups)
    {
        juce::PopupMenu sub;
        for (const auto* model : group.models)
            sub.addItem (model->menuIndex + 1, model->displayName);
        // A maker without models gets no submenu.
        if (sub.getNumItems() > 0)
            root->addSubMenu (group.maker, sub);
    }
    listIsForStomp = isStomp;
}

// Shows, hides and places what depends on the trace type. It must run again when the type changes,
// even if the size does not.
void NeuralTracerPageSettingsComponent::layoutForTraceType()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    const bool stomp = isStompTrace();
    sectionLabel.setText (stomp ? "Stomp:" : "Amplifier:", juce::dontSendNotification);
    helper->placeCentred (sectionLabel, centreX, 60);

    // A stomp has none of these three knobs, so they have no column in its layout below.
    for (int k : { presence, resonance, level })
    {
        knobs[k]->setVisible (! stomp);
        captions[k]->setVisible (! stomp);
    }
    toneStackLabel.setVisible (! stomp);
    toneStackComboBox.setVisible (! stomp);

    // The value labels are placed directly in real pixels, so their design coordinates are scaled
    // here. At a width of 1960 the ratio is 2, and the label of the column at 245 goes to (490,
    // 120).
    const float ratio = (float)getWidth() / 980.0f;
    auto placeColumn = [&] (int k, int offset)
    {
        helper->placeCentred (*knobs[k], centreX + offset, 105);
        helper->placeCentred (*captions[k], centreX + offset, 140);
        valueLabels[k]->setCentrePosition (juce::roundToInt ((float)(centreX + offset) * ratio),
                                           juce::roundToInt (60.0f * ratio));
    };
    if (! stomp)
    {
        // Eight columns 70 apart, from -245 to 245. The order on screen differs from the knob
        // indices, so each column names its knob.
        const std::pair<int, int> columns[] = {
            { gain, -245 },   { bass, -175 },     { middle, -105 }, { treble, -35 },
            { presence, 35 }, { resonance, 105 }, { master, 175 },  { level, 245 }
        };
        for (auto [k, offset] : columns)
            placeColumn (k, offset);
    }
    else
    {
        // Five columns with the same spacing of 70, centred on the page.
        const std::pair<int, int> columns[] = {
            { gain, -140 }, { bass, -70 }, { middle, 0 }, { treble, 70 }, { master, 140 }
        };
        for (auto [k, offset] : columns)
            placeColumn (k, offset);
    }
    helper->placeStretched (toneStackLabel, centreX - 165, 150);
    helper->placeStretched (toneStackComboBox, centreX - 85, 155);

    const bool cabinet = hasCabinet();
    for (juce::Component* c : { (juce::Component*)&cabinetBackground, (juce::Component*)&cabinetLabel,
                                (juce::Component*)&microphoneImage, (juce::Component*)&microphonePointerImage })
        c->setVisible (cabinet);
    for (int k = micZ; k < numKnobs; ++k)
        knobs[k]->setVisible (cabinet);
    if (cabinet)
    {
        helper->placeCentred (cabinetLabel, centreX, 210);
        helper->placeCentred (cabinetBackground, centreX, 310);
        // Each entry is a knob, its offset from the page's middle and its height. The value label
        // goes 30 above the knob.
        const std::tuple<int, int, int> spots[] = { { micZ, 104, 269 },
                                                    { micAngle, 59, 269 },
                                                    { cabResonance, 82, 357 },
                                                    { cabHighPass, 59, 313 },
                                                    { cabLowPass, 104, 313 } };
        for (auto [k, dx, y] : spots)
        {
            helper->placeCentred (*knobs[k], centreX + dx, y);
            valueLabels[k]->setCentrePosition (juce::roundToInt ((float)(centreX + dx) * ratio),
                                               juce::roundToInt ((float)(y - 30) * ratio));
        }
        // Placed here as well as in placeMicrophone, because the tick moves the images only when a
        // value changes and would leave them in their old place after a resize.
        const auto xy = clampToPad (traceParameter (TraceParameter::cabMicX), traceParameter (TraceParameter::cabMicY));
        const float z = traceParameter (TraceParameter::cabMicZ);
        // The pad is a square of 264 with its top left corner at (215, 232), so the middle (0.5,
        // 0.5) lands at (347, 364). mouseDrag inverts these numbers, so they have to change
        // together.
        helper->placeCentred (microphonePointerImage, juce::roundToInt (264.0f * xy.x + 215.0f),
                              juce::roundToInt (264.0f * xy.y + 232.0f));
        // The side view maps x to 632 to 728 and z to 330 to 378. The spans 96 and 48 return in
        // mouseDrag as the drag distances.
        helper->placeCentred (microphoneImage, juce::roundToInt (96.0f * xy.x + 632.0f),
                              juce::roundToInt (48.0f * z + 330.0f));
    }
    matchButton.setVisible (! stomp);
    buttonMatchInfo.setVisible (! stomp);
    disclaimerLabel.setVisible (! stomp);
    helper->placeCentred (matchButton, centreX, 432);
    helper->placeCentred (buttonMatchInfo, centreX + 155, 432);
}

void NeuralTracerPageSettingsComponent::onResize()
{
    // The knobs' film strips are shown reduced, the cabinet's a little more than the amplifier's.
    for (int k = 0; k < numKnobs; ++k)
        knobs[k]->setTransform (juce::AffineTransform::scale (k < numAmpKnobs ? 0.33f : 0.25f));
    microphoneImage.setTransform (juce::AffineTransform::scale (0.35f));
    microphonePointerImage.setTransform (juce::AffineTransform::scale (0.3f));
    auto* helper = getResizeHelper();
    helper->placeCentred (titleLabel, centreX, 20);
    helper->placeCentred (disclaimerLabel, centreX, 490);
    layoutForTraceType();
}

void NeuralTracerPageSettingsComponent::placeMicrophone (juce::Point<float> xy, float z)
{
    auto* helper = getResizeHelper();
    helper->placeCentred (microphonePointerImage, juce::roundToInt (264.0f * xy.x + 215.0f),
                          juce::roundToInt (264.0f * xy.y + 232.0f));
    helper->placeCentred (microphoneImage, juce::roundToInt (96.0f * xy.x + 632.0f),
                          juce::roundToInt (48.0f * z + 330.0f));
    // Remembered so that the tick can tell whether the microphone has moved since it was last
    // placed.
    placedMicrophone = xy;
    placedMicrophoneZ = z;
}

// Pulls the trace's state into the controls, so changes made elsewhere show up too. Without
// dontSendNotification each refresh would run onKnobValueChanged and report a change nobody made.
void NeuralTracerPageSettingsComponent::onSlowTimerTick()
{
    const bool isStomp = isStompTrace();
    for (int k = 0; k < numKnobs; ++k)
        knobs[k]->setValue (traceParameter (parameterOf (k)), juce::dontSendNotification);
    microphoneImage.setValue (traceParameter (TraceParameter::cabMicAngle), juce::dontSendNotification);
    microphonePointerImage.setValue (traceParameter (TraceParameter::cabMicAngle), juce::dontSendNotification);
    const auto raw = processor.previewPlayer.getMetadataValue ("PreviewRawTrace");
    previewRawTraceToggle.setToggleState (raw.getBool (false), juce::dontSendNotification);

    const auto& model = traceManager.getTonestackModel();
    // Bass and middle follow the tone stack, which may lack either; for a stomp both are always
    // on. A control that is off is disabled and faded to a fifth.
    const bool bassOn = model.hasBass() || isStomp, middleOn = model.hasMiddle() || isStomp;
    for (auto [k, on] : { std::pair { (int)bass, bassOn }, std::pair { (int)middle, middleOn } })
    {
        knobs[k]->setEnabled (on);
        captions[k]->setEnabled (on);
        const float alpha = on ? 1.0f : 0.2f;
        if (knobs[k]->getAlpha() != alpha)
            knobs[k]->setAlpha (alpha);
    }
    // A model with a single tone control uses the treble knob for it, so the caption reads "TONE"
    // unless the trace is a stomp.
    captions[treble]->setText (model.toneControls != Tavrin::TonestackModelInfo::toneOnly || isStomp ? "TREBLE"
                                                                                                     : "TONE",
                               juce::dontSendNotification);

    const auto xy = clampToPad (traceParameter (TraceParameter::cabMicX), traceParameter (TraceParameter::cabMicY));
    const float z = traceParameter (TraceParameter::cabMicZ);
    // The images are moved only when the limited position or the distance differs from what was
    // last placed.
    if (xy != placedMicrophone || z != placedMicrophoneZ)
        placeMicrophone (xy, z);
    titleLabel.setText (mode == DisplayMode::TraceEditor ? "Settings" : "Settings (Optional)",
                        juce::dontSendNotification);
}

// The type may have changed while the page was hidden, so the layout and the list come first. The
// selection comes last, since a rebuild clears it, and is set silently, so showing the page
// requests no match.
void NeuralTracerPageSettingsComponent::onVisibilityChanged()
{
    if (! isVisible())
        return;
    layoutForTraceType();
    rebuildToneStackList (false);
    toneStackComboBox.setSelectedId (traceManager.getTonestackModel().menuIndex + 1, juce::dontSendNotification);
}

void NeuralTracerPageSettingsComponent::paint (juce::Graphics& g)
{
    Commons::paintPanels (g, *this, { { 0.0f, 1.0f } });
}

// The knobs need no reset here because they follow the trace program at each tick; only the
// preview flag is the page's own.
void NeuralTracerPageSettingsComponent::resetPage()
{
    (void)processor.previewPlayer.setMetadataValue ("PreviewRawTrace", Tavrin::Variant (false));
}

void NeuralTracerPageSettingsComponent::onKnobValueChanged (int knob)
{
    writeTraceParameter (parameterOf (knob), (float)knobs[knob]->getValue());
}

void NeuralTracerPageSettingsComponent::onTonestackChanged()
{
    const int selected = toneStackComboBox.getSelectedId();
    // Turns the item id back into a model by the same plus one. The metadata is written before the
    // match is requested, so the new model is already in the trace by then.
    for (const auto& model : Tavrin::getTonestackModels())
        if (model.menuIndex + 1 == selected)
            writeTraceMetadata ("TonestackModel", Tavrin::Variant (Tavrin::String (model.identifier)));
    if (onMatchRequest)
        onMatchRequest ("Configuring tone stack - please wait...");
}

void NeuralTracerPageSettingsComponent::onMatchClicked()
{
    if (onMatchRequest)
        onMatchRequest ("Matching - please wait...");
}

void NeuralTracerPageSettingsComponent::onInfoClicked()
{
    auto content = std::make_unique<CallOutBoxLabelComponent> (infoText, 0.06);
    content->setSize (getWidth() / 2, getHeight() / 2);
    // The call-out box takes ownership of the content. The button's bounds are relative to this
    // page, which is why the page is passed as the parent.
    juce::CallOutBox::launchAsynchronously (std::move (content), buttonMatchInfo.getBounds(), this);
}

// Starts a drag when the press falls on one of the two microphone images. Where they overlap, the
// pointer image wins.
void NeuralTracerPageSettingsComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    const bool onPointer = padArea (microphonePointerImage).contains (position);
    if (! onPointer && ! padArea (microphoneImage).contains (position))
        return;
    // Reads four consecutive parameters starting at cabMicX. mouseDrag unpacks them as x, y, z and
    // angle, so their indices must stay adjacent and in that order.
    for (int i = 0; i < 4; ++i)
        dragStartValues[(size_t)i] = traceParameter (TraceParameter::cabMicX + i);
    // The left button moves whichever image was hit; the right button turns the angle on either of
    // them.
    if (e.mods.isLeftButtonDown())
        (onPointer ? pointerMove : microphoneMove) = true;
    else if (e.mods.isRightButtonDown())
        angleTurn = true;
}

// Side view and angle drags are worked out from the values at the press plus the whole offset, so
// rounding does not build up between events. h and w are the microphone's travel in pixels at the
// current size.
void NeuralTracerPageSettingsComponent::mouseDrag (const juce::MouseEvent& e)
{
    const float r = (float)getWidth() / 980.0f, h = 48.0f * r, w = 96.0f * r;
    const auto offset = e.getOffsetFromDragStart();
    const float dx = (float)offset.x, dy = (float)offset.y;
    const auto [x0, y0, z0, a0] = dragStartValues;
    if (microphoneMove)
    {
        // At a width of 980, h is 48: starting from 0.25, a drag of 24 pixels down gives 0.25 +
        // 0.5 = 0.75.
        writeTraceParameter (TraceParameter::cabMicZ, juce::jlimit (0.0f, 1.0f, z0 + juce::jlimit (-h, h, dy) / h));
        const float x = juce::jlimit (0.0f, 1.0f, x0 + juce::jlimit (-w, w, dx) / w);
        // The new x is accepted only if it stays inside the circle at the y held since the press.
        // With y at 0.1, v is -0.8, so u may reach 0.6 either way and x stays within 0.2 to 0.8;
        // beyond that the last accepted x remains.
        const float u = 2.0f * x - 1.0f, v = 2.0f * y0 - 1.0f;
        if (u * u + v * v <= 1.0f)
            writeTraceParameter (TraceParameter::cabMicX, x);
    }
    else if (angleTurn)
    {
        // Dragging up raises the angle, since screen y grows downwards: 12 pixels up at a width of
        // 980 adds 0.25.
        writeTraceParameter (TraceParameter::cabMicAngle, juce::jlimit (0.0f, 1.0f, a0 - juce::jlimit (-h, h, dy) / h));
    }
    else if (pointerMove)
    {
        // Unlike the other two drags this one is absolute: the press position plus the offset is
        // where the mouse is now, and the pointer's centre goes there.
        const auto down = e.getMouseDownPosition().roundToInt();
        const float xs = (float)(down.x + offset.x) / r, ys = juce::jmax ((float)(down.y + offset.y) / r, 0.0f);
        // Inverse of the placement: 215 to 479 becomes 0 to 1, so a design x of 413 gives 198 /
        // 264 = 0.75. Positions beyond the square are held at its edge.
        float xN = xs > 479.0f ? 1.0f : xs < 215.0f ? 0.0f : (xs - 215.0f) / 264.0f;
        float yN = ys > 496.0f ? 1.0f : ys < 232.0f ? 0.0f : (ys - 232.0f) / 264.0f;
        // The square's corners lie outside the circle, so the point is pulled onto it before y
        // gets its own upper limit.
        const auto onCircle = ontoCircle (xN, yN);
        writeTraceParameter (TraceParameter::cabMicX, onCircle.x);
        writeTraceParameter (TraceParameter::cabMicY, juce::jlimit (0.0f, maximumMicrophoneY, onCircle.y));
    }
}

// Clears all three flags, whichever button was released, so no drag outlives the release.
void NeuralTracerPageSettingsComponent::mouseUp (const juce::MouseEvent&)
{
    microphoneMove = pointerMove = angleTurn = false;
}

// Returns the microphone to the middle of the pad with distance and angle at zero. Only the
// parameters are written; the images follow at the next tick.
void NeuralTracerPageSettingsComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    if (! padArea (microphonePointerImage).contains (position) && ! padArea (microphoneImage).contains (position))
        return;
    writeTraceParameter (TraceParameter::cabMicX, 0.5f);
    writeTraceParameter (TraceParameter::cabMicY, 0.5f);
    writeTraceParameter (TraceParameter::cabMicZ, 0.0f);
    writeTraceParameter (TraceParameter::cabMicAngle, 0.0f);
}

} // namespace Korvel
