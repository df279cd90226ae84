#include "cabinet/convolver/ImpulseResponseResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <soxr.h>

namespace Tavrin
{

bool resampleImpulseResponse (const float* input, int inputLength, float* output, int outputLength, float sourceRate,
                              float targetRate)
{
    if (output == nullptr || outputLength <= 0)
        return false;
    std::memset (output, 0, static_cast<std::size_t> (outputLength) * sizeof (float));
    if (input == nullptr || inputLength <= 0 || ! std::isfinite (sourceRate) || ! std::isfinite (targetRate)
        || sourceRate <= 0.0f || targetRate <= 0.0f)
        return false;

    if (sourceRate == targetRate)
    {
        std::memcpy (output, input, static_cast<std::size_t> (std::min (inputLength, outputLength)) * sizeof (float));
        return true;
    }

    soxr_quality_spec_t quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    quality.passband_end = 0.98;
    quality.stopband_begin = 1.0;
    const soxr_io_spec_t io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_error_t error = nullptr;
    soxr_t resampler = soxr_create (sourceRate, targetRate, 1, &error, &io, &quality, nullptr);
    // Fed in stretches, not all at once: given a whole recording, soxr grows each stage's buffer
    // a block at a time, and where a reallocation copies (under the sanitizers) that is
    // quadratic in the length. The output is the same bits either way.
    constexpr size_t stretch = size_t (1) << 16;
    const size_t total = static_cast<size_t> (inputLength), room = static_cast<size_t> (outputLength);
    size_t taken = 0, written = 0;
    while (error == nullptr && written < room)
    {
        size_t used = 0, made = 0;
        if (taken < total)
            error = soxr_process (resampler, input + taken, std::min (stretch, total - taken), &used, output + written,
                                  room - written, &made);
        else
            error = soxr_process (resampler, nullptr, 0, nullptr, output + written, room - written, &made);
        if (taken >= total && made == 0)
            break;
        taken += used;
        written += made;
    }
    if (resampler != nullptr)
        soxr_delete (resampler);
    if (error != nullptr)
    {
        std::memset (output, 0, static_cast<std::size_t> (outputLength) * sizeof (float));
        return false;
    }
    return true;
}

} // namespace Tavrin
