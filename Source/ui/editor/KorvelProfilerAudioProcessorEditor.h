#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "sharing/KorvelSwapnelImpl.h"
#include "ui/editor/InWindowSwapnelAlerts.h"
#include "ui/editor/MidiLearnAlertWindow.h"
#include "ui/editor/WindowPlacement.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/editor/widgets/StripsAhead.h"
#include "ui/pages/amp/AmplifierComponent.h"
#include "ui/pages/amp/FooterComponent.h"
#include "ui/pages/amp/TunerComponent.h"
#include "ui/pages/browsers/NeuralTraceBrowserComponent.h"
#include "ui/pages/browsers/PresetBrowserComponent.h"
#include "ui/pages/browsers/PresetInfoComponent.h"
#include "ui/pages/manager/MidiSettingsComponent.h"
#include "ui/pages/manager/SidebarComponent.h"
#include "ui/pages/manager/SoftwareUpdateViewComponent.h"
#include "ui/pages/manager/TracesManagerComponent.h"
#include "ui/pages/pedals/EffectsComponent.h"
#include "ui/pages/pedals/PostEqComponent.h"
#include "ui/pages/pedals/StompsComponent.h"
#include "ui/pages/sharing/SwapnelMainComponent.h"
#include "ui/pages/tracer/NeuralTracerComponent.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

// The plug-in window: every page, browser, bar and overlay by value, laid out in 1200 x 843
// design units and scaled between 0.75 and 1.25 at a fixed ratio. It restores the view the
// processor kept when the last window closed, and drives every page from its one timer
// (started by the processor).
class KorvelProfilerAudioProcessorEditor final : public Tavrin::juce_ext::AudioApplicationEditor,
                                                 public KorvelEditorSections,
                                                 public EditorPageHost
{
public:
    static constexpr int designWidth = 1200;
    static constexpr int designHeight = 843;
    // The scale when the stored one is not a number.
    static constexpr double defaultScale = (double)0.93f;
    static constexpr double minimumScale = 0.75;
    static constexpr double maximumScale = 1.25;

    explicit KorvelProfilerAudioProcessorEditor (KorvelProfilerAudioProcessor& processor);
    ~KorvelProfilerAudioProcessorEditor() override;

    // Makes the processor build this window (message thread).
    static void installAsProcessorEditor() noexcept;
    // With no window open: the rescaled frames, JUCE's cached pictures and the archives go.
    static void releaseWindowCaches();

    void paint (juce::Graphics& g) override;
    void onResize() override;
    void onSlowTimerTick() override;
    // Pages tick only while the window is on the screen; the desktop seams say when.
    bool isShowingForTicks() const override;

    void updatePageAreaSize();
    void updateTheme() override;

    // Stomps, amp and cabinet, post-EQ, effects, MIDI settings or tuner; any other value (a
    // saved number cast) is ignored.
    void showSection (EditorSection section) override;
    EditorSection getCurrentSection() const override { return currentSection; }
    void showPresetBrowser (bool show) override;
    bool isPresetBrowserShown() const override { return presetBrowser.isVisible(); }
    void showTraceBrowser (bool show, int filterMode) override;
    bool isTraceBrowserShown() const override { return traceBrowser.isVisible(); }
    void showTraceInBrowser (const juce::String& traceId) override;
    void toggleTraceBrowser (int filterMode) override;
    void showTracerView() override;
    void showSharingPage() override;
    // Modal with the keyboard focus, not deleted when dismissed.
    void showSoftwareUpdateView() override;
    // Loads a stored trace into a player (1 to 3 the stomp trace slots, 4 the amp's); an amp
    // trace over a preset of the modelled amp asks "Loading Amp Trace" first, unless the user
    // said not to.
    void loadNeuralTrace (const juce::String& bankName, const juce::String& programName, int playerType) override;
    // The load itself: nothing changes when the trace is not in the library any more.
    void applyNeuralTrace (const juce::String& bankName, const juce::String& programName, int playerType);
    void rebuildTraceBrowserTableData() override;
    // After a preset load: the MIDI tables, which browser shows and which trace is selected.
    void onProgramLoaded() override;
    // A name made a file name: trimmed, less the characters file names may not hold, less its
    // leading dots; empty when nothing is left.
    static juce::String createLegalFileName (const juce::String& name);
    // The trace program parameter's host parameter in a player, -1 when it has none.
    static int hostParameterOfTrace (int playerType, int traceParameter) noexcept;
    // The "Loading Amp Trace" question while it is asked or kept, else null.
    juce::AlertWindow* getTraceLoadAlert() const noexcept { return traceLoadAlert.get(); }
    juce::ToggleButton* getDontAskAgainToggle() const noexcept { return dontAskAgainToggle.get(); }
    juce::Result addTraceFolder (const juce::String& name) override;
    void removeEmptyTraceFolder (const juce::String& name) override;
    juce::Result addTrace (const Tavrin::Program& trace, int folderIndex, const juce::String& name,
                           TraceStore& store) override;
    juce::Result replaceTrace (int folderIndex, int traceIndex, const Tavrin::Program& trace) override;
    // The sidebar's pack list and traces manager call these.
    void packSelected (const juce::String& packName, bool showBrowser);
    void traceRequested (const juce::String& bankName, const juce::String& programName);

    // The scale a stored "GUIScalingFactor" opens the window at.
    static double openingScale (const Tavrin::Variant& stored);
    // The scale the resize button goes to from a window this wide.
    static double nextScale (int width);
    // The theme the processor's "GUITheme" names.
    static juce::String themeOf (KorvelProfilerAudioProcessor& processor);

    KorvelProfilerAudioProcessor& getProcessor() const noexcept { return processor; }
    juce::DrawableButton& getResizeButton() noexcept { return resizeButton; }
    juce::Component* getTooltipWindow() const noexcept { return tooltipWindow.get(); }
    TunerComponent& getTunerPage() noexcept { return tunerPage; }
    StompsComponent& getStompsPage() noexcept { return stompsPage; }
    AmplifierComponent& getAmpPage() noexcept { return ampPage; }
    PostEqComponent& getPostEqPage() noexcept { return postEqPage; }
    EffectsComponent& getEffectsPage() noexcept { return effectsPage; }
    MidiSettingsComponent& getMidiSettingsPage() noexcept { return midiSettingsPage; }
    juce::Viewport& getPageViewport() noexcept { return pageViewport; }
    PresetBrowserComponent& getPresetBrowser() noexcept { return presetBrowser; }
    NeuralTraceBrowserComponent& getTraceBrowser() noexcept { return traceBrowser; }
    SidebarComponent& getSidebar() noexcept { return sidebar; }
    PresetInfoComponent& getPresetInfo() noexcept { return presetInfo; }
    FooterComponent& getFooter() noexcept { return footer; }
    juce::ResizableCornerComponent& getResizeCorner() noexcept { return resizeCorner; }
    juce::ComponentBoundsConstrainer& getConstrainer() noexcept { return constrainer; }
    SoftwareUpdateViewComponent& getUpdateView() noexcept { return updateView; }
    NeuralTracerComponent& getTracerView() noexcept { return tracerView; }
    SwapnelMainComponent& getSharingPanel() noexcept { return sharingPanel; }
    // The learn alert while a learn is asked for, else null.
    MidiLearnAlertWindow* getMidiLearnAlert() const noexcept { return midiLearnFlow.getAlert(); }
    juce::ImageComponent& getEditionLogo() noexcept { return editionLogo; }
    // While the strips of what the tracer covers are being decoded ahead.
    bool isDecodingCoveredStrips() const noexcept { return coveredStrips.isRunning(); }

private:
    Tavrin::juce_ext::AudioApplicationEditor* pageOfSection (EditorSection section) noexcept;
    bool isPageShowing (const juce::Component& page) const;
    void refreshMidiTables();
    void restoreTraceBrowser();
    bool presetBrowserShownAtOpening();
    // No pack of that name, or one that could not be read, is invalid or needs a newer release.
    bool packNeedsPresetBrowser (const Tavrin::String& packName);
    void askBeforeLoadingAmpTrace (const juce::String& bankName, const juce::String& programName);
    void cycleScale();
    void setScale (double scale);
    void storeScale();
    KorvelSwapnelImpl* sharingBinding() const;

    // JUCE's own menus (the Standalone's Options) get the seams' care too: a press in any of
    // our windows gives it the keyboard focus back when a dialog that went left it nowhere,
    // and a menu a click opened lets a repeated Escape by.
    struct FocusOnPress final : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
    };

    KorvelProfilerAudioProcessor& processor;
    FocusOnPress focusOnPress;
    // The look, the window's: JUCE's default from before the pages are built until after they
    // have gone, in the processor's theme. The last window to go takes the look with it; the
    // rescaled frames and the archive's pictures stay for the next window until the last
    // processor goes (releaseWindowCaches).
    struct WindowLook
    {
        explicit WindowLook (KorvelProfilerAudioProcessor& processor);
        ~WindowLook();
        WindowLook (const WindowLook&) = delete;
        WindowLook& operator= (const WindowLook&) = delete;
        KorvelLookAndFeel& get() const noexcept { return holder->get(); }

    private:
        std::optional<KorvelLookAndFeel::Holder> holder;
    } windowLook;
    // The sharing manager's alerts show inside this window while it exists.
    InWindowSwapnelAlerts sharingAlerts;

    juce::DrawableButton resizeButton { "buttonResize", juce::DrawableButton::ImageFitted };
    std::unique_ptr<juce::Component> tooltipWindow;
    TunerComponent tunerPage;
    StompsComponent stompsPage;
    AmplifierComponent ampPage;
    PostEqComponent postEqPage;
    EffectsComponent effectsPage;
    MidiSettingsComponent midiSettingsPage;
    juce::Viewport pageViewport;
    PresetBrowserComponent presetBrowser;
    NeuralTraceBrowserComponent traceBrowser;
    SidebarComponent sidebar;
    PresetInfoComponent presetInfo;
    FooterComponent footer;
    EditorSection currentSection = ampSection;
    juce::ResizableCornerComponent resizeCorner;
    ShapeConstrainer constrainer;
    // Builds the learn alert inside this window only while a learn is asked for.
    MidiLearnFlow midiLearnFlow;
    SoftwareUpdateViewComponent updateView;
    NeuralTracerComponent tracerView;
    std::unique_ptr<juce::AlertWindow> traceLoadAlert;
    std::unique_ptr<juce::ToggleButton> dontAskAgainToggle;
    SwapnelMainComponent sharingPanel;
    juce::ImageComponent editionLogo { {} };
    // Last, so its worker has stopped before the pages whose pictures it reads go.
    StripsAhead coveredStrips;
};

} // namespace Korvel
