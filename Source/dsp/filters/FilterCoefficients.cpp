/*
 * Renders a transfer function as text, turning each polynomial into a line of ascending powers and
 * stacking the two around a labelled fraction bar.
 */
#include "dsp/filters/FilterCoefficients.h"

#include <algorithm>
#include <string>

namespace Tavrin::detail
{

namespace
{

// Zero coefficients are written too, so order 2 gives three terms: c0 + c1*s + c2*s^2, or c0 +
// c1*z^-1 + c2*z^-2 when digital.
std::string termsLine (const double* c, int order, bool analog)
{
    std::string line;
    for (int i = 0; i <= order; ++i)
    {
        if (i > 0)
            line += " + ";
        line += String::formatDouble ("%f", c[i]).toStdString();
        if (i == 0)
            continue;
        if (! analog)
            line += "*z^-" + String::formatSigned (i, "%d").toStdString();
        else if (i == 1)
            line += "*s";
        else
            line += "*s^" + String::formatSigned (i, "%d").toStdString();
    }
    return line;
}

} // namespace

String transferFunctionText (const double* numerator, const double* denominator, int order, bool analog,
                             const String& gain)
{
    const std::string label = analog ? "Analog Filter TF = " : "Digital Filter TF = ";
    const std::string num = termsLine (numerator, order, analog);
    const std::string den = termsLine (denominator, order, analog);
    // As wide as the label, so both polynomials start in the bar's first column.
    const std::string pad (label.size(), ' ');

    // Sized to the longer polynomial before any gain is appended; a digital function ignores the
    // gain.
    std::string rule (std::max (num.size(), den.size()), '-');
    if (analog && ! gain.isEmpty())
        rule += " Gain = " + gain.toStdString();

    return String ("\n" + pad + num + "\n" + label + rule + "\n" + pad + den + "\n");
}

} // namespace Tavrin::detail
