#pragma once

// Snapshots of real components, drawn headless and compared with stored PNG references.
//
// A reference lives beside the test that checks it, in "references/<name>-<theme>-<scale>.png"
// (theme "Dark" or "Light", scale "0.75", "1.0", "1.25"). A mismatch writes the actual picture
// and a difference image (differing pixels red on a faded copy) under the build tree's
// "ui-snapshots/<test folder>/". Running a test binary with --update-references, or with
// KORVEL_UPDATE_REFERENCES=1, rewrites the references that differ (and writes missing ones).
//
//     KORVEL_EXPECT_SNAPSHOT (panel, "gallery-buttons", "Dark", 1.0f);

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel::Testing
{

// Every channel (premultiplied ARGB, 0 to 255) may differ by this many levels.
inline constexpr int defaultSnapshotTolerance = 3;

// The component's own bounds drawn at `scale` into an ARGB image, with animations frozen
// and text carets hidden.
juce::Image renderSnapshot (juce::Component& component, float scale);

struct ImageComparison
{
    bool sameSize = false;
    int differingPixels = 0;   // pixels with a channel beyond the tolerance
    int largestDifference = 0; // levels, over every pixel and channel both images have
    juce::Image difference;    // the differing pixels red on a faded copy of the actual picture

    bool matches() const noexcept { return sameSize && differingPixels == 0; }
};

ImageComparison compareImages (const juce::Image& actual, const juce::Image& expected,
                               int tolerance = defaultSnapshotTolerance);

// "<name>-<theme>-<scale>.png"; the scale with one or two decimals ("0.75", "1.0", "1.25").
juce::String snapshotFileName (const juce::String& name, const juce::String& theme, float scale);

// The "references" folder beside a test source (a path as __FILE__ gives it, absolute or
// relative, that runs through "Tests/"), and the build-tree folder for the same test.
juce::File referencesFolderFor (const juce::String& testSourceFile);
juce::File snapshotOutputFolderFor (const juce::String& testSourceFile);

// The whole source tree's Tests folder, and the build tree's "ui-snapshots" folder.
juce::File testsSourceFolder();
juce::File snapshotOutputRoot();

// True when the binary runs with --update-references or KORVEL_UPDATE_REFERENCES=1.
bool updatingReferences();

// PNG at the highest compression, RGB when every pixel is opaque; written beside the file and
// renamed over it, so a failed write leaves the old file. Reading gives ARGB or a null image.
bool writePng (const juce::Image& image, const juce::File& file);
juce::Image readPng (const juce::File& file);

struct SnapshotRequest
{
    juce::String name;
    juce::String theme;
    float scale = 1.0f;
    int tolerance = defaultSnapshotTolerance;
    // The test source whose "references" folder holds it; empty: the running test's file.
    juce::String testSourceFile {};
};

// Compares with the stored reference (or rewrites it, see above).
::testing::AssertionResult matchesReference (const juce::Image& actual, const SnapshotRequest& request);
::testing::AssertionResult matchesReference (juce::Component& component, const SnapshotRequest& request);

} // namespace Korvel::Testing

#define KORVEL_EXPECT_SNAPSHOT(component, name, theme, scale)                                                          \
    EXPECT_TRUE (::Korvel::Testing::matchesReference (                                                                 \
        (component), ::Korvel::Testing::SnapshotRequest { (name), (theme), (scale) }))
