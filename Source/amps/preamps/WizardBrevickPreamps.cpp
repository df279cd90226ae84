/*
 * Two tube preamps are put together from fixed tables of circuit constants, analogue filter
 * polynomials and the tube stages that read them. A block is copied to the output buffer and then
 * worked on in place, passing through filters and stages in the order of the signal path.
 * WizardPreamp picks one of two chains at construction and runs its stages above the base rate;
 * BrevickPreamp splits its path over two calls. Parameter 0 moves the gain filters, whose
 * polynomials depend on the control and on the output resistance of what drives them. Those
 * resistances tie stage records and filters together, so they have to agree.
 */
#include "amps/preamps/WizardBrevickPreamps.h"

namespace Tavrin
{

namespace
{

// Slope zero makes the continuation hold v at any finite distance from the table, so a stage
// driven past that bound stays at a constant value.
constexpr Line flat (double v) { return { 0.0, v }; }

constexpr TriodeStageSettings wizardA { .Gs = 1.47058823529412e-05,
                                        .fourGs = 5.88235294117647e-05,
                                        .GsSquared = 2.16263e-10,
                                        .Hs = 461.4987739697858,
                                        .currentCurve = "WizardA",
                                        .L = -4.4,
                                        .U = 59.20000000000057,
                                        .below = flat (-6.776264e-21),
                                        .above = flat (-6.776264e-21),
                                        .Gk = 0.00037,
                                        .inverseCk = 1470588,
                                        .RL = 96330.573241,
                                        .Vb = 328.560453,
                                        .trim = 1.026164,
                                        .designIp0 = 0.0008535005927244706,
                                        .designVk0 = 2.306758358714707,
                                        .designVp0 = 248.64901000003317,
                                        .outputResistance = 38461.53846153846 };

// The curve falls as its input rises: 330.7 V at and below L, but 0.00747 * 334 + 50.09 = 52.6 V
// at U. Past U it climbs again with a small slope. A line's intercept is its value at 0 V, not at
// the bound, so moving U means working out the intercept again.
constexpr TransferStageSettings wizardB { .curve = "WizardB",
                                          .L = -16.599999999999966,
                                          .U = 334.00000000000745,
                                          .below = flat (330.72954620809907),
                                          .above = { 0.00747344048668993, 50.08900415213018 },
                                          .trim = 1.096827,
                                          .designY0 = 299.9872805643078,
                                          .outputResistance = 91017.69514057307 };

// The output rests at 195.8 V between limits of about 290.4 V and 130.5 V. That leaves 94.6 V of
// swing upwards and 65.3 V downwards, so a large signal clips unevenly.
constexpr TransferStageSettings wizardC { .curve = "WizardC",
                                          .L = -11.199999999999976,
                                          .U = 3.5000000000000027,
                                          .below = { -6.282335e-09, 290.38093192046847 },
                                          .above = { -1.848264e-09, 130.51125656306272 },
                                          .trim = 1.033607,
                                          .designY0 = 195.76688483478006,
                                          .outputResistance = 1680.3681298795307 };

// Grid law B reads Gs and lawB, which is why fourGs, GsSquared and Hs stay at zero. Its constants
// (A, B, C, E, F in order) depend on one another: 2000 sqrt(B) = 2000 * 7.331e6 = 1.4662e10 = E,
// and C F = 1. At v = Vk the formula therefore gives Vg = Vk and meets the branch without grid
// current. Editing one constant alone opens a step there.
constexpr TriodeStageSettings brevickA { .Gs = 1.36986301369863e-05,
                                         .currentCurve = "BrevickA",
                                         .L = -12.899999999999972,
                                         .U = 59.10000000000057,
                                         .below = flat (8.673617e-19),
                                         .above = { -1.108780804445e-05, 0.00406261667410279 },
                                         .Gk = 0.001,
                                         .inverseCk = 45454.545455,
                                         .RL = 63546.816479,
                                         .Vb = 256.36409,
                                         .trim = 1.230309,
                                         .gridLawB = true,
                                         .lawB = { 1.403973e11, 5.374356e13, 5.61589e8, 1.4662e10, 1.780662e-09 },
                                         .designIp0 = 0.00124517879642921,
                                         .designVk0 = 1.2451787970195947,
                                         .designVp0 = 178.48212035707863,
                                         .outputResistance = 38461.53846153846 };

// The same lawB numbers serve brevickC, which has the same Gs. A different Gs calls for another
// set.
constexpr TriodeStageSettings brevickB { .Gs = 2.6e-05,
                                         .currentCurve = "BrevickB",
                                         .L = -13.599999999999968,
                                         .U = 59.10000000000057,
                                         .below = { 8.673617e-18, 1.18937e-16 },
                                         .above = { -1.505731716701e-05, 0.0039504845185897 },
                                         .Gk = 0.000667,
                                         .inverseCk = 45454.545455,
                                         .RL = 70249.999998,
                                         .Vb = 272.815068,
                                         .trim = 1.174825,
                                         .gridLawB = true,
                                         .lawB = { 7.397115e10, 1.584652e13, 2.958846e8, 7.961538e9, 3.379696e-09 },
                                         .designIp0 = 0.00106191782943993,
                                         .designVk0 = 1.592876744167046,
                                         .designVp0 = 199.80821705600687,
                                         .outputResistance = 38461.53846153846 };

// With inverseCk at 100000, a given current moves the cathode 2.2 times as far per sample as in
// brevickB. The output resistance appears again as brevickR3 in the filter that follows this
// stage.
constexpr TriodeStageSettings brevickC { .Gs = 2.6e-05,
                                         .currentCurve = "BrevickC",
                                         .L = -11.699999999999974,
                                         .U = 59.10000000000057,
                                         .below = flat (1.626303e-19),
                                         .above = { -1.509564530524e-05, 0.00154968992874217 },
                                         .Gk = 0.000303,
                                         .inverseCk = 100000,
                                         .RL = 154649.475849,
                                         .Vb = 222.987808,
                                         .trim = 1.187959,
                                         .gridLawB = true,
                                         .lawB = { 7.397115e10, 1.584652e13, 2.958846e8, 7.961538e9, 3.379696e-09 },
                                         .designIp0 = 0.00046466246253627,
                                         .designVk0 = 1.5333861264055504,
                                         .designVp0 = 152.66138736303236,
                                         .outputResistance = 52547.770700636946 };

// A plate curve replaces the load line, so RL and Vb are left at zero. It shares L and U with the
// current curve, and U is practically 0 V: once the grid rises above the cathode the plate stays
// at 125.5 V, while the current goes on rising along its line. From rest at 200.7 V the plate can
// move 62.1 V up and 75.2 V down.
constexpr TriodeStageSettings brevickD { .Gs = 1.9030303030303e-05,
                                         .currentCurve = "BrevickD",
                                         .L = -13.09999999999997,
                                         .U = 6.383782e-16,
                                         .below = { 6.836179e-18, 9.128103e-17 },
                                         .above = { 0.00060924165372699, 0.00201985603534823 },
                                         .Gk = 0.000667,
                                         .inverseCk = 45454.545455,
                                         .plateCurve = "BrevickDPlate",
                                         .plateBelow = 262.77986664209584,
                                         .plateAbove = 125.473732555254,
                                         .trim = 1.028006,
                                         .gridLawB = true,
                                         .lawB = { 1.010625e11, 2.859184e13, 4.0425e8, 1.069427e10, 2.473717e-09 },
                                         .designIp0 = 0.0010663759752652,
                                         .designVk0 = 1.5995639629043092,
                                         .designVp0 = 200.70154045865917,
                                         .outputResistance = 1680.3681298795307 };

// Unlike the two Wizard transfer curves this one rises with its input, from 0.06 V below L to
// 0.0759 * 308 + 2.29 = 25.7 V at U, so it does not invert.
constexpr TransferStageSettings brevickE { .curve = "BrevickE",
                                           .L = -16.99999999999997,
                                           .U = 308.00000000000153,
                                           .below = flat (0.06023990789824655),
                                           .above = { 0.07592064016675387, 2.2895276294361135 },
                                           .trim = 1.031544,
                                           .designY0 = 1.2650380658632139,
                                           .outputResistance = 630.8719621088593 };

// 1 / Gs is 10630.87 ohms, which equals brevickE's output resistance of 630.87 plus 10000. A
// change to that resistance would therefore alter Gs and, with it, the lawB constants.
constexpr TriodeStageSettings brevickF { .Gs = 9.40656611766424e-05,
                                         .currentCurve = "BrevickF",
                                         .L = -13.099999999999971,
                                         .U = 59.10000000000057,
                                         .below = flat (5.14996e-19),
                                         .above = { -6.8865840198e-06, 0.00170438528975162 },
                                         .Gk = 0.000667,
                                         .inverseCk = 45454.545455,
                                         .RL = 154277.77778,
                                         .Vb = 256.523073,
                                         .trim = 1.097345,
                                         .gridLawB = true,
                                         .lawB = { 2.044582e10, 1.64146e12, 8.17833e7, 2.562389e9, 1.222744e-08 },
                                         .designIp0 = 0.00076577246581975,
                                         .designVk0 = 1.1486587021042645,
                                         .designVp0 = 139.530057519655,
                                         .outputResistance = 48672.566371681416 };

// These three repeat the outputResistance of wizardB, brevickB and brevickC for the filters those
// stages drive. They are separate literals: a new value in a stage record does not reach the
// filter unless it is changed here too.
constexpr double wizardR2 = 91017.69514057307;
constexpr double brevickR2 = 38461.53846153846;
constexpr double brevickR3 = 52547.770700636946;

} // namespace

WizardFilter2::WizardFilter2 (double sourceResistance) : CircuitGainFilter (sourceResistance)
{
    // Called from this constructor, not the base's, because a virtual call made during base
    // construction would not reach this class's computePrototype. The source resistance is already
    // stored by then.
    computeAnalogPrototype();
}

// Fills the denominator a and the numerator b in ascending powers of s. Each coefficient is at
// most linear in R, c and d taken singly, since each stands for one resistance; a squared term
// would be a sign of a typing slip.
void WizardFilter2::computePrototype (double* a, double* b) const
{
    const double x = Taper::log (parameters[0]);
    // The control splits a fixed total of 1000000 into c, below the tap, and d, above it: x = 0.25
    // gives 250000 and 750000.
    const double c = 1000000.0 * x, d = 1000000.0 * (1.0 - x), R = sourceResistance;
    a[0] = 1171010.80942516;
    a[1] = 12367.1627331543 + 0.0257622378073535 * R + 0.0257869167956041 * c + 0.0269332486167787 * d;
    a[2] = 0.00247560987519424 + 5.69603553366656e-06 * R + 5.95666786622758e-06 * c + 1.80631982668209e-05 * d
           + 5.42937741512975e-13 * R * c + 2.57622378073536e-11 * R * d + 2.63298545371171e-11 * c * d;
    a[3] = 1.13919920380545e-12 * R + 1.13919920380545e-12 * c + 3.61480907899969e-12 * d + 1.19934949652024e-16 * R * c
           + 5.69603553366656e-15 * R * d + 6.07660281587961e-15 * c * d + 5.42937741512976e-22 * R * c * d;
    // Every term holds d, so at x = 1 both a[4] and b[4] vanish and the filter drops to third
    // order. Code that uses these arrays cannot divide by a[4] unchecked.
    a[4] = 1.13919920380545e-21 * R * d + 1.13919920380545e-21 * c * d + 1.19934949652024e-25 * R * c * d;
    // No constant term, so DC is blocked. The other b entries all carry the factor c, so the
    // output falls to silence as c reaches 0.
    b[0] = 0.0;
    b[1] = 0.0257622378073535 * c;
    b[2] = 5.69603553366656e-06 * c + 2.57622378073536e-11 * c * d;
    b[3] = 1.13919920380545e-12 * c + 5.69603553366656e-15 * c * d;
    b[4] = 1.13919920380545e-21 * c * d;
}

// The source resistance equals brevickA's outputResistance, the stage that drives this filter.
BrevickFilter2::BrevickFilter2() : CircuitGainFilter (38461.53846153846) { computeAnalogPrototype(); }

void BrevickFilter2::computePrototype (double* a, double* b) const
{
    const double x = Taper::log (parameters[0]);
    const double c = 1000000.0 * x, d = 1000000.0 * (1.0 - x), R = sourceResistance;
    // The lower part of the control with 470000 in parallel: c = 1000000 gives about 319728. The
    // divisor never falls below 470000, so c = 0 simply gives 0. From here on g takes the place of
    // c, and g + d is no longer constant.
    const double g = 470000.0 * c / (c + 470000.0);
    a[0] = 90480000000.0 + 282750.0 * g + 282750.0 * d;
    a[1] = 10946919799.2 + 4252.56 * R + 34257.387462 * g + 34251.89031 * d + 0.01328925 * R * g + 0.01328925 * R * d
           + 1.7178600000000002e-05 * g * d;
    a[2] = 147101390.07234 + 74.7905265624 * R + 465.5273923971001 * g + 464.76894881670006 * d
           + 0.00023598876071400003 * R * g + 0.00023573039457 * R * d + 2.3727344519999998e-06 * g * d
           + 8.073942e-13 * R * g * d;
    a[3] = 9864.315150063001 + 0.14779723564782002 * R + 0.11736638750991002 * g + 0.09856409010063001 * d
           + 5.015881748361001e-07 * R * g + 4.926563858469001e-07 * R * d + 5.9109767692799987e-08 * g * d
           + 2.8033958963999997e-14 * R * g * d;
    // The constant term keeps a[4] above zero at both ends of the control, so the order stays at
    // four.
    a[4] = 0.000774142875 + 1.1612143124999998e-08 * R + 1.27001657475e-06 * g + 7.74142875e-09 * d
           + 1.8972834333749998e-11 * R * g + 3.870714375e-14 * R * d + 1.2622751459999999e-11 * g * d
           + 6.311375729999999e-17 * R * g * d;
    // The fifth power is absent, but its entries are still written so that no old value remains in
    // the arrays.
    a[5] = 0.0;
    // With the two lowest powers missing, the response falls off at second order towards DC.
    b[0] = 0.0;
    b[1] = 0.0;
    b[2] = 6.431997 * g;
    b[3] = 0.09852807823188002 * g;
    b[4] = 7.74142875e-09 * g;
    b[5] = 0.0;
}

BrevickFilter5::BrevickFilter5() : CircuitGainFilter (1680.3681298795307) { computeAnalogPrototype(); }

// Neither a parameter nor sourceResistance enters, so a different resistance passed to the base
// would not change this response. In the middle of the band the gain is near b[2] / a[2] = 0.333.
void BrevickFilter5::computePrototype (double* a, double* b) const
{
    a[0] = 1.4271428571428579e+20;
    a[1] = 3.280442047714289e+18;
    a[2] = 1.6583682279642854e+16;
    a[3] = 58958035714.285736;
    b[0] = 0.0;
    b[1] = 3.567857142857143e+17;
    b[2] = 5524599428571428;
    b[3] = 441964285.71428573;
}

// The chain is settled here once: 1 selects the short one, any other value the full one. The two
// gain filters differ in their source resistance alone. gainFilterA takes wizardA's 38461.5, as
// that stage drives it, while gainFilterB takes 5000, because no tube stage precedes it.
WizardPreamp::WizardPreamp (int lowChain)
    : stageA (wizardA)
    , stageB (wizardB)
    , stageC (wizardC)
    , filter1 ({ 426609396189.8268, 439727616.3370772, 5833.436918497399 },
               { 424486961404.031, 434309971.453676, 48.2555942885497 })
    , gainFilterA (std::make_unique<WizardFilter2> (38461.53846153846))
    , gainFilterB (std::make_unique<WizardFilter2> (5000.0))
    , filter3 ({ 245987.301351761, 5153.04026004742 + 0.00541172062973875 * wizardR2,
                 0.685618665414691 + 1.45250071688877e-06 * wizardR2,
                 8.0028118952336e-08 + 5.6782700607818e-11 * wizardR2 },
               { 0, 2543.50875009442, 0.562223376956503, 8.0028118952336e-08 })
    , eq (makePeakingSection (1200.0f, 1.3f, 1.9952624f, 8.912509f))
    , chain (lowChain == 1 ? &WizardPreamp::processLowChain : &WizardPreamp::processFullChain)
{
    // All parts are registered whichever chain was chosen. The twice-rate states are not among
    // them, so reset() clears those itself.
    add (stageA);
    add (stageB);
    add (stageC);
    add (filter1);
    add (gainFilterA);
    add (gainFilterB);
    add (filter3);
    add (eq);
    // Comes last so that the multiplied rates replace whatever rate the stages had before.
    setStageRates (getSampleRate());
}

void WizardPreamp::processStage1 (const double* input, double* output, int count)
{
    // An empty or negative count leaves output untouched.
    if (count < 1)
        return;
    (this->*chain) (input, output, count);
}

void WizardPreamp::processFullChain (const double* input, double* output, int count)
{
    copy (input, output, count);
    // The wrappers are temporaries, but they hold references to the stage and its rate state.
    // storeTo writes through those references, so the memories last from block to block.
    runChain (output, count, eq, filter1, TwiceRateTriode { stageA, stageARate }, gainFilterA,
              TwiceRateTransfer { stageB, stageBRate }, filter3, lastStage());
}

// Leaves out filter1 and stageA, whose states therefore stand still, and puts the gain control
// straight after the equaliser.
void WizardPreamp::processLowChain (const double* input, double* output, int count)
{
    copy (input, output, count);
    runChain (output, count, eq, gainFilterB, TwiceRateTransfer { stageB, stageBRate }, filter3, lastStage());
}

void WizardPreamp::sampleRateChanged (float newRate)
{
    // The base goes first; in the other order, a plain rate set there could overwrite the
    // multiplied ones.
    KorvelPreampModel::sampleRateChanged (newRate);
    setStageRates (newRate);
}

// At 48000 the stages get 96000, 96000 and 192000. Each must match the rate its samples really
// arrive at, because the DC blocker and the cathode step are derived from it: stageA's blocker
// needs k = 1527.9 / 1528.9 = 0.99935, and the value for 48000 would move its corner from 10 Hz to
// 20 Hz.
void WizardPreamp::setStageRates (float rate) noexcept
{
    // Driven by a boost, the first and the last stage square a treble note off. The last, which
    // clips hardest, runs at four times the rate, the first and the second at twice: the second
    // folds back little alone, but at the rate its folds sat just below the edge of the band,
    // where the last stage mixed them down into it.
    stageA.setSampleRate (2.0f * rate);
    stageB.setSampleRate (2.0f * rate);
    stageC.setSampleRate (4.0f * rate);
}

void WizardPreamp::reset()
{
    KorvelPreampModel::reset();
    // Without these, the resampling paths would carry samples from before the reset into the next
    // block.
    stageARate.reset();
    stageBRate.reset();
    stageCOuterRate.reset();
    stageCInnerRate.reset();
}

void WizardPreamp::setParameter (int index, float value)
{
    if (index != 0)
        return;
    // Both filters follow the control, though a given instance runs just one of them.
    gainFilterA.setParameter (0, value);
    gainFilterB.setParameter (0, value);
}

// filter3 and filter4 are driven by stageB and stageC, so their denominators are written as a
// constant plus a multiple of that stage's resistance. For filter4, a[1] = 1.1014e10 + 17482.96 *
// 52547.77 = 1.1933e10.
BrevickPreamp::BrevickPreamp()
    : stageA (brevickA)
    , stageB (brevickB)
    , stageC (brevickC)
    , stageD (brevickD)
    , stageE (brevickE)
    , stageF (brevickF)
    , filter1 ({ 234227851141.275, 2903226183.640979, 27574.99510451504 },
               { 233062538460.625, 2887527580.44603, 226.875071568756 })
    , gainFilter (std::make_unique<BrevickFilter2>())
    , filter3 ({ 547149.4758600325, 65199.80611085309 + 0.025716025365421526 * brevickR2,
                 787.6900183167357 + 0.00040535386442550953 * brevickR2,
                 0.46380447200950653 + 9.57722729414982e-07 * brevickR2,
                 3.6602819438916115e-05 + 2.384757881348578e-10 * brevickR2,
                 7.135061560012993e-10 + 7.459382540013585e-15 * brevickR2 },
               { 0, 0, 12.446556276864019, 0.16189934939372658, 7.118019215522516e-06, 0 })
    , filter4 ({ 364228401159.88403, 11014070610.614986 + 17482.963255674433 * brevickR3,
                 82049616.4708557 + 303.7396405802122 * brevickR3, 1845.7697893735321 + 0.09434329107523476 * brevickR3,
                 1.8457697893735326e-06 * brevickR3 },
               { 0, 3259938387.381262, 55672191.11519148, 5.138724627537245, 0 })
{
    // The stages go into the chains without a rate wrapper, so they work at the plain rate and
    // need no multiplied one.
    add (stageA);
    add (stageB);
    add (stageC);
    add (stageD);
    add (stageE);
    add (stageF);
    add (filter1);
    add (gainFilter);
    add (filter3);
    add (filter4);
    add (filter5);
}

void BrevickPreamp::processStage1 (const double* input, double* output, int count)
{
    if (count < 1)
        return;
    copy (input, output, count);
    // Each filter stands right after the stage whose output resistance it was computed with, so
    // stages cannot be swapped without new coefficients.
    runChain (output, count, filter1, stageA, gainFilter, stageB, filter3, stageC, filter4, stageD);
}

// Picks the signal up again at stageE. The memories of stageE, filter5 and stageF advance here and
// not in processStage1.
void BrevickPreamp::processStage2 (const double* input, double* output, int count)
{
    if (count < 1)
        return;
    copy (input, output, count);
    runChain (output, count, stageE, filter5, stageF);
}

void BrevickPreamp::setParameter (int index, float value)
{
    // Other indices are ignored; filter5 has fixed coefficients and nothing to set.
    if (index == 0)
        gainFilter.setParameter (0, value);
}

} // namespace Tavrin
