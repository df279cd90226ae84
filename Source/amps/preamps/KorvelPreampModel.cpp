#include "amps/preamps/KorvelPreampModel.h"

namespace Tavrin
{

void KorvelPreampModel::sampleRateChanged (float newRate)
{
    for (int i = 0; i < numTriodes; ++i)
        triodes[static_cast<size_t> (i)]->setSampleRate (newRate);
    for (int i = 0; i < numTransfers; ++i)
        transfers[static_cast<size_t> (i)]->setSampleRate (newRate);
    // Fixed filters re-transform only when their own rate differs; smoothers pass the rate
    // on and take their new update interval.
    for (int i = 0; i < numFilters; ++i)
        filters[static_cast<size_t> (i)]->setSampleRate (newRate);
    for (int i = 0; i < numSections; ++i)
    {
        auto* s = sections[static_cast<size_t> (i)];
        s->sampleRate = newRate;
        s->updateCoefficients();
    }
}

void KorvelPreampModel::reset()
{
    for (int i = 0; i < numTriodes; ++i)
        triodes[static_cast<size_t> (i)]->reset();
    for (int i = 0; i < numTransfers; ++i)
        transfers[static_cast<size_t> (i)]->reset();
    for (int i = 0; i < numFilters; ++i)
        filters[static_cast<size_t> (i)]->reset();
    for (int i = 0; i < numSections; ++i)
        sections[static_cast<size_t> (i)]->reset();
}

} // namespace Tavrin
