// The image cache: target sizes, the clip returned as it is, copies shared and kept for the
// sizes used last, every pixel format, colour never above alpha, and requests that must
// draw nothing.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/LimitedProcess.h"
#include "support/TemporaryFolder.h"
#include "support/ui/HeadlessGui.h"
#include "ui/editor/widgets/CachedResampledImage.h"
#include "ui/editor/widgets/LanczosResizer.h"

namespace
{
using Korvel::CachedResampledImage;

const uint8_t* pixelsOf (const juce::Image& image)
{
    return juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).data;
}

// Premultiplied noise with hard edges: opaque, clear and half-transparent pixels side by side.
juce::Image premultipliedNoise (int w, int h, unsigned seed)
{
    std::mt19937 random (seed);
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint8_t alpha[] = { 0, 255, 255, 128 };
            const auto a = alpha[random() % 4];
            image.setPixelAt (x, y, juce::Colour ((uint8_t)random(), (uint8_t)random(), (uint8_t)random(), a));
        }
    return image;
}

class CachedResampledImageTest : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    juce::Image source = premultipliedNoise (64, 48, 1);
    std::unique_ptr<CachedResampledImage> cache = CachedResampledImage::create (source);
};

TEST (CachedResampledImageSize, SidesGivenAsZeroFollowTheAreaHalvesToEven)
{
    struct Case
    {
        int aw, ah, width, height;
        int64_t w, h;
    };
    const Case cases[] = {
        { 4, 10, 1, 0, 1, 2 }, // 10 × 0.25 = 2.5
        { 4, 2, 3, 0, 3, 2 },  // 2 × 0.75 = 1.5
        { 4, 14, 1, 0, 1, 4 }, // 3.5
        { 10, 4, 0, 1, 2, 1 }, // 2.5
        { 512, 512, 220, 0, 220, 220 },
        { 300, 200, 0, 0, 300, 200 },
        { 300, 200, 30, 70, 30, 70 },
        { 1000, 1, 1, 0, 1, 0 }, // rounds to nothing
        { 0, 10, 5, 0, 0, 0 },   // no pixels
        { 1, 1, 0, 2000000000, 2000000000, 2000000000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CachedResampledImage::targetSize (c.aw, c.ah, c.width, c.height), juce::Point<int64_t> (c.w, c.h))
            << c.aw << "x" << c.ah << " asked " << c.width << "x" << c.height;
}

TEST_F (CachedResampledImageTest, OwnSizeIsTheSourceItselfAndIsNotCached)
{
    for (const auto& [w, h] : { std::pair { 0, 0 }, std::pair { 64, 48 }, std::pair { 64, 0 } })
    {
        const auto copy = cache->getResampled (source.getBounds(), w, h);
        EXPECT_EQ (pixelsOf (copy), pixelsOf (source));
    }
    // A smaller area is a clip of the source, sharing its pixels.
    const auto clip = cache->getResampled ({ 0, 0, 10, 8 }, 10, 8);
    ASSERT_EQ (clip.getBounds(), juce::Rectangle<int> (0, 0, 10, 8));
    EXPECT_EQ (pixelsOf (clip), pixelsOf (source));
    EXPECT_EQ (cache->getNumCachedSizes(), 0);
}

TEST_F (CachedResampledImageTest, SameSizeSharesOneCopyAndOnlyRecentSizesStay)
{
    const auto first = cache->getResampled (source.getBounds(), 22, 22);
    const auto again = cache->getResampled (source.getBounds(), 22, 22);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 22, 22));
    EXPECT_EQ (pixelsOf (first), pixelsOf (again));
    EXPECT_EQ (cache->getNumCachedSizes(), 1);

    // Four sizes in use; the fifth pushes out the one used longest ago (30), not 22.
    for (int side : { 30, 40, 50 })
        cache->getResampled (source.getBounds(), side, side);
    const auto stillThere = cache->getResampled (source.getBounds(), 22, 22);
    EXPECT_EQ (pixelsOf (stillThere), pixelsOf (first));
    const auto thirty = cache->getResampled (source.getBounds(), 30, 0);
    cache->getResampled (source.getBounds(), 60, 60);
    EXPECT_EQ (cache->getNumCachedSizes(), CachedResampledImage::maxCachedSizes);
    EXPECT_EQ (pixelsOf (cache->getResampled (source.getBounds(), 22, 22)), pixelsOf (first));
    const auto fortyAgain = cache->getResampled (source.getBounds(), 40, 40); // pushed out: made again
    EXPECT_TRUE (fortyAgain.isValid());
    EXPECT_EQ (cache->getNumCachedSizes(), CachedResampledImage::maxCachedSizes);

    // A thousand sizes never hold more than the few.
    for (int side = 1; side <= 1000; side += 37)
        cache->getResampled (source.getBounds(), side, 3);
    EXPECT_EQ (cache->getNumCachedSizes(), CachedResampledImage::maxCachedSizes);

    // Copies stay valid after the object has gone.
    cache.reset();
    EXPECT_EQ (first.getPixelAt (3, 3), again.getPixelAt (3, 3));
}

TEST_F (CachedResampledImageTest, EveryFormatGivesItsOwnLayoutAndUniformStaysExact)
{
    struct Case
    {
        juce::Image::PixelFormat format;
        int pixelStride;
        juce::Colour colour;
    };
    const Case cases[] = {
        { juce::Image::ARGB, 4, juce::Colour (0x80402010) },
        { juce::Image::RGB, 3, juce::Colour (0xff3366cc) },
        { juce::Image::SingleChannel, 1, juce::Colour (0x9d000000) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        juce::Image uniform (c.format, 37, 21, false, juce::SoftwareImageType());
        uniform.clear (uniform.getBounds(), c.colour);
        const auto expected = uniform.getPixelAt (0, 0);
        auto images = CachedResampledImage::create (uniform);
        for (const auto& [w, h] :
             { std::pair { 110, 61 }, std::pair { 9, 5 }, std::pair { 1, 1 }, std::pair { 37, 80 } })
        {
            const auto copy = images->getResampled (uniform.getBounds(), w, h);
            ASSERT_TRUE (copy.isValid());
            EXPECT_EQ (copy.getFormat(), c.format);
            EXPECT_EQ (juce::Image::BitmapData (copy, juce::Image::BitmapData::readOnly).pixelStride, c.pixelStride);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    wrong += copy.getPixelAt (x, y) != expected;
            EXPECT_EQ (wrong, 0) << w << "x" << h;
        }
    }
}

TEST_F (CachedResampledImageTest, ColourNeverExceedsAlpha)
{
    // What the bare filter makes of this picture: premultiplied colour above alpha, a halo.
    const int c = 4, sw = source.getWidth(), sh = source.getHeight(), w = 150, h = 17;
    std::vector<uint8_t> packed ((size_t)(sw * sh * c)), raw ((size_t)(w * h * c));
    {
        const juce::Image::BitmapData pixels (source, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < sh; ++y)
            std::memcpy (packed.data() + y * sw * c, pixels.getLinePointer (y), (size_t)(sw * c));
    }
    Korvel::LanczosResizer().resize (packed.data(), sw, sh, raw.data(), w, h, c);
    const auto halos = [] (const uint8_t* p, int count)
    {
        int n = 0;
        for (int i = 0; i < count; ++i, p += 4)
            n += p[juce::PixelARGB::indexR] > p[juce::PixelARGB::indexA]
                 || p[juce::PixelARGB::indexG] > p[juce::PixelARGB::indexA]
                 || p[juce::PixelARGB::indexB] > p[juce::PixelARGB::indexA];
        return n;
    };
    ASSERT_GT (halos (raw.data(), w * h), 0);

    for (const auto& [tw, th] : { std::pair { w, h }, std::pair { 200, 160 }, std::pair { 20, 15 } })
    {
        const auto copy = cache->getResampled (source.getBounds(), tw, th);
        const juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::readOnly);
        int found = 0;
        for (int y = 0; y < th; ++y)
            found += halos (pixels.getLinePointer (y), tw);
        EXPECT_EQ (found, 0) << tw << "x" << th;
    }
}

TEST_F (CachedResampledImageTest, NothingToReadOrTooLargeGivesNullWithoutThrowing)
{
    // No source, an area outside it, a side rounding to 0, sides beyond any image and a copy
    // whose work would not fit the memory budget.
    auto empty = CachedResampledImage::create (juce::Image());
    EXPECT_FALSE (empty->getResampled ({ 0, 0, 10, 10 }, 5, 5).isValid());
    EXPECT_FALSE (cache->getResampled ({ 0, 0, 0, 48 }, 5, 5).isValid());
    EXPECT_FALSE (cache->getResampled ({ 0, 0, 64000, 1 }, 1, 0).isValid());
    EXPECT_FALSE (cache->getResampled (source.getBounds(), 0, 2000000000).isValid());
    EXPECT_FALSE (cache->getResampled (source.getBounds(), 1000000, 1000000).isValid());
    EXPECT_FALSE (cache->getResampled (source.getBounds(), 16000, 16000).isValid());
    // Negative sides count as 0: the source as it is.
    EXPECT_EQ (pixelsOf (cache->getResampled (source.getBounds(), -5, -5)), pixelsOf (source));
}

// Out of memory inside a paint: in a child process whose address space is capped a little
// above what it uses, a copy within the budget (two buffers of 100 MB) cannot be made. The
// request gives a null image and the cache stays empty instead of an exception leaving paint.
TEST_F (CachedResampledImageTest, FailedAllocationGivesNullAndCachesNothing)
{
    if (KorvelTest::sanitized)
        GTEST_SKIP() << "the sanitizers' allocators abort instead of failing an allocation";
    // Within the budget: only the failed allocation can refuse it.
    ASSERT_LE (Korvel::LanczosResizer::workingBytes (64, 48, 5000, 5000, 4) + 5000 * 5000 * 4,
               CachedResampledImage::maxWorkingBytes);
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto request = [this]
    {
        if (! KorvelTest::limitAddressSpace (32u << 20))
            KorvelTest::TemporaryFolder::exitChild (2);
        const auto copy = cache->getResampled (source.getBounds(), 5000, 5000);
        KorvelTest::TemporaryFolder::exitChild (! copy.isValid() && cache->getNumCachedSizes() == 0 ? 0 : 1);
    };
    EXPECT_EXIT (request(), ::testing::ExitedWithCode (0), "");
}

TEST_F (CachedResampledImageTest, DrawsAtThePhysicalSizeOrNothing)
{
    juce::Image canvas (juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        cache->draw (g, { 5.0f, 5.0f, 20.0f, 15.0f });
    }
    // Asked at 40 × 30 physical pixels: drawn pixel for pixel, and cached at that size.
    EXPECT_EQ (cache->getNumCachedSizes(), 1);
    const auto copy = cache->getResampled (source.getBounds(), 40, 30);
    EXPECT_EQ (cache->getNumCachedSizes(), 1);
    EXPECT_EQ (canvas.getPixelAt (10 + 7, 10 + 9), copy.getPixelAt (7, 9));
    EXPECT_EQ (canvas.getPixelAt (9, 9), juce::Colour());

    juce::Image untouched (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    {
        juce::Graphics g (untouched);
        CachedResampledImage::create (juce::Image())->draw (g, { 0.0f, 0.0f, 20.0f, 20.0f });
        cache->draw (g, { 0.0f, 0.0f, 40000.0f, 40000.0f });
        cache->draw (g, { 0.0f, 0.0f, 0.0f, 10.0f });
    }
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (untouched.getPixelAt (x, y), juce::Colour());
}
} // namespace
