#pragma once

#include <cstddef>

#include <juce_graphics/juce_graphics.h>

namespace Korvel
{

// The four faces compiled into the program (Inter Regular, Bold and Italic from Debian's
// fonts-inter, DSEG7 Classic from fonts-dseg as the digital face): one typeface each, made on
// first use and shared by every look and page until releaseShared (the last window cache going)
// finds it held by nothing else, or JUCE's GUI shuts down (with a plug-in's last instance); the
// next use makes it again from the same bytes. A face whose bytes do not parse gives JUCE's
// default typeface, so text still draws. Any thread.
class EmbeddedFonts
{
public:
    static juce::Typeface::Ptr getInterRegular();
    static juce::Typeface::Ptr getInterBold();
    static juce::Typeface::Ptr getInterItalic();
    // Seven segments: letters, digits and signs of the tuner readouts, but no "#" (drawn with
    // Inter Bold at the same height, see drawDigitalText).
    static juce::Typeface::Ptr getDigitalClock();

    // Lets go of the shared faces nothing else holds (on the message thread JUCE's typeface and
    // glyph caches are emptied first); one still held elsewhere stays shared. Call only with no
    // window of ours open.
    static void releaseShared();
    // How many of the four faces are made and shared now.
    static int getNumSharedFaces();

    // The compiled-in bytes of a face, and a new typeface made from them (the accessors above
    // make theirs once; this is for measuring what that costs).
    enum class Face
    {
        interRegular,
        interBold,
        interItalic,
        digitalClock
    };
    struct Data
    {
        const void* bytes;
        std::size_t size;
    };
    static Data data (Face face) noexcept;
    static juce::Typeface::Ptr makeTypeface (Face face);
    // A typeface from font bytes; bytes FreeType cannot read give JUCE's default typeface.
    static juce::Typeface::Ptr typefaceFrom (const void* bytes, std::size_t size);

    // A font of the face at that height, keeping the face's own typeface.
    static juce::Font font (const juce::Typeface::Ptr& face, float height);

    // A tuner readout in the digital face; every "#" in Inter Bold of the same height.
    static void drawDigitalText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                                 juce::Justification justification);
    // Whether the face has an outline for every character of the text.
    static bool covers (const juce::Typeface::Ptr& face, const juce::String& text);
};

} // namespace Korvel
