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
    size_t done = 0;
    const soxr_error_t error =
        soxr_oneshot (sourceRate, targetRate, 1, input, static_cast<size_t> (inputLength), nullptr, output,
                      static_cast<size_t> (outputLength), &done, &io, &quality, nullptr);
    if (error != nullptr)
    {
        std::memset (output, 0, static_cast<std::size_t> (outputLength) * sizeof (float));
        return false;
    }
    return true;
}

} // namespace Tavrin
