#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <png.h>

#include "library/PictureDecoder.h"
#include "support/HostileFiles.h"
#include "support/HostilePictures.h"
#include "support/LimitedProcess.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

namespace
{
// A picture with colour, gradients and partial transparency, so every channel matters.
juce::Image testPicture (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Random random (7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y,
                              juce::Colour (uint8_t (random.nextInt (256)), uint8_t (x * 255 / width),
                                            uint8_t (y * 255 / height), uint8_t ((x + y) % 256)));
    return image;
}

std::string encoded (juce::ImageFileFormat&& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

juce::Image decoded (const std::string& bytes, juce::String& error)
{
    return PictureDecoder::decode (bytes.data(), bytes.size(), error);
}

// A PNG as libpng writes it, of a pattern in every channel (or of zeros), interlaced or not,
// with chunks of its own before the image data.
std::string writtenPng (int width, int height, int depth, int colour, bool interlaced, bool zeros = false,
                        const std::vector<std::pair<std::string, std::string>>& chunks = {})
{
    std::string out;
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    if (setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_write_struct (&png, &info);
        return {};
    }
    png_set_write_fn (
        png, &out,
        [] (png_structp p, png_bytep data, png_size_t length)
        { static_cast<std::string*> (png_get_io_ptr (p))->append (reinterpret_cast<const char*> (data), length); },
        nullptr);
    png_set_IHDR (png, info, png_uint_32 (width), png_uint_32 (height), depth, colour,
                  interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                  PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    for (const auto& [name, body] : chunks)
        png_write_chunk (png, reinterpret_cast<png_const_bytep> (name.data()),
                         reinterpret_cast<png_const_bytep> (body.data()), body.size());
    const size_t rowBytes = png_get_rowbytes (png, info);
    std::vector<unsigned char> pixels (rowBytes * size_t (height));
    for (size_t i = 0; i < pixels.size() && ! zeros; ++i)
        pixels[i] = static_cast<unsigned char> (i * 7 + i / rowBytes * 13);
    std::vector<png_bytep> rows (static_cast<size_t> (height));
    for (int y = 0; y < height; ++y)
        rows[size_t (y)] = pixels.data() + size_t (y) * rowBytes;
    png_write_image (png, rows.data());
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out;
}

std::string bigEndian (std::initializer_list<uint32_t> values, std::initializer_list<uint8_t> bytes = {})
{
    std::string out;
    for (uint32_t v : values)
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char> ((v >> shift) & 0xFF);
    for (uint8_t b : bytes)
        out += static_cast<char> (b);
    return out;
}
} // namespace

TEST (PictureDecoder, ReadsPicturesAsJuceWroteThem)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Image source = testPicture (61, 37);
    juce::String error;
    // The same pixels as JUCE's own loader gives for these intact bytes.
    const std::string bytes = encoded (juce::PNGImageFormat(), source);
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    const juce::Image reference = juce::PNGImageFormat().decodeImage (in);
    const juce::Image png = decoded (bytes, error);
    ASSERT_TRUE (png.isValid()) << error;
    ASSERT_EQ (png.getBounds(), source.getBounds());
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
            ASSERT_EQ (png.getPixelAt (x, y).getARGB(), reference.getPixelAt (x, y).getARGB()) << x << "," << y;

    juce::JPEGImageFormat jpegFormat;
    jpegFormat.setQuality (1.0f);
    const juce::Image jpeg =
        decoded (encoded (std::move (jpegFormat), source.convertedToFormat (juce::Image::RGB)), error);
    ASSERT_TRUE (jpeg.isValid()) << error;
    EXPECT_EQ (jpeg.getBounds(), source.getBounds());
}

// A film strip decoded as far as its drawn frame: those rows are the whole decode's, the rest
// waits; a strip damaged further down shows its first frame, then turns transparent with a
// message.
TEST (PictureDecoder, StripsDecodeRowByRowAsTheWholeDecodeDoes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const std::string png = encoded (juce::PNGImageFormat(), testPicture (40, 600));
    juce::String error;
    const juce::Image whole = decoded (png, error);
    ASSERT_TRUE (whole.isValid()) << error;
    const auto sameRows = [&whole] (const juce::Image& image, int from, int to)
    {
        for (int y = from; y < to; ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                if (image.getPixelAt (x, y) != whole.getPixelAt (x, y))
                    return false;
        return true;
    };

    PictureDecoder::PngRows rows (png.data(), png.size());
    ASSERT_EQ (rows.getHeight(), 600);
    EXPECT_TRUE (rows.decodeTo (40));
    EXPECT_FALSE (rows.isComplete());
    EXPECT_TRUE (sameRows (rows.getImage(), 0, 40));
    EXPECT_TRUE (rows.decodeTo (20)); // already there
    EXPECT_TRUE (rows.decodeTo (5000));
    EXPECT_TRUE (rows.isComplete());
    EXPECT_TRUE (sameRows (rows.getImage(), 0, 600));

    PictureDecoder::PngRows cut (png.data(), png.size() / 2);
    EXPECT_TRUE (cut.decodeTo (10)) << cut.getError();
    EXPECT_TRUE (sameRows (cut.getImage(), 0, 10));
    EXPECT_FALSE (cut.decodeTo (600));
    EXPECT_TRUE (cut.isComplete());
    EXPECT_TRUE (cut.getError().startsWith ("The picture is damaged"));
    EXPECT_EQ (cut.getImage().getPixelAt (3, 3), juce::Colours::transparentBlack);
}

KORVEL_ONE_THREAD ("PictureDecoder.RefusesDamagedPicturesWithAMessage");
TEST (PictureDecoder, RefusesDamagedPicturesWithAMessage)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const std::string png = encoded (juce::PNGImageFormat(), testPicture (256, 256));
    const std::string jpeg =
        encoded (juce::JPEGImageFormat(), testPicture (256, 256).convertedToFormat (juce::Image::RGB));
    std::string flipped = png;
    for (size_t i = 100; i < flipped.size(); i += 50)
        flipped[i] = char (flipped[i] ^ 0x5A);
    const struct
    {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        { "PNG cut to a third", png.substr (0, png.size() / 3), "The picture is damaged" },
        { "PNG cut after its header", png.substr (0, 40), "The picture is damaged" },
        { "PNG with flipped bytes", flipped, "The picture is damaged" },
        { "PNG signature alone", png.substr (0, 8), "The picture is damaged" },
        { "JPEG cut short", jpeg.substr (0, 200), "" }, // libjpeg pads a short file with grey
        { "JPEG header alone", jpeg.substr (0, 3), "The picture is damaged" },
        { "neither", "GIF89a", "The picture is neither PNG nor JPEG" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        const juce::Image image = decoded (c.bytes, error);
        if (c.message[0] == 0)
            continue; // decodes or not, but never crashes
        EXPECT_FALSE (image.isValid());
        EXPECT_TRUE (error.startsWith (c.message)) << error;
    }

    // Every cut of the PNG is refused, none crashes.
    for (size_t size = 0; size < png.size(); size += 37)
    {
        juce::String error;
        EXPECT_FALSE (decoded (png.substr (0, size), error).isValid()) << size;
    }
}

// Each scan of a progressive JPEG is a pass over every pixel: a file that repeats one scan
// thousands of times is refused before the pass past the bounds, an honest one decodes.
KORVEL_ONE_THREAD ("PictureDecoder.BoundsTheScansOfAJpeg");
TEST (PictureDecoder, BoundsTheScansOfAJpeg)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const std::string honest = KorvelTest::progressiveJpeg (64, 48);
    const std::string large = KorvelTest::progressiveJpeg (8192, 4096, 3, false);
    const struct
    {
        const char* name;
        std::string bytes;
        const char* message; // empty: decodes
    } cases[] = {
        { "an honest progressive picture", honest, "" },
        { "an honest one of the largest size", large, "" },
        { "one scan 5,000 times more", KorvelTest::withFirstScanRepeated (honest, 5000),
          "The picture is damaged: more than 100 scans, too many for a picture of 64x48" },
        // Under 1 MB, and some 20 minutes of work without the bounds: fewer scans than the count
        // allows are more than its pixels do.
        { "the largest size with a scan 20,000 times more", KorvelTest::withFirstScanRepeated (large, 20000, 16),
          "The picture is damaged: more than 16 scans, too many for a picture of 8192x4096" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        const juce::Image image = decoded (c.bytes, error);
        EXPECT_EQ (image.isValid(), c.message[0] == 0) << error;
        EXPECT_EQ (error, juce::String (c.message));
    }
}

TEST (PictureDecoder, DrawingsAreCheckedBeforeJuceParsesThem)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const std::string triangle = R"(<?xml version="1.0"?><!-- art --><svg xmlns="http://www.w3.org/2000/svg" )"
                                 R"(viewBox="0 0 24 24"><g><path d="M2 22 L12 2 L22 22 Z" fill="#e0a030"/></g></svg>)";
    std::string nested = "<svg>";
    for (int i = 0; i < 200000; ++i)
        nested += "<g>";
    const struct
    {
        const char* name;
        std::string text;
        const char* message; // empty: accepted
    } cases[] = {
        { "a triangle", triangle, "" },
        { "a stray declaration", "<svg>)<?8<?>)<", "The drawing is damaged" },
        { "200,000 nested groups", nested, "The drawing is damaged: elements nested too deep" },
        { "too large", "<svg>" + std::string (PictureDecoder::maxSvgBytes, ' ') + "</svg>", "The drawing is larger" },
        { "a document type subset", "<!DOCTYPE svg [<!ENTITY a \"aaaa\">]><svg>&a;</svg>", "The drawing is damaged" },
        { "an unclosed element", "<svg><g></svg>", "The drawing is damaged" },
        { "an unquoted attribute", "<svg width=3></svg>", "The drawing is damaged" },
        { "text after the root", "<svg></svg><svg></svg>", "The drawing is damaged" },
        { "a 0 byte", std::string ("<svg>\0</svg>", 12), "The drawing is not a text" },
        // Found by the UI archive fuzzer: JUCE's path reader read past the end of the text.
        { "invalid UTF-8 in path data", "<svg><g><path d=\"M14 3H6.5A1.5 1.5 0 0 \xE0\x30 5 4.5v\"/></g></svg>",
          "The drawing is not a text" },
        { "path data outside its grammar", "<svg><path d=\"M1 1 L2 #\"/></svg>",
          "The drawing is damaged: path data outside the path grammar" },
        { "commas without numbers", "<svg><path d=\"M9 5,,,,V,,,,l7 7-7 7\"/></svg>",
          "The drawing is damaged: path data outside the path grammar" },
        { "a command short of numbers", "<svg><path d=\"M1 2 C1 2 3\"/></svg>",
          "The drawing is damaged: path data outside the path grammar" },
        // Found by the fuzzer: JUCE overflowed an int on a radius of 2.2e19.
        { "a huge radius", "<svg><circle cx=\"12\" cy=\"8\" r=\"22222222222222222245\"/></svg>",
          "The drawing is damaged: a number out of range" },
        { "a huge exponent", "<svg><path d=\"M1 1e30 L2 2\"/></svg>", "The drawing is damaged: a number out of range" },
        // Found by the fuzzer: the check itself read past a reference that ended the text.
        { "a reference at the very end", "<vg xlns=\"/H&3._gtdp;", "The drawing is damaged" },
        { "an odd point list", "<svg><polygon points=\"1,2 3\"/></svg>",
          "The drawing is damaged: path data outside the path grammar" },
        { "compact path data", "<svg><path d=\"M1-2.5.5.5L3e1,4zm1 1h2v-2.25Z\"/><polyline points=\"1,2 3,4\"/></svg>",
          "" },
        { "not a drawing", "<html></html>", "The drawing is not an SVG drawing" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        const auto drawable = PictureDecoder::decodeDrawable (c.text.data(), c.text.size(), error);
        EXPECT_EQ (drawable != nullptr, c.message[0] == 0) << error;
        if (c.message[0] != 0)
        {
            EXPECT_TRUE (error.startsWith (c.message)) << error;
        }
    }
}

// A PNG is decoded as far as its image data can fill it: a header that promises more than the
// data can make is refused before anything is allocated (a failed allocation says so), one
// whose data fails lets its pixels go. Interlaced, animated and the widest pictures decode.
TEST (PictureDecoder, PngsGetNoMorePixelsThanTheirDataCanFill)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const std::string plain = writtenPng (61, 37, 8, 6, false);
    juce::String error;
    const juce::Image reference = decoded (plain, error);
    ASSERT_TRUE (reference.isValid()) << error;
    // An APNG's animation control and first frame's control before its image data.
    const std::vector<std::pair<std::string, std::string>> animation = {
        { "acTL", bigEndian ({ 1, 0 }) }, { "fcTL", bigEndian ({ 0, 61, 37, 0, 0 }, { 0, 1, 0, 10, 0, 0 }) }
    };
    const struct
    {
        const char* name;
        std::string bytes;
        int width;           // 0: refused
        const char* message; // the refusal's
    } cases[] = {
        { "interlaced", writtenPng (61, 37, 8, 6, true), 61, "" },
        { "with APNG chunks", writtenPng (61, 37, 8, 6, false, false, animation), 61, "" },
        { "32,768 wide at 1 bit", writtenPng (32768, 8, 1, 0, false), 32768, "" },
        { "8192 x 4096 with 100 bytes of data", KorvelTest::lyingPng (8192, 4096, 8, 6, 100), 0,
          "The picture is damaged: its data cannot fill 8192x4096 pixels" },
        { "8192 x 4096 with no image data", KorvelTest::lyingPng (8192, 4096, 8, 6, 0), 0,
          "The picture is damaged: its data cannot fill 8192x4096 pixels" },
        { "32768 x 1024 at 1 bit with 8 KB of noise", KorvelTest::lyingPng (32768, 1024, 1, 0, 8192), 0,
          "The picture is damaged" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PictureDecoder::PngRows rows (c.bytes.data(), c.bytes.size());
        const bool whole = rows.decodeTo (rows.getHeight());
        EXPECT_EQ (whole, c.width != 0) << rows.getError();
        if (c.width == 0)
        {
            EXPECT_TRUE (rows.getError().startsWith (c.message)) << rows.getError();
            EXPECT_TRUE (rows.getError().contains ("memory") == false) << rows.getError();
            EXPECT_FALSE (rows.getImage().isValid());
            continue;
        }
        const juce::Image& image = rows.getImage();
        ASSERT_EQ (image.getWidth(), c.width);
        if (c.width != reference.getWidth())
            continue;
        for (int y = 0; y < reference.getHeight(); ++y)
            for (int x = 0; x < reference.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y), reference.getPixelAt (x, y)) << x << "," << y;
    }
}

// The largest picture, honest and 4 KB small, in a child with too little memory for its pixels:
// refused with a message, not a crash.
TEST (PictureDecoder, AFailedAllocationIsARefusal)
{
    if (KorvelTest::sanitized)
        GTEST_SKIP() << "the sanitizers' allocators abort instead of failing an allocation";
    juce::ScopedJuceInitialiser_GUI gui;
    const std::string largest = writtenPng (32768, 1024, 1, 0, false, true);
    ASSERT_LT (largest.size(), size_t (8) << 10);
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto decode = [&largest]
    {
        if (! KorvelTest::limitAddressSpace (size_t (64) << 20))
            KorvelTest::TemporaryFolder::exitChild (2);
        juce::String error;
        const juce::Image image = decoded (largest, error);
        KorvelTest::TemporaryFolder::exitChild (
            ! image.isValid() && error == "The picture is damaged: not enough memory for 32768x1024 pixels" ? 0 : 1);
    };
    EXPECT_EXIT (decode(), ::testing::ExitedWithCode (0), "");
}
