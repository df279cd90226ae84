/*
 * Checks how much space the stored reference pictures take: the first test holds the real tests
 * source tree to its byte budget, and the second pins the counting rule on a small tree it writes
 * itself.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/TemporaryFolder.h"
#include "support/ui/ReferenceSize.h"
#include "support/ui/Snapshot.h"

namespace
{

using namespace Korvel::Testing;

TEST (References, AllOfThemStayWithinTheRepositorysBudget)
{
    const auto folders = referenceFolderSizes (testsSourceFolder().getFullPathName().toStdString());
    ASSERT_FALSE (folders.empty()) << "the harness's own references are missing";
    auto sorted = folders;
    // Largest first, so the failure message names the five folders that weigh most.
    std::sort (sorted.begin(), sorted.end(), [] (auto& a, auto& b) { return a.bytes > b.bytes; });
    std::string largest;
    for (size_t i = 0; i < std::min<size_t> (5, sorted.size()); ++i)
        largest += "\n  " + sorted[i].folder.string() + ": " + std::to_string (sorted[i].bytes) + " bytes";
    EXPECT_LE (totalBytes (folders), referencesBudgetBytes) << "the largest folders:" << largest;
}

TEST (References, EveryReferencesFolderCountsOnceAndNothingElse)
{
    KorvelTest::TemporaryFolder root;
    root.write ("ui/look/references/a-Dark-1.0.png", std::string (1000, 'x'));
    root.write ("ui/look/references/old/b-Dark-1.0.png", std::string (10, 'x'));
    root.write ("ui/look/GalleryTests.cpp", std::string (5000, 'x'));
    root.write ("ui/pages/amp/references/c-Light-1.0.png", std::string (300, 'x'));
    root.write ("references.png", std::string (7, 'x'));
    const auto folders = referenceFolderSizes (root.path());
    EXPECT_EQ (folders.size(), 2u);
    // 1000 + 10 under ui/look, its old subfolder counted in the same entry, and 300 under
    // ui/pages/amp; the .cpp and references.png add nothing.
    EXPECT_EQ (totalBytes (folders), 1310u);
    EXPECT_EQ (totalBytes (referenceFolderSizes (root.path ("missing"))), 0u);
}

} // namespace
