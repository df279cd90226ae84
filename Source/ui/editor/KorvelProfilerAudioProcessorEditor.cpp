/*
 * Builds the plug-in's main window and decides what it shows: one section's page in a viewport, at
 * most one of two browsers above it, and the trace wizard or the sharing panel over both. The show
 * methods keep these exclusive and then call updatePageAreaSize, which picks the compact or full
 * page height and lays the window out again. Loading a trace writes host parameters and metadata
 * through the processor. A slow timer drives the visible pages and stores the scale, and the
 * destructor saves the view state that the constructor reads back.
 */
#include "ui/editor/KorvelProfilerAudioProcessorEditor.h"

#include <atomic>
#include <cmath>

#include "framework/juce_ext/JuceConversions.h"
#include "framework/juce_ext/WindowCaches.h"
#include "framework/programs/ProgramBankFiles.h"
#include "library/KorvelProfilesManager.h"
#include "library/KorvelResourceLoader.h"
#include "ui/editor/WindowPlacement.h"
#include "ui/editor/widgets/FilmStrip.h"
#include "ui/look/AlertManager.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelButtonLooks.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/look/PanelComponentsLookAndFeel.h"
#include "ui/pages/sharing/SwapnelItem.h"

namespace Korvel
{

namespace
{
using View = KorvelProfilerAudioProcessor::EditorView;

// The text is compared with the saved pack and with the pack list's selection, so it is a key as
// well as a label.
const juce::String& allPacksName()
{
    static const juce::String name ("All packs");
    return name;
}

// Saved view values are untyped: an int counts as true when it is not 0, and a text, a double or a
// missing value reads as false.
bool readBool (const juce::var& value) { return value.isBool() || value.isInt() ? (bool)value : false; }

// Doubles and texts give the fallback rather than being converted.
int readInt (const juce::var& value, int fallback) { return value.isInt() || value.isInt64() ? (int)value : fallback; }

Tavrin::juce_ext::AudioApplicationEditor* createWindow (KorvelProfilerAudioProcessor& processor)
{
    return new KorvelProfilerAudioProcessorEditor (processor);
}

// The windows of the process, opened and closed on the message thread; the last instance may go
// on another.
std::atomic<int> openWindows { 0 };

// Half a design pixel: closer scales are the same window.
constexpr double scaleTolerance = 0.5 / KorvelProfilerAudioProcessorEditor::designWidth;
} // namespace

// The processor is handed a plain function to make its window and a second one to free shared
// images. This has to run before the first window is asked for, or the factory will not have been
// set from here.
void KorvelProfilerAudioProcessorEditor::installAsProcessorEditor() noexcept
{
    KorvelProfilerAudioProcessor::setEditorFactory (&createWindow);
    Tavrin::juce_ext::WindowCaches::setRelease (&releaseWindowCaches);
}

KorvelProfilerAudioProcessorEditor::KorvelProfilerAudioProcessorEditor (KorvelProfilerAudioProcessor& p)
    : AudioApplicationEditor (p, {})
    , processor (p)
    , windowLook (p)
    , sharingAlerts (p.getSwapnelManager())
    , tooltipWindow (desktopSeams().createTooltipWindow (this, 700))
    , tunerPage (p)
    , stompsPage (p, "StompsView")
    , ampPage (p)
    , postEqPage (p, "PostEqView")
    , effectsPage (p, "EffectsView")
    , midiSettingsPage (p)
    , presetBrowser (p, processor.editorViewValues[View::selectedPack].toString() == allPacksName()
                            ? PresetBrowserComponent::allPacks
                            : PresetBrowserComponent::singlePack)
    , traceBrowser (p)
    , sidebar (p, *this, "Sidebar")
    , presetInfo (p, "PresetInfoComponent")
    , footer (p, "Footer")
    , resizeCorner (this, &constrainer)
    , midiLearnFlow (p, *this, [this] { refreshMidiTables(); })
    , tracerView (p)
    , sharingPanel (p.getSwapnelManager(), std::function<void()>(), "SwapnelMainComponent")
{
    // A section the processor could not have kept (a foreign or corrupt view state) opens
    // the amp page.
    const int savedSection = readInt (processor.editorViewValues[View::editorSection], 1);
    // The range check relies on the sections being numbered without gaps from stompsSection to
    // tunerSection.
    currentSection =
        savedSection >= stompsSection && savedSection <= tunerSection ? (EditorSection)savedSection : ampSection;

    // Added hidden; showSoftwareUpdateView makes it visible by entering its modal state.
    addChildComponent (updateView);
    updateView.setAlwaysOnTop (true);
    updateView.setLookAndFeel (&PanelComponentsLookAndFeel::getInstance());

    editionLogo.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (editionLogo);

    // Both browsers listen to the preset info strip, whichever of them is visible.
    presetInfo.addActionListener (&presetBrowser);
    presetInfo.addActionListener (&traceBrowser);

    for (juce::Component* child :
         { (juce::Component*)&footer, (juce::Component*)&presetBrowser, (juce::Component*)&traceBrowser,
           (juce::Component*)&sidebar, (juce::Component*)&presetInfo, (juce::Component*)&pageViewport })
        addAndMakeVisible (child);

    // The vertical bar appears when needed and the horizontal one does not. The third argument
    // still allows vertical scrolling when no bar is shown.
    pageViewport.setScrollBarsShown (true, false, true, false);
    pageViewport.setSize (980, 637);

    addChildComponent (tracerView);
    tracerView.setSize (980, 637);
    addChildComponent (sharingPanel);

    addAndMakeVisible (resizeButton);
    if (tooltipWindow != nullptr)
        addChildComponent (*tooltipWindow);
    addAndMakeVisible (resizeCorner);

    resizeButton.setEdgeIndent (0);
    resizeButton.onClick = [this] { cycleScale(); };
    sidebar.packList.onPackSelected = [this] (const juce::String& pack, bool show) { packSelected (pack, show); };
    sidebar.tracesManager.onTraceRequested = [this] (const juce::String& bank, const juce::String& program)
    { traceRequested (bank, program); };
    sidebar.tracesManager.onEditRequested = [this] (int bank, int program)
    {
        // The indices are set before the display mode changes, so the trace editor already knows
        // its trace when it opens.
        tracerView.editedBankIndex = bank;
        tracerView.editedProgramIndex = program;
        tracerView.setDisplayMode (NeuralTracerComponent::DisplayMode::TraceEditor, true);
        showTracerView();
    };

    // onResize and updatePageAreaSize return early without a resize helper, so it must exist
    // before setScale gives the window its first size.
    enableResizeHelper (designWidth, designHeight);
    updateTheme();

    const float w = (float)designWidth, h = (float)designHeight;
    // The limits are 0.75 and 1.25 times the design size: for a design width of 1200 that is 900
    // to 1500 pixels. They match the smallest and largest steps of nextScale.
    constrainer.setSizeLimits ((int)(0.75f * w), (int)(0.75f * h), (int)(w + 0.25f * w), (int)(1.25f * h));
    constrainer.setFixedAspectRatio ((double)designWidth / (double)designHeight);
    setScale (openingScale (processor.getSessionMetadataValue ("GUIScalingFactor")));

    // The order of these calls matters. If both browsers were saved as visible, the preset browser
    // wins because showing it hides the other. The wizard comes last, since each of the calls
    // before it hides the wizard.
    showSection (currentSection);
    restoreTraceBrowser();
    showPresetBrowser (presetBrowserShownAtOpening());
    if (readBool (processor.editorViewValues[View::tracerViewShown]))
        showTracerView();

    // While they are set, a trace the sharing service saves refreshes these views.
    if (auto* binding = sharingBinding())
    {
        binding->sidebar = &sidebar;
        binding->traceBrowser = &traceBrowser;
        binding->tracesManager = &sidebar.tracesManager;
    }

    setOpaque (true);
    // Only where the frame around us is ours too: inside a host the host keeps the focus.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        // A global listener hears presses on the application's other components as well, so menus
        // and alerts in their own windows count too. The destructor removes it again.
        juce::Desktop::getInstance().addGlobalMouseListener (&focusOnPress);
        // The Standalone's window then holds the editor's limits and shape, whatever size a
        // window manager or a tool gives it; a host's view keeps its size as before. The
        // window itself stays without a resizing border: the corner resizes.
        juce::AudioProcessorEditor::setConstrainer (&constrainer);
        setResizable (false, false);
    }
}

void KorvelProfilerAudioProcessorEditor::FocusOnPress::mouseDown (const juce::MouseEvent& event)
{
    // The pressed component decides which window is activated, and that need not be this editor's.
    activateWindowOf (event.eventComponent);
}

void KorvelProfilerAudioProcessorEditor::FocusOnPress::mouseUp (const juce::MouseEvent&)
{
    // The menu the click opened, if any, is in its modal state by now.
    if (auto* popUp = juce::Component::getCurrentlyModalComponent())
        ignoreHeldEscape (*popUp);
}

KorvelProfilerAudioProcessorEditor::~KorvelProfilerAudioProcessorEditor()
{
    // Removal is unconditional although the listener is added in the Standalone alone; removing
    // one that was not added does nothing.
    juce::Desktop::getInstance().removeGlobalMouseListener (&focusOnPress);
    // No tick may reach the pages or the processor while the window is being taken apart.
    stopTimer();
    if (auto* binding = sharingBinding())
    {
        // The binding belongs to the sharing side and can outlive this window, so its pointers to
        // our views are cleared before those views go.
        binding->sidebar = nullptr;
        binding->traceBrowser = nullptr;
        binding->tracesManager = nullptr;
    }
    // No alert of ours may stay modal and block another window once we are gone.
    AlertManager::closeAlertsIn (*this);
    // Turning Status off puts the tuner in bypass, so it does not stay active without a window to
    // show its reading.
    processor.guitarTuner.setParameterValue (Tavrin::GuitarTuner::Status, 0.0f);
    // These three values decide the next opening: the constructor reads the section, and the two
    // opening helpers read the browsers.
    processor.editorViewValues[View::editorSection] = currentSection;
    processor.editorViewValues[View::presetBrowserShown] = presetBrowser.isVisible();
    processor.editorViewValues[View::traceBrowserShown] = traceBrowser.isVisible();
    // The viewport does not own its page; it lets go before the pages go.
    pageViewport.setViewedComponent (nullptr, false);
    updateView.setLookAndFeel (nullptr);
}

// Null when the sharing plug-in interface is of another type; the constructor and the destructor
// both check for that.
KorvelSwapnelImpl* KorvelProfilerAudioProcessorEditor::sharingBinding() const
{
    return dynamic_cast<KorvelSwapnelImpl*> (&processor.getSwapnelManager().getPluginInterface());
}

// Turns the stored scale into one the window can open with. A stored 0.93 stays 0.93 and an
// integer 1 becomes 1.0, while another type gives the default. The finite test comes before the
// clamp because NaN fails both of the clamp's comparisons and would pass through it.
double KorvelProfilerAudioProcessorEditor::openingScale (const Tavrin::Variant& stored)
{
    double scale = defaultScale;
    if (stored.isDouble())
        scale = stored.getDouble();
    else if (stored.isInt())
        scale = (double)stored.getInt();
    // A host state can hold anything: a window off every screen, or no number at all.
    if (! std::isfinite (scale))
        scale = defaultScale;
    return juce::jlimit (minimumScale, maximumScale, scale);
}

// Steps 0.75, 1.0, 1.25 and back to 0.75, starting from the actual width. With a design width of
// 1200, 900 pixels gives 1.0, 1200 gives 1.25 and 1500 gives 0.75; a dragged 1320 also goes to
// 1.25. Comparing with 0.99 and 1.24 leaves room for the pixels setScale truncates.
double KorvelProfilerAudioProcessorEditor::nextScale (int width)
{
    const double s = (double)width / designWidth;
    if (s < 0.99)
        return 1.0;
    if (s < 1.24)
        return 1.25;
    return 0.75;
}

void KorvelProfilerAudioProcessorEditor::setScale (double scale)
{
    // Both sides are truncated to whole pixels, so the scale read back from the width can be
    // slightly smaller than the one asked for.
    setSize ((int)(designWidth * scale), (int)(designHeight * scale));
    // A window of our own grows down and right with the editor: once it has, it goes back on
    // its screen. By then it is on the desktop, and gets the name window lists read.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<juce::Component> (this)]
        {
            if (safe != nullptr)
            {
                (void)keepWindowOnScreen (*safe);
                (void)nameWindowForTaskbars (*safe);
            }
        });
}

void KorvelProfilerAudioProcessorEditor::cycleScale() { setScale (nextScale (getWidth())); }

bool KorvelProfilerAudioProcessorEditor::isShowingForTicks() const { return desktopSeams().isShowing (*this); }

void KorvelProfilerAudioProcessorEditor::paint (juce::Graphics& g)
{
    const bool dark = KorvelLookAndFeel::getInstance().isDarkMode();
    const juce::Image background =
        KorvelResourceLoader::getImage (dark ? "BackgroundDarkMode.jpg" : "BackgroundLightMode.png");
    // The test also protects the divisions below, as an invalid image has a width and height of 0.
    if (! background.isValid())
        return;
    g.drawImageTransformed (background,
                            juce::AffineTransform::scale ((float)getWidth() / (float)background.getWidth(),
                                                          (float)getHeight() / (float)background.getHeight()));
}

// Places the children from design coordinates for the current size. It can run before the
// constructor has enabled the helper, and then does nothing. Positions that depend on a browser
// being open are worked out again on each call, so a change of browser visibility needs a new
// layout.
void KorvelProfilerAudioProcessorEditor::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    const double r = helper->getScale();

    editionLogo.setSize (12, 12);
    helper->place (editionLogo, 0, 0);
    // The centre follows the scale: at 1.25 the design point (166, 39) becomes (208, 49) after
    // rounding.
    editionLogo.setCentrePosition ((int)std::lround (166 * r), (int)std::lround (39 * r));

    helper->placeStretched (footer, 200, 739);
    helper->placeStretched (presetBrowser, 202, 96);
    helper->placeStretched (traceBrowser, 202, 96);
    helper->placeStretched (sidebar, 0, 85);
    helper->placeStretched (presetInfo, 185, 22);

    // An open browser starts at 96 and the compact page is 318 high, so the page begins at 96 +
    // 318 = 414 and ends at 732. Without a browser it runs from 96 to 733. Both stop short of the
    // footer at 739.
    const int pageY = presetBrowser.isVisible() || traceBrowser.isVisible() ? 414 : 96;
    for (juce::Component* page :
         { (juce::Component*)&tunerPage, (juce::Component*)&stompsPage, (juce::Component*)&ampPage,
           (juce::Component*)&postEqPage, (juce::Component*)&effectsPage, (juce::Component*)&midiSettingsPage })
    {
        helper->placeStretched (*page, 202, pageY);
        // Inside the viewport a page's place is its scroll position: it starts at the top.
        page->setTopLeftPosition (0, 0);
    }
    helper->placeStretched (pageViewport, 202, pageY);

    helper->placeStretched (tracerView, 202, 96);
    helper->placeStretched (sharingPanel, 202, 96);

    resizeButton.setSize (16, 16);
    helper->placeStretched (resizeButton, 13, 25);

    updateView.setCentrePosition (getWidth() / 2, getHeight() / 2);
    // The drag corner stays 16 pixels square at any scale, measured from the window's real lower
    // right edge.
    resizeCorner.setBounds (getWidth() - 16, getHeight() - 16, 16, 16);
}

// Has to follow any change in the visibility of either browser. The tuner and post EQ pages have
// compact layouts of their own, so their flags and design heights change with the viewport; the
// other pages keep their design height and can scroll inside it. The closing onResize applies the
// new bounds.
void KorvelProfilerAudioProcessorEditor::updatePageAreaSize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    const bool compact = presetBrowser.isVisible() || traceBrowser.isVisible();
    const int height = compact ? 318 : 637;
    helper->setDesignBounds (pageViewport, 0, 980, height);

    tunerPage.compact = compact;
    tunerPage.repaint();
    tunerPage.onResize();
    helper->setDesignBounds (tunerPage, 0, 980, height);

    postEqPage.compactLayout = compact;
    postEqPage.repaint();
    postEqPage.onResize();
    helper->setDesignBounds (postEqPage, 0, 980, height);

    onResize();
}

KorvelProfilerAudioProcessorEditor::WindowLook::WindowLook (KorvelProfilerAudioProcessor& p)
{
    // Counted before the look is created and, in the destructor, uncounted after it is destroyed.
    // A count of 0 therefore means that no window's look is left.
    ++openWindows;
    holder.emplace();
    get().installAsDefault();
    get().setTheme (themeOf (p));
}

KorvelProfilerAudioProcessorEditor::WindowLook::~WindowLook()
{
    holder.reset();
    --openWindows;
}

void KorvelProfilerAudioProcessorEditor::releaseWindowCaches()
{
    // A window still open (another host's instance) keeps what it draws.
    if (openWindows > 0)
        return;
    RescaledFrameCache::deleteInstance();
    SwapnelItem::releaseShadowImages();
    (void)KorvelResourceLoader::releaseUnused();
    EmbeddedFonts::releaseShared();
}

juce::String KorvelProfilerAudioProcessorEditor::themeOf (KorvelProfilerAudioProcessor& p)
{
    // A value that is not a text is the light theme.
    const auto value = p.getSessionMetadataValue ("GUITheme");
    return value.isString() ? Tavrin::juce_ext::toJuce (value.getString()) : juce::String();
}

void KorvelProfilerAudioProcessorEditor::updateTheme()
{
    // The look already follows the processors' theme (ThemeFollower); its pictures and colours
    // are read again here.
    auto& look = windowLook.get();
    // If the drawing cannot be loaded, the button keeps the images it has.
    if (auto icon = KorvelResourceLoader::getDrawable ("IconResize.svg"))
    {
        // The hover copy must be taken before the first replaceColour, after which no black would
        // be left to replace. The normal icon gets the text colour at 0x66, 102 of 255 or 40%
        // opacity, and the hover icon gets it fully opaque. The button makes its own copies, so
        // these locals may go.
        auto hover = icon->createCopy();
        const juce::Colour text = look.getTextColour (false);
        icon->replaceColour (juce::Colours::black, text.withAlpha ((juce::uint8)0x66));
        hover->replaceColour (juce::Colours::black, text.withAlpha ((juce::uint8)0xff));
        resizeButton.setImages (icon.get(), hover.get(), icon.get());
    }

    const juce::Colour thumb = look.getSecondaryColour (true);
    pageViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumb);
    pageViewport.getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumb);

    const juce::Image logo =
        KorvelResourceLoader::getImage (look.isDarkMode() ? "PellLogoDarkMode.png" : "PellLogoLightMode.png");
    // Image comparison asks whether both share the same pixel data, so an unchanged logo causes no
    // repaint.
    if (logo != editionLogo.getImage())
    {
        editionLogo.setImage (logo, juce::RectanglePlacement::centred);
        editionLogo.repaint();
    }

    ampPage.updateTheme();
    footer.updateTheme();
    sidebar.refreshTheme();
    presetInfo.refreshTheme();
    presetBrowser.refreshTheme();
    traceBrowser.refreshTheme();
}

// Null for a value that names no section, which showSection takes as a request to change nothing.
Tavrin::juce_ext::AudioApplicationEditor*
KorvelProfilerAudioProcessorEditor::pageOfSection (EditorSection section) noexcept
{
    switch (section)
    {
        case stompsSection: return &stompsPage;
        case ampSection: return &ampPage;
        case eqSection: return &postEqPage;
        case effectsSection: return &effectsPage;
        case midiSection: return &midiSettingsPage;
        case tunerSection: return &tunerPage;
        default: return nullptr;
    }
}

void KorvelProfilerAudioProcessorEditor::refreshMidiTables() { midiSettingsPage.refreshTables(); }

// Swaps the page in the viewport and uncovers it by hiding the wizard and the sharing panel. The
// false argument keeps the viewport from deleting the page, which is a member of this window.
// currentSection is also what the destructor saves.
void KorvelProfilerAudioProcessorEditor::showSection (EditorSection section)
{
    auto* page = pageOfSection (section);
    if (page == nullptr)
        return;
    pageViewport.setViewedComponent (page, false);
    // Called directly, so the page is told even when its section was already the one shown and the
    // viewport had nothing to swap.
    page->visibilityChanged();
    if (section == midiSection)
        refreshMidiTables();
    currentSection = section;
    updatePageAreaSize();
    tracerView.setVisible (false);
    sharingPanel.setVisible (false);
}

// Showing this browser hides the trace browser, but hiding it leaves the trace browser as it is.
// Either way the wizard and the sharing panel are hidden.
void KorvelProfilerAudioProcessorEditor::showPresetBrowser (bool show)
{
    if (show)
    {
        const bool allPacks = sidebar.packList.selectedPack == allPacksName();
        const int mode = allPacks ? PresetBrowserComponent::allPacks : PresetBrowserComponent::singlePack;
        // The filters are reset on a change of mode alone, so closing and reopening the browser in
        // the same mode keeps what the user had set.
        if (mode != presetBrowser.browserMode)
        {
            presetBrowser.browserMode = mode;
            presetBrowser.resetFilterState();
        }
        presetBrowser.setVisible (true);
        traceBrowser.setVisible (false);
    }
    else
    {
        presetBrowser.setVisible (false);
    }
    updatePageAreaSize();
    tracerView.setVisible (false);
    sharingPanel.setVisible (false);
}

// The counterpart of showPresetBrowser. The filter mode is used when showing and ignored when
// hiding.
void KorvelProfilerAudioProcessorEditor::showTraceBrowser (bool show, int filterMode)
{
    if (show)
    {
        // Registration of the user's traces is put off until the browser is first shown. It comes
        // before the filters are applied, so the new rows are filtered as well.
        if (processor.userTracesPending)
            sidebar.registerUserTraces();
        if (filterMode != traceBrowser.filterMode)
        {
            traceBrowser.filterMode = filterMode;
            traceBrowser.applyFilters (BrowserFilterComponent::includeLastEditedList
                                       | BrowserFilterComponent::discardSelections);
        }
        traceBrowser.setVisible (true);
        presetBrowser.setVisible (false);
    }
    else
    {
        traceBrowser.setVisible (false);
    }
    updatePageAreaSize();
    tracerView.setVisible (false);
}

void KorvelProfilerAudioProcessorEditor::showTraceInBrowser (const juce::String& traceId)
{
    traceBrowser.showTrace (traceId);
}

void KorvelProfilerAudioProcessorEditor::toggleTraceBrowser (int filterMode)
{
    // The new state is derived from the current visibility, so the filter mode matters just when
    // this call opens the browser.
    showTraceBrowser (! traceBrowser.isVisible(), filterMode);
}

namespace
{
constexpr int stompsStatus = HostParameter::stompsStatus, ampStatus = HostParameter::ampStatus;
// The first cabinet's seven controls, in the order they are kept for a trace without one.
namespace H = HostParameter;
constexpr int cabinetParameters[] = { H::cabMicX,     H::cabMicY,    H::cabMicZ,     H::cabMicAngle,
                                      H::cabHighPass, H::cabLowPass, H::cabResonance };
// Indexed by player type minus 1: types 1 to 3 are the stomps and type 4 is the amp.
const char* const traceKeys[] = { "TracerStomp1Trace", "TracerStomp2Trace", "TracerStomp3Trace", "TracerAmpTrace" };

void report (const juce::String& title, const juce::String& message)
{
    desktopSeams().showMessageBox (juce::MessageBoxOptions()
                                       .withIconType (juce::MessageBoxIconType::NoIcon)
                                       .withTitle (title)
                                       .withMessage (message)
                                       .withButton ("OK"),
                                   [] {});
}

bool isTracerAmp (KorvelProfilerAudioProcessor& processor)
{
    return processor.getMetadataValue ("AmpType").toString() == Tavrin::String ("TracerAmp");
}

// Null if the setting is missing or of another type. loadNeuralTrace then asks its question, and
// the answer's "Don't ask again" is dropped.
GlobalIntegerSettings* ampTraceAlertBypass()
{
    return dynamic_cast<GlobalIntegerSettings*> (
        PluginGlobalSettings::getInstance().getSubSettings (PluginGlobalSettings::loadingAmpTraceAlertBypass));
}

// An index without a host parameter is ignored. The value is the normalised one, from 0 to 1.
void setNotifying (KorvelProfilerAudioProcessor& processor, int index, float value)
{
    if (auto* parameter = processor.getHostParameter (index))
        parameter->setValueNotifyingHost (value);
}

float valueOf (KorvelProfilerAudioProcessor& processor, int index)
{
    auto* parameter = processor.getHostParameter (index);
    // A missing parameter reads as 0, which the status checks take as switched off.
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

// Switched on inside a gesture, as a click would.
void switchOn (KorvelProfilerAudioProcessor& processor, int index)
{
    if (auto* parameter = processor.getHostParameter (index))
    {
        // A gesture that is begun must also be ended, since hosts use the pair to group one user
        // action for automation.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (1.0f);
        parameter->endChangeGesture();
    }
}

// Looks a trace up by bank and program name. The first match wins; if a bank has the right name
// but lacks the program, the search goes on to later banks of that name. The result points into
// the banks, so it holds no longer than they stay unchanged, and applyNeuralTrace copies it
// straight away.
const Tavrin::Program* findTrace (const Tavrin::ProgramBankAggregator& banks, const juce::String& bankName,
                                  const juce::String& programName)
{
    if (bankName.isEmpty())
        return nullptr;
    // The browser shows names without their quotes; the library keeps them.
    auto same = [] (const Tavrin::String& stored, const juce::String& wanted)
    {
        const auto name = Tavrin::juce_ext::toJuce (stored);
        // A stored name of "Lead" with its quotes matches both the quoted text and plain Lead.
        return name == wanted || name.unquoted() == wanted;
    };
    for (int b = 0; b < banks.getNumBanks(); ++b)
    {
        const auto& bank = banks.getBank (b);
        if (! same (bank.getName(), bankName))
            continue;
        for (int i = 0; i < bank.getNumPrograms(); ++i)
            if (same (bank.getProgram (i).getName(), programName))
                return &bank.getProgram (i);
    }
    return nullptr;
}
} // namespace

// Maps a position in a trace's parameter list to a host parameter, or -1 where there is none. For
// the amp, position 5 is ampResonance. For the second stomp, position 0 is tracerStomp1Status +
// tracerStompStride + 1, while position 5 and above give -1. The table follows the trace's order,
// in which cabinet resonance comes before the two filters, unlike cabinetParameters.
int KorvelProfilerAudioProcessorEditor::hostParameterOfTrace (int playerType, int traceParameter) noexcept
{
    // Gain, volume, the tone stack, the power amp and the first cabinet.
    static constexpr int amp[] = { H::ampGain,      H::ampMaster,   H::ampBass,      H::ampMids,     H::ampTreble,
                                   H::ampResonance, H::ampPresence, H::ampLevel,     H::cabMicX,     H::cabMicY,
                                   H::cabMicZ,      H::cabMicAngle, H::cabResonance, H::cabHighPass, H::cabLowPass };
    if (traceParameter < 0 || traceParameter >= (int)std::size (amp))
        return -1;
    if (playerType == 4)
        return amp[traceParameter];
    // A stomp's gain, volume and its three tone controls follow its status.
    if (playerType >= 1 && playerType <= 3 && traceParameter < 5)
        return H::tracerStomp1Status + H::tracerStompStride * (playerType - 1) + 1 + traceParameter;
    return -1;
}

void KorvelProfilerAudioProcessorEditor::loadNeuralTrace (const juce::String& bankName, const juce::String& programName,
                                                          int playerType)
{
    // The question is asked just for an amp trace that would replace a pack preset. Stomp traces,
    // and an amp trace loaded over another one, go straight to applyNeuralTrace.
    const auto* bypass = ampTraceAlertBypass();
    if (playerType == 4 && ! isTracerAmp (processor) && (bypass == nullptr || bypass->value == 0))
    {
        askBeforeLoadingAmpTrace (bankName, programName);
        return;
    }
    applyNeuralTrace (bankName, programName, playerType);
}

// Asks before a pack preset is reset and loads the trace later, from the alert's callback. The
// names are captured by value, and the editor through a SafePointer, because the window may close
// while the question is open.
void KorvelProfilerAudioProcessorEditor::askBeforeLoadingAmpTrace (const juce::String& bankName,
                                                                   const juce::String& programName)
{
    if (traceLoadAlert != nullptr && traceLoadAlert->isCurrentlyModal())
        traceLoadAlert->exitModalState (0);
    traceLoadAlert.reset (AlertManager::createAlertWindow (
        juce::MessageBoxIconType::NoIcon, "Loading Amp Trace",
        "Loading an amp trace whilst a pack preset is loaded\nwill first reset the current preset.\n\nDo you wish to "
        "continue?",
        this, nullptr));
    traceLoadAlert->addButton ("Ok", 1, juce::KeyPress (juce::KeyPress::returnKey));
    traceLoadAlert->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    traceLoadAlert->setEscapeKeyCancels (true);
    // Replaced after the old alert has gone, as that alert still referred to the old toggle.
    dontAskAgainToggle = std::make_unique<juce::ToggleButton> ("Don't ask again");
    dontAskAgainToggle->setName ({}); // the alert would show a name above it
    dontAskAgainToggle->setSize (200, 15);
    dontAskAgainToggle->setLookAndFeel (&KorvelAltToggleButtonLookAndFeel::getInstance());
    // The alert does not take ownership of a custom component, so the editor keeps the toggle
    // itself.
    traceLoadAlert->addCustomComponent (dontAskAgainToggle.get());

    juce::Component::SafePointer<KorvelProfilerAudioProcessorEditor> safe (this);
    auto* callback = juce::ModalCallbackFunction::create (
        [safe, bankName, programName] (int result)
        {
            if (safe == nullptr)
                return;
            auto& editor = *safe;
            const bool dontAsk = editor.dontAskAgainToggle != nullptr && editor.dontAskAgainToggle->getToggleState();
            if (editor.traceLoadAlert != nullptr)
                editor.traceLoadAlert->setVisible (false);
            // Cancelling with "Don't ask again" ticked changes nothing; the tick counts together
            // with "Ok".
            if (result != 1)
                return;
            editor.applyNeuralTrace (bankName, programName, 4);
            auto* bypass = ampTraceAlertBypass();
            if (! dontAsk || bypass == nullptr)
                return;
            // Set before saving, so the question stays away for this session even if the file
            // cannot be written.
            bypass->value = 1;
            const auto saved = PluginGlobalSettings::getInstance().save (*bypass);
            if (saved.failed())
                report ("Error", "\"Don't ask again\" could not be saved, so the question comes back when the "
                                 "plug-in is loaded again: "
                                     + Tavrin::juce_ext::toJuce (saved.getMessage()));
        });
    AlertManager::showAlert (traceLoadAlert.get(), callback, true, nullptr, 0);
}

// Loads a trace into one of four players: 1 to 3 are stomps, 4 is the amp. The order is fixed:
// keep or reset the old values, hand the trace to the processor, set its parameters, restore a
// kept cabinet, then switch the player on and show its page. A reset made any later would wipe out
// the values the trace has just set.
void KorvelProfilerAudioProcessorEditor::applyNeuralTrace (const juce::String& bankName,
                                                           const juce::String& programName, int playerType)
{
    if (playerType < 1 || playerType > 4)
        return;
    const auto* found = findTrace (processor.getNeuralTraceManager().traceBanks, bankName, programName);
    if (found == nullptr)
    {
        // An empty bank name ends without a message; a named trace that cannot be found is
        // reported, and nothing has been changed at that point.
        if (bankName.isNotEmpty())
            report ("Error", "The trace \"" + programName + "\" in \"" + bankName
                                 + "\" is no longer in your traces; nothing was loaded.");
        return;
    }
    // A copy, so that the steps below do not depend on a pointer into the banks.
    const Tavrin::Program trace = *found;
    const Tavrin::String key (traceKeys[playerType - 1]);

    if (playerType == 4)
    {
        if (isTracerAmp (processor))
        {
            // Asked while the previous trace is still loaded. If that trace has no cabinet, the
            // current cabinet controls are remembered before the new trace overwrites them.
            if (processor.isLoadedTraceWithoutCabinet())
                for (int index : cabinetParameters)
                    processor.keptCabinetValues[index] = valueOf (processor, index);
        }
        else
        {
            // Coming from a pack preset, the parameters go back to their defaults before the new
            // values are set; indices without a parameter are skipped.
            for (int i = 0; i < 160; ++i)
                if (auto* parameter = processor.getHostParameter (i))
                    parameter->setValueNotifyingHost (parameter->getDefaultValue());
            processor.resetTracerStompParameters();
            (void)processor.setMetadataValue ("AmpType", Tavrin::Variant ("TracerAmp"));
            // Emptied so that the session no longer names the pack preset that has just been
            // reset.
            for (const char* profileKey : { "ProfilePack", "ProfileName", "ProfileReference" })
                (void)processor.setMetadataValue (profileKey, Tavrin::Variant (""));
            (void)processor.setSessionMetadataValue ("Profile", Tavrin::Variant (""));
        }
    }

    processor.exportProgramFile (trace, key);
    // Trace parameters without a host counterpart map to -1 and are skipped.
    for (int i = 0; i < trace.getNumParameters(); ++i)
        if (const int index = hostParameterOfTrace (playerType, i); index >= 0)
            setNotifying (processor, index, trace.getParameter (i).value);

    if (playerType == 4)
    {
        // Only what was kept comes back; the rest keeps what it has (never 0).
        if (processor.isLoadedTraceWithoutCabinet())
            for (int index : cabinetParameters)
                if (const auto kept = processor.keptCabinetValues.find (index);
                    kept != processor.keptCabinetValues.end())
                    setNotifying (processor, index, kept->second);
        // An amp that is already on is left alone, so the host sees no needless gesture.
        if (valueOf (processor, ampStatus) < 0.5f)
            switchOn (processor, ampStatus);
        showSection (ampSection);
    }
    else
    {
        // Each stomp's block starts with its status, so the third one is two strides after the
        // first.
        const int status = H::tracerStomp1Status + H::tracerStompStride * (playerType - 1);
        if (valueOf (processor, status) < 0.5f || valueOf (processor, stompsStatus) < 0.5f)
            switchOn (processor, status);
        showSection (stompsSection);
    }
}

juce::String KorvelProfilerAudioProcessorEditor::createLegalFileName (const juce::String& name)
{
    // The framework's bank file name, less its renaming of "Default".
    const juce::String trimmed = name.trim();
    // The comparison is exact and made after trimming, so " Default " comes back as "Default",
    // while "default" goes through the framework.
    if (trimmed == "Default")
        return trimmed;
    return Tavrin::juce_ext::toJuce (
        Tavrin::ProgramBankFiles::makeFileName (Tavrin::juce_ext::fromJuce (trimmed), false));
}

// Tells whether the preset browser should open by itself for a pack. A pack that is known and in
// none of the three failing states gives false. A name that matches no reference, an empty one for
// instance, falls out of the loop and gives true.
bool KorvelProfilerAudioProcessorEditor::packNeedsPresetBrowser (const Tavrin::String& pack)
{
    auto& manager = processor.getProfilesManager();
    for (int i = 0; i < manager.getNumPacks(); ++i)
    {
        const auto& reference = manager.getReference (i);
        if (! (reference.name == pack))
            continue;
        // The pack could not be read, is invalid or needs a newer release: the browser says why.
        const int state = reference.loadingState.load();
        return state == KorvelProfilesManager::packUnreadable || state == KorvelProfilesManager::packInvalid
               || state == KorvelProfilesManager::needsNewerVersion;
    }
    return true;
}

// Brings the browsers in line with a program that has just been loaded. With an amp trace loaded,
// the trace browser follows it and the preset browser closes. With a pack preset, the preset
// browser returns to single-pack mode and opens if the pack has a problem to explain. Afterwards
// any loaded trace opens the trace browser, which closes the preset browser again.
void KorvelProfilerAudioProcessorEditor::onProgramLoaded()
{
    refreshMidiTables();
    if (isTracerAmp (processor))
    {
        traceBrowser.filterMode = 4;
        const Tavrin::Program ampTrace = processor.getTraceProgram (0);
        const Tavrin::String uuidKey ("TraceUuid");
        // A trace without an identifier passes an empty text instead of leaving the previous
        // trace's identifier in use.
        traceBrowser.showTrace (ampTrace.hasMetadata (uuidKey)
                                    ? Tavrin::juce_ext::toJuce (ampTrace.getMetadataEntry (uuidKey).value.toString())
                                    : juce::String());
        presetBrowser.setVisible (false);
        updatePageAreaSize();
        tracerView.setVisible (false);
        sharingPanel.setVisible (false);
    }
    else
    {
        if (presetBrowser.browserMode == PresetBrowserComponent::allPacks)
            presetBrowser.browserMode = PresetBrowserComponent::singlePack;
        presetBrowser.resetFilterState();
        if (! presetBrowser.isVisible()
            && packNeedsPresetBrowser (processor.getMetadataValue ("ProfilePack").toString()))
            showPresetBrowser (true);
        else
        {
            traceBrowser.setVisible (false);
            updatePageAreaSize();
            tracerView.setVisible (false);
        }
    }
    // While the user's traces are still pending the browser is not opened, because opening it
    // would start their registration.
    if (processor.userTracesPending)
        return;
    for (const char* key : traceKeys)
    {
        const auto value = processor.getMetadataValue (key);
        if (value.isString() && ! value.getString().isEmpty())
        {
            // One loaded trace is enough, so the search ends at the first key that holds a text.
            showTraceBrowser (true, 0);
            return;
        }
    }
}

void KorvelProfilerAudioProcessorEditor::rebuildTraceBrowserTableData() { traceBrowser.rebuildTableData(); }

juce::Result KorvelProfilerAudioProcessorEditor::addTraceFolder (const juce::String& name)
{
    return sidebar.tracesManager.addBank (Tavrin::juce_ext::fromJuce (name));
}

void KorvelProfilerAudioProcessorEditor::removeEmptyTraceFolder (const juce::String& name)
{
    sidebar.tracesManager.removeBank (Tavrin::juce_ext::fromJuce (name));
}

// Splits saving a new trace into steps. The checks in beginNewProgram run now, and on failure
// store is left untouched. Otherwise the caller gets two functions that share one item, which
// lives as long as either of them does.
juce::Result KorvelProfilerAudioProcessorEditor::addTrace (const Tavrin::Program& trace, int folderIndex,
                                                           const juce::String& name, TraceStore& store)
{
    auto item = std::make_shared<ProgramManagerComponent::NewItem>();
    if (auto begun = sidebar.tracesManager.beginNewProgram (trace, folderIndex, name, true, false, *item);
        begun.failed())
        return begun;
    juce::Component::SafePointer<TracesManagerComponent> manager (&sidebar.tracesManager);
    // Uses the shared item and nothing of the window, whereas listing needs the sidebar and
    // therefore goes through a SafePointer, failing with a message once the window is gone.
    store.write = [item] { return item->write(); };
    store.list = [item, manager]
    { return manager != nullptr ? manager->listNewProgram (*item) : juce::Result::fail ("No folders"); };
    return juce::Result::ok();
}

juce::Result KorvelProfilerAudioProcessorEditor::replaceTrace (int folderIndex, int traceIndex,
                                                               const Tavrin::Program& trace)
{
    return sidebar.tracesManager.replaceTrace (folderIndex, traceIndex, trace);
}

void KorvelProfilerAudioProcessorEditor::showTracerView()
{
    tracerView.setVisible (true);
    sharingPanel.setVisible (false);
    // A window opened on the wizard has not drawn the page under it: the paint that first
    // shows it (when Save hides the wizard) finds its strips decoded.
    std::vector<StripsAhead::Rows> covered;
    // Collects the children lying under the wizard. The wizard itself and the sharing panel are
    // left out, and a child elsewhere in the window does not intersect its bounds.
    for (auto* child : getChildren())
        if (child != &tracerView && child != &sharingPanel && child->getBounds().intersects (tracerView.getBounds()))
            StripsAhead::addShown (*child, covered);
    coveredStrips.start (std::move (covered));
}

void KorvelProfilerAudioProcessorEditor::showSharingPage()
{
    sharingPanel.setVisible (true);
    tracerView.setVisible (false);
}

// Entering the modal state also makes the hidden view visible and gives it the focus. The last
// argument is false because the view is a member and must not be deleted when it is dismissed.
void KorvelProfilerAudioProcessorEditor::showSoftwareUpdateView() { updateView.enterModalState (true, nullptr, false); }

// A real pack becomes the browser's tracked pack, with the tracked preset, row selection and
// filters of the former pack cleared. An empty name or "All packs" skips that step. Here, as for
// an unknown name, the browser still opens if asked, and showPresetBrowser takes its mode from the
// pack list.
void KorvelProfilerAudioProcessorEditor::packSelected (const juce::String& packName, bool showBrowser)
{
    if (packName.isNotEmpty() && packName != allPacksName())
    {
        auto& manager = processor.getProfilesManager();
        for (int i = 0; i < manager.getNumPacks(); ++i)
        {
            if (Tavrin::juce_ext::toJuce (manager.getReference (i).name) != packName)
                continue;
            presetBrowser.trackedPackName = manager.getReference (i).name;
            presetBrowser.trackedPresetName = {};
            presetBrowser.table.deselectAllRows();
            presetBrowser.resetFilterState();
            break;
        }
    }
    if (showBrowser)
        showPresetBrowser (true);
}

void KorvelProfilerAudioProcessorEditor::traceRequested (const juce::String& bankName, const juce::String& programName)
{
    // The user's traces, unfiltered, with the requested one selected.
    showTraceBrowser (true, 0);
    traceBrowser.selectRow (bankName, programName, true);
}

// Opens the trace browser if it was open when the window last closed, or if any player has a trace
// loaded. Loaded traces do not count while the user's traces are pending, but a saved open browser
// does, and showing it then registers them.
void KorvelProfilerAudioProcessorEditor::restoreTraceBrowser()
{
    bool show = readBool (processor.editorViewValues[View::traceBrowserShown]);
    if (! show && ! processor.userTracesPending)
        for (const char* key : { "TracerAmpTrace", "TracerStomp1Trace", "TracerStomp2Trace", "TracerStomp3Trace" })
        {
            const auto value = processor.getMetadataValue (key);
            if (value.isString() && ! value.getString().isEmpty())
                show = true;
        }
    showTraceBrowser (show, readInt (processor.editorViewValues[View::traceBrowserFilterMode], 0));
}

// A browser saved as open wins. Otherwise an amp trace keeps it closed, and for a pack preset it
// opens when the pack is unknown or in a failing state.
bool KorvelProfilerAudioProcessorEditor::presetBrowserShownAtOpening()
{
    if (readBool (processor.editorViewValues[View::presetBrowserShown]))
        return true;
    if (processor.getMetadataValue ("AmpType").toString() == Tavrin::String ("TracerAmp"))
        return false;
    return packNeedsPresetBrowser (processor.getMetadataValue ("ProfilePack").toString());
}

// Walks up from the page to this window. A page that is not in the viewport has no parent leading
// here, so the walk runs out and gives false even if its own visible flag is set.
bool KorvelProfilerAudioProcessorEditor::isPageShowing (const juce::Component& page) const
{
    // The window itself is showing when a tick runs: a page is while it and every parent up
    // to the window are visible.
    for (const juce::Component* c = &page; c != nullptr; c = c->getParentComponent())
    {
        if (c == this)
            return true;
        if (! c->isVisible())
            return false;
    }
    return false;
}

void KorvelProfilerAudioProcessorEditor::onSlowTimerTick()
{
    // Set before the loop, so the footer's own tick already sees the current state.
    footer.overlayShown = tracerView.isVisible() || sharingPanel.isVisible();
    Tavrin::juce_ext::AudioApplicationEditor* const pages[] = { &tunerPage,    &stompsPage,  &ampPage,
                                                                &postEqPage,   &effectsPage, &presetBrowser,
                                                                &traceBrowser, &sidebar,     &presetInfo,
                                                                &footer,       &tracerView };
    // The two browsers tick even while hidden; the others are skipped unless they can be seen.
    for (auto* page : pages)
        if (page == &presetBrowser || page == &traceBrowser || isPageShowing (*page))
            page->tick();

    // The wizard is hidden from many places, and this single check stops its preview whichever of
    // them did it.
    if (! tracerView.isVisible() && processor.isPreviewPlayerActive())
        processor.setPreviewPlayerActive (false);

    // Storing from the tick covers a dragged corner as well as the button, without writing a value
    // for each step of the drag.
    storeScale();

    midiLearnFlow.tick();
}

void KorvelProfilerAudioProcessorEditor::storeScale()
{
    const double scale = (double)getWidth() / designWidth;
    const auto stored = processor.getSessionMetadataValue ("GUIScalingFactor");
    // A stored value that is not a number becomes NaN, which fails the finite test below and is
    // therefore replaced by the real scale.
    const double storedScale = stored.isDouble() ? stored.getDouble()
                               : stored.isInt()  ? (double)stored.getInt()
                                                 : std::nan ("");
    // Opening at a stored 0.93 gives 1116 pixels, 0.93 again: no change for the host to save.
    if (std::isfinite (storedScale) && std::abs (storedScale - scale) <= scaleTolerance)
        return;
    // The key takes any double; nothing is left to do when a value is refused.
    (void)processor.setSessionMetadataValue ("GUIScalingFactor", Tavrin::Variant (scale));
}

} // namespace Korvel
