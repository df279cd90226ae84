#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing that the main look, the button looks and the panel look share; each look passes
// what differs between them.
namespace Korvel::LookDrawing
{
// (0.5, 0.5, w - 1, h - 1), never negative.
juce::Rectangle<float> insetBounds (int width, int height);

// The pill body of a text button (corner min(w / 2, h / 2) in integer halves) or a rounded one
// of a fixed corner; joined on the left or right, those corners stay square. `onAlpha` dims the
// on colour of a disabled button before it is laid over the button colour.
juce::Colour pillFill (const juce::Button& button, float disabledOnAlpha, bool highlighted, bool down);
void fillAndOutline (juce::Graphics& g, const juce::Button& button, juce::Rectangle<float> area, float corner,
                     juce::Colour fill);
int pillCorner (int width, int height);

// The button text fitted into (indent, inset, w - 2 indent, h - 2 inset), centred; nothing when no
// width remains.
void drawButtonLabel (juce::Graphics& g, juce::TextButton& button, const juce::Font& font, juce::Colour colour,
                      int maxLines, float minimumHorizontalScale);

// The width JUCE's alert keeps left of its text for an icon.
constexpr int alertIconColumn = 80, alertIconMargin = 10;
// The alert frame and icon, the icon whole inside that column; returns the column's width (0
// without an icon).
int drawAlertFrameAndIcon (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                           juce::Colour iconColour);

// A single-value linear slider: tracks and a ringed thumb of diameter `thumb`.
bool drawsStockSlider (juce::Slider::SliderStyle style, const juce::Slider& slider);
void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                       const juce::Slider& slider, int thumb, juce::Colour ring);
int thumbDiameter (const juce::Slider& slider);

// A table header column: highlight, sort arrow in `arrowColour`, then the name.
void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& name, int width,
                            int height, bool over, bool down, int flags, juce::Colour arrowColour,
                            const juce::Font& font, float minimumHorizontalScale);

// The tooltip's text: bold 13, balanced lines at most 400 wide.
// The ring drawn around the control that has the keyboard focus: a rounded outline in `colour`
// just outside it.
std::unique_ptr<juce::FocusOutline> focusRing (juce::Colour colour);

// Where a tooltip laid out as `base` (JUCE's placement) goes: under the pointer wherever it fits
// there, since what a tip names is read from the top down and the line above it (a card's
// author over its title) stays in sight; above the pointer only where the area ends below.
juce::Rectangle<int> tooltipBounds (juce::Rectangle<int> base, juce::Point<int> pointer, juce::Rectangle<int> area);
void drawTooltipText (juce::Graphics& g, const juce::String& text, int width, int height, juce::Colour colour);

// The shapes of the document-window title buttons, or false for another type.
struct TitleButtonShapes
{
    juce::String name;
    juce::Path normal, toggled;
};
bool titleButtonShapes (int buttonType, TitleButtonShapes& shapes);
// Title-button painting: background of the window's V4 scheme (grey outside one), hover in the
// state colour, the shape centred in a square of side h shrunk by 0.3 h, in the icon colour or,
// with `cutOutWhenHighlighted`, in the state colour and cut out in the background under the mouse.
void paintTitleButton (juce::Graphics& g, juce::Button& button, juce::Colour stateColour, juce::Colour iconColour,
                       const juce::Path& normal, const juce::Path& toggled, bool highlighted, bool down,
                       bool cutOutWhenHighlighted);
} // namespace Korvel::LookDrawing

namespace Korvel::LookDrawing
{
// A label: rounded background, text in `font` (alpha × `disabledAlpha` when disabled), then the
// outline in the colour the state gives.
void drawLabel (juce::Graphics& g, juce::Label& label, const juce::Font& font, juce::BorderSize<int> border,
                float disabledAlpha);
// A text editor's outline: none inside an alert or when disabled; focused and writable gives
// the focused outline colour.
void drawTextEditorOutline (juce::Graphics& g, juce::Rectangle<float> area, juce::TextEditor& editor);
} // namespace Korvel::LookDrawing
