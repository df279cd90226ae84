// What runs (second-order sections from the prototype's roots) against the exact bilinear
// image of the analog prototype, up to the oversampled rates; the direct form, kept for the
// listeners, misses the same goal there.

#include "amps/tonestacks/GenericTonestacks.h"
#include "amps/tonestacks/TraceBankTonestacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

using namespace Tavrin;

namespace
{

// The analog response at the frequency the bilinear transform maps onto f.
std::complex<long double> bilinearImage (const double* a, const double* b, int order, double hz, double fs)
{
    const long double wa = 2.0L * fs * std::tan (3.14159265358979323846L * hz / fs);
    const std::complex<long double> s (0.0L, wa);
    std::complex<long double> num = 0, den = 0, sk = 1;
    for (int k = 0; k <= order; ++k)
    {
        num += static_cast<long double> (b[k]) * sk;
        den += static_cast<long double> (a[k]) * sk;
        sk *= s;
    }
    return num / den;
}

double directFormError (const double* a, const double* b, const double* ad, const double* bd, int order, double hz,
                        double fs)
{
    const std::complex<long double> z1 = std::polar (1.0L, -2.0L * 3.14159265358979323846L * hz / fs);
    std::complex<long double> num = 0, den = 0, zk = 1;
    for (int k = 0; k <= order; ++k)
    {
        num += static_cast<long double> (bd[k]) * zk;
        den += static_cast<long double> (ad[k]) * zk;
        zk *= z1;
    }
    const auto ref = bilinearImage (a, b, order, hz, fs);
    return static_cast<double> (std::abs (num / den - ref) / std::abs (ref));
}

// Worst relative error of the running sections over the band, and of the direct form.
template <class F>
void check (const char* name, double& worstDirect)
{
    for (float fs : { 44100.0f, 96000.0f, 192000.0f, 384000.0f, 768000.0f })
    {
        F f;
        f.setSampleRate (fs);
        for (float knob : { 0.5f, 0.1f, 0.9f })
        {
            for (int p = 0; p < 4 && p < F::numParameters; ++p)
                f.setParameter (p, knob, true);
            for (double hz : { 20.0, 60.0, 200.0, 1000.0, 5000.0, 15000.0 })
            {
                const auto ref = bilinearImage (f.analogDenominator, f.analogNumerator, F::order, hz, fs);
                const auto got = f.getCascade().response (hz, fs);
                const std::complex<long double> g (got.real(), got.imag());
                EXPECT_LT (static_cast<double> (std::abs (g - ref) / std::abs (ref)), 1e-7)
                    << name << " at " << fs << " Hz, " << hz << " Hz, knob " << knob;
                worstDirect = std::fmax (worstDirect,
                                         directFormError (f.analogDenominator, f.analogNumerator, f.digitalDenominator,
                                                          f.digitalNumerator, F::order, hz, fs));
            }
        }
    }
}

} // namespace

TEST (TonestackAccuracy, SectionsHoldTheirResponseAtOversampledRates)
{
    double direct = 0.0;
    check<FMVTonestack> ("FMV", direct);
    check<PVTonestack> ("PV", direct);
    check<BaxandallTonestack> ("Baxandall", direct);
    check<DiezelHerbertCh2Tonestack> ("Diezel", direct);
    check<DriftwoodPurpleNightmareLeadTonestack> ("Driftwood lead", direct);
    check<FenderHotRodDevilleTonestack> ("Hot Rod", direct);
    check<FenderTwinTonestack> ("Twin", direct);
    check<HiwattCustom100DR103Tonestack> ("Hiwatt", direct);
    check<MesaDualRectifier2ChRedTonestack> ("Mesa red", direct);
    check<MesaDualRectifier2ChOrangeTonestack> ("Mesa orange", direct);
    check<MarshallJTM45Tonestack> ("JTM45", direct);
    check<OrangeRockerverbDirtyTonestack> ("Rockerverb dirty", direct);
    check<SoldanoSLO100Tonestack> ("Soldano", direct);
    // The direct form of the same prototypes drifts far beyond that at these rates.
    EXPECT_GT (direct, 1e-4);
    std::printf ("worst direct-form error: %g\n", direct);
}
