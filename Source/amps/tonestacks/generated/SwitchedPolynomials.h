// Placeholder: the switched members pass nothing until their fitted networks are generated.
#pragma once

namespace Tavrin::TraceBankPolynomials
{

inline void soldanoSLO100 (double, double, double, double, double* a, double* b) noexcept
{
    for (int i = 0; i <= 5; ++i)
        a[i] = b[i] = 0.0;
    a[0] = 1.0;
}

inline void mesaDualRectifier2ChOrange (double, double, double, double, double, double, double* a, double* b) noexcept
{
    for (int i = 0; i <= 5; ++i)
        a[i] = b[i] = 0.0;
    a[0] = 1.0;
}

} // namespace Tavrin::TraceBankPolynomials
