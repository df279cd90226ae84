#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/ui/GalleryParts.h"

namespace Korvel::Testing
{

// Every JUCE widget one of the looks' overrides draws, laid out in one component under the
// look given: text buttons (plain, on, disabled, joined, and in the five button looks), combo
// box, label, text editor, linear sliders, table header, an alert with its icon, a tooltip, a
// call-out, title buttons, progress bars and pop-up menu items. Needs the harness's HeadlessGui
// (alerts and call-outs measure themselves against its screen).
class LookGallery : public juce::Component
{
public:
    explicit LookGallery (juce::LookAndFeel& look);
    ~LookGallery() override;
    void paint (juce::Graphics&) override;

    static constexpr int width = 560, height = 480;

private:
    class Painter;
    template <class T, class... Args>
    T& add (juce::Rectangle<int> bounds, Args&&... args);

    GalleryParts parts;
    double progress = 0.6, busy = -1.0;
    std::unique_ptr<juce::Component> callOutContent;
    std::unique_ptr<juce::CallOutBox> callOut;
};

} // namespace Korvel::Testing
