// korvel_ui_compare GRAB.xwd REFERENCE.png OUTPUT_FOLDER [ALLOWED_PIXELS]
//
// Compares a window grabbed from an X display (xwd, 24 or 32 bits per pixel, true colour)
// with a snapshot reference, within the harness's tolerance. ALLOWED_PIXELS (default 0) may
// differ beyond it: a window drawn at another origin inside its peer can shade a diagonal edge
// a few levels otherwise. The reference is looked for at
// the bottom of the grab, centred across it: where a window's frame leaves its content (a
// title bar and a notice above, a border around). On a mismatch the actual picture and the
// difference image are written to OUTPUT_FOLDER. Exit status 0 when they match.

#include <cstdint>
#include <cstdio>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/ui/Snapshot.h"

namespace
{
uint32_t bigEndian (const uint8_t* p)
{
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | p[3];
}

int shiftOf (uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The grab as an opaque ARGB image, or a null image when the file is not one we read.
juce::Image readXwd (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 100)
        return {};
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    const uint32_t headerSize = bigEndian (data), version = bigEndian (data + 4), format = bigEndian (data + 8);
    const uint32_t width = bigEndian (data + 16), height = bigEndian (data + 20);
    const uint32_t byteOrder = bigEndian (data + 28), bitsPerPixel = bigEndian (data + 44);
    const uint32_t bytesPerLine = bigEndian (data + 48), visualClass = bigEndian (data + 52);
    const uint32_t masks[3] = { bigEndian (data + 56), bigEndian (data + 60), bigEndian (data + 64) };
    const uint32_t colours = bigEndian (data + 76);
    if (version != 7 || format != 2 || visualClass != 4 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0
        || height == 0 || width > 16384 || height > 16384)
        return {};
    const uint64_t start = (uint64_t)headerSize + (uint64_t)colours * 12;
    if (start + (uint64_t)bytesPerLine * height > bytes.getSize() || bytesPerLine < width * (bitsPerPixel / 8))
        return {};

    juce::Image image (juce::Image::ARGB, (int)width, (int)height, false);
    juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    const int step = (int)bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = data + start + (uint64_t)y * bytesPerLine;
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint8_t* p = row + x * (uint32_t)step;
            uint32_t v = 0;
            for (int i = 0; i < step; ++i)
                v |= uint32_t (p[i]) << (byteOrder == 0 ? 8 * i : 8 * (step - 1 - i));
            auto channel = [&] (int c) { return (uint8_t)((v & masks[c]) >> shiftOf (masks[c])); };
            out.setPixelColour ((int)x, (int)y, juce::Colour (channel (0), channel (1), channel (2)));
        }
    }
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        std::fprintf (stderr, "usage: korvel_ui_compare GRAB.xwd REFERENCE.png OUTPUT_FOLDER [ALLOWED_PIXELS]\n");
        return 2;
    }
    const int allowed = argc == 5 ? juce::jmax (0, juce::String (argv[4]).getIntValue()) : 0;
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File grabFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File referenceFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    const juce::Image grab = readXwd (grabFile);
    const juce::Image reference = Korvel::Testing::readPng (referenceFile);
    if (grab.isNull() || reference.isNull())
    {
        std::fprintf (stderr, "korvel_ui_compare: cannot read %s\n", grab.isNull() ? argv[1] : argv[2]);
        return 2;
    }
    const int border = (grab.getWidth() - reference.getWidth()) / 2;
    const int top = grab.getHeight() - reference.getHeight() - border;
    if (border < 0 || top < 0)
    {
        std::printf ("the window is %d x %d, smaller than the reference's %d x %d\n", grab.getWidth(), grab.getHeight(),
                     reference.getWidth(), reference.getHeight());
        return 1;
    }
    const juce::Image content =
        grab.getClippedImage ({ border, top, reference.getWidth(), reference.getHeight() }).createCopy();
    const auto comparison = Korvel::Testing::compareImages (content, reference);
    if (comparison.sameSize && comparison.differingPixels <= allowed)
    {
        std::printf ("the window's content at (%d, %d) matches %s (%d pixels differ, %d allowed)\n", border, top,
                     referenceFile.getFileName().toRawUTF8(), comparison.differingPixels, allowed);
        return 0;
    }
    output.createDirectory();
    Korvel::Testing::writePng (content, output.getChildFile ("standalone.actual.png"));
    if (comparison.difference.isValid())
        Korvel::Testing::writePng (comparison.difference, output.getChildFile ("standalone.difference.png"));
    std::printf ("%d pixels of the window's content differ by more than %d levels (at most %d); see %s\n",
                 comparison.differingPixels, Korvel::Testing::defaultSnapshotTolerance, comparison.largestDifference,
                 output.getFullPathName().toRawUTF8());
    return 1;
}
