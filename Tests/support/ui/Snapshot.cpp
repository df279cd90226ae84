#include "support/ui/Snapshot.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "ui/look/DesktopSeams.h"

namespace Korvel::Testing
{
namespace
{

void collectVisibleCarets (juce::Component& component,
                           std::vector<juce::Component::SafePointer<juce::Component>>& carets)
{
    for (auto* child : component.getChildren())
    {
        if (dynamic_cast<juce::CaretComponent*> (child) != nullptr && child->isVisible())
            carets.emplace_back (child);
        collectVisibleCarets (*child, carets);
    }
}

// Frozen animations and hidden carets for one drawing, put back afterwards.
class StillFrame
{
public:
    explicit StillFrame (juce::Component& component) : wasFrozen (animationsFrozen())
    {
        setAnimationsFrozen (true);
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        collectVisibleCarets (component, carets);
        for (auto& caret : carets)
            caret->setVisible (false);
    }

    ~StillFrame()
    {
        for (auto& caret : carets)
            if (caret != nullptr)
                caret->setVisible (true);
        setAnimationsFrozen (wasFrozen);
    }

    StillFrame (const StillFrame&) = delete;
    StillFrame& operator= (const StillFrame&) = delete;

private:
    bool wasFrozen;
    std::vector<juce::Component::SafePointer<juce::Component>> carets;
};

juce::String testFolderBelowTests (const juce::String& testSourceFile)
{
    auto path = testSourceFile.replaceCharacter ('\\', '/');
    int start = path.lastIndexOf ("/Tests/");
    if (start >= 0)
        start += 7;
    else if (path.startsWith ("Tests/"))
        start = 6;
    else
        return {};
    auto relative = path.substring (start);
    return relative.upToLastOccurrenceOf ("/", false, false);
}

juce::String currentTestFile()
{
    if (auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        return info->file();
    return {};
}

bool commandLineHas (const char* option)
{
    std::ifstream in ("/proc/self/cmdline", std::ios::binary);
    std::string all ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    size_t begin = 0;
    while (begin < all.size())
    {
        auto end = all.find ('\0', begin);
        if (end == std::string::npos)
            end = all.size();
        if (all.compare (begin, end - begin, option) == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

void pngWrite (png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*> (png_get_io_ptr (png));
    out->insert (out->end(), data, data + length);
}

void pngFlush (png_structp) {}

// libpng reports errors by longjmp: no object with a destructor lives in this frame.
bool encodePng (const std::vector<unsigned char>& pixels, int width, int height, bool withAlpha,
                std::vector<unsigned char>& out)
{
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct (png);
    if (info == nullptr || setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        return false;
    }
    png_set_write_fn (png, &out, pngWrite, pngFlush);
    png_set_compression_level (png, 9);
    png_set_compression_mem_level (png, 9);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR (png, info, (png_uint_32)width, (png_uint_32)height, 8,
                  withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info (png, info);
    const size_t rowBytes = (size_t)width * (withAlpha ? 4u : 3u);
    for (int y = 0; y < height; ++y)
        png_write_row (png, pixels.data() + rowBytes * (size_t)y);
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return true;
}

juce::Image asArgb (const juce::Image& image)
{
    if (image.isNull() || image.getFormat() == juce::Image::ARGB)
        return image;
    return image.convertedToFormat (juce::Image::ARGB);
}

} // namespace

juce::Image renderSnapshot (juce::Component& component, float scale)
{
    const int width = juce::roundToInt ((float)component.getWidth() * scale);
    const int height = juce::roundToInt ((float)component.getHeight() * scale);
    if (width <= 0 || height <= 0)
        return {};

    StillFrame still (component);
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float)width / (float)component.getWidth(),
                                                      (float)height / (float)component.getHeight()));
        component.paintEntireComponent (g, true);
    }
    return image;
}

ImageComparison compareImages (const juce::Image& actualIn, const juce::Image& expectedIn, int tolerance)
{
    ImageComparison result;
    const auto actual = asArgb (actualIn);
    const auto expected = asArgb (expectedIn);
    const int aw = actual.isNull() ? 0 : actual.getWidth(), ah = actual.isNull() ? 0 : actual.getHeight();
    const int ew = expected.isNull() ? 0 : expected.getWidth(), eh = expected.isNull() ? 0 : expected.getHeight();
    result.sameSize = aw == ew && ah == eh && ! actual.isNull();

    const int width = std::max ({ aw, ew, 1 }), height = std::max ({ ah, eh, 1 });
    result.difference = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Image::BitmapData out (result.difference, juce::Image::BitmapData::writeOnly);

    const auto outsideBoth = juce::Colour (0xffff00ff);
    const auto differs = juce::Colour (0xffff0000);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const bool inActual = x < aw && y < ah, inExpected = x < ew && y < eh;
            if (! inActual || ! inExpected)
            {
                out.setPixelColour (x, y, outsideBoth);
                ++result.differingPixels;
                continue;
            }
            const auto a = actual.getPixelAt (x, y).getPixelARGB();
            const auto e = expected.getPixelAt (x, y).getPixelARGB();
            const int worst = std::max (
                { std::abs ((int)a.getAlpha() - (int)e.getAlpha()), std::abs ((int)a.getRed() - (int)e.getRed()),
                  std::abs ((int)a.getGreen() - (int)e.getGreen()), std::abs ((int)a.getBlue() - (int)e.getBlue()) });
            result.largestDifference = std::max (result.largestDifference, worst);
            if (worst > tolerance)
            {
                out.setPixelColour (x, y, differs);
                ++result.differingPixels;
            }
            else
            {
                out.setPixelColour (
                    x, y, juce::Colours::white.overlaidWith (actual.getPixelAt (x, y).withMultipliedAlpha (0.25f)));
            }
        }
    }
    return result;
}

juce::String snapshotFileName (const juce::String& name, const juce::String& theme, float scale)
{
    auto scaleText = juce::String (scale, 2);
    while (scaleText.endsWithChar ('0') && ! scaleText.dropLastCharacters (1).endsWithChar ('.'))
        scaleText = scaleText.dropLastCharacters (1);
    return name + "-" + theme + "-" + scaleText + ".png";
}

juce::File testsSourceFolder() { return juce::File (KORVEL_TESTS_SOURCE_DIR); }

juce::File snapshotOutputRoot() { return juce::File (KORVEL_UI_OUTPUT_DIR); }

juce::File referencesFolderFor (const juce::String& testSourceFile)
{
    return testsSourceFolder().getChildFile (testFolderBelowTests (testSourceFile)).getChildFile ("references");
}

juce::File snapshotOutputFolderFor (const juce::String& testSourceFile)
{
    return snapshotOutputRoot().getChildFile (testFolderBelowTests (testSourceFile));
}

bool updatingReferences()
{
    if (const char* value = std::getenv ("KORVEL_UPDATE_REFERENCES"); value != nullptr && std::string (value) == "1")
        return true;
    return commandLineHas ("--update-references");
}

bool writePng (const juce::Image& imageIn, const juce::File& file)
{
    const auto image = asArgb (imageIn);
    if (image.isNull())
        return false;
    const int width = image.getWidth(), height = image.getHeight();
    bool opaque = true;
    for (int y = 0; y < height && opaque; ++y)
        for (int x = 0; x < width && opaque; ++x)
            opaque = image.getPixelAt (x, y).getAlpha() == 255;

    const int channels = opaque ? 3 : 4;
    std::vector<unsigned char> pixels ((size_t)width * (size_t)height * (size_t)channels);
    auto* p = pixels.data();
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto c = image.getPixelAt (x, y); // unpremultiplied
            *p++ = c.getRed();
            *p++ = c.getGreen();
            *p++ = c.getBlue();
            if (! opaque)
                *p++ = c.getAlpha();
        }
    }

    std::vector<unsigned char> encoded;
    if (! encodePng (pixels, width, height, ! opaque, encoded))
        return false;
    if (! file.getParentDirectory().createDirectory())
        return false;
    juce::TemporaryFile temporary (file);
    if (! temporary.getFile().replaceWithData (encoded.data(), encoded.size()))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

juce::Image readPng (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    juce::PNGImageFormat png;
    return asArgb (png.decodeImage (in));
}

::testing::AssertionResult matchesReference (const juce::Image& actual, const SnapshotRequest& request)
{
    const auto source = request.testSourceFile.isNotEmpty() ? request.testSourceFile : currentTestFile();
    const auto fileName = snapshotFileName (request.name, request.theme, request.scale);
    const auto reference = referencesFolderFor (source).getChildFile (fileName);
    if (actual.isNull())
        return ::testing::AssertionFailure() << fileName << ": the component drew no picture (empty bounds)";

    const auto expected = readPng (reference);
    auto comparison = compareImages (actual, expected, request.tolerance);
    if (comparison.matches())
        return ::testing::AssertionSuccess();

    if (updatingReferences())
    {
        if (! writePng (actual, reference))
            return ::testing::AssertionFailure() << "could not write the reference " << reference.getFullPathName();
        return ::testing::AssertionSuccess() << "rewrote " << reference.getFullPathName();
    }

    const auto outFolder = snapshotOutputFolderFor (source);
    const auto stem = fileName.dropLastCharacters (4);
    const auto actualFile = outFolder.getChildFile (stem + ".actual.png");
    const auto differenceFile = outFolder.getChildFile (stem + ".difference.png");
    writePng (actual, actualFile);
    auto failure = ::testing::AssertionFailure();
    if (expected.isNull())
    {
        failure << "no reference " << reference.getFullPathName();
    }
    else
    {
        writePng (comparison.difference, differenceFile);
        if (! comparison.sameSize)
            failure << fileName << ": " << actual.getWidth() << " x " << actual.getHeight()
                    << " drawn, the reference is " << expected.getWidth() << " x " << expected.getHeight();
        else
            failure << fileName << ": " << comparison.differingPixels << " pixels differ by more than "
                    << request.tolerance << " levels (at most " << comparison.largestDifference << ")";
        failure << "; difference in " << differenceFile.getFullPathName();
    }
    failure << "; actual picture in " << actualFile.getFullPathName()
            << "; run with --update-references (or KORVEL_UPDATE_REFERENCES=1) to rewrite it";
    return failure;
}

::testing::AssertionResult matchesReference (juce::Component& component, const SnapshotRequest& request)
{
    return matchesReference (renderSnapshot (component, request.scale), request);
}

} // namespace Korvel::Testing
