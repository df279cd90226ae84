#include "library/PictureDecoder.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <png.h>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace PictureDecoder
{

namespace
{
struct Source
{
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// Everything the decode changes after setjmp lives here, behind a pointer that does not
// change, so nothing is left indeterminate when libpng jumps back.
struct Decode
{
    Source source;
    std::string error;
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
};

void readFromSource (png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<Source*> (png_get_io_ptr (png));
    if (count > source->size - source->position)
        png_error (png, "The picture is truncated");
    std::memcpy (out, source->data + source->position, count);
    source->position += count;
}

void onError (png_structp png, png_const_charp message)
{
    auto* decode = static_cast<Decode*> (png_get_error_ptr (png));
    decode->error = message != nullptr ? message : "damaged";
    png_longjmp (png, 1);
}

void onWarning (png_structp, png_const_charp) {}

bool isPng (const void* data, size_t size)
{
    return size >= 8 && png_sig_cmp (static_cast<png_const_bytep> (data), 0, 8) == 0;
}

bool isJpeg (const void* data, size_t size)
{
    const auto* b = static_cast<const unsigned char*> (data);
    return size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// libjpeg's error exit must not return either: it jumps back to the decode.
struct JpegDecode
{
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    jpeg_progress_mgr progress {};
    std::jmp_buf jump {};
    char message[JMSG_LENGTH_MAX] {};
    std::vector<unsigned char> pixels;
};

void jpegErrorExit (j_common_ptr info)
{
    auto* decode = reinterpret_cast<JpegDecode*> (info->client_data);
    (*info->err->format_message) (info, decode->message);
    std::longjmp (decode->jump, 1);
}

void jpegMessage (j_common_ptr) {}

// A progressive or multi-scan file is read whole before the first row comes out, and each scan
// costs a pass over every pixel: a file may repeat one scan thousands of times. libjpeg asks
// this between its steps, so the refusal comes before the scan that would exceed the bounds.
void jpegProgress (j_common_ptr common)
{
    auto* info = reinterpret_cast<j_decompress_ptr> (common);
    const int64_t pixels = std::max<int64_t> (1, int64_t (info->image_width) * int64_t (info->image_height));
    const int64_t allowed = std::min<int64_t> (maxJpegScans, std::max<int64_t> (1, maxJpegPixelScans / pixels));
    if (info->input_scan_number <= allowed)
        return;
    auto* decode = reinterpret_cast<JpegDecode*> (info->client_data);
    std::snprintf (decode->message, sizeof (decode->message), "more than %d scans, too many for a picture of %ux%u",
                   int (allowed), unsigned (info->image_width), unsigned (info->image_height));
    std::longjmp (decode->jump, 1);
}

// One row of RGB or RGBA bytes into a row of premultiplied ARGB pixels.
void storeRow (const unsigned char* in, int width, int channels, const juce::Image::BitmapData& bitmap, int y)
{
    for (int x = 0; x < width; ++x, in += channels)
    {
        juce::PixelARGB pixel (channels == 4 ? in[3] : 0xFF, in[0], in[1], in[2]);
        pixel.premultiply();
        *reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (x, y)) = pixel;
    }
}

// An ARGB image of that size, or a null one when its pixels cannot be had: JUCE's pixel
// allocation gives a null block rather than failing.
juce::Image newPicture (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
    return bitmap.data != nullptr ? image : juce::Image();
}

juce::Image toImage (const unsigned char* rgba, int width, int height, int channels)
{
    juce::Image image = newPicture (width, height);
    if (! image.isValid())
        return image;
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        storeRow (rgba + size_t (y) * size_t (width) * size_t (channels), width, channels, bitmap, y);
    return image;
}

juce::Image decodeJpeg (const void* data, size_t size, juce::String& error)
{
    const auto decode = std::make_unique<JpegDecode>();
    decode->info.err = jpeg_std_error (&decode->errors);
    decode->errors.error_exit = jpegErrorExit;
    decode->errors.output_message = jpegMessage;
    decode->info.client_data = decode.get();
    decode->progress.progress_monitor = jpegProgress;
    if (setjmp (decode->jump) != 0)
    {
        jpeg_destroy_decompress (&decode->info);
        error = juce::String ("The picture is damaged: ") + juce::String (decode->message);
        return {};
    }
    jpeg_create_decompress (&decode->info);
    decode->info.progress = &decode->progress;
    jpeg_mem_src (&decode->info, static_cast<const unsigned char*> (data), static_cast<unsigned long> (size));
    jpeg_read_header (&decode->info, TRUE);
    if (decode->info.image_width > unsigned (maxSide) || decode->info.image_height > unsigned (maxSide)
        || int64_t (decode->info.image_width) * int64_t (decode->info.image_height) > maxPixels)
    {
        std::snprintf (decode->message, sizeof (decode->message), "too many pixels");
        std::longjmp (decode->jump, 1);
    }
    decode->info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&decode->info);
    const int width = static_cast<int> (decode->info.output_width);
    const int height = static_cast<int> (decode->info.output_height);
    if (decode->info.output_components != 3)
    {
        std::snprintf (decode->message, sizeof (decode->message), "unexpected colour layout");
        std::longjmp (decode->jump, 1);
    }
    bool allocated = true;
    try
    {
        decode->pixels.resize (size_t (width) * size_t (height) * 3);
    }
    catch (const std::bad_alloc&)
    {
        allocated = false;
    }
    if (! allocated)
    {
        std::snprintf (decode->message, sizeof (decode->message), "not enough memory for %dx%d pixels", width, height);
        std::longjmp (decode->jump, 1);
    }
    while (decode->info.output_scanline < decode->info.output_height)
    {
        JSAMPROW row = decode->pixels.data() + size_t (decode->info.output_scanline) * size_t (width) * 3;
        jpeg_read_scanlines (&decode->info, &row, 1);
    }
    jpeg_finish_decompress (&decode->info);
    jpeg_destroy_decompress (&decode->info);
    juce::Image image = toImage (decode->pixels.data(), width, height, 3);
    error = image.isValid() ? juce::String() : "The picture is damaged: not enough memory for its pixels";
    return image;
}

uint32_t bigEndian32 (const unsigned char* p)
{
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | p[3];
}

// The bytes of image data a PNG holds: its IDAT chunks' as far as the bytes go.
uint64_t imageDataBytes (const unsigned char* data, size_t size)
{
    uint64_t total = 0;
    for (size_t at = 8; at + 8 <= size;)
    {
        const uint64_t length = std::min<uint64_t> (bigEndian32 (data + at), size - at - 8);
        if (std::memcmp (data + at + 4, "IDAT", 4) == 0)
            total += length;
        else if (std::memcmp (data + at + 4, "IEND", 4) == 0)
            break;
        at += size_t (length) + 12;
    }
    return total;
}
} // namespace

bool readPngHeader (const void* data, size_t size, PngHeader& header)
{
    const auto* b = static_cast<const unsigned char*> (data);
    if (data == nullptr || size < pngHeaderBytes || ! isPng (data, size) || std::memcmp (b + 12, "IHDR", 4) != 0)
        return false;
    const uint32_t width = bigEndian32 (b + 16), height = bigEndian32 (b + 20);
    const int depth = b[24], colour = b[25];
    const bool known = (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16))
                       || (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8))
                       || ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
    if (! known || width == 0 || height == 0 || width > uint32_t (maxSide) || height > uint32_t (maxSide)
        || int64_t (width) * int64_t (height) > maxPixels)
        return false;
    header = { int (width), int (height), depth, colour };
    return true;
}

bool pngDataCanFill (const PngHeader& header, uint64_t compressedBytes)
{
    static constexpr int channels[] = { 1, 0, 3, 1, 2, 0, 4 };
    const auto bits = uint64_t (channels[header.colourType]) * uint64_t (header.bitDepth);
    // The filtered rows hold at least every pixel's bits, interlaced or not.
    const uint64_t least = (uint64_t (header.width) * uint64_t (header.height) * bits + 7) / 8;
    return least <= compressedBytes * 1032;
}

struct PngRows::State
{
    ~State()
    {
        if (png != nullptr)
            png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    }

    // Everything libpng's error jump leaves behind lives here.
    Decode decode;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int width = 0, height = 0, next = 0;
    bool interlaced = false, failed = false;
    juce::Image image;
    juce::String error;

    void fail (const juce::String& why)
    {
        failed = true;
        error = why;
        image = {};
        decode.pixels = {};
        decode.rows = {};
        if (png != nullptr)
            png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
        png = nullptr;
        info = nullptr;
    }
};

PngRows::PngRows (const void* data, size_t size) : state (std::make_unique<State>())
{
    State& s = *state;
    if (data == nullptr || ! isPng (data, size))
    {
        s.fail ("The picture is not a PNG picture");
        return;
    }
    // A header that lies about the size costs nothing: its image data must be able to fill it.
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (PngHeader header; readPngHeader (data, size, header) && ! pngDataCanFill (header, imageDataBytes (bytes, size)))
    {
        s.fail ("The picture is damaged: its data cannot fill " + juce::String (header.width) + "x"
                + juce::String (header.height) + " pixels");
        return;
    }
    s.decode.source = { bytes, size, 0 };
    s.png = png_create_read_struct (PNG_LIBPNG_VER_STRING, &s.decode, onError, onWarning);
    s.info = s.png != nullptr ? png_create_info_struct (s.png) : nullptr;
    if (s.info == nullptr)
    {
        s.fail ("The picture cannot be read");
        return;
    }
    if (setjmp (png_jmpbuf (s.png)) != 0)
    {
        s.fail (juce::String ("The picture is damaged: ") + juce::String (s.decode.error));
        return;
    }

    png_set_read_fn (s.png, &s.decode.source, readFromSource);
    png_set_user_limits (s.png, maxSide, maxSide);
    png_set_chunk_malloc_max (s.png, 8 << 20);
    png_read_info (s.png, s.info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR (s.png, s.info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (int64_t (width) * int64_t (height) > maxPixels)
        png_error (s.png, "too many pixels");

    // Every form becomes 8-bit RGBA.
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb (s.png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8 (s.png);
    if (png_get_valid (s.png, s.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha (s.png);
    if (bitDepth == 16)
        png_set_strip_16 (s.png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (s.png);
    png_set_filler (s.png, 0xFF, PNG_FILLER_AFTER);
    s.interlaced = png_set_interlace_handling (s.png) > 1;
    png_read_update_info (s.png, s.info);
    if (png_get_rowbytes (s.png, s.info) != size_t (width) * 4)
        png_error (s.png, "unexpected row layout");

    s.width = static_cast<int> (width);
    s.height = static_cast<int> (height);
    s.image = newPicture (s.width, s.height);
    if (! s.image.isValid())
        s.fail ("The picture is damaged: not enough memory for " + juce::String (s.width) + "x"
                + juce::String (s.height) + " pixels");
}

PngRows::~PngRows() = default;

bool PngRows::decodeTo (int end)
{
    State& s = *state;
    if (s.failed)
        return false;
    end = s.interlaced ? s.height : std::clamp (end, 0, s.height);
    if (s.next >= end)
        return true;
    try
    {
        // Each pass of an interlaced picture adds to every row: the whole picture at once.
        const size_t rows = s.interlaced ? size_t (s.height) : 1;
        s.decode.pixels.resize (size_t (s.width) * rows * 4);
        s.decode.rows.resize (s.interlaced ? rows : 0);
    }
    catch (const std::bad_alloc&)
    {
        s.fail ("The picture is damaged: not enough memory to decode it");
        return false;
    }
    if (setjmp (png_jmpbuf (s.png)) != 0)
    {
        s.fail (juce::String ("The picture is damaged: ") + juce::String (s.decode.error));
        return false;
    }
    const juce::Image::BitmapData bitmap (s.image, juce::Image::BitmapData::writeOnly);
    if (s.interlaced)
    {
        for (int y = 0; y < s.height; ++y)
            s.decode.rows[size_t (y)] = s.decode.pixels.data() + size_t (y) * size_t (s.width) * 4;
        png_read_image (s.png, s.decode.rows.data());
        for (int y = 0; y < s.height; ++y)
            storeRow (s.decode.rows[size_t (y)], s.width, 4, bitmap, y);
        s.next = s.height;
    }
    else
    {
        for (; s.next < end; ++s.next)
        {
            png_read_row (s.png, s.decode.pixels.data(), nullptr);
            storeRow (s.decode.pixels.data(), s.width, 4, bitmap, s.next);
        }
    }
    if (s.next == s.height)
    {
        png_read_end (s.png, nullptr);
        png_destroy_read_struct (&s.png, &s.info, nullptr);
        s.png = nullptr;
        s.info = nullptr;
        s.decode.pixels = {};
        s.decode.rows = {};
    }
    return true;
}

bool PngRows::isComplete() const noexcept { return state->failed || state->next == state->height; }
int PngRows::getWidth() const noexcept { return state->width; }
int PngRows::getHeight() const noexcept { return state->height; }
const juce::Image& PngRows::getImage() const noexcept { return state->image; }
const juce::String& PngRows::getError() const noexcept { return state->error; }

juce::Image decodePng (const void* data, size_t size, juce::String& error)
{
    PngRows rows (data, size);
    if (! rows.decodeTo (rows.getHeight()))
    {
        error = rows.getError();
        return {};
    }
    error.clear();
    return rows.getImage();
}

juce::Image decode (const void* data, size_t size, juce::String& error)
{
    if (data != nullptr && isPng (data, size))
        return decodePng (data, size, error);
    if (data != nullptr && isJpeg (data, size))
        return decodeJpeg (data, size, error);
    error = "The picture is neither PNG nor JPEG";
    return {};
}

namespace
{
// SVG path data ("d") or a point list ("points") by the SVG grammar: JUCE's own reader runs
// past the end of data that strays from it (stray commas, commands without numbers).
class PathData
{
public:
    PathData (const char* begin, const char* end) : p (begin), e (end) {}

    bool isValidPath()
    {
        skipBlanks();
        if (p == e)
            return true; // an empty path draws nothing
        if (*p != 'M' && *p != 'm')
            return false;
        while (p < e)
        {
            const char* arity = std::strchr ("MmLlTtHhVvCcSsQqAaZz", *p);
            if (arity == nullptr || *p == 0)
                return false;
            const char command = *p++;
            const int count = argumentsOf (command);
            skipBlanks();
            if (count == 0)
                continue;
            // One or more groups of `count` numbers.
            int read = 0;
            while (p < e && startsNumber())
            {
                if (! number())
                    return false;
                ++read;
                separator();
            }
            if (read == 0 || read % count != 0)
                return false;
        }
        return true;
    }

    bool isValidPointList()
    {
        skipBlanks();
        int read = 0;
        while (p < e)
        {
            if (! number())
                return false;
            ++read;
            separator();
        }
        return read % 2 == 0;
    }

private:
    static int argumentsOf (char command)
    {
        switch (command)
        {
            case 'M':
            case 'm':
            case 'L':
            case 'l':
            case 'T':
            case 't': return 2;
            case 'H':
            case 'h':
            case 'V':
            case 'v': return 1;
            case 'C':
            case 'c': return 6;
            case 'S':
            case 's':
            case 'Q':
            case 'q': return 4;
            case 'A':
            case 'a': return 7;
            default: return 0;
        }
    }
    static bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isDigit (char c) { return c >= '0' && c <= '9'; }
    void skipBlanks()
    {
        while (p < e && isBlank (*p))
            ++p;
    }
    // Blanks, or one comma with blanks around it.
    void separator()
    {
        skipBlanks();
        if (p < e && *p == ',')
        {
            ++p;
            skipBlanks();
            comma = true;
        }
        else
            comma = false;
    }
    bool startsNumber() const { return p < e && (isDigit (*p) || *p == '-' || *p == '+' || *p == '.'); }
    bool number()
    {
        if (p < e && (*p == '-' || *p == '+'))
            ++p;
        int digits = 0;
        while (p < e && isDigit (*p))
            ++p, ++digits;
        if (p < e && *p == '.')
            for (++p; p < e && isDigit (*p); ++p)
                ++digits;
        if (digits == 0)
            return false;
        if (p < e && (*p == 'e' || *p == 'E'))
        {
            ++p;
            if (p < e && (*p == '-' || *p == '+'))
                ++p;
            if (p >= e || ! isDigit (*p))
                return false;
            while (p < e && isDigit (*p))
                ++p;
        }
        comma = false;
        return true;
    }

    const char* p;
    const char* e;
    bool comma = false;
};

// Every number in an attribute value within +-10^6: JUCE turns coordinates into ints and
// overflows on larger ones. A colour ("#rrggbb") holds no number.
bool numbersInRange (const char* p, const char* e)
{
    if (p < e && *p == '#')
        return true;
    while (p < e)
    {
        if (! (*p >= '0' && *p <= '9') && ! (*p == '.' && p + 1 < e && p[1] >= '0' && p[1] <= '9'))
        {
            ++p;
            continue;
        }
        const char* start = p;
        while (p < e && ((*p >= '0' && *p <= '9') || *p == '.'))
            ++p;
        if (p + 1 < e && (*p == 'e' || *p == 'E')
            && ((p[1] >= '0' && p[1] <= '9')
                || ((p[1] == '-' || p[1] == '+') && p + 2 < e && p[2] >= '0' && p[2] <= '9')))
        {
            p += 2;
            while (p < e && *p >= '0' && *p <= '9')
                ++p;
        }
        if (p - start > 64)
            return false;
        const std::string token (start, static_cast<size_t> (p - start));
        if (! (std::abs (std::strtod (token.c_str(), nullptr)) <= 1.0e6))
            return false;
    }
    return true;
}

class SvgChecker
{
public:
    SvgChecker (const char* text, size_t size) : p (text), end (text + size) {}

    // Empty when the text is well-formed enough for the parser, else why not.
    std::string check()
    {
        skipBlanks();
        while (startsWith ("<?") || startsWith ("<!--") || startsWith ("<!DOCTYPE"))
        {
            if (! (startsWith ("<?") ? skipPast ("?>") : startsWith ("<!--") ? skipPast ("-->") : skipDoctype()))
                return problem.empty() ? "an unterminated declaration" : problem;
            skipBlanks();
        }
        if (! startsWith ("<") || ! element (1))
            return problem.empty() ? "no root element" : problem;
        skipBlanks();
        while (startsWith ("<!--"))
        {
            if (! skipPast ("-->"))
                return "an unterminated comment";
            skipBlanks();
        }
        return p == end ? std::string() : "text after the root element";
    }

private:
    bool startsWith (const char* s) const
    {
        const size_t n = std::strlen (s);
        return size_t (end - p) >= n && std::memcmp (p, s, n) == 0;
    }
    static bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void skipBlanks()
    {
        while (p < end && isBlank (*p))
            ++p;
    }
    bool skipPast (const char* terminator)
    {
        const size_t n = std::strlen (terminator);
        for (; size_t (end - p) >= n; ++p)
            if (std::memcmp (p, terminator, n) == 0)
            {
                p += n;
                return true;
            }
        p = end;
        return false;
    }
    bool skipDoctype()
    {
        for (p += 9; p < end; ++p)
        {
            if (*p == '[' || *p == '<')
                return fail ("a document type subset");
            if (*p == '>')
            {
                ++p;
                return true;
            }
        }
        return false;
    }
    static bool isNameStart (char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    }
    static bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    bool name (std::string* out = nullptr)
    {
        const char* start = p;
        if (p >= end || ! isNameStart (*p))
            return fail ("a bad name");
        while (p < end && isNameChar (*p))
            ++p;
        if (out != nullptr)
            out->assign (start, size_t (p - start));
        return true;
    }
    bool fail (const char* why)
    {
        if (problem.empty())
            problem = why;
        return false;
    }
    bool reference()
    {
        ++p; // '&'
        const char* start = p;
        while (p < end && p - start < 16 && (isNameChar (*p) || *p == '#'))
            ++p;
        if (p == start || p >= end || *p != ';')
            return fail ("a bad character reference");
        ++p;
        return true;
    }

    // At '<' of a start tag; consumes the whole element.
    bool element (int depth)
    {
        if (depth > maxSvgDepth)
            return fail ("elements nested too deep");
        ++p;
        std::string tag;
        if (! name (&tag))
            return false;
        for (;;)
        {
            const char* before = p;
            skipBlanks();
            if (p >= end)
                return fail ("an unterminated tag");
            if (startsWith ("/>"))
            {
                p += 2;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                break;
            }
            if (p == before)
                return fail ("attributes without blanks between them");
            std::string attribute;
            if (! name (&attribute))
                return false;
            skipBlanks();
            if (p >= end || *p != '=')
                return fail ("an attribute without a value");
            ++p;
            skipBlanks();
            if (p >= end || (*p != '"' && *p != '\''))
                return fail ("an attribute value without quotes");
            const char quote = *p++;
            const char* valueStart = p;
            while (p < end && *p != quote)
            {
                if (*p == '<')
                    return fail ("a '<' in an attribute value");
                if (*p == '&')
                {
                    if (! reference())
                        return false;
                    continue; // the reference may end the text
                }
                ++p;
            }
            if (p >= end)
                return fail ("an unterminated attribute value");
            if (! numbersInRange (valueStart, p))
                return fail ("a number out of range");
            // JUCE's path reader runs past the end of data outside the path grammar.
            if (attribute == "d" && ! PathData (valueStart, p).isValidPath())
                return fail ("path data outside the path grammar");
            if (attribute == "points" && ! PathData (valueStart, p).isValidPointList())
                return fail ("path data outside the path grammar");
            ++p;
        }
        // Content up to the matching end tag.
        for (;;)
        {
            if (p >= end)
                return fail ("an element that is not closed");
            if (*p == '&')
            {
                if (! reference())
                    return false;
                continue;
            }
            if (*p != '<')
            {
                ++p;
                continue;
            }
            if (startsWith ("</"))
            {
                p += 2;
                std::string closing;
                if (! name (&closing))
                    return false;
                skipBlanks();
                if (closing != tag || p >= end || *p != '>')
                    return fail ("an end tag that does not match");
                ++p;
                return true;
            }
            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->"))
                    return fail ("an unterminated comment");
                continue;
            }
            if (startsWith ("<![CDATA["))
            {
                if (! skipPast ("]]>"))
                    return fail ("an unterminated character data section");
                continue;
            }
            if (startsWith ("<?") || startsWith ("<!"))
                return fail ("a declaration inside the root element");
            if (! element (depth + 1))
                return false;
        }
    }

    const char* p;
    const char* end;
    std::string problem;
};
} // namespace

bool checkSvg (const void* data, size_t size, juce::String& error)
{
    error.clear();
    if (data == nullptr || size == 0)
    {
        error = "The drawing is empty";
        return false;
    }
    if (size > maxSvgBytes)
    {
        error = "The drawing is larger than " + juce::String (static_cast<juce::int64> (maxSvgBytes)) + " bytes";
        return false;
    }
    const auto* text = static_cast<const char*> (data);
    if (std::memchr (text, 0, size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size)))
    {
        error = "The drawing is not a text";
        return false;
    }
    // A byte-order mark may open the text.
    if (size >= 3 && std::memcmp (text, "\xEF\xBB\xBF", 3) == 0)
    {
        text += 3;
        size -= 3;
    }
    const std::string problem = SvgChecker (text, size).check();
    if (! problem.empty())
        error = juce::String ("The drawing is damaged: ") + juce::String (problem);
    return problem.empty();
}

std::unique_ptr<juce::Drawable> decodeDrawable (const void* data, size_t size, juce::String& error)
{
    if (data != nullptr && (isPng (data, size) || isJpeg (data, size)))
    {
        juce::Image image = decode (data, size, error);
        if (! image.isValid())
            return nullptr;
        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage (image);
        return drawable;
    }
    if (! checkSvg (data, size, error))
        return nullptr;
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size)));
    if (xml == nullptr || ! xml->hasTagName ("svg"))
    {
        error = "The drawing is not an SVG drawing";
        return nullptr;
    }
    auto drawable = juce::Drawable::createFromSVG (*xml);
    if (drawable == nullptr)
        error = "The drawing is not an SVG drawing";
    return drawable;
}

} // namespace PictureDecoder
