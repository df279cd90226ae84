#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/ui/GalleryParts.h"

#include "ui/editor/widgets/AutoResizableLabel.h"
#include "ui/editor/widgets/CloseButtonX.h"
#include "ui/editor/widgets/ComboBoxCycleButtons.h"
#include "ui/editor/widgets/IconTextEditor.h"
#include "ui/editor/widgets/KnobListeningValueLabel.h"
#include "ui/editor/widgets/MidiAwareControls.h"

namespace Korvel::Testing
{

// The value labels, text fields and small widgets at a few values each, in the look and theme
// in force when it is built: value labels of a percent knob at 0, 0.5 and 1 and of a labelled
// default mapper, search fields empty (placeholder), holding text (clear button) and focused
// colours, self-sizing labels at two heights, close buttons idle and highlighted, and the
// cycle arrows beside their combo box. Needs HeadlessGui and the drawn archive (the icons).
class LabelGallery : public juce::Component
{
public:
    LabelGallery();
    ~LabelGallery() override;
    void paint (juce::Graphics&) override;

    static constexpr int width = 420, height = 250;

private:
    template <class T, class... Args>
    T& add (juce::Rectangle<int> bounds, Args&&... args);

    GalleryParts parts;
    juce::ComboBox amps;
};

} // namespace Korvel::Testing
