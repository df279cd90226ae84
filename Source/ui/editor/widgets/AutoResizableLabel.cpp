#include "ui/editor/widgets/AutoResizableLabel.h"

namespace Korvel
{

void AutoResizableLabel::setFont (const juce::Font& font, float heightProportion)
{
    fontHeightProportion = heightProportion;
    juce::Label::setFont (font.withHeight ((float)getHeight() * heightProportion));
}

void AutoResizableLabel::resized()
{
    juce::Label::setFont (getFont().withHeight ((float)getHeight() * fontHeightProportion));
    juce::Label::resized();
}

} // namespace Korvel
