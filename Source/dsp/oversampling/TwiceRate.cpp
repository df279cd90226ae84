#include "dsp/oversampling/TwiceRate.h"

#include <algorithm>
#include <cstddef>

#include "dsp/oversampling/PolyphaseIIRDesign.h"

namespace Tavrin
{

TwiceRateState::TwiceRateState()
{
    // Transition from 0.1 to 0.4 of the doubled rate: what folds back lies far above the band.
    const HalfBandCoefficients c = designCoefficients (0.3, 90.0, 0);
    sections = static_cast<int> (std::min<size_t> (c.pathA.size(), maxSections));
    for (int k = 0; k < sections; ++k)
    {
        a[k] = c.pathA[static_cast<size_t> (k)];
        b[k] = c.pathB[static_cast<size_t> (k)];
    }
}

void TwiceRateState::reset() noexcept
{
    for (auto& row : x)
        for (double& v : row)
            v = 0.0;
    for (auto& row : y)
        for (double& v : row)
            v = 0.0;
    oddBefore = 0.0;
}

} // namespace Tavrin
