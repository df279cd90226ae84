#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// A label whose font height is a share of its own height, kept through resizes.
class AutoResizableLabel : public juce::Label
{
public:
    using juce::Label::Label;

    void setFont (const juce::Font& font, float heightProportion);
    float getFontHeightProportion() const noexcept { return fontHeightProportion; }

    void resized() override;

private:
    float fontHeightProportion = 1.0f;
};

} // namespace Korvel
