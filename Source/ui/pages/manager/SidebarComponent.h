#pragma once

// The narrow column at the window's left: the picture of the current pack (or of the traced
// amp), a search field that filters the pack list and both folder trees, and the sections
// "User Presets", "User Traces", "Packs", "Tracer", "Swapnel", "Settings" and "Update" over a
// spacer that takes the free height while nothing is open. It keeps its open section and
// search text in the processor while the window is closed, passes the window's ticks on to
// its sections and registers the user's traces the first time the window needs them.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/editor/widgets/IconTextEditor.h"
#include "ui/pages/manager/CustomConcertinaPanel.h"
#include "ui/pages/manager/PackListComponent.h"
#include "ui/pages/manager/ProgramManagerComponent.h"
#include "ui/pages/manager/SettingsComponent.h"
#include "ui/pages/manager/SoftwareUpdateSidebarComponent.h"
#include "ui/pages/manager/TracesManagerComponent.h"
#include "ui/pages/manager/UserPresetsManagerComponent.h"

namespace Korvel
{
class EditorPageHost;
class KorvelProfilerAudioProcessor;

class SidebarComponent final : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    static constexpr int designWidth = 182, designHeight = 758;
    static constexpr int headerDesignHeight = 32;

    enum Section
    {
        userPresetsSection = 0,
        userTracesSection,
        packsSection,
        tracerSection,
        swapnelSection,
        settingsSection,
        updateSection,
        spacerSection,
        numSections
    };

    SidebarComponent (KorvelProfilerAudioProcessor& processor, EditorPageHost& host, const juce::String& name);
    ~SidebarComponent() override;

    // Once per processor: reads the user's trace folders behind a progress alert, then rebuilds
    // the traces tree.
    void registerUserTraces();
    void updatePackImage();
    void refreshTheme();
    // The section whose content has a height (the spacer when nothing else is open), -1 none.
    int getOpenSection() const;
    void openSection (int section, bool animate);
    void togglePackImage();
    void searchTextChanged();

    void onTimerTick() override;
    void onSlowTimerTick() override;
    void onResize() override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}

    EditorPageHost& getHost() const noexcept { return host; }

    KorvelProfilerAudioProcessor& processor;
    CustomConcertinaPanel concertina;
    PackListComponent packList;
    UserPresetsManagerComponent userPresetsManager;
    TracesManagerComponent tracesManager;
    SettingsComponent settingsPage;
    SoftwareUpdateSidebarComponent updateHeader;
    juce::ImageComponent packImage;
    juce::TextButton packImageButton;
    IconTextEditor searchField;
    juce::String cachedAmpType, cachedPackName;
    // How often the traces job was started from here.
    int registrations = 0;

private:
    static bool isShowingIn (const juce::Component& content);
    EditorPageHost& host;
    juce::Component* spacer = nullptr;
};

} // namespace Korvel
