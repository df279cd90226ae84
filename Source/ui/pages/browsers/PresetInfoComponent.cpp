/*
 * Shows the current program in a strip of six columns, with author and name first and five
 * descriptive fields after them, and offers arrows and an invisible button that opens the browser.
 * updateContent picks the trace or the preset path from the processor's "AmpType" and refills the
 * labels when the cached identity no longer matches. The two paths share that cache, and each
 * leaves it in a state that makes the other refill after a change of mode. The arrows load nothing
 * themselves but send messages that a listener such as the preset browser acts on.
 */
#include "ui/pages/browsers/PresetInfoComponent.h"

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelProfilesManager.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelButtonLooks.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{
using Tavrin::juce_ext::fromJuce;
using Tavrin::juce_ext::toJuce;

// Listeners compare these texts to tell the requests apart, so sender and receiver must use the
// same constants. They are built during static initialisation, so static initialisers in other
// source files must not rely on them.
const juce::String PresetInfoComponent::previousProfileMessage { "PreviousProfile" };
const juce::String PresetInfoComponent::nextProfileMessage { "NextProfile" };
const juce::String PresetInfoComponent::previousNeuralAmpTraceMessage { "PreviousNeuralAmpTrace" };
const juce::String PresetInfoComponent::nextNeuralAmpTraceMessage { "NextNeuralAmpTrace" };

namespace
{
// This array and the next two run in parallel and are indexed up to numFields. Entry 3, for
// example, is captioned "Stomp" and read from "Stomp" in a trace but from "TracePedals" in a
// preset.
const char* const captions[] = { "Amplifier", "Cabinet", "Microphone", "Stomp", "Notes" };
const char* const traceKeys[] = { "Amplifier", "Cabinet", "Microphone", "Stomp", "Notes" };
const char* const presetKeys[] = { "TraceAmplifier", "TraceCabinet", "TraceMicrophone", "TracePedals", "TraceNotes" };
// Compared with the processor's "AmpType" and also kept in the cache; korvelAmp serves here just
// to mark a cache filled by the preset path.
const juce::String tracerAmp { "TracerAmp" };
const juce::String korvelAmp { "KorvelAmp" };

juce::String metadataText (const Tavrin::Program& program, const char* key)
{
    return toJuce (program.getMetadataEntry (Tavrin::String (key)).value.toString());
}
} // namespace

PresetInfoComponent::PresetInfoComponent (KorvelProfilerAudioProcessor& p, const juce::String& name)
    : AudioApplicationEditor (p, name)
    , processor (p)
{
    setName (name);
    setSlowTickDivisor (4);
    // The look-and-feel objects are shared instances that the buttons merely refer to; the
    // destructor detaches them again.
    for (auto* button : { &previousButton, &nextButton })
    {
        button->setLookAndFeel (&KorvelBoldAltTextButtonLookAndFeel::getInstance());
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        button->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    }
    previousButton.onClick = [this] { requestPrevious(); };
    nextButton.onClick = [this] { requestNext(); };
    browserToggleButton.setLookAndFeel (&KorvelAltTextButtonLookAndFeel::getInstance());
    // With its colours transparent the button cannot be seen, yet it still takes clicks over the
    // author and name labels.
    for (int id : { (int)juce::TextButton::buttonOnColourId, (int)juce::TextButton::textColourOnId,
                    (int)juce::TextButton::textColourOffId, (int)juce::ComboBox::outlineColourId })
        browserToggleButton.setColour (id, juce::Colours::transparentBlack);
    browserToggleButton.onClick = [this] { toggleBrowser(); };

    const juce::Font bold (EmbeddedFonts::getInterBold());
    const juce::Font regular (EmbeddedFonts::getInterRegular());
    authorLabel.setFont (bold, 0.48f);
    nameLabel.setFont (regular, 0.45f);
    authorLabel.setJustificationType (juce::Justification::bottomLeft);
    nameLabel.setJustificationType (juce::Justification::topLeft);
    for (int i = 0; i < numFields; ++i)
    {
        captionLabels[(size_t)i].setText (captions[i], juce::dontSendNotification);
        captionLabels[(size_t)i].setFont (bold, 0.48f);
        valueLabels[(size_t)i].setFont (regular, 0.45f);
        captionLabels[(size_t)i].setJustificationType (juce::Justification::bottomLeft);
        valueLabels[(size_t)i].setJustificationType (juce::Justification::topLeft);
    }
    addAndMakeVisible (authorLabel);
    addAndMakeVisible (nameLabel);
    for (int i = 0; i < numFields; ++i)
    {
        addAndMakeVisible (captionLabels[(size_t)i]);
        addAndMakeVisible (valueLabels[(size_t)i]);
    }
    // A minimum scale of 1 stops the labels from squeezing long text. What does not fit is cut
    // off, and the tooltips carry the whole text.
    for (auto* label : { &authorLabel, &nameLabel })
        label->setMinimumHorizontalScale (1.0f);
    for (int i = 0; i < numFields; ++i)
    {
        captionLabels[(size_t)i].setMinimumHorizontalScale (1.0f);
        valueLabels[(size_t)i].setMinimumHorizontalScale (1.0f);
    }
    // Children added later lie in front. The toggle button must come after the labels to receive
    // their clicks, and the arrows after the toggle button, because it overlaps their edges.
    addAndMakeVisible (browserToggleButton);
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);

    // The first fill has to happen while ticking is still false, so that it cannot ask for a pack
    // to be loaded.
    updateContent();
    ticking = true;
    setSize (1014, 62);
    enableResizeHelper (1014, 62);
    // Called explicitly because onResize returns without placing anything as long as there is no
    // resize helper, which may be so during setSize.
    onResize();
    refreshTheme();
}

PresetInfoComponent::~PresetInfoComponent()
{
    for (auto* button : { &previousButton, &nextButton, &browserToggleButton })
        button->setLookAndFeel (nullptr);
}

// Quotes go first and blanks second, so a quoted " na " is reduced to "na" and shown as "None",
// just like an empty value.
juce::String PresetInfoComponent::fieldText (const juce::String& value)
{
    const juce::String v = value.unquoted().trim();
    return v.isEmpty() || v.equalsIgnoreCase ("NA") ? juce::String ("None") : v;
}

// Any other value, an empty one included, selects the preset path.
bool PresetInfoComponent::isTraceMode()
{
    return toJuce (processor.getMetadataValue ("AmpType").toString()) == tracerAmp;
}

void PresetInfoComponent::updateContent()
{
    if (isTraceMode())
        updateTrace();
    else
        updatePreset();
}

// Fills the strip from the processor's trace program 0, and returns early while its id, folder and
// name are the cached ones. The check of cachedAmpType makes a switch from a preset refill even if
// those texts happen to agree.
void PresetInfoComponent::updateTrace()
{
    const Tavrin::Program trace = processor.getTraceProgram (0);
    const juce::String id = metadataText (trace, "TraceUuid");
    const juce::String folder = toJuce (trace.getBank());
    const juce::String name = toJuce (trace.getName());
    // Traces without an identity of their own still refill when their folder or name changes.
    if (cachedAmpType == tracerAmp && id == cachedTraceId && folder == cachedTraceFolder && name == cachedPresetName)
        return;
    cachedTraceId = id;
    cachedTraceFolder = folder;
    cachedPresetName = name;
    // A trace has no pack. Emptying the name, together with the new cachedAmpType, makes
    // updatePreset refill when the mode changes back.
    cachedPackName.clear();
    cachedAmpType = tracerAmp;
    const juce::String user = metadataText (trace, "User");
    authorLabel.setText (user.isEmpty() ? juce::String ("Me") : user, juce::dontSendNotification);
    nameLabel.setText (name, juce::dontSendNotification);
    for (int i = 0; i < numFields; ++i)
        valueLabels[(size_t)i].setText (fieldText (metadataText (trace, traceKeys[i])), juce::dontSendNotification);
    // Set explicitly because the preset path may have left the arrows disabled.
    previousButton.setEnabled (true);
    nextButton.setEnabled (true);
    setTooltips();
}

// Looks the current preset up in its pack's bank and shows its metadata. The outcome is cached, so
// a preset that was not found is not searched for again until the pack, the preset or the mode
// changes.
void PresetInfoComponent::updatePreset()
{
    const juce::String pack = toJuce (processor.getMetadataValue ("ProfilePack").toString());
    const juce::String name = toJuce (processor.getMetadataValue ("ProfileName").toString());
    if (pack.unquoted() == cachedPackName && name.unquoted() == cachedPresetName && cachedAmpType == korvelAmp)
        return;
    auto showAll = [this] (const juce::String& text, bool arrows)
    {
        for (auto& label : valueLabels)
            label.setText (text, juce::dontSendNotification);
        previousButton.setEnabled (arrows);
        nextButton.setEnabled (arrows);
    };
    // The pack name stands in for the author at first and stays if the preset is not found; a
    // found program replaces it with its artist further down.
    authorLabel.setText (pack.unquoted(), juce::dontSendNotification);
    nameLabel.setText (name.unquoted(), juce::dontSendNotification);
    // The default program is answered without a pack lookup, with "Default" in each field and the
    // arrows disabled.
    if (pack == "Default" && name == "Default")
    {
        cachedPackName = pack.unquoted();
        cachedPresetName = name.unquoted();
        cachedAmpType = korvelAmp;
        showAll ("Default", false);
        return;
    }

    auto& manager = processor.getProfilesManager();
    int packIndex = -1;
    for (int i = 0; i < manager.getNumPacks() && packIndex < 0; ++i)
        if (toJuce (manager.getReference (i).name) == pack)
            packIndex = i;
    if (packIndex >= 0)
    {
        const int state = manager.getReference (packIndex).loadingState.load (std::memory_order_acquire);
        if (state == KorvelProfilesManager::notLoaded || state == KorvelProfilesManager::loading)
        {
            // Never load on the message thread: ask for the pack (from the ticks, so opening
            // the window starts nothing) and look again at a later tick.
            if (ticking)
                manager.startPackLoading (packIndex);
            // An empty cachedAmpType can never match korvelAmp, so later calls get past the early
            // return and look at the pack's state again until it has settled.
            cachedAmpType.clear();
            showAll ({}, false);
            return;
        }
    }
    cachedPackName = pack.unquoted();
    cachedPresetName = name.unquoted();
    cachedAmpType = korvelAmp;

    const Tavrin::Program* found = nullptr;
    if (packIndex >= 0
        && manager.getReference (packIndex).loadingState.load (std::memory_order_acquire)
               == KorvelProfilesManager::loaded)
    {
        // The names are compared without regard to case and the first match wins. The pointer
        // leads into the manager's bank and is used within this call alone.
        const auto& bank = manager.getPackBank (packIndex);
        const auto wanted = fromJuce (cachedPresetName);
        for (int i = 0; i < bank.getNumPrograms() && found == nullptr; ++i)
            if (bank.getProgram (i).getName().equalsIgnoreCase (wanted))
                found = &bank.getProgram (i);
    }
    if (found == nullptr)
    {
        showAll ("NA", false);
        return;
    }
    for (int i = 0; i < numFields; ++i)
        valueLabels[(size_t)i].setText (fieldText (metadataText (*found, presetKeys[i])), juce::dontSendNotification);
    previousButton.setEnabled (true);
    nextButton.setEnabled (true);
    authorLabel.setText (fieldText (metadataText (*found, "TraceArtist")), juce::dontSendNotification);
    // Comes last because the tooltips copy the label texts, and the author has only just been
    // replaced.
    setTooltips();
}

void PresetInfoComponent::setTooltips()
{
    authorLabel.setTooltip (authorLabel.getText());
    nameLabel.setTooltip (nameLabel.getText());
    for (auto& label : valueLabels)
        label.setTooltip (label.getText());
}

// Sets the button colours here and leaves the label colours to paint, which the repaint brings
// about.
void PresetInfoComponent::refreshTheme()
{
    auto& look = KorvelLookAndFeel::getInstance();
    for (auto* button : { &previousButton, &nextButton })
    {
        button->setColour (juce::TextButton::textColourOnId, look.getTextColour (false));
        button->setColour (juce::TextButton::textColourOffId, look.getTextColour (false));
        button->setColour (juce::TextButton::buttonColourId, look.getTransparentColour (false));
    }
    browserToggleButton.setColour (juce::TextButton::buttonColourId, look.getTransparentColour (false));
    repaint();
}

// Draws nothing itself but passes the theme's text colour to the labels. A component is painted
// before its children, so they appear in the new colour in the same pass.
void PresetInfoComponent::paint (juce::Graphics&)
{
    const auto colour = KorvelLookAndFeel::getInstance().getTextColour (false);
    authorLabel.setColour (juce::Label::textColourId, colour);
    nameLabel.setColour (juce::Label::textColourId, colour);
    for (int i = 0; i < numFields; ++i)
    {
        captionLabels[(size_t)i].setColour (juce::Label::textColourId, colour);
        valueLabels[(size_t)i].setColour (juce::Label::textColourId, colour);
    }
}

void PresetInfoComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    // A column is 1014 / 6 = 169 units wide, a label 152 and a row 31. Field i is placed at 84 +
    // 169 * (i + 1), so the five fields lie at 253, 422, 591, 760 and 929, beside the author and
    // name column at 84.
    constexpr int columnWidth = 1014 / 6;
    constexpr int labelWidth = (int)(columnWidth * 0.9);
    constexpr int labelHeight = 62 / 2;
    auto put = [helper] (juce::Component& c, int w, int h, int x, int y)
    {
        helper->setDesignBounds (c, 0, w, h);
        helper->placeCentred (c, x, y);
    };
    put (authorLabel, labelWidth, labelHeight, 84, 15);
    put (nameLabel, labelWidth, labelHeight, 84, 45);
    for (int i = 0; i < numFields; ++i)
    {
        const int x = 84 + columnWidth * (i + 1);
        put (captionLabels[(size_t)i], labelWidth, labelHeight, x, 15);
        put (valueLabels[(size_t)i], labelWidth, labelHeight, x, 45);
    }
    // The arrows stand at the two edges of the first column, at 6 and 162, and the toggle button
    // spans both rows between them.
    put (previousButton, 20, 28, 6, 37);
    put (nextButton, 20, 28, columnWidth - 7, 37);
    put (browserToggleButton, labelWidth, 62, 84, 31);
}

// The mode is read at the moment of the click, so the same arrow steps through traces or presets
// depending on what is playing.
void PresetInfoComponent::requestPrevious()
{
    sendActionMessage (isTraceMode() ? previousNeuralAmpTraceMessage : previousProfileMessage);
}

void PresetInfoComponent::requestNext()
{
    sendActionMessage (isTraceMode() ? nextNeuralAmpTraceMessage : nextProfileMessage);
}

void PresetInfoComponent::toggleBrowser()
{
    // The cast gives null both when no editor is open and when the editor is not a page host; the
    // click is then ignored.
    auto* host = dynamic_cast<EditorPageHost*> (processor.getActiveEditor());
    if (host == nullptr)
        return;
    if (isTraceMode())
        host->toggleTraceBrowser (4);
    else
        host->showPresetBrowser (! host->isPresetBrowserShown());
}

} // namespace Korvel
