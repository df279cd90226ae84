// The strips of a page not drawn yet, decoded ahead on a worker: which pictures and how far
// down, off the message thread, with the same pixels painted; and a worker that lets go at once
// when its owner goes.

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "StripTestSupport.h"
#include "support/ui/HeadlessGui.h"
#include "ui/editor/widgets/FilmStripKickButton.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/FilmStripToggleButton.h"
#include "ui/editor/widgets/ImageSlider.h"
#include "ui/editor/widgets/StripsAhead.h"

using namespace Korvel;
using StripTesting::numberedStrip;
using StripTesting::paintAlone;

namespace
{
// A picture that notes how far down its pixels were asked for, and from which threads; it can
// hold each ask until the test lets it go.
class RecordingPixels final : public juce::ImagePixelData
{
public:
    explicit RecordingPixels (const juce::Image& source)
        : juce::ImagePixelData (juce::Image::ARGB, source.getWidth(), source.getHeight())
        , inner (source.createCopy().getPixelData())
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return inner->createLowLevelContext();
    }
    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        if (held)
            gate.wait (-1);
        {
            const std::lock_guard<std::mutex> hold (lock);
            deepest = std::max (deepest, y + std::max (bitmap.height, 1));
            if (std::this_thread::get_id() != messageThread)
                ++offThread;
        }
        inner->initialiseBitmapData (bitmap, x, y, mode);
    }
    juce::ImagePixelData::Ptr clone() override { return inner->clone(); }
    std::unique_ptr<juce::ImageType> createType() const override { return inner->createType(); }

    int getDeepest()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return deepest;
    }
    int getOffThread()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return offThread;
    }
    void reset()
    {
        const std::lock_guard<std::mutex> hold (lock);
        deepest = offThread = 0;
    }

    std::atomic<bool> held { false };
    juce::WaitableEvent gate { true };

private:
    juce::ImagePixelData::Ptr inner;
    const std::thread::id messageThread = std::this_thread::get_id();
    std::mutex lock;
    int deepest = 0, offThread = 0;
};

juce::Image recorded (int frames, int frameHeight)
{
    return juce::Image (*new RecordingPixels (numberedStrip (frames, 8, frameHeight)));
}

RecordingPixels& recorderOf (const juce::Image& image)
{
    return *dynamic_cast<RecordingPixels*> (image.getPixelData());
}

void waitUntilStopped (const StripsAhead& ahead)
{
    for (int i = 0; i < 5000 && ahead.isRunning(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

class StripsAheadTest : public ::testing::Test
{
protected:
    Testing::HeadlessGui gui;
};
} // namespace

// Two knobs sharing a strip, a switch, a held button and a fader thumb under a page, and a
// hidden knob: each shown picture once, down to the lowest frame shown; the worker reads each
// as far as that and no further, and the page paints as it did.
TEST_F (StripsAheadTest, TheShownStripsAreDecodedOnTheWorkerDownToTheirFrames)
{
    const auto knobs = recorded (20, 10), toggle = recorded (2, 12), kick = recorded (2, 9), thumb = recorded (1, 70),
               hidden = recorded (20, 10);
    juce::Component page, group;
    FilmStripKnob low (knobs, 20, false, "low"), high (knobs, 20, false, "high"), unseen (hidden, 20, false, "x");
    FilmStripToggleButton on (toggle, false, "on");
    FilmStripKickButton press (kick, "press");
    ImageSlider fader (thumb, "fader");
    low.setValue (0.3);   // frame 6
    high.setValue (0.62); // frame 12
    on.setToggleState (true, juce::dontSendNotification);
    page.setSize (300, 300);
    page.setVisible (true);
    group.setBounds (0, 0, 300, 300);
    page.addAndMakeVisible (group);
    for (juce::Component* control : { (juce::Component*)&low, (juce::Component*)&on, (juce::Component*)&fader })
        page.addAndMakeVisible (control);
    group.addAndMakeVisible (high);
    group.addAndMakeVisible (press);
    group.addChildComponent (unseen);
    fader.setTopLeftPosition (100, 0);

    struct Expected
    {
        juce::Image picture;
        int rows;
    };
    const Expected expected[] = { { knobs, 130 }, { toggle, 24 }, { thumb, 70 }, { kick, 9 } };
    std::vector<StripsAhead::Rows> shown;
    StripsAhead::addShown (page, shown);
    ASSERT_EQ (shown.size(), std::size (expected));
    for (const auto& e : expected)
    {
        const auto found = std::find_if (shown.begin(), shown.end(),
                                         [&e] (const StripsAhead::Rows& r) { return r.picture == e.picture; });
        ASSERT_NE (found, shown.end());
        EXPECT_EQ (found->rows, e.rows);
    }

    const juce::Image before = paintAlone (page);
    for (const auto& e : expected)
        recorderOf (e.picture).reset();
    {
        StripsAhead ahead;
        ahead.start (std::move (shown));
        // a paint while the worker runs draws the same pixels
        const juce::Image during = paintAlone (page);
        waitUntilStopped (ahead);
        ASSERT_FALSE (ahead.isRunning());
        for (const auto& e : expected)
        {
            EXPECT_GT (recorderOf (e.picture).getOffThread(), 0);
            EXPECT_GE (recorderOf (e.picture).getDeepest(), e.rows);
        }
        for (int y = 0; y < before.getHeight(); y += 3)
            for (int x = 0; x < before.getWidth(); x += 3)
                ASSERT_EQ (during.getPixelAt (x, y), before.getPixelAt (x, y)) << x << ", " << y;
    }
    // nothing below the frames shown: a strip is decoded as far as it is drawn
    for (const auto& e : expected)
    {
        recorderOf (e.picture).reset();
        StripsAhead ahead;
        std::vector<StripsAhead::Rows> one { { e.picture, e.rows } };
        ahead.start (std::move (one));
        waitUntilStopped (ahead);
        EXPECT_EQ (recorderOf (e.picture).getDeepest(), e.rows);
    }
    EXPECT_EQ (recorderOf (hidden).getOffThread(), 0);
}

// The window going while its worker is inside a strip: the worker ends after the step it is
// in and holds no picture afterwards, so the window's caches can go with the last instance.
TEST_F (StripsAheadTest, ItsOwnerGoingStopsTheWorkerAfterOneStep)
{
    const auto strip = recorded (100, 20);
    auto& recorder = recorderOf (strip);
    recorder.held = true;
    recorder.gate.reset();
    auto ahead = std::make_unique<StripsAhead>();
    ahead->start ({ { strip, 2000 } });
    EXPECT_TRUE (ahead->isRunning());
    // a start while a run goes is left out
    ahead->start ({ { strip, 2000 } });
    std::thread opener (
        [&recorder]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            recorder.gate.signal();
        });
    ahead.reset();
    opener.join();
    EXPECT_LE (recorder.getDeepest(), StripsAhead::rowsPerStep);
    EXPECT_EQ (strip.getReferenceCount(), 1);
}
