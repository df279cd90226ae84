/*
 * Runs each block through a fixed chain: pre sections, gain stage, two clippers with one-pole
 * filters around them, knob equaliser, two more clippers, post sections. The two circuit filters
 * fill their analog polynomials from the tables below and convert them with updateCircuit.
 * parameterChanged and sampleRateChanged adjust the separate sections, gains and filters, then
 * foldSections condenses them into preFolded and postFolded, the only form of those sections that
 * processMono reads. Code that changes a mix, inputGain, outputLevel or lowPass3 must therefore
 * fold again before the change is heard.
 */
#include "stomps/pedals/BossHM2.h"

#include <algorithm>
#include <memory>

#include "framework/parameters/Taper.h"
#include "stomps/pedals/CircuitPolynomials.h"

namespace Tavrin
{

namespace
{

// a_k and b_k linear in the pot resistance R: { constant, times R }.
constexpr double preClippingDenominator[6][2] = {
    { 1.667475313e+27, 0 },
    { 5.880099015e+25, 1.667475313e+22 },
    { 1.429357354e+23, 4.464299299e+19 },
    { 9.14159278e+19, 3.04199327e+16 },
    { 2.188775141e+15, 1.49066591e+12 },
    { 587598113, 18537331.36 },
};
// The two zero rows leave no s^0 or s^1 term, so the stage blocks DC whatever R is.
constexpr double preClippingNumerator[6][2] = {
    { 0, 0 },
    { 0, 0 },
    { 3.648732345e+23, 0 },
    { -5.964175693e+15, 3.648732345e+18 },
    { 15429519.47, -5.964175693e+10 },
    { 0, 154.2951947 },
};

// Columns 1, L, L^2, H, H^2, L H, L^2 H, L H^2, L^2 H^2.
constexpr circuit::BiquadraticRow eqDenominator[8] = {
    { 100000000, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 638070.1311, 1004998.5, -1500000, 167499.75, -250000, 0, 0, 0, 0 },
    { 447.3227667, 1348.725739, -1403.506967, 1331.76968, -1378.199378, 1274.9925, -2512.49625, -2512.49625, 3750 },
    { 0.3393672875, 0.1354610095, -0.1608752914, 0.6553873641, -0.9368859342, 0.08640306852, -0.1702656178,
      -0.1702656178, 0.254128167 },
    { 3.187506427e-05, 3.22880029e-05, -3.383465539e-05, 5.667094581e-05, -7.022716181e-05, 3.003084421e-05,
      -5.917868807e-05, -5.917868807e-05, 8.832653194e-05 },
    { 7.248203425e-09, 1.295014911e-09, -1.575331595e-09, 1.343951039e-08, -1.970147131e-08, 7.47879663e-10,
      -1.473769335e-09, -1.473769335e-09, 2.199659007e-09 },
    { 2.040655376e-13, 1.489154002e-14, -2.107700726e-14, 4.791850829e-14, -7.037106333e-14, 2.403906252e-15,
      -4.737130173e-15, -4.737130173e-15, 7.070354095e-15 },
    { 2.991871866e-19, 2.010123914e-20, -2.902621789e-20, 4.219920139e-20, -6.200830032e-20, 2.040919072e-21,
      -4.021828767e-21, -4.021828767e-21, 6.002738463e-21 },
};

// Row 0 equals that of eqDenominator and has no knob terms, so the gain at DC is 1 at every
// position of both knobs.
constexpr circuit::BiquadraticRow eqNumerator[8] = {
    { 100000000, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 60568.38112, 1995001.5, -1500000, 332500.25, -250000, 0, 0, 0, 0 },
    { 346.1118413, 220.0166947, -166.0032168, 186.9973674, -140.6956278, 6225.0075, -4987.50375, -4987.50375, 3750 },
    { 0.03245443548, 0.102343249, -0.07701274221, 1.134450141, -0.853023385, 0.4180145172, -0.3360713421, -0.3360713421,
      0.254128167 },
    { 1.677219578e-05, 6.194176284e-06, -4.686811528e-06, 5.419903973e-05, -4.107931795e-05, 0.0001463680312,
      -0.0001173472816, -0.0001173472816, 8.832653194e-05 },
    { 7.059258262e-10, 1.127420677e-09, -8.494419226e-10, 2.52171938e-08, -1.897558163e-08, 3.561415712e-09,
      -2.88053736e-09, -2.88053736e-09, 2.199659007e-09 },
    { 1.754275153e-13, 2.449810423e-14, -1.874378334e-14, 8.080962465e-14, -6.803783941e-14, 9.624710887e-15,
      -8.347532491e-15, -8.347532491e-15, 7.070354095e-15 },
    { 2.70453109e-19, 2.704530819e-20, -2.704530819e-20, 6.002739063e-20, -6.002739063e-20, 6.002738463e-21,
      -6.002738463e-21, -6.002738463e-21, 6.002738463e-21 },
};

struct SectionSetting
{
    int type;
    float frequency, Q, gain;
};

constexpr SectionSetting preSettings[2] = {
    { VicanekFilter<double>::Peaking, 80.0f, 0.6f, 1.9952623844146729f },
    { VicanekFilter<double>::Peaking, 350.0f, 2.2f, 1.4125375747680664f },
};

// The order matters: parameterChanged drives the mix of entry 0 from "Low" and of entry 1 from
// "High", while entries 2 to 6 keep the full mix that setUp gives them.
constexpr SectionSetting postSettings[7] = {
    { VicanekFilter<double>::Peaking, 82.0f, 1.3f, 1.258925437927246f },
    { VicanekFilter<double>::HighShelf, 820.0f, 1.3f, 1.4125375747680664f },
    { VicanekFilter<double>::Peaking, 2520.0f, 2.6f, 1.2203937768936157f },
    { VicanekFilter<double>::Peaking, 960.0f, 2.6f, 1.16144859790802f },
    { VicanekFilter<double>::Peaking, 1863.0f, 2.6f, 0.8472273945808411f },
    { VicanekFilter<double>::Peaking, 565.0f, 2.8f, 1.132400393486023f },
    { VicanekFilter<double>::Peaking, 320.0f, 3.4f, 0.7943282127380371f },
};

// Count is deduced from both arguments, so a table and a section array of different lengths do not
// compile. updateCoefficients comes last because it needs the new settings in place.
template <size_t Count>
void setUp (std::array<VicanekFilter<double>, Count>& sections, const SectionSetting (&settings)[Count])
{
    for (size_t i = 0; i < Count; ++i)
    {
        auto& s = sections[i];
        s.type = settings[i].type;
        s.frequency = settings[i].frequency;
        s.Q = settings[i].Q;
        s.gain = settings[i].gain;
        s.mix = 1.0f;
        s.updateCoefficients();
    }
}

// Mix 1 returns the section's own numerator. Mix 0 gives 1, a1, a2, the same as the denominator,
// so the section passes its input unchanged. The poles do not depend on the mix.
BiquadSection folded (const VicanekFilter<double>& s) noexcept
{
    const double m = static_cast<double> (s.mix);
    return { m * s.b0 + (1.0 - m), m * s.b1 + (1.0 - m) * s.a1, m * s.b2 + (1.0 - m) * s.a2, s.a1, s.a2 };
}

// The lower half of the knob gives 0, then the mix rises to 1 at full: 0.75 gives 0.5.
float mixFrom (float v) noexcept { return std::clamp (2.0f * (v - 0.5f), 0.0f, 1.0f); }

} // namespace

float BossHM2Lite::distTaper (float v) noexcept { return applyTaper (TaperType::Breakpoint, v, 0.5f, 0.1f); }

BossHM2PreClippingFilter::BossHM2PreClippingFilter()
{
    // The prototype at "Dist" 0.5: R = 25150.
    constexpr double r = 25150.0;
    // Agrees with computeAnalogPrototype: the taper turns 0.5 into 0.1, and 250000 * 0.1 + 150 =
    // 25150.
    for (int k = 0; k <= 5; ++k)
    {
        analogDenominator[k] = preClippingDenominator[k][0] + preClippingDenominator[k][1] * r;
        analogNumerator[k] = preClippingNumerator[k][0] + preClippingNumerator[k][1] * r;
    }
    updateCircuit();
}

void BossHM2PreClippingFilter::computeAnalogPrototype()
{
    const auto d = static_cast<double> (limitPosition (BossHM2Lite::distTaper (parameters[0]), 0.001f, 1.0f));
    // With d between 0.001 and 1, R runs from 400 to 250150.
    const double r = 250000.0 * d + 150.0;
    for (int k = 0; k <= 5; ++k)
    {
        analogDenominator[k] = preClippingDenominator[k][0] + preClippingDenominator[k][1] * r;
        analogNumerator[k] = preClippingNumerator[k][0] + preClippingNumerator[k][1] * r;
    }
    updateCircuit();
}

// The knobs stand at 0.5 here. A virtual call from a constructor resolves to this class's own
// version, even while a derived object is being built.
BossHM2EqFilter::BossHM2EqFilter() { computeAnalogPrototype(); }

void BossHM2EqFilter::computeAnalogPrototype()
{
    const auto l = static_cast<double> (limitPosition (parameters[0], 0.005f, 0.995f));
    const auto h = static_cast<double> (limitPosition (parameters[1], 0.005f, 0.995f));
    for (int k = 0; k <= 7; ++k)
    {
        analogDenominator[k] = circuit::evaluate (eqDenominator[k], l, h);
        analogNumerator[k] = circuit::evaluate (eqNumerator[k], l, h);
    }
    updateCircuit();
}

BossHM2Lite::BossHM2Lite (const String& name)
    : ModelledPedal (name, NumParameters)
    , gainStage (std::make_unique<BossHM2PreClippingFilter>())
    , eq (std::make_unique<BossHM2EqFilter>())
{
    setUp (preSections, preSettings);
    setUp (postSections, postSettings);
    highPass.coefficient = 0.9898391429650124;
    lowPass1.setCoefficient (0.8626974383015871);
    lowPass2.setCoefficient (0.7581309634474394);
    lowPass3.setCoefficient (0.9647333048256678);
    foldSections();

    addStatusParameter (1.0f);
    addParameter (AsypParameter, "ASYP", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (AsynParameter, "ASYN", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (KneePParameter, "KneeP", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (KneeNParameter, "KneeN", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (ScaleParameter, "Scale", ParameterRange (0.1f, 10.0f), 0.5f);
    addParameter (OffsetParameter, "Offset", ParameterRange (0.0f, 5.0f), 0.5f);
    addParameter (LevelParameter, "Level", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (LowParameter, "Low", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (HighParameter, "High", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (DistParameter, "Dist", ParameterRange (0.0f, 1.0f), 0.5f);
    refreshAll();
}

// Each call starts from a fresh copy of the sections, so the gain multiplications below do not
// build up from call to call.
void BossHM2Lite::foldSections() noexcept
{
    for (size_t i = 0; i < preSections.size(); ++i)
        preFolded[i] = folded (preSections[i]);
    // The input gain scales the last pre section's numerator.
    preFolded[1].b0 *= inputGain;
    preFolded[1].b1 *= inputGain;
    preFolded[1].b2 *= inputGain;
    for (size_t i = 0; i < postSections.size(); ++i)
        postFolded[i] = folded (postSections[i]);
    // A BiquadSection subtracts a1 times its output, hence the minus sign before the complement.
    postFolded[7] = { lowPass3.coefficient * outputLevel, 0.0, 0.0, -lowPass3.complement, 0.0 };
}

void BossHM2Lite::parameterChanged (int index, float value)
{
    // An unusable value leaves the settings and the folded arrays as they were.
    if (! isUsable (value))
        return;
    switch (index)
    {
        case StatusParameter: applyStatus (value); break;
        case LevelParameter:
        {
            // Above 0.5 the knob counts for only 0.6 of its travel, so u ends at 0.8. At 0.5 the
            // taper gives 0.1 and the level is 0.05.
            const float u = value < 0.5f ? value : 0.5f + 0.3f * 2.0f * (value - 0.5f);
            outputLevel = static_cast<double> (0.5f * distTaper (u));
            break;
        }
        case LowParameter:
            eq.setParameter (0, value);
            postSections[0].mix = mixFrom (value);
            break;
        case HighParameter:
        {
            // Only the equaliser's knob stops at 0.985; the shelf mix and the low-pass below use
            // the full value.
            eq.setParameter (1, std::min (value, 0.985f));
            postSections[1].mix = mixFrom (value);
            // The cutoff falls as the knob rises: 192000 at 0, 110000 at 0.5, 28000 at 1.
            lowPass3.setCutoff (static_cast<double> ((1.0f - value) * 164000.0f + 28000.0f));
            break;
        }
        case DistParameter:
        {
            gainStage.setParameter (0, value);
            const auto d = static_cast<double> (limitPosition (distTaper (value), 0.005f, 0.995f));
            const double r1 = 10.0 * d + 220000.0;
            // At "Dist" 0.5, d is 0.1, r1 is 220001 and the gain is about 0.7407. processMono
            // applies this same inputGain ahead of the clipper.
            firstClipper.inputGain = r1 / 297000.0;
            firstClipper.updateThresholds();
            lowPass1.setCutoff (static_cast<double> (static_cast<float> (0.14 / (onepole::twoPi * r1 * 1e-11))));
            const auto side = static_cast<double> (static_cast<float> ((1.0 - d) * 250.0));
            // More "Dist" means less resistance and a higher cutoff: d = 0.1 gives side 225, a sum
            // of 272000 and about 12.4 Hz, while d = 0.995 gives about 70 Hz.
            const auto fc = static_cast<float> (1.0 / (onepole::twoPi * (1000.0 * side + 47000.0) * 4.7e-8));
            highPass.setCutoff (static_cast<double> (fc));
            // Stays at 1 up to the middle, then rises linearly to 1.5 at full, with no jump at
            // 0.5.
            inputGain = value >= 0.5f ? 1.0 + 2.0 * static_cast<double> (value - 0.5f) * 0.5 : 1.0;
            for (auto& s : preSections)
                s.mix = value;
            break;
        }
        default: break; // the clipper-shape parameters are kept for programs only
    }
    // Status and clipper-shape changes pass through here too and merely rebuild the same values.
    foldSections();
}

void BossHM2Lite::sampleRateChanged (float newRate)
{
    gainStage.setSampleRate (newRate);
    highPass.setRate (newRate);
    lowPass1.setRate (newRate);
    eq.setSampleRate (newRate);
    for (auto& s : preSections)
    {
        s.sampleRate = newRate;
        s.updateCoefficients();
    }
    for (auto& s : postSections)
    {
        s.sampleRate = newRate;
        s.updateCoefficients();
    }
    lowPass3.setRate (newRate);
    lowPass2.setRate (newRate);
    // Must stay last, because it copies the coefficients that the calls above have just recomputed
    // for the new rate.
    foldSections();
}

void BossHM2Lite::reset()
{
    gainStage.reset();
    eq.reset();
    highPass.reset();
    lowPass1.reset();
    lowPass2.reset();
    lowPass3.reset();
    for (auto& s : preSections)
        s.reset();
    for (auto& s : postSections)
        s.reset();
    // The folded cascades keep their delays in these two objects, apart from the sections they
    // were folded from, so resetting the sections alone would leave old signal in the chain.
    preState.reset();
    postState.reset();
}

// Stage by stage over the block: the same result as sample by sample, with each stage's
// loop kept tight.
void BossHM2Lite::processMono (const double* input, double* output, int numSamples)
{
    // Only this stage reads input; the later ones work in place on output.
    preState.processBlock (preFolded, 2, input, output, numSamples);
    gainStage.processBlock (output, output, numSamples);
    // Local copies: the compiler keeps their state in registers across the loop.
    {
        auto hp = highPass;
        auto lp1 = lowPass1;
        auto lp2 = lowPass2;
        const auto k1 = firstClipper, k2 = secondClipper;
        for (int i = 0; i < numSamples; ++i)
        {
            const double p = output[i];
            const double h = hp.process (p);
            const double c = k1.process (h * k1.inputGain) + k1.offset;
            // The unclipped p, taken before the high-pass, joins the filtered output of the first
            // clipper, so the second clipper acts on their sum.
            const double u = p * cleanGain + lp1.process (c);
            output[i] = lp2.process (k2.process (u * k2.inputGain) + k2.offset);
        }
        // The copies hold the filters' running state; without this write-back the next block would
        // not continue from the end of this one.
        highPass = hp;
        lowPass1 = lp1;
        lowPass2 = lp2;
    }
    eq.processBlock (output, output, numSamples);
    {
        const auto k3 = thirdClipper, k4 = fourthClipper;
        for (int i = 0; i < numSamples; ++i)
        {
            // The third clipper's offset is added before the fourth's input gain, so that gain
            // scales it too and it shifts where the fourth clips.
            const double c3 = k3.process (output[i] * k3.inputGain) + k3.offset;
            output[i] = k4.process (c3 * k4.inputGain) + k4.offset;
        }
    }
    // Eight sections for seven settings: the last is low-pass 3 with the output level, so lowPass3
    // itself is not stepped here.
    postState.processBlock (postFolded, 8, output, output, numSamples);
}

} // namespace Tavrin
