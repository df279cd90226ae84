// The resampled images and meters as snapshots: both themes at 1.0, the dark one at 0.75 and
// 1.25 (the pictures are resampled at each scale's physical size).

#include "GallerySnapshots.h"
#include "ImageMeterGallery.h"
#include "library/KorvelResourceLoader.h"
#include "support/TestMarks.h"

namespace
{
using Korvel::Testing::ImageMeterGallery;
using ImageMeterGallerySnapshots = Korvel::Testing::GallerySnapshotTest;

KORVEL_ONE_THREAD ("ImageMeterGallerySnapshots.BothThemesAndThreeScales");
TEST_F (ImageMeterGallerySnapshots, BothThemesAndThreeScales)
{
    ASSERT_TRUE (Korvel::KorvelResourceLoader::getImage (ImageMeterGallery::pictureName).isValid());
    expectSnapshots<ImageMeterGallery> ("gallery-meters");
}
} // namespace
