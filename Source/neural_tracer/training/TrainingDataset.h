#pragma once

#include "neural_tracer/training/ggml/ggml.h"
#include "neural_tracer/player/FloatArray.h"

namespace Tavrin
{

// Input and target samples of one data split, kept compact, and the batch builder that slices
// them into the trainer's input and target tensors.
class TrainingDataset
{
public:
    // Throws std::runtime_error with the reason when the arrays do not form one split.
    TrainingDataset (const FloatArray& in, const FloatArray& out);

    // Column `slot` of X [R + L, 1, batch] gets the R samples before segment `segment` and the
    // segment itself; the same column of Y [L, 1, batch] its targets. Zeros outside the recording.
    // Throws std::runtime_error for tensors, slots or segments that do not fit.
    void fillBatch (ggml_tensor* X, ggml_tensor* Y, int slot, int segment) const;

    uint64_t size() const noexcept { return data_in.dim0; }

    FloatArray data_in;
    FloatArray data_out;
};

} // namespace Tavrin
