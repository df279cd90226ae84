#include "ui/pages/manager/SettingsComponent.h"

#include "framework/juce_ext/JuceConversions.h"
#include "framework/properties/PluginProperties.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

const char* SettingsComponent::architecture() noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv)
    return "riscv64";
#else
    return "unknown";
#endif
}

juce::String SettingsComponent::versionLine()
{
    const auto& version = PluginProperties::getInstance().getText (Tavrin::ApplicationDescriptor::versionText);
    return "Pell v" + Tavrin::juce_ext::toJuce (version) + " " + architecture();
}

juce::File SettingsComponent::manualFile()
{
    static const juce::File file = []
    {
        const juce::String product = PluginProperties::productFolderName;
        const auto data = Tavrin::File::getSpecialLocation (Tavrin::File::commonApplicationDataDirectory);
        return juce::File (Tavrin::juce_ext::toJuce (data.getFullPathName()) + "/Zelv/" + product + "/Manual/Zelv "
                           + product + " User Manual.pdf");
    }();
    return file;
}

SettingsComponent::FileOpener& SettingsComponent::fileOpener()
{
    // Through the desktop's opener with the path as one argument, never a shell.
    static FileOpener opener = [] (const juce::File& f, std::function<void()> onFailed)
    { return f.existsAsFile() && desktopSeams().openAddress (juce::URL (f), std::move (onFailed)); };
    return opener;
}

SettingsComponent::SettingsComponent (KorvelProfilerAudioProcessor& p, const juce::String& name)
    : AudioApplicationEditor (p, name)
    , processor (p)
{
    setSlowTickDivisor (4);
    settingsList.setModel (this);
    rows.add ("Appearance");
    rows.add ("User Manual");

    themeMenu.addItem ("Light", 1);
    themeMenu.addItem ("Dark", 2);
    themeMenu.addListener (this);

    versionLabel.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 12.0f), 0.7f);
    versionLabel.setText (versionLine(), juce::dontSendNotification);
    versionLabel.setJustificationType (juce::Justification::centredBottom);
    versionLabel.setInterceptsMouseClicks (false, false);

    settingsList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    settingsList.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (settingsList);
    addAndMakeVisible (versionLabel);
    addChildComponent (themeMenu);

    enableResizeHelper (designWidth, designHeight);
    refreshTheme();
}

SettingsComponent::~SettingsComponent()
{
    themeMenu.removeListener (this);
    settingsList.setModel (nullptr);
}

void SettingsComponent::refreshTheme()
{
    versionLabel.setColour (juce::Label::textColourId, KorvelLookAndFeel::getInstance().getTextColour());
    settingsList.repaint();
}

void SettingsComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    versionLabel.setSize (182, 22);
    helper->placeCentred (versionLabel, 91, 321);
    settingsList.setSize (182, 341);
    helper->placeCentred (settingsList, 91, 170);
    const int rowHeight = std::max (1, (int)(22.0 * (double)getWidth() / designWidth));
    settingsList.setRowHeight (rowHeight);
    settingsList.getViewport()->setSingleStepSizes (20, rowHeight);
}

void SettingsComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (row < 0 || row >= rows.size())
        return;
    const auto& look = KorvelLookAndFeel::getInstance();
    const auto text = look.getTextColour();
    const int margin = (int)(10.0 * (double)getWidth() / designWidth);
    g.setColour (text);
    g.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 0.7f * (float)height));
    g.drawSingleLineText (rows[row], margin, (int)(0.75 * height));
    // The row says which theme is in force, at its right end, dimmed like a value.
    if (rows[row] == "Appearance")
    {
        g.setColour (text.withAlpha (0.6f));
        g.drawSingleLineText (look.getTheme(), width - margin, (int)(0.75 * height), juce::Justification::right);
    }
}

void SettingsComponent::onRowClicked (int row)
{
    const juce::String text = rows[row];
    if (text == "Appearance")
        showThemeMenu (rows.indexOf ("Appearance"));
    else if (text == "User Manual")
        openManual();
}

void SettingsComponent::showThemeMenu (int appearanceRow)
{
    if (auto* helper = getResizeHelper())
    {
        themeMenu.setSize (182 / 4, 22);
        helper->place (themeMenu, 182, 22 * (appearanceRow - 1));
    }
    const juce::String current = Tavrin::juce_ext::toJuce (processor.getSessionMetadataValue ("GUITheme").toString());
    for (int i = 0; i < themeMenu.getNumItems(); ++i)
        if (themeMenu.getItemText (i) == current)
        {
            themeMenu.setSelectedItemIndex (i, juce::dontSendNotification);
            break;
        }

    juce::PopupMenu menu;
    for (int i = 0; i < themeMenu.getNumItems(); ++i)
    {
        const int id = themeMenu.getItemId (i);
        menu.addItem (id, themeMenu.getItemText (i), true, id == themeMenu.getSelectedId());
    }
    juce::Component::SafePointer<SettingsComponent> safe (this);
    desktopSeams().showMenu (std::move (menu), juce::PopupMenu::Options().withTargetComponent (&themeMenu),
                             [safe] (int id)
                             {
                                 if (safe != nullptr && id > 0)
                                     safe->themeMenu.setSelectedId (id, juce::sendNotificationSync);
                             });
}

void SettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &themeMenu || themeMenu.getSelectedId() == 0)
        return;
    (void)processor.setSessionMetadataValue ("GUITheme",
                                             Tavrin::Variant (Tavrin::juce_ext::fromJuce (themeMenu.getText())));
}

void SettingsComponent::openManual()
{
    const juce::File file = manualFile();
    const bool installed = file.getFullPathName().isNotEmpty() && file.existsAsFile();
    // Installed but no program to show it (no desktop opener, or one that fails): the user can
    // still go to it.
    auto sayWhy = [page = juce::Component::SafePointer<SettingsComponent> (this), file, installed]
    {
        if (page == nullptr)
            return;
        const juce::String message =
            installed
                ? "The user manual could not be opened: no program here opens it. It is at\n" + file.getFullPathName()
                : juce::String ("Manual not found - please reinstall the application");
        desktopSeams().showMessageBox (juce::MessageBoxOptions()
                                           .withIconType (juce::MessageBoxIconType::WarningIcon)
                                           .withTitle ("Error")
                                           .withMessage (message)
                                           .withButton ("OK")
                                           .withAssociatedComponent (page->getTopLevelComponent()),
                                       {});
    };
    if (installed && fileOpener() && fileOpener() (file, sayWhy))
        return;
    sayWhy();
}

} // namespace Korvel
