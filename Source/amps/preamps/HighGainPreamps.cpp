/*
 * Models three high-gain tube preamps as chains in which filters alternate with tube stages.
 * Constant tables describe the stages, and each model has one gain filter that turns the knob into
 * analog coefficients through its computePrototype. The process calls copy the input to the output
 * buffer and run the chain there, so the order of runChain's arguments is the signal path. The
 * first model keeps its last stage for processStage2. The third runs the stages after its first
 * triode at twice the sample rate, so it also has to set the doubled rates and clear the
 * rate-conversion states itself.
 */
#include "amps/preamps/HighGainPreamps.h"

#include <initializer_list>

namespace Tavrin
{

namespace
{

// Makes a line with zero slope, so past the end of a curve the output stays at v for an input of
// any size.
constexpr Line flat (double v) { return { 0.0, v }; }

// ---- Uber -----------------------------------------------------------------------------

constexpr TriodeStageSettings uberA { .Gs = 1.36986301369863e-05,
                                      .fourGs = 5.47945205479452e-05,
                                      .GsSquared = 1.876525e-10,
                                      .Hs = 461.7133994409456,
                                      .currentCurve = "UberA",
                                      .L = -3.8000000000000025,
                                      .U = 72.60000000000015,
                                      .below = flat (-2.710505e-20),
                                      .above = flat (-2.710505e-20),
                                      .Gk = 5.56e-4,
                                      .inverseCk = 21276.595745,
                                      .RL = 134152.941173,
                                      .Vb = 270.912664,
                                      .trim = 1.092784,
                                      .designIp0 = 0.0007996470940466629,
                                      .designVk0 = 1.4382141979274548,
                                      .designVp0 = 165.0758686311251,
                                      .outputResistance = 46391.75257731959 };

// The derived numbers belong together. In each triode table of this file fourGs is 4 Gs, GsSquared
// is Gs squared and 1 / Hs - Gs is about 0.00215215. designVk0 is designIp0 / Gk = 0.000850736 /
// 4.17e-4 = 2.0401, and designVp0 is Vb - RL designIp0 + designVk0 = 286.2951 - 64.3996 + 2.0401 =
// 223.9356. After a change to Gk, RL or Vb the resting point has to be worked out again.
constexpr TriodeStageSettings uberB { .Gs = 8.7418889689978e-06,
                                      .fourGs = 3.49675558759913e-05,
                                      .GsSquared = 7.642062e-11,
                                      .Hs = 462.77249771688963,
                                      .currentCurve = "UberB",
                                      .L = -3.9000000000000017,
                                      .U = 58.100000000000556,
                                      .below = flat (3.523657e-19),
                                      .above = flat (3.523657e-19),
                                      .Gk = 4.17e-4,
                                      .inverseCk = 2127660,
                                      .RL = 75698.676743,
                                      .Vb = 286.295085,
                                      .trim = 1.140108,
                                      .designIp0 = 0.0008507364760578615,
                                      .designVk0 = 2.0401354341915616,
                                      .designVp0 = 223.93559493960854,
                                      .outputResistance = 38461.53846153846 };

// m multiplies the current on the cathode side alone: designVk0 = 2.0005 x 0.000745787 / 6.67e-4 =
// 2.2368. The drop across RL counts the current once: designVp0 = 295.918 - 63.732 + 2.237 =
// 234.423.
constexpr TriodeStageSettings uberC { .Gs = 2.6e-05,
                                      .fourGs = 1.04e-4,
                                      .GsSquared = 6.76e-10,
                                      .Hs = 459.10581280575093,
                                      .currentCurve = "UberC",
                                      .L = -4.000000000000002,
                                      .U = 48.50000000000042,
                                      .below = flat (2.710505e-19),
                                      .above = flat (2.710505e-19),
                                      .Gk = 6.67e-4,
                                      .inverseCk = 454545.454545,
                                      .m = 2.0004999999999997,
                                      .RL = 85456.140342,
                                      .Vb = 295.918083,
                                      .trim = 1.141447,
                                      .designIp0 = 0.000745786808615865,
                                      .designVk0 = 2.236801365271433,
                                      .designVp0 = 234.4228221829818,
                                      .outputResistance = 66480.25217576684 };

// The output falls from 268.92 at the low end to 124.69 at the high end. From designY0 that leaves
// 88.13 upwards and 56.11 downwards, so the two halves of a wave are limited unequally.
constexpr TransferStageSettings uberD { .curve = "UberD",
                                        .L = -3.800000000000002,
                                        .U = 1.6000000000000008,
                                        .below = flat (268.9236332080711),
                                        .above = flat (124.68814045907794),
                                        .trim = 1.039175,
                                        .designY0 = 180.79780366566303 };

// The interval is symmetric about zero and far wider than that of uberD. Both ends continue on
// sloped lines, so this stage goes on following its input past L and U.
constexpr TransferStageSettings uberE { .curve = "UberE",
                                        .L = -383.0000000000186,
                                        .U = 383.0000000000186,
                                        .below = { 0.01747348605736712, 0.7951553907876598 },
                                        .above = { 0.4914076230123802, 86.8035174903146 },
                                        .trim = 1.008959,
                                        .designY0 = 4.4093321757580055 };

// ---- Evh5153 --------------------------------------------------------------------------

constexpr TriodeStageSettings evhA { .Gs = 1.20481927710843e-05,
                                     .fourGs = 4.81927710843373e-05,
                                     .GsSquared = 1.451589e-10,
                                     .Hs = 462.0655067786236,
                                     .currentCurve = "Evh5153A",
                                     .L = -3.500000000000002,
                                     .U = 67.10000000000046,
                                     .below = flat (0.0),
                                     .above = flat (0.0),
                                     .Gk = 5.56e-4,
                                     .inverseCk = 1000000,
                                     .RL = 154577.777775,
                                     .Vb = 249.736538,
                                     .trim = 1.097345,
                                     .designIp0 = 0.0007033266607090696,
                                     .designVk0 = 1.264976008469588,
                                     .designVp0 = 142.28284174615018,
                                     .outputResistance = 48672.566371681416 };

// The drop across RL at rest is 90.366, which gives designVp0 = 290.131 - 90.366 + 1.718 =
// 201.483. Members that are not named, such as m, keep the defaults of the struct.
constexpr TriodeStageSettings evhB { .Gs = 2.0833333333333e-06,
                                     .fourGs = 8.3333333333333e-06,
                                     .GsSquared = 4.340278e-12,
                                     .Hs = 464.20289084414526,
                                     .currentCurve = "Evh5153B",
                                     .L = -4.000000000000002,
                                     .U = 77.49999999999987,
                                     .below = flat (9.486769e-20),
                                     .above = flat (9.486769e-20),
                                     .Gk = 5.56e-4,
                                     .inverseCk = 1000000,
                                     .RL = 94605.755392,
                                     .Vb = 290.130922,
                                     .trim = 1.029815,
                                     .designIp0 = 0.0009551860762072603,
                                     .designVk0 = 1.7179605687181323,
                                     .designVp0 = 201.48278228920978,
                                     .outputResistance = 38461.53846153846 };

// RL is about twice that of evhB, so a smaller current still drops more voltage: 148.045 at rest,
// and designVp0 = 311.688 - 148.045 + 1.438 = 165.081.
constexpr TriodeStageSettings evhD { .Gs = 4.5454545454545e-06,
                                     .fourGs = 1.81818181818182e-05,
                                     .GsSquared = 2.066116e-11,
                                     .Hs = 463.67294800374674,
                                     .currentCurve = "Evh5153D",
                                     .L = -4.200000000000002,
                                     .U = 83.09999999999955,
                                     .below = flat (1.355253e-19),
                                     .above = flat (1.355253e-19),
                                     .Gk = 5.56e-4,
                                     .inverseCk = 1000000,
                                     .RL = 185133.33333,
                                     .Vb = 311.687945,
                                     .trim = 1.044248,
                                     .designIp0 = 0.0007996684813566365,
                                     .designVk0 = 1.4382526643104594,
                                     .designVp0 = 165.0809061518174,
                                     .outputResistance = 48672.566371681416 };

// designY0 lies only 14.01 below the value held under L (292.76 - 278.75), so a swing towards that
// end soon meets the flat part. The other direction has much more room, which makes the stage
// strongly asymmetric.
constexpr TransferStageSettings evhC { .curve = "Evh5153C",
                                       .L = -4.000000000000002,
                                       .U = 297.09999999999906,
                                       .below = flat (292.75524527040005),
                                       .above = { 0.267943749863885, 41.90453689951894 },
                                       .trim = 1.286125,
                                       .designY0 = 278.74755466272427,
                                       .outputResistance = 94421.13470549617 };

// Here designY0 is 141.99 away from the flat value, about ten times the room that evhC has, so
// this stage limits far more evenly. No filter follows it in the chain, and outputResistance is
// left at its default.
constexpr TransferStageSettings evhE { .curve = "Evh5153E",
                                       .L = -4.300000000000001,
                                       .U = 341.00000000000904,
                                       .below = flat (320.17513799272706),
                                       .above = { 0.04115551234277378, 4.2100765437853145 },
                                       .trim = 1.079684,
                                       .designY0 = 178.1874424885879 };

// ---- Pv5150 ---------------------------------------------------------------------------

constexpr TriodeStageSettings pvA { .Gs = 1.05263157894737e-05,
                                    .fourGs = 4.21052631578947e-05,
                                    .GsSquared = 1.108033e-10,
                                    .Hs = 462.3906630643183,
                                    .currentCurve = "Pv5150A",
                                    .L = -4.300000000000001,
                                    .U = 84.19999999999949,
                                    .below = flat (-1.084202e-19),
                                    .above = flat (-1.084202e-19),
                                    .Gk = 5.49e-4,
                                    .inverseCk = 1000000,
                                    .RL = 91983.934423,
                                    .Vb = 319.23304,
                                    .trim = 1.07971,
                                    .designIp0 = 0.0010464884838926642,
                                    .designVk0 = 1.9061721018080926,
                                    .designVp0 = 224.87908402500059,
                                    .outputResistance = 39855.072463768112 };

// averagedCurrent is set in this table and in pvD, the two triodes that run at twice the sample
// rate; pvA runs at the plain rate and leaves it out. The resting point obeys the same relation as
// elsewhere: 333.1315 - 102.8866 + 1.9634 = 232.2083.
constexpr TriodeStageSettings pvB { .Gs = 2.1276595744681e-06,
                                    .fourGs = 8.5106382978723e-06,
                                    .GsSquared = 4.526935e-12,
                                    .Hs = 464.1933394305782,
                                    .currentCurve = "Pv5150B",
                                    .L = -4.5,
                                    .U = 87.69999999999929,
                                    .below = flat (-1.761829e-19),
                                    .above = flat (-1.761829e-19),
                                    .Gk = 5.49e-4,
                                    .inverseCk = 1000000,
                                    .RL = 95450.573245,
                                    .Vb = 333.131497,
                                    .trim = 1.026164,
                                    .averagedCurrent = true,
                                    .designIp0 = 0.0010779046805947201,
                                    .designVk0 = 1.9633965038154808,
                                    .designVp0 = 232.20827383758086,
                                    .outputResistance = 38461.53846153846 };

// Gs and the three values derived from it equal those of evhD, so they can be checked against each
// other. Gk, RL and Vb differ, hence the separate resting point: 347.675 - 163.178 + 1.605 =
// 186.102.
constexpr TriodeStageSettings pvD { .Gs = 4.5454545454545e-06,
                                    .fourGs = 1.81818181818182e-05,
                                    .GsSquared = 2.066116e-11,
                                    .Hs = 463.67294800374674,
                                    .currentCurve = "Pv5150D",
                                    .L = -4.6,
                                    .U = 91.39999999999908,
                                    .below = flat (-8.131516e-20),
                                    .above = flat (-8.131516e-20),
                                    .Gk = 5.49e-4,
                                    .inverseCk = 1000000,
                                    .RL = 185153.33333,
                                    .Vb = 347.674809,
                                    .trim = 1.044248,
                                    .averagedCurrent = true,
                                    .designIp0 = 0.00088131092087687655,
                                    .designVk0 = 1.6053022238194299,
                                    .designVp0 = 186.10245652333384,
                                    .outputResistance = 48672.566371681416 };

// The most lopsided stage of this model: designY0 is just 7.82 below the flat value (337.63 -
// 329.81), while the sloped line past U starts only at 340.
constexpr TransferStageSettings pvC { .curve = "Pv5150C",
                                      .L = -4.5,
                                      .U = 340.0000000000088,
                                      .below = flat (337.63118264945325),
                                      .above = { 0.39357438811967005, 69.95325104870291 },
                                      .trim = 1.294827,
                                      .designY0 = 329.81408539264777,
                                      .outputResistance = 97292.99652723939 };

// filter6 follows this stage, so an outputResistance is given, unlike in uberE and evhE, which end
// their chains.
constexpr TransferStageSettings pvE { .curve = "Pv5150E",
                                      .L = -4.799999999999999,
                                      .U = 380.0000000000179,
                                      .below = flat (362.14323072099336),
                                      .above = { 0.04123936288308045, 4.561524290446741 },
                                      .trim = 1.059763,
                                      .designY0 = 199.80896454819327,
                                      .outputResistance = 119526.62926289414 };

// Outside its interval stage F holds the curve's end values: the interval bounds
// themselves (-52.3 V and 380 V) would jump by hundreds of volts.
constexpr TransferStageSettings pvF { .curve = "Pv5150F",
                                      .L = -52.30000000000047,
                                      .U = 380.0000000000179,
                                      .below = flat (361.9302455954624),
                                      .above = flat (52.2604),
                                      .trim = 1.026958,
                                      .designY0 = 271.58147357277426 };

} // namespace

// ---- Gain filters ----------------------------------------------------------------------

UberFilter2::UberFilter2() : CircuitGainFilter (46391.75257731959) { computeAnalogPrototype(); }

// b is the numerator and a the denominator, indexed by the power of s. The squared terms come from
// the pot, whose two parts x and 1 - x get multiplied together.
void UberFilter2::computePrototype (double* a, double* b) const
{
    const double x = Taper::log (parameters[0]);
    // The pot loads the circuit more as it is turned up: this term grows from 5.14e10 at x = 0 to
    // 2.41e11 at x = 1.
    a[0] = 51439733333.33333 + 189116666666.6667 * x;
    // a[1] to a[4] curve downwards in x, so on the pot's range each is smallest at one of the two
    // ends. Both ends are positive, here 1.66e8 and 2.34e8, so none of the four changes sign in
    // between.
    a[1] = 166309040.2639844 + 583453073.6748447 * x - 515592728.3105026 * x * x;
    a[2] = 67725.59387874426 + 297458.9640286499 * x - 303386.3966652546 * x * x;
    a[3] = 3.717930175332734 + 41.65178357942485 * x - 42.78449793037945 * x * x;
    a[4] = 1.568465982130369e-05 + 0.001487616333344523 * x - 0.001492844553284957 * x * x;
    // Zero at both ends of the pot and at most 1.44e-9 at x = 0.5, so the filter drops to fourth
    // order at either stop.
    a[5] = 5.751041934478022e-09 * x * (1.0 - x);
    // With no constant term the filter blocks a steady offset from stageA. The other numerator
    // terms contain x or are zero, so x = 0 gives silence.
    b[0] = 0.0;
    b[1] = 27682831.05022831 * x;
    b[2] = 26443.62943332028 * x - 15225.55707762557 * x * x;
    // At x = 1 the two constants nearly cancel and leave 0.000908. Rounding them to three decimals
    // would leave 0.001, an error of ten percent, so keep all their digits.
    b[3] = 6.170847934966734 * x - 6.169939795632096 * x * x;
    b[4] = 4.994766340508807e-07 * x * (1.0 - x);
    b[5] = 0.0;
}

Evh5153Filter2::Evh5153Filter2() : CircuitGainFilter (48672.566371681416) { computeAnalogPrototype(); }

// The pot has a load across its x part, so its two parts no longer add up to a constant. The
// coefficients are therefore written in two variables, u and v, with a product term u v.
void Evh5153Filter2::computePrototype (double* a, double* b) const
{
    const float p = parameters[0];
    // Two straight pieces that meet at p = 0.5, where both give 0.1, so the knob has no jump
    // there. p = 0.25 gives 0.05, p = 0.75 gives 0.55 and p = 1 gives 1. The lower half of the
    // travel thus covers a tenth of the pot.
    const double x = Taper::clampPot (p <= 0.5f ? 0.2f * p : 0.1f + 1.8f * (p - 0.5f));
    // The x part of a 1 megohm pot in parallel with 1 megohm. The divisor is at least 1e6 for x
    // from 0 up, so x = 0 gives a plain 0.
    const double upper = (x * 1.0e6) * 1.0e6 / (x * 1.0e6 + 1.0e6);
    // In units of 1 megohm, u = x / (1 + x). x = 0.1 gives u = 0.091 and v = 0.9, and x = 1 gives
    // u = 0.5 and v = 0, so u never gets past a half.
    const double u = upper / 1.0e6, v = 1.0 - x;
    a[0] = 338568299034.0 * (1.0 + u + v);
    a[1] = 331304726.9838386 + 513698748.6721976 * u + 829000126.5638194 * v + 361835220.1763778 * u * v;
    a[2] = 54994.52543176297 + 250941.6866163918 * u + 538372.265647463 * v + 568508.3495618819 * u * v;
    a[3] = 2.739503835527343 + 30.20410502983412 * u + 80.2496757987355 * v + 276.2613302343815 * u * v;
    a[4] = 2.549675105811627e-05 + 0.0009773421427473037 * u + 0.00366379514794964 * v + 0.03212726855268546 * u * v;
    // Both parts contain v, so this term vanishes at x = 1. b[5] does the same, and the filter
    // becomes one of fourth order there.
    a[5] = 2.549675105811628e-08 * v + 9.773421427473045e-07 * u * v;
    // No constant term, so 0 Hz is blocked. The remaining numerator terms all contain u, which
    // makes x = 0 silent.
    b[0] = 0.0;
    b[1] = 159127100.54598 * u;
    b[2] = 140395.542600969 * u + 159127.10054598 * u * v;
    b[3] = 7.428806299393259 * u + 140.395542600969 * u * v;
    b[4] = 6.646968616308409e-07 * u + 0.00742880629939326 * u * v;
    b[5] = 6.64696861630841e-10 * u * v;
}

Pv5150Filter2::Pv5150Filter2() : CircuitGainFilter (39855.072463768112) { computeAnalogPrototype(); }

// Also written in u and v, but here the load sits across the 1 - x part of the pot, the opposite
// side from Evh5153Filter2.
void Pv5150Filter2::computePrototype (double* a, double* b) const
{
    const double x = Taper::log (parameters[0]);
    // The 1 - x part in parallel with 1 megohm. For x up to 1 the divisor stays at or above 1e6,
    // so full gain gives 0 and not a division by zero.
    const double lower = ((1.0 - x) * 1.0e6) * 1.0e6 / ((1.0 - x) * 1.0e6 + 1.0e6);
    // v works out as (1 - x) / (2 - x): 0.5 at x = 0, 0.333 at x = 0.5 and 0 at x = 1. u is the
    // bare pot position because nothing is in parallel with that part.
    const double u = x, v = lower / 1.0e6;
    // u + v rises from 0.5 to 1 over the knob's travel, so this term stays well away from zero.
    a[0] = 341430380896.065 + 341430377481.7609 * (u + v);
    a[1] = 4478046731.425892 + 12012988419.53568 * u + 12330945447.25488 * v + 364903730.4238472 * u * v;
    a[2] = 3946293.166657731 + 18538073.93146187 * u + 22686640.68640921 * v + 12858882.16260942 * u * v;
    a[3] = 509.3175884854068 + 8194.282835367054 * u + 11605.83428089242 * v + 20528.85905465636 * u * v;
    a[4] = 0.01788256541193427 + 0.5045710916426777 * u + 0.9758899767815944 * v + 9.185703549572777 * u * v;
    // v is a common factor, so at full gain this term and b[5] are both zero and the order falls
    // to four.
    a[5] = 1.788256541193427e-05 * v + 0.0005045710916426776 * u * v;
    b[0] = 0.0;
    // This term and those after it contain u, so the knob at zero mutes the signal completely.
    b[1] = 7511468379.71343 * u;
    b[2] = 14019586.3507761 * u + 7511468.379713429 * u * v;
    b[3] = 6465.88311479956 * u + 14019.5863507761 * u * v;
    b[4] = 0.000581468246419838 * u + 6.46588311479956 * u * v;
    b[5] = 5.814682464198381e-07 * u * v;
}

// ---- Uber -----------------------------------------------------------------------------

UberPreamp::UberPreamp()
    : stageA (uberA)
    , stageB (uberB)
    , stageC (uberC)
    , stageD (uberD)
    , stageE (uberE)
    , filter1 ({ 378536205882.3529, 1681849576.5992708, 205036.91420029418, 0 },
               { 376652941176.4706, 1649244827.647059, 1707.5514705882356, 0 })
    , gainFilter (std::make_unique<UberFilter2>())
    , filter3 ({ 2.8852855e17, 2838036901286462, 4985389164063.864, 342076270.00469095, 118.24250459861912 },
               { 0, 958379495700000, 2157667481251.1282, 124880259.62301122, 0 })
    , filter4 ({ 244329.900990099, 2922.8851585765165, 0.321690349950853, 7.890354871878156e-06 },
               { 0, 2526.371176237624, 0.00035705555643564355, 0 })
{
    // The order of these calls is by kind. The signal order is written in the two process calls,
    // so a new processor has to be entered in both places.
    add (stageA);
    add (stageB);
    add (stageC);
    add (stageD);
    add (stageE);
    add (filter1);
    add (gainFilter);
    add (filter3);
    add (filter4);
}

void UberPreamp::processStage1 (const double* input, double* output, int count)
{
    // With nothing to process, output is left as it was and no filter state moves.
    if (count < 1)
        return;
    // The stages work on output itself, so the input keeps its contents if the buffers do not
    // overlap.
    copy (input, output, count);
    // gainFilter comes right after stageA because its coefficients were set up for that stage's
    // output resistance. filter3 and filter4 have a zero constant term in the numerator, so the
    // high resting voltage of one stage cannot shift the next.
    runChain (output, count, filter1, stageA, gainFilter, stageB, filter3, stageC, filter4, stageD);
}

void UberPreamp::processStage2 (const double* input, double* output, int count)
{
    if (count < 1)
        return;
    copy (input, output, count);
    // stageE is in no other chain. Adding it to processStage1 as well would run the same state
    // twice per block.
    runChain (output, count, stageE);
}

void UberPreamp::setParameter (int index, float value)
{
    // Index 0 is the gain knob, and other indices are ignored without an error. The value goes to
    // the smoother, not straight to the filter inside it.
    if (index == 0)
        gainFilter.setParameter (0, value);
}

// ---- Evh5153 --------------------------------------------------------------------------

Evh5153Preamp::Evh5153Preamp()
    : stageA (evhA)
    , stageB (evhB)
    , stageC (evhC)
    , stageD (evhD)
    , stageE (evhE)
    , filter1 ({ 5.468614730977969e17, 646974236261926, 66969774199.53923, 803238.7937218489, 0.7692943424014368 },
               { 5.1983029762148e17, 607595246205975, 50705858338.0336, 3352.53653640576, 0 })
    , gainFilter (std::make_unique<Evh5153Filter2>())
    , filter3 ({ 847903879146.2, 1197312763.4747791, 87580.7465120168, 0.0625799296699929 },
               { 0, 695281180.899884, 51405.1676447057, 0 })
    , filter4 ({ 2078458.63034, 6589.93648600419, 5.1544456936514385, 0.0005683149295637567, 1.2235246692734903e-08 },
               { 0, 1508.96096562684, 3.21315546593493, 3.59370050965199e-07, 0 })
    , filter5 ({ 484686.763611161, 12789.080076086771, 0.17357003085861988 },
               { 0, 1599.46642654792, 0.000449709649596917 })
{
    // filter1 has a nonzero constant term and passes 0 Hz at 0.951. The filters between the later
    // stages block it.
    add (stageA);
    add (stageB);
    add (stageC);
    add (stageD);
    add (stageE);
    add (filter1);
    add (gainFilter);
    add (filter3);
    add (filter4);
    add (filter5);
}

void Evh5153Preamp::processStage1 (const double* input, double* output, int count)
{
    if (count < 1)
        return;
    copy (input, output, count);
    // Filters and tube stages alternate, five of each. A filter's coefficients belong to its place
    // in the circuit, so two of them cannot trade places even where their orders match.
    runChain (output, count, filter1, stageA, gainFilter, stageB, filter3, stageC, filter4, stageD, filter5, stageE);
}

void Evh5153Preamp::setParameter (int index, float value)
{
    if (index == 0)
        gainFilter.setParameter (0, value);
}

// ---- Pv5150 ---------------------------------------------------------------------------

Pv5150Preamp::Pv5150Preamp()
    : stageA (pvA)
    , stageB (pvB)
    , stageC (pvC)
    , stageD (pvD)
    , stageE (pvE)
    , stageF (pvF)
    , filter1 ({ 400577.587481761, 41572.14397678417, 40.730778479472576, 0.0007064777850053501, 4.92847708780197e-10 },
               { 0, 40057.7591487537, 39.1898594427617, 4.17085701971258e-06, 0 })
    , gainFilter (std::make_unique<Pv5150Filter2>())
    , filter3 ({ 4109933.34719516, 6538.375254331766, 0.48322486487258004, 3.777143279913726e-07 },
               { 0, 4109.9333882945, 0.310266695292358, 0 })
    , filter4 (
          { 429096.887159161, 570.4858705582701, 0.04694061110613647, 7.725805897770075e-07, 1.2607458288720981e-12 },
          { 0, 311.524349517683, 0.000399763514847622, 3.59372058355544e-11, 0 })
    , filter5 ({ 484686.763611161, 12253.468663963631, 0.11676135246114615 },
               { 0, 1066.31098657564, 0.000299806443058159 })
    , filter6 ({ 966221445622.561, 157561831338.22458, 3095038204.525153, 6878.869648183895 },
               { 0, 12754123226.7645, 114331579.828203, 16.6392581040321 })
{
    // The five rate states are not handed to add, so reset has to clear them separately.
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
    add (filter6);
    // Gives stages B to F their doubled rate from the start, before a first sampleRateChanged. It
    // comes after the add calls so that these rates are the last ones written.
    setStageRates (getSampleRate());
}

void Pv5150Preamp::processStage1 (const double* input, double* output, int count)
{
    if (count < 1)
        return;
    copy (input, output, count);
    // Stage A runs at the plain rate and the others through wrappers that pair a stage with its
    // own rate state. The wrappers are temporaries made anew for each call, so what must last from
    // block to block is kept in the stage and rate members. The wrapper has to fit the stage type:
    // B and D are triodes, C, E and F transfer stages.
    runChain (output, count, filter1, stageA, gainFilter, TwiceRateTriode { stageB, stageBRate }, filter3,
              TwiceRateTransfer { stageC, stageCRate }, filter4, TwiceRateTriode { stageD, stageDRate }, filter5,
              TwiceRateTransfer { stageE, stageERate }, filter6, TwiceRateTransfer { stageF, stageFRate });
}

void Pv5150Preamp::sampleRateChanged (float newRate)
{
    // The base call goes first. Whatever rate it gives the stages, the doubled rates written
    // afterwards stand.
    KorvelPreampModel::sampleRateChanged (newRate);
    setStageRates (newRate);
}

// Takes the plain sample rate and doubles it here, so callers must not double it themselves: 48000
// becomes 96000. stageA is left out because it runs at the plain rate. Being noexcept, it ends the
// program if a stage throws.
void Pv5150Preamp::setStageRates (float rate) noexcept
{
    // Past the first triode every stage squares a treble note off: they run at twice the rate.
    stageB.setSampleRate (2.0f * rate);
    // These factors must match the wrappers in processStage1. A stage moved back to the plain rate
    // there needs its line here removed too.
    stageC.setSampleRate (2.0f * rate);
    stageD.setSampleRate (2.0f * rate);
    stageE.setSampleRate (2.0f * rate);
    stageF.setSampleRate (2.0f * rate);
}

void Pv5150Preamp::reset()
{
    KorvelPreampModel::reset();
    // The list holds pointers so that the members themselves are cleared and not copies. Left
    // uncleared, a state would carry the end of the old signal into the next one. A further
    // twice-rate stage needs its state added here.
    for (auto* r : { &stageBRate, &stageCRate, &stageDRate, &stageERate, &stageFRate })
        r->reset();
}

void Pv5150Preamp::setParameter (int index, float value)
{
    // The other stages have no knob, so a change of gain reaches the sound through this filter
    // alone.
    if (index == 0)
        gainFilter.setParameter (0, value);
}

} // namespace Tavrin
