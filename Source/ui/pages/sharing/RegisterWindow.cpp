#include "ui/pages/sharing/RegisterWindow.h"

#include "ui/look/AlertManager.h"
#include "ui/look/EmbeddedFonts.h"

namespace Korvel
{

RegisterWindow::RegisterWindow()
{
    for (auto* label : { &communityLabel, &titleLabel, &subtitleLabel })
        label->setJustificationType (juce::Justification::centred);
    for (auto* label : { &hintLabel, &profileNoteLabel })
        label->setJustificationType (juce::Justification::centredLeft);
    usernameEditor.setMultiLine (false);
    usernameEditor.setJustification (juce::Justification::centredLeft);
    usernameEditor.setTextToShowWhenEmpty ("Create username", juce::Colour (0xff656565));
    for (auto* button : { &saveButton, &cancelButton })
        button->getProperties().set ("TextButtonFontProportion", (double)0.622f);

    saveButton.onClick = [this] { finish (1); };
    usernameEditor.onReturnKey = [this] { finish (1); };
    cancelButton.onClick = [this] { finish (0); };
    usernameEditor.onEscapeKey = [this] { finish (0); };

    addAndMakeVisible (communityLabel);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (subtitleLabel);
    addAndMakeVisible (hintLabel);
    addAndMakeVisible (usernameEditor);
    addAndMakeVisible (profileNoteLabel);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (cancelButton);
}

RegisterWindow::~RegisterWindow() = default;

void RegisterWindow::finish (int result)
{
    if (auto* panel = getParentComponent())
        panel->exitModalState (result);
}

void RegisterWindow::resized()
{
    const float W = (float)getWidth(), H = (float)getHeight();
    const float s = 0.9587379f * H / 325.0f, X = 0.058f * W, R = 0.884f * W;
    const auto set = [] (juce::Component& c, float x, float y, float w, float h)
    { c.setBounds ((int)x, (int)y, (int)w, (int)h); };
    const auto bottom = [] (const juce::Component& c) { return (float)c.getBottom(); };

    set (communityLabel, X, 0.014563107f * H, R, 13.0f * s);
    set (titleLabel, X, bottom (communityLabel) + 15.0f * s, R, 40.0f * s);
    set (subtitleLabel, X, bottom (titleLabel), R, 40.0f * s);
    set (usernameEditor, X, bottom (titleLabel) + 68.0f * s, R, 40.0f * s);
    set (hintLabel, X, (float)usernameEditor.getY() - 13.0f * s, R, 13.0f * s);
    set (profileNoteLabel, X, bottom (usernameEditor) + s, R, 13.0f * s);
    set (saveButton, 0.19f * R + X, bottom (usernameEditor) + 35.0f * s, 0.62f * R, 40.0f * s);
    set (cancelButton, 0.19f * R + X, bottom (saveButton) + 8.0f * s, 0.62f * R, 40.0f * s);

    const juce::Font bold (EmbeddedFonts::getInterBold());
    communityLabel.setFont (bold.withHeight (13.0f * s));
    titleLabel.setFont (bold.withHeight (40.0f * s));
    subtitleLabel.setFont (bold.withHeight (40.0f * s));
    hintLabel.setFont (bold.withHeight (13.0f * s));
    profileNoteLabel.setFont (bold.withHeight (13.0f * s));
    const juce::Font regular = juce::Font (EmbeddedFonts::getInterRegular()).withHeight (17.0f * s);
    usernameEditor.setFont (regular);
    usernameEditor.applyFontToAllText (regular);
}

RegisterPanel::RegisterPanel (juce::Component& page)
    : alert (AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, {}, {}, &page,
                                              &PopupAlertsLookAndFeel::getInstance()))
{
    form.setSize (RegisterWindow::width, RegisterWindow::height);
    alert->addCustomComponent (&form);
}

RegisterPanel::~RegisterPanel() = default;

std::unique_ptr<SwapnelRegistrationPanel> RegisterPanel::make (juce::Component& page)
{
    return std::make_unique<RegisterPanel> (page);
}

void RegisterPanel::focusName()
{
    if (form.usernameEditor.isShowing())
        form.usernameEditor.grabKeyboardFocus();
}

} // namespace Korvel
