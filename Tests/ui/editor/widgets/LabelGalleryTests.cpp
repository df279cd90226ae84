// The gallery of value labels, text fields and small widgets as snapshots: both themes at 1.0,
// the dark one at 0.75 and 1.25.

#include "GallerySnapshots.h"
#include "LabelGallery.h"
#include "support/TestMarks.h"

namespace
{
using LabelGallerySnapshots = Korvel::Testing::GallerySnapshotTest;

KORVEL_ONE_THREAD ("LabelGallerySnapshots.BothThemesAndThreeScales");
TEST_F (LabelGallerySnapshots, BothThemesAndThreeScales)
{
    expectSnapshots<Korvel::Testing::LabelGallery> ("gallery-labels");
}

} // namespace
