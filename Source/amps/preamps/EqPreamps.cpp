/*
 * Models two tube preamps as chains of fixed filters, EQ sections, tube stages and one knob-driven
 * gain filter. The constant tables give the stages their curves, limits and resting points, and
 * the constructors hand them over. Audio is copied into the output buffer and then run through the
 * chain there, so the argument order of runChain is the signal path. The knob takes one route:
 * setParameter passes it to the gain filter, whose computePrototype turns it into new analog
 * coefficients. The second model splits its chain, with the last tube stage and an EQ section in a
 * separate call.
 */
#include "amps/preamps/EqPreamps.h"

namespace Tavrin
{

namespace
{

// Continuation of a curve past L or U: with a zero slope the result is v however far the input
// overshoots, so it can't grow with the signal.
constexpr Line flat (double v) { return { 0.0, v }; }

// The derived numbers have to change together. fourGs is 4 Gs, GsSquared is Gs squared, and 1 / Hs
// - Gs is about 0.00215215 in each triode table here. The resting point follows from the circuit:
// designVk0 = designIp0 / Gk = 0.00095825 / 5.56e-4 = 1.7235, and designVp0 = Vb - RL designIp0 +
// designVk0 = 374.9962 - 174.5240 + 1.7235 = 202.1957.
constexpr TriodeStageSettings tcrownA { .Gs = 2e-4,
                                        .fourGs = 8e-4,
                                        .GsSquared = 4e-8,
                                        .Hs = 425.1434764194445,
                                        .currentCurve = "TCrownA",
                                        .L = -4.899999999999999,
                                        .U = 99.49999999999862,
                                        .below = flat (-1.626303e-19),
                                        .above = flat (1.626303e-19),
                                        .Gk = 5.56e-4,
                                        .inverseCk = 1000000,
                                        .RL = 182127.868849,
                                        .Vb = 374.996236,
                                        .trim = 1.048673,
                                        .designIp0 = 0.00095824997656974802,
                                        .designVk0 = 1.7234711808808798,
                                        .designVp0 = 202.19568112362853,
                                        .outputResistance = 48672.566371681416 };

// Designated initializers must follow the order in which the struct declares its members, and a
// member left out, such as plateCurve here, takes its default.
constexpr TriodeStageSettings tcrownB { .Gs = 2.1052631578947e-06,
                                        .fourGs = 8.4210526315789e-06,
                                        .GsSquared = 4.432133e-12,
                                        .Hs = 464.19816535883206,
                                        .currentCurve = "TCrownB",
                                        .L = -5.099999999999998,
                                        .U = 102.29999999999846,
                                        .below = flat (-2.168404e-19),
                                        .above = flat (-2.168404e-19),
                                        .Gk = 5.56e-4,
                                        .inverseCk = 1000000,
                                        .RL = 95430.573245,
                                        .Vb = 386.050848,
                                        .trim = 1.026164,
                                        .designIp0 = 0.0012485271925300079,
                                        .designVk0 = 2.2455525045502975,
                                        .designVp0 = 269.14873480944112,
                                        .outputResistance = 38461.53846153846 };

// designY0 sits only 8.92 under the value held below L (391.30 - 382.38), so a swing towards that
// end is flattened early. Past U the output follows a sloped line, not a constant.
constexpr TransferStageSettings tcrownC { .curve = "TCrownC",
                                          .L = -5.099999999999998,
                                          .U = 394.0000000000211,
                                          .below = flat (391.29669859718797),
                                          .above = { 0.03199927196759927, 147.05814693330763 },
                                          .trim = 1.294827,
                                          .designY0 = 382.37580396790202,
                                          .outputResistance = 97292.99652723939 };

// The plate side comes from a curve of its own, so RL and Vb are left out and plateBelow and
// plateAbove cover the ends. The cathode relation still holds: 0.00100687 / 5.56e-4 = 1.8109.
constexpr TriodeStageSettings tcrownD { .Gs = 4.5454545454545e-06,
                                        .fourGs = 1.81818181818182e-05,
                                        .GsSquared = 2.066116e-11,
                                        .Hs = 463.67294800374674,
                                        .currentCurve = "TCrownD",
                                        .L = -4.5,
                                        .U = 1.0000000000000007,
                                        .below = flat (0.0),
                                        .above = { 0.00020172194592296, 0.001671562965608 },
                                        .Gk = 5.56e-4,
                                        .inverseCk = 1000000,
                                        .plateCurve = "TCrownDPlate",
                                        .plateBelow = 338.553435168509,
                                        .plateAbove = 134.21938562522928,
                                        .trim = 1.050422,
                                        .W = DcBlocker::eightyHertz,
                                        .designIp0 = 0.001006866302184503,
                                        .designVk0 = 1.810910615439737,
                                        .designVp0 = 214.68832922766148 };

// outputResistance is also the number that Vh4Filter2 passes to its base class, because that
// filter follows this stage. Change both together.
constexpr TriodeStageSettings vh4A { .Gs = 2e-4,
                                     .fourGs = 8e-4,
                                     .GsSquared = 4e-8,
                                     .Hs = 425.1434764194445,
                                     .currentCurve = "Vh4A",
                                     .L = -4.6,
                                     .U = 75.3,
                                     .below = flat (1.897354e-19),
                                     .above = flat (1.897354e-19),
                                     .Gk = 4.55e-4,
                                     .inverseCk = 21276.595745,
                                     .RL = 98974.193544,
                                     .Vb = 343.887677,
                                     .trim = 1.082192,
                                     .designIp0 = 0.00099565821063830082,
                                     .designVk0 = 2.1882598036050642,
                                     .designVp0 = 247.53146836021716,
                                     .outputResistance = 41095.890410958906 };

// designVk0 is lower than in vh4A although designIp0 is higher, because Gk is about three times as
// large: 0.00156920 / 1.471e-3 = 1.0668.
constexpr TriodeStageSettings vh4B { .Gs = 1e-5,
                                     .fourGs = 4e-5,
                                     .GsSquared = 1e-10,
                                     .Hs = 462.50321946974987,
                                     .currentCurve = "Vh4B",
                                     .L = -4.400000000000001,
                                     .U = 228.4999999999913,
                                     .below = flat (-1.084202e-19),
                                     .above = flat (-1.084202e-19),
                                     .Gk = 1.471e-3,
                                     .inverseCk = 1000000,
                                     .RL = 97454.193548,
                                     .Vb = 330.557105,
                                     .trim = 1.082192,
                                     .designIp0 = 0.0015691961008613849,
                                     .designVk0 = 1.0667546572817173,
                                     .designVp0 = 178.69911912916936,
                                     .outputResistance = 41095.890410958906 };

// U is slightly negative, so the sloped line in above takes over before the curve's argument
// reaches zero.
constexpr TriodeStageSettings vh4C { .Gs = 2.1276595744681e-06,
                                     .fourGs = 8.5106382978723e-06,
                                     .GsSquared = 4.526935e-12,
                                     .Hs = 464.1933394305782,
                                     .currentCurve = "Vh4C",
                                     .L = -4.200000000000002,
                                     .U = -0.10000000000000014,
                                     .below = flat (0.0),
                                     .above = { 0.0005342511383477, 0.00213346663875317 },
                                     .Gk = 1.471e-3,
                                     .inverseCk = 454545.454545,
                                     .plateCurve = "Vh4CPlate",
                                     .plateBelow = 299.67062260581423,
                                     .plateAbove = 130.85408102785993,
                                     .trim = 1.044046,
                                     .designIp0 = 0.0015691837378961108,
                                     .designVk0 = 1.0667462528185565,
                                     .designVp0 = 179.91101526706609 };

// Both ends are held constant. From designY0 there is room for 139.78 towards the upper value and
// 82.47 towards the lower, so the two halves of a wave are limited unequally.
constexpr TransferStageSettings vh4E { .curve = "Vh4E",
                                       .L = -4.300000000000001,
                                       .U = 16.199999999999964,
                                       .below = flat (316.7757138319132),
                                       .above = flat (94.52604124532492),
                                       .trim = 1.018931,
                                       .designY0 = 177.00001223186979 };

} // namespace

// The base class gets stageA's output resistance, since that stage drives this filter. The
// prototype is computed in this body because a virtual call made while the base is being
// constructed could not reach this class's computePrototype.
TCrownFilter2::TCrownFilter2() : CircuitGainFilter (48672.566371681416) { computeAnalogPrototype(); }

// Writes the analog transfer function: b is the numerator, a the denominator, and the index is the
// power of s. The pot position enters squared, so blending the coefficients of two knob settings
// would not give those of a setting in between.
void TCrownFilter2::computePrototype (double* a, double* b) const
{
    const double x = Taper::log (parameters[0]);
    const double x2 = x * x;
    // This term does not depend on the pot, so the gain at 0 Hz is proportional to x: b[0] / a[0]
    // = 0.6243 x.
    a[0] = 1.195961332212863e18;
    a[1] = 2304021587859568 + 437028905180264.5 * x - 831222887422631 * x2;
    a[2] = 1215109068610.581 + 1321114320314.252 * x - 1672043133423.603 * x2;
    a[3] = 115305540.2703308 + 857196574.0160018 * x - 913055155.623136 * x2;
    a[4] = 2464.922195139939 + 54519.5148427875 * x - 56983.79921078164 * x2;
    // At x = 1 the first two numbers add up to the third, so the highest power cancels to rounding
    // and the filter is in effect of fourth order.
    a[5] = 2.643551667686425e-05 + 0.0005849561124494884 * x - 0.0006113916291263526 * x2;
    // The numerator terms that are not zero all contain x as a factor, so x = 0 silences the
    // output.
    b[0] = 7.46667083144096e17 * x;
    b[1] = 2140773245352866 * x - 746667083144096 * x2;
    b[2] = 2036612773986.232 * x - 1394106162208.77 * x2;
    b[3] = 642564391.5322188 * x - 642506611.777462 * x2;
    b[4] = 57.7797547568265 * x * (1.0 - x);
    b[5] = 0.0;
}

Vh4Filter2::Vh4Filter2() : CircuitGainFilter (41095.890410958906) { computeAnalogPrototype(); }

// The coefficients are linear in x, and the denominator is a sum of positive parts, so none of its
// terms can reach zero between x = 0 and x = 1.
void Vh4Filter2::computePrototype (double* a, double* b) const
{
    const float p = parameters[0];
    // Audio-like taper without a logarithm: p = 0 gives 0, p = 0.5 gives 0.5 / 6.5 = 0.077 and p =
    // 1 gives 1. The divisor falls from 12 to 1 on the way and would reach zero at p = 12/11, so
    // the formula relies on a knob range of 0 to 1.
    const double x = Taper::clampPot (p / (12.0f - 11.0f * p));
    a[0] = 764815373846.304 + 57126932273.39014 * x;
    a[1] = 765706416.4900306 + 459092987.3442404 * x;
    a[2] = 193835.3599465423 + 220982.5245642634 * x;
    a[3] = 1.327868243881883 + 8.244084809542791 * x;
    b[0] = 0.0;
    b[1] = 377037754.146915 * x;
    b[2] = 178758.764655898 * x;
    b[3] = 0.01628733834844952 * x;
}

// Each fixed filter lists its denominator first, then its numerator, from the constant term
// upwards. filter1 passes 0 Hz at 0.995, while the zero that opens the numerators of filter3 and
// filter4 keeps a steady offset from reaching the next stage.
TCrownPreamp::TCrownPreamp()
    : stageA (tcrownA)
    , stageB (tcrownB)
    , stageC (tcrownC)
    , stageD (tcrownD)
    , eq1 (makePeakingSection (1000.0f, 0.8999999761581421f, 1.5848932266235352f, 2.818382978439331f))
    , eq2 (makePeakingSection (120.0f, 1.0f, 0.8413951396942139f, 1.0f))
    , filter1 ({ 426609396189.8268, 439727616.3370772, 5833.436918497399 },
               { 424486961404.031, 434309971.453676, 48.2555942885497 })
    , gainFilter (std::make_unique<TCrownFilter2>())
    , filter3 ({ 4109933.34719516, 124332.22803391011, 9.65038301043511, 7.554286559827453e-06 },
               { 0, 82198.6677658899, 6.20533390584716, 0 })
    , filter4 (
          { 465763.567159161, 4564.189221142669, 4.8886828501510475, 0.0005847327841454641, 1.3745963139287561e-08 },
          { 0, 3074.03963640318, 3.35697542121076, 3.92042270426919e-07, 0 })
{
    // The calls are grouped by kind and do not follow the signal path, which is set in
    // processStage1.
    add (stageA);
    add (stageB);
    add (stageC);
    add (stageD);
    add (eq1);
    add (eq2);
    add (filter1);
    add (gainFilter);
    add (filter3);
    add (filter4);
}

void TCrownPreamp::processStage1 (const double* input, double* output, int count)
{
    if (count < 1)
        return;
    // The chain works in place, so the input is left unchanged as long as the two buffers are
    // distinct.
    copy (input, output, count);
    // Both EQ sections come before the first triode, so they shape what gets distorted. gainFilter
    // has to stay directly after stageA, whose output resistance it was built with.
    runChain (output, count, eq1, eq2, filter1, stageA, gainFilter, stageB, filter3, stageC, filter4, stageD);
}

void TCrownPreamp::setParameter (int index, float value)
{
    // Other indices are ignored, including 1, although the filter type has a second parameter.
    if (index == 0)
        gainFilter.setParameter (0, value);
}

// eq1 has the same settings as in TCrownPreamp. make_unique hands the gain filter to the smoother,
// which owns it from then on.
Vh4Preamp::Vh4Preamp()
    : stageA (vh4A)
    , stageB (vh4B)
    , stageC (vh4C)
    , stageE (vh4E)
    , eq1 (makePeakingSection (1000.0f, 0.8999999761581421f, 1.5848932266235352f, 2.818382978439331f))
    , eq2 (makePeakingSection (22000.0f, 0.07000000029802322f, 1.6788040399551392f, 1.0f))
    , filter1 ({ 385179071211.8448, 16551752614.36062, 22046.01636432841 },
               { 383262757443.789, 16469093842.8418, 1500.97476464606 })
    , gainFilter (std::make_unique<Vh4Filter2>())
    , filter3 ({ 250310.619093561, 935.922194812693, 0.7691521356892455, 5.6354640204993215e-05 },
               { 0, 588.229966634468, 0.636692092085592, 6.25313681880998e-08 })
{
    add (stageA);
    add (stageB);
    add (stageC);
    add (stageE);
    add (eq1);
    add (eq2);
    add (filter1);
    add (gainFilter);
    add (filter3);
}

void Vh4Preamp::processStage1 (const double* input, double* output, int count)
{
    if (count < 1)
        return;
    copy (input, output, count);
    // stageE and eq2 are not in this chain, because they belong after the tone stack.
    runChain (output, count, eq1, filter1, stageA, gainFilter, stageB, filter3, stageC);
}

// Runs the part behind the tone stack. Its two processors appear in no other chain, so their state
// moves on just when this is called.
void Vh4Preamp::processStage2 (const double* input, double* output, int count)
{
    if (count < 1)
        return;
    copy (input, output, count);
    runChain (output, count, stageE, eq2);
}

void Vh4Preamp::setParameter (int index, float value)
{
    if (index == 0)
        gainFilter.setParameter (0, value);
}

} // namespace Tavrin
