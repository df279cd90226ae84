#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// Pictures from outside (pack pictures, the UI archive's images) are decoded here and never by
// JUCE's own loaders, whose error callbacks return into libpng and libjpeg: ours leave both
// through their own setjmp on any error, so a damaged picture is refused with a message.
namespace PictureDecoder
{
// Largest side and area we decode: the UI's tallest knob strips are some 13,000 pixels high.
inline constexpr int maxSide = 1 << 15;
inline constexpr int64_t maxPixels = int64_t (1) << 25;
// A JPEG's work: a pass over every pixel per scan. Encoders write about ten scans; the product
// lets the largest picture have sixteen, about a second of decoding.
inline constexpr int maxJpegScans = 100;
inline constexpr int64_t maxJpegPixelScans = maxPixels * 16;

// What a PNG's header declares, read without libpng: enough to size a picture and to see
// whether its bytes can make it.
struct PngHeader
{
    int width = 0, height = 0, bitDepth = 0, colourType = 0;
};
inline constexpr size_t pngHeaderBytes = 26;
// False when the bytes are not a PNG header, or declare a picture past maxSide or maxPixels.
bool readPngHeader (const void* data, size_t size, PngHeader& header);
// Whether that many bytes of compressed image data can make the declared pixels: deflate
// makes at most 1032 bytes of each byte it is given.
bool pngDataCanFill (const PngHeader& header, uint64_t compressedBytes);

// A PNG or JPEG picture as an ARGB image, or a null image with the reason in error. A picture
// whose pixels cannot be had (too little memory left) is refused as a damaged one is.
juce::Image decode (const void* data, size_t size, juce::String& error);

// The same for PNG bytes only.
juce::Image decodePng (const void* data, size_t size, juce::String& error);

// A PNG decoded a run of rows at a time into an ARGB picture of its full size, for film strips
// of which a window draws one frame: rows are decoded as far as asked, the same pixels as
// decodePng gives. Rows not yet decoded hold nothing meaningful (nor memory, for a large
// picture). The bytes must stay until the picture is complete. An interlaced picture is
// decoded whole at the first ask. Nothing is allocated for a picture whose image data is too
// short to fill it, and a picture that proves damaged lets its pixels go. Not for use on two
// threads at once.
class PngRows
{
public:
    PngRows (const void* data, size_t size);
    ~PngRows();

    // Decodes the rows before `end` not decoded yet. False once the picture has proved damaged
    // (the error says why); its image is then null.
    bool decodeTo (int end);
    bool isComplete() const noexcept;
    int getWidth() const noexcept;
    int getHeight() const noexcept;
    // Null when the header did not read, the picture could not be had or proved damaged.
    const juce::Image& getImage() const noexcept;
    const juce::String& getError() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state;
};

// SVG texts are checked before JUCE's XML parser sees them: at most maxSvgBytes, elements
// nested at most maxSvgDepth deep, valid UTF-8, well-formed (one root element, closed tags,
// quoted attributes, no document type subset or processing instruction inside the root), and
// path data ("d", "points") made only of the path grammar's characters.
inline constexpr size_t maxSvgBytes = size_t (4) << 20;
inline constexpr int maxSvgDepth = 64;
bool checkSvg (const void* data, size_t size, juce::String& error);

// A picture (PNG, JPEG) or an SVG drawing; null with the reason in error.
std::unique_ptr<juce::Drawable> decodeDrawable (const void* data, size_t size, juce::String& error);
} // namespace PictureDecoder
