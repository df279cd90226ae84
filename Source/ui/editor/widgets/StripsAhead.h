#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// The film strips (and pictures shown whole) of a page the window has not drawn yet (the page
// under the tracer's wizard), decoded on a worker of their own before the page is first shown,
// each as far down as the frame it shows. The worker reads a strip's rows a few at a time, so
// a paint of the same strip meanwhile waits at most for one step and then decodes the rest
// itself. Owned by the window; its pictures are held only while a run goes.
class StripsAhead
{
public:
    struct Rows
    {
        juce::Image picture;
        int rows = 0; // the rows a paint of the frame shown reads, from the top
    };

    // Rows decoded per step: a knob strip's rows take some microseconds each.
    static constexpr int rowsPerStep = 32;

    StripsAhead() = default;
    // Asks the worker to stop after its step and waits for it.
    ~StripsAhead();
    StripsAhead (const StripsAhead&) = delete;
    StripsAhead& operator= (const StripsAhead&) = delete;

    // Adds what the visible strips and picture components at or under `root` read when next
    // painted: one entry a picture, with the most rows any of its controls reads. Message
    // thread.
    static void addShown (const juce::Component& root, std::vector<Rows>& strips);

    // Decodes the strips on the worker, unless a run is still going. Message thread.
    void start (std::vector<Rows> strips);
    bool isRunning() const noexcept { return running.load (std::memory_order_acquire); }

private:
    void finish();

    std::thread worker;
    std::atomic<bool> stop { false }, running { false };
};

} // namespace Korvel
