/*
 * Turns knob positions into the analogue transfer functions of four pedal tone circuits. Index k
 * of the numerator and denominator arrays holds the coefficient of s^k, and updateCircuit has to
 * come after both are filled because it works from them. The two first-order circuits use short
 * formulas; the two fourth-order ones evaluate tables with one row per power of s. A factor common
 * to both arrays cancels, so only their ratio shapes the sound.
 */
#include "stomps/pedals/TracedStompToneFilters.h"

#include "framework/parameters/Taper.h"
#include "stomps/pedals/CircuitPolynomials.h"

namespace Tavrin
{

namespace
{

// Half travel lands on midValue: 0.9 has most of the pot's range done by the middle of the knob,
// 0.1 leaves most of it for the second half.
float breakTaper (float p, float midValue) noexcept { return applyTaper (TaperType::Breakpoint, p, 0.5f, midValue); }

// Columns 1, A, A^2, B, B^2, A B, A^2 B, A B^2, A^2 B^2 (A bass, B treble).
constexpr circuit::BiquadraticRow tcDenominator[5] = {
    { 2.933737596e+18, -2.19335897e+18, -6.277500628e+17, 0, 0, 0, 0, 0, 0 },
    { 7.243014183e+15, -3.616440641e+14, -6.487101921e+15, -6.204855016e+15, 0, 4.638954222e+15, 1.327691383e+15, 0,
      0 },
    { 7.83565693e+11, 1.285697628e+13, -1.332803485e+13, 9.931794738e+11, -1.620156588e+12, -1.160000676e+13,
      1.037342039e+13, 1.211282491e+12, 3.466749722e+11 },
    { 261098469.7, 3378461178, -3613449800, -199326441.3, -58787951.85, -828665682.4, 1008059480, -2348786707,
      2401695864 },
    { 0, 287208.3167, -287208.3167, 0, 0, -219259.0854, 219259.0854, -64666.74704, 64666.74704 },
};

// Times the level C.
constexpr circuit::BiquadraticRow tcNumerator[5] = {
    { 3.179386287e+18, 5.662499316e+17, -6.250000625e+17, 0, 0, 0, 0, 0, 0 },
    { 1.243493173e+16, 3.970906179e+16, -4.317118905e+16, -6.724401997e+15, 0, -1.197618605e+15, 1.321875132e+15, 0,
      0 },
    { 8.621075082e+12, 9.41198222e+13, -1.01645665e+14, -4.46585447e+12, -1.755816077e+12, -6.720644092e+13,
      7.278804887e+13, -3.127115247e+11, 3.451562845e+11 },
    { 259954669.2, 1.198869724e+10, -1.222265644e+10, 1644168117, -1628856863, 1.093450493e+10, -1.241425624e+10,
      -1.763076845e+10, 1.909673962e+10 },
    { 0, 285950.1361, -285950.1361, 0, 0, 1808584.929, -1808584.929, -1791742.549, 1791742.549 },
};

// Same column order as above. Row 0 has no B terms, so treble leaves the DC gain alone. In row 4
// the entries with A cancel at A = 0 and A = 1, but the constant keeps the s^4 term above zero:
// 0.0039 at A = B = 0.
constexpr circuit::BiquadraticRow tech21Denominator[5] = {
    { 2.357318318e+15, -1.76000342e+15, -4.400008e+14, 0, 0, 0, 0, 0, 0 },
    { 3.720261806e+12, 1.241504616e+13, -1.498027352e+13, 0, 0, 0, 0, 0, 0 },
    { 1332506188, 2.258008759e+10, -2.265997291e+10, 2119998763, -2357318318, -6335994602, 3916011960, 1760003420,
      440000800 },
    { 177863.543, 7821287.087, -7821287.087, 403208.1015, -498576.7894, 7201829.654, -7201829.654, -10067219.66,
      10067219.66 },
    { 0.00391211804, 782.419696, -782.419696, 0.008869741679, -0.01096752713, 1773.939466, -1773.939466, -2193.494459,
      2193.494459 },
};

// The negative constants give the inversion: the DC gain is about -0.042 at A = 0 and -13.3 at A =
// 1.
constexpr circuit::BiquadraticRow tech21Numerator[5] = {
    { -1.0001021e+14, -2.0000022e+15, 0, 0, 0, 0, 0, 0, 0 },
    { -9.866871824e+11, -1.513203705e+13, 1.280001408e+13, 0, 0, 0, 0, 0, 0 },
    { -648766825, -1.578957546e+10, 1.57169525e+10, -540035164, 100010210, -6199986820, 4000004400, 2000002200, 0 },
    { -15994.33591, -3157778.512, 3157778.512, -616069.1855, 440049.3243, -13199930.04, 13199930.04, 8800009.68,
      -8800009.68 },
    { -0.0003515262751, -70.30490349, 70.30490349, -0.01355200232, 0.009680068728, -2710.386913, 2710.386913,
      1936.004066, -1936.004066 },
};

} // namespace

EarthQuakerDevicesPlumerToneLevelFilter::EarthQuakerDevicesPlumerToneLevelFilter() { computeAnalogPrototype(); }

void EarthQuakerDevicesPlumerToneLevelFilter::computeAnalogPrototype()
{
    const auto h = static_cast<double> (sTaper6 (parameters[0]));
    const auto l = static_cast<double> (limitPosition (parameters[1], 0.005f, 0.995f));
    analogDenominator[0] = 22000040000000.0;
    analogDenominator[1] = 5464898736.132 + 92400127599.956 * h - 96800176000.0 * h * h;
    // Level multiplies both numerator terms, so it scales the output without moving the tone
    // curve. At h = 0 the gain goes from 0.91 l at DC to 0.18 l at high frequencies; at h = 1 it
    // rises to 5.0 l.
    analogNumerator[0] = 20000020000000.0 * l;
    analogNumerator[1] = l * (968044968.044 + 92400136400.044 * h - 88000088000.0 * h * h);
    updateCircuit();
}

KlonCentaurToneFilter::KlonCentaurToneFilter()
{
    // The results of computeAnalogPrototype for t = 0.5, written out: 481829.494 - 181155.038 -
    // 9750.001 = 290924.456. A change to that formula must be carried over here.
    analogDenominator[0] = 1650000165.0;
    analogDenominator[1] = 290924.4556124427;
    analogNumerator[0] = -1650000165.0;
    analogNumerator[1] = -404024.47823244386;
    updateCircuit();
}

void KlonCentaurToneFilter::computeAnalogPrototype()
{
    const auto t = static_cast<double> (parameters[0]);
    analogDenominator[0] = 1650000165.0;
    // The DC gain is -1 for every t; treble acts through the s terms alone, whose ratio goes from
    // -0.43 at t = 0 to -7.25 at t = 1.
    analogDenominator[1] = 481829.4942029447 - 362310.075231004 * t - 39000.0039 * t * t;
    analogNumerator[0] = -1650000165.0;
    analogNumerator[1] = -204929.4388229419 - 417690.080769004 * t + 39000.0039 * t * t;
    updateCircuit();
}

TCIntegratedPreampCompleteCircuitFilter::TCIntegratedPreampCompleteCircuitFilter() { computeAnalogPrototype(); }

void TCIntegratedPreampCompleteCircuitFilter::computeAnalogPrototype()
{
    const auto a = static_cast<double> (breakTaper (parameters[0], 0.9f));
    const auto b = static_cast<double> (breakTaper (parameters[1], 0.9f));
    const auto c = static_cast<double> (breakTaper (parameters[2], 0.1f));
    // In row 4 the entries cancel at a = 0 and a = 1, so there both s^4 coefficients are 0 and the
    // circuit is of third order.
    for (int k = 0; k <= 4; ++k)
    {
        analogDenominator[k] = circuit::evaluate (tcDenominator[k], a, b);
        analogNumerator[k] = c * circuit::evaluate (tcNumerator[k], a, b);
    }
    updateCircuit();
}

Tech21BassDriverDIEqFilter::Tech21BassDriverDIEqFilter() { computeAnalogPrototype(); }

void Tech21BassDriverDIEqFilter::computeAnalogPrototype()
{
    const auto a = static_cast<double> (breakTaper (parameters[0], 0.3f));
    const auto b = static_cast<double> (parameters[1]);
    for (int k = 0; k <= 4; ++k)
    {
        analogDenominator[k] = circuit::evaluate (tech21Denominator[k], a, b);
        analogNumerator[k] = circuit::evaluate (tech21Numerator[k], a, b);
    }
    updateCircuit();
}

} // namespace Tavrin
