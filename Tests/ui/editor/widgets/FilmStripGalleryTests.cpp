// The film-strip gallery as snapshots: both themes at 1.0, the dark one at 0.75 and 1.25.

#include "FilmStripGallery.h"
#include "GallerySnapshots.h"
#include "support/TestMarks.h"

namespace
{
using FilmStripGallerySnapshots = Korvel::Testing::GallerySnapshotTest;

KORVEL_ONE_THREAD ("FilmStripGallerySnapshots.BothThemesAndThreeScales");
TEST_F (FilmStripGallerySnapshots, BothThemesAndThreeScales)
{
    expectSnapshots<Korvel::Testing::FilmStripGallery> ("gallery-filmstrip");
}

} // namespace
