#include "ui/pages/amp/CabinetControls.h"

#include "ui/look/DesktopSeams.h"

namespace Korvel
{

Tavrin::ParameterTextToValueMapper cabinetKnobMapper (int knob)
{
    switch (knob)
    {
        case cabinetDistance: return { 0, 0, "%", 0.0f, 100.0f };
        case cabinetAngle: return { 0, 0, "\xc2\xb0", 0.0f, 45.0f };
        case cabinetResonance: return { 0, 0, "%", 0.0f, 100.0f };
        case cabinetHighPass: return { 0, 0, "Hz", 10.0f, 400.0f };
        default: return { 0, 1, "KHz", 6.0f, 22.05f };
    }
}

void showPadLearnMenu (juce::Component& view, Tavrin::MidiLearnListener& listener, int xParameter)
{
    juce::PopupMenu menu;
    menu.addItem (1, "X Position MIDI Learn - Preset");
    menu.addItem (2, "X Position MIDI Learn - Global");
    menu.addSeparator();
    menu.addItem (3, "Y Position MIDI Learn - Preset");
    menu.addItem (4, "Y Position MIDI Learn - Global");
    juce::Component::SafePointer<juce::Component> alive (&view);
    desktopSeams().showMenu (menu, juce::PopupMenu::Options().withTargetComponent (&view).withMousePosition(),
                             [alive, &listener, xParameter] (int result)
                             {
                                 if (alive == nullptr || result < 1 || result > 4)
                                     return;
                                 Tavrin::MidiLearnRequest request;
                                 request.scope = (result == 2 || result == 4) ? 1 : 0;
                                 request.target = result <= 2 ? xParameter : xParameter + 1;
                                 listener.midiLearnRequested (request);
                             });
}

} // namespace Korvel
