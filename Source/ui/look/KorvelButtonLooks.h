#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/Singleton.h"

namespace Korvel
{

// Looks that pages give single buttons. Their colours are fixed when they are built and do not
// follow the theme: a page that wants themed colours sets them on the button.

// White capsule with black text (the tracer wizard's action buttons).
class KorvelBoldTextButtonLookAndFeel : public juce::LookAndFeel_V4,
                                        public Tavrin::Singleton<KorvelBoldTextButtonLookAndFeel>
{
public:
    KorvelBoldTextButtonLookAndFeel();
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

// A rounded box in the passed colour (tabs, table-row buttons, arrows); Inter Regular.
class KorvelAltTextButtonLookAndFeel : public juce::LookAndFeel_V4,
                                       public Tavrin::Singleton<KorvelAltTextButtonLookAndFeel>
{
public:
    KorvelAltTextButtonLookAndFeel();
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

// As the Alt look, in Inter Bold.
class KorvelBoldAltTextButtonLookAndFeel : public juce::LookAndFeel_V4,
                                           public Tavrin::Singleton<KorvelBoldAltTextButtonLookAndFeel>
{
public:
    KorvelBoldAltTextButtonLookAndFeel();
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

// As the Alt look, with one line of text at 0.75 of the height (trace names).
class KorvelAltLargeTextButtonLookAndFeel : public juce::LookAndFeel_V4,
                                            public Tavrin::Singleton<KorvelAltLargeTextButtonLookAndFeel>
{
public:
    KorvelAltLargeTextButtonLookAndFeel();
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

// A tick box as high as the button, 4 px from its left, and the label after it.
class KorvelAltToggleButtonLookAndFeel : public juce::LookAndFeel_V4,
                                         public Tavrin::Singleton<KorvelAltToggleButtonLookAndFeel>
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool highlighted, bool down) override;
};

} // namespace Korvel
