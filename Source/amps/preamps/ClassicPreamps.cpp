/*
 * Builds three preamps as chains of table-driven tube stages, fixed coupling filters and
 * knob-driven circuit filters. The constants at the top describe each tube stage, and the
 * computePrototype methods turn a knob position into the analog coefficients of the network
 * between two stages. Each constructor registers its parts with the base class. Processing copies
 * the input to the output and then runs the whole chain in place there, so the order of the
 * arguments to runChain is the signal path. Two of the preamps do all their work in processStage1,
 * while the third adds a second chain in processStage2.
 */
#include "amps/preamps/ClassicPreamps.h"

namespace Tavrin
{

namespace
{

// The first number is zero, so the line holds v at every input.
constexpr Line flat (double v) { return { 0.0, v }; }

// The grid path of a 68 kOhm source.
constexpr double gs68k = 1.47058823529412e-05, fourGs68k = 5.88235294117647e-05, gsSquared68k = 2.16263e-10,
                 hs68k = 461.4987739697858;

// Several numbers depend on each other and have to change together. designVk0 is designIp0 / Gk,
// here 0.001436166 / 0.00122 = 1.17719, and designVp0 is Vb + designVk0 - RL * designIp0, here
// 311.946 + 1.177 - 131.738 = 181.385. Likewise fourGs and GsSquared are four times Gs and its
// square.
constexpr TriodeStageSettings bassmanA { .Gs = gs68k,
                                         .fourGs = fourGs68k,
                                         .GsSquared = gsSquared68k,
                                         .Hs = hs68k,
                                         .currentCurve = "BassmanA",
                                         .L = -4.200000000000002,
                                         .U = 179.3999999999941,
                                         .below = flat (2.981556e-19),
                                         .above = flat (2.981556e-19),
                                         .Gk = 0.00122,
                                         .inverseCk = 4000,
                                         .RL = 91729.090908,
                                         .Vb = 311.94569,
                                         .trim = 1.038462,
                                         .designIp0 = 0.001436166199995044,
                                         .designVk0 = 1.1771854098363712,
                                         .designVp0 = 181.3846554914941,
                                         .outputResistance = 38461.53846153846 };

// The stage inverts: the curve ends at 275.35 on the low side and at 113.72 on the high side, with
// the resting value of 181.94 between them.
constexpr TransferStageSettings bassmanB { .curve = "BassmanB",
                                           .L = -3.800000000000002,
                                           .U = 1.900000000000001,
                                           .below = flat (275.35273331864664),
                                           .above = flat (113.7152399786324),
                                           .trim = 1.029381,
                                           .designY0 = 181.94438396581162,
                                           .outputResistance = 1762.8667576486723 };

// The same relations hold as for bassmanA: 0.00081114945 / 0.000667 gives the designVk0 of
// 1.21612, and 269.483 + 1.216 - 125.142 gives the designVp0 of 145.557.
constexpr TriodeStageSettings ac30A { .Gs = gs68k,
                                      .fourGs = fourGs68k,
                                      .GsSquared = gsSquared68k,
                                      .Hs = hs68k,
                                      .currentCurve = "Ac30A",
                                      .L = -3.7000000000000024,
                                      .U = 86.09999999999938,
                                      .below = flat (-1.084202e-19),
                                      .above = flat (-1.084202e-19),
                                      .Gk = 0.000667,
                                      .inverseCk = 40000,
                                      .RL = 154277.777776,
                                      .Vb = 269.483001,
                                      .trim = 1.097345,
                                      .designIp0 = 0.0008111494453567108,
                                      .designVk0 = 1.2161161099808748,
                                      .designVp0 = 145.5567832361126,
                                      .outputResistance = 48672.566371681416 };

// Reads its plate voltage from a second curve, so RL and Vb are not given. The current does not
// level off above U: the line gives 0.000541 * 0.9 + 0.001871 = 0.002358 at the bound and rises
// from there, while the plate stays at 60.03.
constexpr TriodeStageSettings ac30B { .Gs = 0.001,
                                      .fourGs = 0.004,
                                      .GsSquared = 1e-06,
                                      .Hs = 317.2440767045314,
                                      .currentCurve = "Ac30B",
                                      .L = -3.300000000000002,
                                      .U = 0.8999999999999998,
                                      .below = flat (0.0),
                                      .above = { 0.00054098703226895, 0.00187061604323024 },
                                      .Gk = 0.000667,
                                      .inverseCk = 40000,
                                      .plateCurve = "Ac30BPlate",
                                      .plateBelow = 229.12011449837317,
                                      .plateAbove = 60.03476484669706,
                                      .trim = 1.015807,
                                      .averagedPlate = true,
                                      .designIp0 = 0.000971333471021258,
                                      .designVk0 = 1.4562720704958594,
                                      .designVp0 = 177.9441394587056,
                                      .outputResistance = 1738.7827114707534 };

constexpr TransferStageSettings svtA { .curve = "SvtA",
                                       .L = -3.700000000000002,
                                       .U = 4.999999999999999,
                                       .below = flat (260.10425414617634),
                                       .above = flat (67.82152162060835),
                                       .trim = 1.029255,
                                       .designY0 = 212.12263145169064,
                                       .outputResistance = 2925.4894419300867 };

// Above U the curve goes on falling: the line gives 134.52 - 0.15628 * 367 = 77.16 at the bound
// and loses about 0.156 for each further volt.
constexpr TransferStageSettings svtB { .curve = "SvtB",
                                       .L = -4.799999999999999,
                                       .U = 367.00000000001495,
                                       .below = flat (360.74837242396956),
                                       .above = { -0.1562829521517628, 134.5185248202746 },
                                       .trim = 1.075992,
                                       .designY0 = 294.2416960832097,
                                       .outputResistance = 37995.860296839055 };

// Rises with its input, unlike svtA and svtB, and both outside lines slope. They give 0.027965 *
// -267.1 + 1.1536 = -6.32 at L and 0.41249 * 267.1 + 84.686 = 194.86 at U.
constexpr TransferStageSettings svtC { .curve = "SvtC",
                                       .L = -267.09999999999224,
                                       .U = 267.09999999999224,
                                       .below = { 0.02796467668638311, 1.1535780670644378 },
                                       .above = { 0.4124930578944003, 84.6863586811913 },
                                       .trim = 1.006815,
                                       .designY0 = 3.6335899727980303,
                                       .outputResistance = 681.4824384007734 };

} // namespace

// The source resistance repeats bassmanA's outputResistance by hand, so the two have to change
// together. The prototype is computed here and not in the base constructor, where the call could
// not yet reach this class's computePrototype.
BassmanFilter2::BassmanFilter2() : CircuitGainFilter (38461.53846153846) { computeAnalogPrototype(); }

void BassmanFilter2::computePrototype (double* a, double* b) const
{
    // The taper's limits keep x within 0.005 to 0.995, so neither c nor d reaches zero. With d at
    // 0 every term of a[3] would vanish, and with c at 0 the whole numerator.
    const double x = Taper::log (parameters[0]);
    // The two parts of the pot on either side of its wiper always add up to 1000000. A knob at 0.5
    // gives x = 0.1538, so c is about 153850 and d about 846150.
    const double c = 1000000.0 * x, d = 1000000.0 * (1.0 - x), R = sourceResistance;
    a[0] = 629688993259.491 + 408888.951351761 * c;
    a[1] = 22289902.8519791 + 13853.1578517088 * R + 13935.2797734557 * c + 13916.1267510348 * d
           + 0.00899555692973875 * R * c + 0.00903644582487392 * c * d;
    a[2] = 0.490377862743539 * R + 0.490377862743539 * c + 0.492606853028737 * d + 1.80668227843266e-06 * R * c
           + 1.38531578517088e-06 * R * d + 3.20021025577824e-06 * c * d + 8.99555692973875e-13 * R * c * d;
    a[3] = 4.90377862743539e-11 * R * d + 4.90377862743539e-11 * c * d + 1.80668227843266e-16 * R * c * d;
    // A zero constant term means no gain at 0 Hz, so a steady offset from the stage before does
    // not reach the next one.
    b[0] = 0.0;
    b[1] = 11424.3573907238 * c;
    b[2] = 0.00257362949989785 * c + 1.14243573907238e-06 * c * d;
    b[3] = 2.57362949989785e-13 * c * d;
}

// The source resistance has to match ac30A's outputResistance.
Ac30Filter2::Ac30Filter2() : CircuitGainFilter (48672.566371681416) { computeAnalogPrototype(); }

void Ac30Filter2::computePrototype (double* a, double* b) const
{
    const double x = Taper::log (parameters[0]);
    // The total is 500000 here: the knob's limits give c = 2500 at the bottom and 497500 at the
    // top, with d taking the rest.
    const double c = 500000.0 * x, d = 500000.0 * (1.0 - x), R = sourceResistance;
    a[0] = 314229.702320161;
    a[1] = 6056.71314381615 + 0.000147687960090476 * R + 0.000172397560513915 * c + 0.000185395524368895 * d;
    a[2] = 0.000556934489480754 + 2.84665517759359e-06 * R + 3.759526497932e-06 * c + 3.57346075485153e-06 * d
           + 1.16135121990166e-14 * R * c + 1.77225552108571e-14 * R * d + 3.23012194606865e-14 * c * d;
    a[3] = 2.61759210055954e-13 * R + 2.61759210055954e-13 * c + 3.28591348793645e-13 * d + 4.29049520559049e-16 * R * c
           + 3.41598621311231e-16 * R * d + 8.80192700310889e-16 * c * d + 1.393621463882e-24 * R * c * d;
    // Every term holds d, so the limit on x is what keeps this filter at order 4 with the knob
    // fully up.
    a[4] = 3.14111052067145e-23 * R * d + 3.14111052067145e-23 * c * d + 5.14859424670859e-26 * R * c * d;
    b[0] = 0.0;
    b[1] = 0.000147687960090476 * c;
    b[2] = 2.84665517759359e-06 * c + 1.77225552108571e-14 * c * d;
    b[3] = 2.61759210055954e-13 * c + 3.41598621311231e-16 * c * d;
    b[4] = 3.14111052067145e-23 * c * d;
}

// The source resistance has to match svtA's outputResistance.
SvtFilter2::SvtFilter2() : CircuitGainFilter (2925.4894419300867) { computeAnalogPrototype(); }

void SvtFilter2::computePrototype (double* a, double* b) const
{
    // This knob is linear, without the audio taper of the other two gain filters: 0.5 gives c = d
    // = 500000.
    const double x = Taper::clampPot (parameters[0]);
    const double c = 1000000.0 * x, d = 1000000.0 * (1.0 - x), R = sourceResistance;
    a[0] = 7776595406484124 + 103687930112.46075 * R + 25921983824.2143 * c + 25921983824.2143 * d
           + 259219.812320161 * R * c + 259219.812320161 * R * d;
    a[1] = 3282405116998.892 + 63206886.16985914 * R + 30720876.79595843 * c + 34271136.503956854 * d
           + 463.86743346391444 * R * c + 511.2042256258273 * R * d + 14.087785192026141 * c * d
           + 0.0001408778378324773 * R * c * d;
    a[2] = 317572829.76072884 + 9741.838140426262 * R + 6708.7623371358395 * c + 8207.31285995228 * d
           + 0.14473617719258072 * R * c + 0.17359249831673132 * R * d + 0.016681040167116006 * c * d
           + 2.519004927822375e-07 * R * c * d;
    a[3] = 27.818117375660297 + 0.3181387375004931 * R + 0.33165250703259 * c + 0.4766469712472826 * d
           + 1.2504945000851034e-05 * R * c + 1.695264050989827e-05 * R * d + 3.6396852429988023e-06 * c * d
           + 7.853840856152013e-11 * R * c * d;
    a[4] = 2.78181173756603e-08 * R + 2.78181173756603e-08 * c + 4.172717606349045e-08 * d
           + 1.4850129992328943e-11 * R * c + 1.601275480769037e-10 * R * d + 1.7961820418196685e-10 * c * d
           + 6.77710746660976e-15 * R * c * d;
    a[5] = 1.390905868783015e-17 * R * d + 1.390905868783015e-17 * c * d + 7.425064996164471e-21 * R * c * d;
    // Unlike the other two gain filters, this one passes a steady voltage. With the knob at 0.5,
    // b[0] is 1.296e16 and a[0] 3.476e16, a gain of about 0.373 at 0 Hz.
    b[0] = 25921983824.2143 * c;
    b[1] = 7053052.322042591 * c + 12.96099191210715 * c * d;
    b[2] = 2115.8521309085963 * c + 0.0035265261610212956 * c * d;
    b[3] = 0.3174705572703771 * c + 1.0579260654542981e-06 * c * d;
    b[4] = 2.78181173756603e-08 * c + 1.5873527863518857e-10 * c * d;
    b[5] = 1.390905868783015e-17 * c * d;
}

// The source resistance is 0 because this prototype does not read it.
SvtFilter3::SvtFilter3() : CircuitGainFilter (0.0) { computeAnalogPrototype(); }

// The knob changes the middle of the band and leaves its ends alone. b[0] / a[0] is fixed at
// 0.988, and in a[4] and b[4] x and u share one factor and add up to 1, so that ratio stays at
// 0.967. In between they pull opposite ways: b[3] / a[3] is about 9 with the knob fully up and
// about 0.15 fully down.
void SvtFilter3::computePrototype (double* a, double* b) const
{
    const double x = Taper::clampPot (parameters[0]);
    const double u = 1.0 - x;
    a[0] = 4.67310402423964e+31;
    a[1] = 1.574788640037841e+31 + 1.939338170059453e+30 * x + 1.58885536824148e+30 * u;
    a[2] = 7.4365987864246325e+28 + 2.988919761668383e+29 * x + 2.9721322022022078e+29 * u
           + 1.1916415261811103e+28 * x * u;
    a[3] =
        2.90022967102392e+24 + 1.7816091639879843e+25 * x + 2.339826632541754e+26 * u + 1.8358574301372677e+27 * x * u;
    a[4] = 3.013981130995529e+21 + 1.1015144580823606e+22 * x + 1.1015144580823606e+22 * u;
    b[0] = 4.61491255865548e+31;
    b[1] = 1.5586170479339358e+31 + 1.915188711842021e+30 * x + 1.56907026994286e+30 * u;
    b[2] = 7.465378959022714e+28 + 2.8908950198009102e+29 * x + 2.8717377501033532e+29 * u
           + 1.1768027024571451e+28 * x * u;
    b[3] =
        3.9159511160223034e+24 + 2.655790220916266e+26 * x + 2.190112210547308e+25 * u + 1.7654584031146168e+27 * x * u;
    b[4] = 2.980013122327747e+21 + 1.05927504186877e+22 * x + 1.05927504186877e+22 * u;
}

// The arrays given to filter1 are the denominator, then the numerator, in ascending powers of s.
// Their first entries give the gain at 0 Hz, here 2.1107e11 / 2.2550e11 = 0.936.
BassmanPreamp::BassmanPreamp()
    : stageA (bassmanA)
    , stageB (bassmanB)
    , filter1 ({ 225497419508.67355, 26700235687.94226, 205900.3615256505 },
               { 211070327939.995, 24991035767.1168, 1696.06485881314 })
    , gainFilter (std::make_unique<BassmanFilter2>())
{
    add (stageA);
    add (stageB);
    add (filter1);
    add (gainFilter);
}

void BassmanPreamp::processStage1 (const double* input, double* output, int count)
{
    if (count < 1)
        return;
    copy (input, output, count);
    // gainFilter has to sit right behind stageA, whose output resistance its coefficients contain.
    runChain (output, count, filter1, stageA, gainFilter, stageB);
}

void BassmanPreamp::setParameter (int index, float value)
{
    if (index == 0)
        gainFilter.setParameter (0, value);
}

Ac30Preamp::Ac30Preamp()
    : stageA (ac30A)
    , stageB (ac30B)
    , filter1 ({ 382348433878.571, 8389319028.283766, 55709.22894155708 },
               { 367996567874.966, 8072996119.28531, 859.375158593754 })
    , gainFilter (std::make_unique<Ac30Filter2>())
{
    add (stageA);
    add (stageB);
    add (filter1);
    add (gainFilter);
    // Gives stageB its doubled rate, 88200 Hz, from the start, before any call of
    // sampleRateChanged.
    stageB.setSampleRate (2.0f * 44100.0f);
}

void Ac30Preamp::processStage1 (const double* input, double* output, int count)
{
    if (count < 1)
        return;
    copy (input, output, count);
    // stageBRate holds the history of the rate conversion between blocks, while stageB itself runs
    // two steps for each sample.
    runChain (output, count, filter1, stageA, gainFilter, TwiceRateTriode { stageB, stageBRate });
}

void Ac30Preamp::sampleRateChanged (float newRate)
{
    // The base call comes first because stageB is registered with the base class as well; its
    // doubled rate has to be the last one written.
    KorvelPreampModel::sampleRateChanged (newRate);
    // The second triode clips a treble note square at both ends of its plate curve.
    stageB.setSampleRate (2.0f * newRate);
}

void Ac30Preamp::reset()
{
    KorvelPreampModel::reset();
    // The conversion state is not among the parts given to add, so it is cleared by hand.
    stageBRate.reset();
}

void Ac30Preamp::setParameter (int index, float value)
{
    if (index == 0)
        gainFilter.setParameter (0, value);
}

// The numbers of each peaking section are frequency, Q, gain and output scale, the gains as plain
// factors: 0.5011872 is 10^(-6/20) and cuts, 2.6607251 is 10^(8.5/20) and lifts. Only eq1 has an
// output scale other than 1.
SvtPreamp::SvtPreamp()
    : stageA (svtA)
    , stageB (svtB)
    , stageC (svtC)
    , filter1 ({ 3495662193333.7183, 17284636.16121529, 0.12742916942130403 },
               { 3463501111583.302, 1341017.1631484241, 0.055376932712488405 })
    , gainFilter (std::make_unique<SvtFilter2>())
    , midsFilter (std::make_unique<SvtFilter3>())
    , eq1 (makePeakingSection (270.0f, 2.3f, 2.6607251f, 1.4125376f))
    , eq2 (makePeakingSection (4000.0f, 0.55f, 0.5011872f, 1.0f))
    , eq3 (makePeakingSection (5800.0f, 0.08f, 4.3651586f, 1.0f))
    , eq4 (makePeakingSection (170.0f, 0.19f, 0.23334579f, 1.0f))
    , eq5 (makePeakingSection (400.0f, 4.2f, 2.1877615f, 1.0f))
    , eq6 (makePeakingSection (1775.0f, 0.8f, 0.35481337f, 1.0f))
{
    add (stageA);
    add (stageB);
    add (stageC);
    add (filter1);
    add (gainFilter);
    add (midsFilter);
    for (auto* eq : { &eq1, &eq2, &eq3, &eq4, &eq5, &eq6 })
        add (*eq);
}

void SvtPreamp::processStage1 (const double* input, double* output, int count)
{
    if (count < 1)
        return;
    copy (input, output, count);
    // The factor 2 drives stageB harder and the 0.5 behind it takes the level back. The pair
    // cancels for a linear stage, so what remains is the stronger bend of the tube curve.
    runChain (output, count, eq1, eq2, filter1, stageA, gainFilter, Scale { 2.0 }, stageB, Scale { 0.5 });
}

void SvtPreamp::processStage2 (const double* input, double* output, int count)
{
    if (count < 1)
        return;
    copy (input, output, count);
    // The factor 1.5 has no counterpart behind stageC, so it raises the level as well as the
    // drive.
    runChain (output, count, midsFilter, Scale { 1.5 }, stageC, eq3, eq4, eq5, eq6);
}

// Both calls pass index 0 because each filter has a single parameter of its own; the outer index
// only picks the filter.
void SvtPreamp::setParameter (int index, float value)
{
    if (index == 0)
        gainFilter.setParameter (0, value);
    else if (index == 1)
        midsFilter.setParameter (0, value);
}

} // namespace Tavrin
