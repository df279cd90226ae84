#pragma once

#include "amps/tonestacks/KorvelTonestackModel.h"
#include "amps/tonestacks/TonestackLaws.h"
#include "amps/tonestacks/generated/StackPolynomials.h"
#include "dsp/base/TripleBuffer.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "stomps/pedals/CircuitFilter.h"

#include <cstdint>

namespace Tavrin
{

// The modelled amp's passive tone stacks: a fourth-order network whose analog coefficients
// are closed-form polynomials in the pot fractions, with five knobs (0 Bass, 1 Middle,
// 2 Treble, 3 Volume, 4 Level). It runs as second-order sections from the prototype's roots,
// so it keeps its precision inside the amp's oversampler.
//
// The circuit settings (component values, knob tapers, network variant, and the table of
// pot-monomial coefficients those components give) form one record that setting threads
// publish whole through a TripleBuffer; the filter takes the newest record at its next
// recompute, and before every sample or block when one is waiting. So a preset applied
// from the message thread never meets a half-written component set or a torn coefficient
// set on the audio thread. Knob changes come through the owner's smoother as usual.
//
// computeAnalogPrototype and processing belong to one thread (the audio thread, or a
// single owner thread in offline use); publishing may come from any other.
template <int NumComponents, int TableSize>
class GenericTonestack : public SectionedCircuitFilter<ParametricIIRFilter<double, 4, 5, TDFII, 0>, 4>,
                         public KorvelTonestackModel
{
    using Sectioned = SectionedCircuitFilter<ParametricIIRFilter<double, 4, 5, TDFII, 0>, 4>;

public:
    static constexpr int numComponents = NumComponents;
    static constexpr int tableSize = TableSize;

    struct Settings
    {
        double components[NumComponents > 0 ? NumComponents : 1] {};
        int32_t tapers[4] { 1, 0, 0, 1 };
        int32_t mode = 0;
        double table[TableSize] {};
    };

    enum Knob
    {
        bass = 0,
        middle = 1,
        treble = 2,
        volume = 3,
        level = 4
    };

    // The settings in use (processing thread).
    const Settings& getSettings() const noexcept { return settings.getCurrent(); }

    // Takes a waiting settings record, then: tapered and clamped knobs, the network's
    // polynomials, the level gain on the numerator, the bilinear transform.
    void computeAnalogPrototype() override
    {
        settings.take();
        const Settings& s = settings.getCurrent();
        double pot[4];
        for (int i = 0; i < 4; ++i)
            pot[i] = TonestackLaws::clamp (TonestackLaws::knobTaper (s.tapers[i], parameters[i]));
        evaluate (s, pot[0], pot[1], pot[2], pot[3], analogDenominator, analogNumerator);
        const double g = levelGain (parameters[level]);
        for (auto& b : analogNumerator)
            b *= g;
        updateCircuit();
    }

    double processSample (double x) override
    {
        if (settings.hasUnread())
            computeAnalogPrototype();
        return Sectioned::processSample (x);
    }

    void processBlock (const double* in, double* out, int count) override
    {
        if (settings.hasUnread())
            computeAnalogPrototype();
        Sectioned::processBlock (in, out, count);
    }

protected:
    GenericTonestack() = default;

    // Setting threads: fills the table from the components and publishes the record.
    void publish (Settings s)
    {
        buildTable (s);
        settings.publish (s);
    }

    template <class Change>
    void modify (Change&& change)
    {
        settings.modify (
            [&] (Settings& s)
            {
                change (s);
                buildTable (s);
            });
    }

    virtual void buildTable (Settings& s) const noexcept = 0;
    virtual void evaluate (const Settings& s, double l, double m, double t, double v, double* a,
                           double* b) const noexcept = 0;

private:
    TripleBuffer<Settings> settings;
};

inline constexpr int fmvTableCapacity = StackPolynomials::fmvTableSize > StackPolynomials::fmvMode2TableSize
                                            ? StackPolynomials::fmvTableSize
                                            : StackPolynomials::fmvMode2TableSize;

// The three-knob passive stack whose components follow the amp model (eight presets).
class FMVTonestack final : public GenericTonestack<12, fmvTableCapacity>
{
public:
    enum Component
    {
        Rs = 0, // in series with the input (0: none)
        Rx,     // series RC from the stack input to ground
        R1,     // slope resistor
        Rt,     // treble pot
        Rb,     // bass pot
        Rm,     // middle pot
        Rl,     // across the lower part of the treble pot
        Rv,     // volume pot
        Cx,     // series RC from the stack input to ground
        C1,     // treble capacitor
        C2,     // bass capacitor
        C3      // middle capacitor
    };

    static constexpr int numPresets = 8;
    static constexpr int variantMode = 2; // the "VoxAC30" network

    FMVTonestack();

    // Setting threads. Presets 0 to 7 write the row's components; every number resets the
    // tapers (Bass 1, Middle 0, Treble 0, Volume 1; Treble 1 for preset 3) and becomes the
    // mode. The filter picks the record up at its next recompute or block.
    void applyPreset (int preset);

    // Setting threads: new components, tapers and mode kept.
    void setComponents (const double (&values)[12]);

    // The twelve component values of a preset row (0 to 7).
    static void presetComponents (int preset, double (&values)[12]) noexcept;

private:
    void buildTable (Settings& s) const noexcept override;
    void evaluate (const Settings& s, double l, double m, double t, double v, double* a,
                   double* b) const noexcept override;
};

// The Peavey stack: fixed components, pots bass 1 M (variable resistor), middle 51 k,
// treble 240 k and a volume pot of 1 M whose lower leg is loaded by 2.2 M.
class PVTonestack final : public GenericTonestack<0, StackPolynomials::pvTableSize>
{
public:
    PVTonestack();

private:
    void buildTable (Settings& s) const noexcept override;
    void evaluate (const Settings& s, double l, double m, double t, double v, double* a,
                   double* b) const noexcept override;
};

// The bass amp's Baxandall stack; tapers Bass 1, Middle 0, Treble 1, Volume 1.
class BaxandallTonestack final : public GenericTonestack<12, StackPolynomials::baxandallTableSize>
{
public:
    enum Component
    {
        Rs = 0, // in series with the input (0: none)
        Ra,     // bass input resistor
        Rd,     // bass wiper to the output node
        Rc,     // under the bass pot
        Rb,     // bass pot
        Rm,     // middle pot, as a variable resistor
        Rt,     // treble pot
        Rv,     // volume pot
        Ct1,    // treble input capacitor
        Cb1,    // across the upper part of the bass pot
        Cb2,    // across the lower part of the bass pot
        Ct2     // under the treble pot
    };

    BaxandallTonestack();

    // Setting threads.
    void setComponents (const double (&values)[12]);

private:
    void buildTable (Settings& s) const noexcept override;
    void evaluate (const Settings& s, double l, double m, double t, double v, double* a,
                   double* b) const noexcept override;
};

} // namespace Tavrin
