#include "ui/pages/manager/SidebarComponent.h"

#include "framework/juce_ext/JuceConversions.h"
#include "framework/properties/PluginProperties.h"
#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/manager/RegisterUserTracesJob.h"

namespace Korvel
{
using View = KorvelProfilerAudioProcessor::EditorView;

namespace
{
juce::String metadataText (KorvelProfilerAudioProcessor& processor, const char* key)
{
    const auto value = processor.getMetadataValue (key);
    return value.isString() ? Tavrin::juce_ext::toJuce (value.getString()) : juce::String();
}

bool showsPackPicture (KorvelProfilerAudioProcessor& processor)
{
    const auto value = processor.getSessionMetadataValue ("ShowProfilePackImage");
    return value.isBool() ? value.getBool() : true;
}

int readInt (const juce::var& value, int fallback) { return value.isInt() || value.isInt64() ? (int)value : fallback; }
} // namespace

SidebarComponent::SidebarComponent (KorvelProfilerAudioProcessor& p, EditorPageHost& editorHost,
                                    const juce::String& name)
    : AudioApplicationEditor (p, name)
    , processor (p)
    , packList (p, p.getProfilesManager())
    , userPresetsManager (p, p.editorViewValues[View::searchText].toString())
    , tracesManager (p)
    , settingsPage (p, "SettingsComponent")
    , updateHeader (KorvelResourceLoader::getDrawable ("IconUpdate.svg").get(), juce::Colours::black, "Update")
    , host (editorHost)
{
    setSlowTickDivisor (4);
    tracesManager.treeView.setFilterText (p.editorViewValues[View::searchText].toString());

    packImageButton.setAlpha (0.0f);
    packImageButton.onClick = [this] { togglePackImage(); };
    packImage.setInterceptsMouseClicks (false, false);

    searchField.setIcon (KorvelResourceLoader::getDrawable ("IconSearch.svg").get(), juce::Colours::black);
    searchField.setClearButton (KorvelResourceLoader::getDrawable ("IconReset.svg").get(), juce::Colours::black);
    searchField.setClearButtonProportion (0.45f);
    searchField.setExtraIndents (2, 0);
    searchField.setSelectAllWhenFocused (true);
    searchField.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 16.0f));
    searchField.setText (p.editorViewValues[View::searchText].toString(), false);
    searchField.onTextChange = [this] { searchTextChanged(); };
    searchField.onReturnKey = [this] { searchField.giveAwayKeyboardFocus(); };
    searchField.onEscapeKey = [this]
    {
        searchField.setText ({}, true);
        searchField.giveAwayKeyboardFocus();
    };
    searchField.onFocusLost = [this] { searchField.setHighlightedRegion ({}); };

    struct Entry
    {
        juce::Component* content;
        const char* title;
        const char* icon;
    };
    const Entry openable[] = { { &userPresetsManager, "User Presets", "IconFolderStack.svg" },
                               { &tracesManager, "User Traces", "IconFolderStack.svg" },
                               { &packList, "Packs", "IconArtist.svg" } };
    for (const auto& entry : openable)
        concertina.addPanel (-1, entry.content, false);
    concertina.addActionPanel (-1, [this] { host.showTracerView(); });
    concertina.addActionPanel (-1, [this] { host.showSharingPage(); });
    concertina.addPanel (-1, &settingsPage, false);
    concertina.addActionPanel (-1, [this] { host.showSoftwareUpdateView(); });
    spacer = new juce::Component ("Dummy");
    concertina.addPanel (-1, spacer, true);

    const auto header = [] (const char* icon, const char* title)
    {
        return new CustomConcertinaPanel::PanelHeader (KorvelResourceLoader::getDrawable (icon).get(),
                                                       juce::Colours::black, title);
    };
    for (const auto& entry : openable)
        concertina.setCustomPanelHeader (entry.content, header (entry.icon, entry.title), true);
    concertina.setCustomPanelHeader (concertina.getPanel (tracerSection), header ("IconNeuralTracer.svg", "Tracer"),
                                     true);
    concertina.setCustomPanelHeader (concertina.getPanel (swapnelSection), header ("IconSwapnel.svg", "Swapnel"), true);
    concertina.setCustomPanelHeader (&settingsPage, header ("IconGear.svg", "Settings"), true);
    concertina.setCustomPanelHeader (concertina.getPanel (updateSection), &updateHeader, false);
    for (int section = 0; section < spacerSection; ++section)
        concertina.setPanelHeaderSize (concertina.getPanel (section), headerDesignHeight);
    concertina.setPanelHeaderSize (spacer, 1);

    for (juce::Component* child : { (juce::Component*)&packImage, (juce::Component*)&concertina,
                                    (juce::Component*)&packImageButton, (juce::Component*)&searchField })
        addAndMakeVisible (child);

    updatePackImage();
    enableResizeHelper (designWidth, designHeight);
    refreshTheme();

    const int saved = readInt (p.editorViewValues[View::sidebarSection], -1);
    if (saved >= 0 && saved < concertina.getNumPanels() && saved != getOpenSection()
        && ! concertina.getHolder (saved)->actsAsButton)
        openSection (saved, false);
}

SidebarComponent::~SidebarComponent()
{
    processor.editorViewValues[View::sidebarSection] = getOpenSection();
    processor.editorViewValues[View::searchText] = searchField.getText();
}

int SidebarComponent::getOpenSection() const
{
    for (int i = 0; i < concertina.getNumPanels(); ++i)
        if (concertina.getPanel (i)->getHeight() != 0)
            return i;
    return -1;
}

void SidebarComponent::openSection (int section, bool animate)
{
    if (auto* content = concertina.getPanel (section))
        concertina.panelHeaderClicked (content, animate);
}

void SidebarComponent::searchTextChanged()
{
    if (getOpenSection() == spacerSection)
        openSection (packsSection, false);
    const juce::String text = searchField.getText();
    packList.searchText = text;
    packList.rebuildList();
    userPresetsManager.treeView.setFilterText (text);
    tracesManager.treeView.setFilterText (text);
}

void SidebarComponent::togglePackImage()
{
    (void)processor.setSessionMetadataValue ("ShowProfilePackImage", Tavrin::Variant (! showsPackPicture (processor)));
    cachedAmpType = {};
    cachedPackName = {};
    updatePackImage();
}

void SidebarComponent::updatePackImage()
{
    juce::Image picture;
    if (metadataText (processor, "AmpType") == "TracerAmp")
    {
        if (cachedAmpType == "TracerAmp")
            return;
        cachedAmpType = "TracerAmp";
        picture =
            KorvelResourceLoader::getImage (showsPackPicture (processor) ? "TracerAmpImage.png" : "DefaultPack.jpg");
    }
    else
    {
        const juce::String pack = metadataText (processor, "ProfilePack");
        if (pack == cachedPackName && cachedAmpType == "KorvelAmp")
            return;
        cachedPackName = pack;
        cachedAmpType = "KorvelAmp";
        picture = KorvelResourceLoader::getImage ("DefaultPack.jpg");
        if (showsPackPicture (processor))
        {
            auto& manager = processor.getProfilesManager();
            for (int i = 0; i < manager.getNumPacks(); ++i)
            {
                const auto& reference = manager.getReference (i);
                if (Tavrin::juce_ext::toJuce (reference.name) != pack)
                    continue;
                const int state = reference.pictureState.load (std::memory_order_acquire);
                if (state == KorvelProfilesManager::pictureRead)
                    picture = reference.picture;
                else if (state != KorvelProfilesManager::pictureFailed)
                {
                    // Decoded on the library's thread: the default shows until a later tick finds it.
                    manager.requestPicture (i);
                    cachedPackName = {};
                }
                break;
            }
        }
    }
    if (picture != packImage.getImage())
    {
        packImage.setImage (picture, juce::RectanglePlacement::centred);
        packImage.repaint();
    }
}

void SidebarComponent::refreshTheme()
{
    const auto& look = KorvelLookAndFeel::getInstance();
    const auto text = look.getTextColour(), accent = look.getAccentColour();
    searchField.setTextToShowWhenEmpty ("Search...", text);
    searchField.setColour (juce::TextEditor::textColourId, accent);
    searchField.applyColourToAllText (accent, true);
    searchField.setColour (juce::TextEditor::highlightedTextColourId, accent);
    searchField.setColour (IconTextEditor::iconFocusedColourId, accent);
    searchField.setColour (juce::TextEditor::highlightColourId, look.getOutlineColour());
    searchField.setColour (juce::CaretComponent::caretColourId, accent.withAlpha ((juce::uint8)0x80));
    searchField.setColour (IconTextEditor::iconColourId, text);
    searchField.setColour (IconTextEditor::clearButtonColourId, text);
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    packList.refreshTheme();
    userPresetsManager.updateTheme();
    tracesManager.updateTheme();
    settingsPage.refreshTheme();
    repaint();
}

bool SidebarComponent::isShowingIn (const juce::Component& content)
{
    return content.isVisible() && content.getHeight() > 0;
}

void SidebarComponent::onTimerTick()
{
    userPresetsManager.tick();
    tracesManager.tick();
    if (isShowingIn (packList))
        packList.tick();
    if (isShowingIn (settingsPage))
        settingsPage.tick();
}

void SidebarComponent::onSlowTimerTick() { updatePackImage(); }

void SidebarComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    searchField.setSize (182, 32);
    helper->placeStretched (searchField, 0, 161);
    for (juce::Component* c : { (juce::Component*)&packImage, (juce::Component*)&packImageButton })
    {
        c->setSize (165, 142);
        helper->placeCentred (*c, 92, 81);
    }
    concertina.setSize (182, 565);
    helper->placeStretched (concertina, 0, 193);
    const int header = (int)(headerDesignHeight * (double)getWidth() / designWidth);
    for (int section = 0; section < spacerSection; ++section)
        concertina.setPanelHeaderSize (concertina.getPanel (section), header);
}

void SidebarComponent::registerUserTraces()
{
    if (! processor.userTracesPending)
        return;
    ++registrations;
    juce::Component::SafePointer<SidebarComponent> safe (this);
    RegisterUserTracesJob::start (processor, getTopLevelComponent() != nullptr ? *getTopLevelComponent() : *this,
                                  [safe] (const RegisterUserTracesJob::Report&)
                                  {
                                      if (safe == nullptr)
                                          return;
                                      safe->tracesManager.rebuild (-1, -1);
                                      safe->tracesManager.onLibraryChanged();
                                  });
}

} // namespace Korvel
