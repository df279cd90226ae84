#pragma once

// Writing host parameters from the mouse: a drag is one change gesture per parameter it moves,
// opened by its first write and closed on release, so a host records one automation pass and
// one undo step per drag.

#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace Korvel
{

// One whole gesture: begin, set with host notification, end. Nothing for an unknown index.
void writeParameterGesture (juce::AudioProcessor& processor, int index, float value);
// The normalised value; 0 for an index the processor does not have.
float parameterValue (const juce::AudioProcessor& processor, int index);

class DragGestures
{
public:
    explicit DragGestures (juce::AudioProcessor& processor) : processor (processor) {}
    ~DragGestures() { endAll(); }

    // Begins this parameter's gesture on its first write since the last endAll.
    void set (int index, float value);
    void endAll();
    bool isOpen (int index) const;

private:
    juce::AudioProcessor& processor;
    std::vector<int> open;
};

} // namespace Korvel
