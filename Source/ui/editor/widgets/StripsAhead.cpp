/*
 * Walks a component tree for the pictures its visible controls will draw, then has a worker thread
 * read their pixels so that they are decoded before the first paint. The list is gathered first
 * and then moved into the worker, which drops each picture once it has been read. Two atomics link
 * the sides: running, raised by start and lowered by the worker, and stop, raised by the
 * destructor.
 */
#include "ui/editor/widgets/StripsAhead.h"

#include <algorithm>

#include "ui/editor/widgets/FilmStripKickButton.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/FilmStripToggleButton.h"
#include "ui/editor/widgets/ImageSlider.h"

namespace Korvel
{

namespace
{
void collect (const juce::Component& component, std::vector<StripsAhead::Rows>& strips)
{
    // A hidden component ends the walk here, so its children are skipped even when their own
    // visible flag is set.
    if (! component.isVisible())
        return;
    const FilmStrip* strip = nullptr;
    int frame = 0;
    if (const auto* knob = dynamic_cast<const FilmStripKnob*> (&component))
        strip = &knob->getStrip(), frame = knob->getFrameIndex();
    else if (const auto* toggle = dynamic_cast<const FilmStripToggleButton*> (&component))
        strip = &toggle->getStrip(), frame = toggle->getFrameIndex();
    else if (const auto* kick = dynamic_cast<const FilmStripKickButton*> (&component))
        strip = &kick->getStrip(), frame = kick->isDown() ? 1 : 0;
    else if (const auto* slider = dynamic_cast<const ImageSlider*> (&component))
        strip = &slider->getThumb();
    juce::Image picture;
    int rows = 0;
    if (strip != nullptr && strip->isUsable())
        picture = strip->getImage(), rows = strip->getFrameArea (frame).getBottom();
    else if (const auto* image = dynamic_cast<const juce::ImageComponent*> (&component))
        picture = image->getImage(), rows = picture.getHeight(); // a picture shown whole
    if (picture.isValid() && ! component.getLocalBounds().isEmpty())
    {
        // Image equality means shared pixel data, not equal content. Two knobs on one strip that
        // need 400 and 900 rows give one entry with 900.
        auto same = std::find_if (strips.begin(), strips.end(),
                                  [&picture] (const StripsAhead::Rows& known) { return known.picture == picture; });
        if (same == strips.end())
            strips.push_back ({ picture, rows });
        else
            same->rows = std::max (same->rows, rows);
    }
    for (const auto* child : component.getChildren())
        collect (*child, strips);
}
} // namespace

StripsAhead::~StripsAhead()
{
    stop.store (true, std::memory_order_release);
    finish();
}

void StripsAhead::addShown (const juce::Component& root, std::vector<Rows>& strips) { collect (root, strips); }

void StripsAhead::finish()
{
    if (worker.joinable())
        worker.join();
}

void StripsAhead::start (std::vector<Rows> strips)
{
    if (isRunning() || strips.empty())
        return;
    // Assigning to a std::thread that is still joinable would call std::terminate.
    finish(); // the last run has ended: its thread only needs joining
    // Raised before the thread exists, so it cannot overwrite the worker's own lowering at the end
    // of a short run.
    running.store (true, std::memory_order_release);
    worker = std::thread (
        [this, strips = std::move (strips)]() mutable
        {
            for (auto& strip : strips)
            {
                // Rows beyond the picture are cut off. With 100 rows the steps begin at 0, 32, 64
                // and 96, the last taking 4.
                const int rows = std::min (strip.rows, strip.picture.getHeight());
                // Asking for the pixels of a few rows decodes the picture that far.
                for (int y = 0; y < rows && ! stop.load (std::memory_order_acquire); y += rowsPerStep)
                    const juce::Image::BitmapData pixels (strip.picture, 0, y, strip.picture.getWidth(),
                                                          std::min (rowsPerStep, rows - y),
                                                          juce::Image::BitmapData::readOnly);
                strip.picture = {};
            }
            running.store (false, std::memory_order_release);
        });
}

} // namespace Korvel
