#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel::Testing
{

// The parts a gallery owns: each one built from the arguments, placed at its bounds and shown
// as a child of the gallery.
using GalleryParts = std::vector<std::unique_ptr<juce::Component>>;

template <class T, class... Args>
T& addGalleryPart (juce::Component& gallery, GalleryParts& parts, juce::Rectangle<int> bounds, Args&&... args)
{
    auto part = std::make_unique<T> (std::forward<Args> (args)...);
    auto& ref = *part;
    part->setBounds (bounds);
    gallery.addAndMakeVisible (*part);
    parts.push_back (std::move (part));
    return ref;
}

} // namespace Korvel::Testing
