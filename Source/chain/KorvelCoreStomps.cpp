/*
 * Owns the pedals and tone stacks behind free functions that share one opaque Stomps handle.
 * createStomps builds it, every other call works on it, and destroy frees it. Knob values go to
 * all three stacks at once, while tonestack picks the one to run, so a newly picked stack already
 * has the current knob targets.
 */
#include "amps/tonestacks/GenericTonestacks.h"
#include "chain/KorvelCoreStages.h"
#include "core/containers/OwnedPointersArray.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "stomps/pedals/BossDS1.h"
#include "stomps/pedals/BossHM2.h"
#include "stomps/pedals/Fortin33.h"
#include "stomps/pedals/MXRM109.h"
#include "stomps/pedals/MaxonOD808.h"
#include "stomps/pedals/PrecisionDrive.h"
#include "stomps/pedals/XoticBBPreamp.h"

#include <memory>

namespace Tavrin::CoreStages
{

struct Stomps
{
    OwnedPointersArray<ProgrammableSpecializedAudioProcessor<double>> pedals;
    FilterParameterChangeSmoother<double, FMVTonestack> fmv { std::make_unique<FMVTonestack>() };
    FilterParameterChangeSmoother<double, PVTonestack> pv { std::make_unique<PVTonestack>() };
    FilterParameterChangeSmoother<double, BaxandallTonestack> baxandall { std::make_unique<BaxandallTonestack>() };
};

Stomps* createStomps()
{
    // The caller owns the returned object and hands it to destroy. The order of the add calls is
    // the index that stomp takes, so 0 is the OD808 and 6 the MXR6Bands; inserting a pedal in the
    // middle would shift the later ones.
    auto* s = new Stomps();
    s->pedals.add (new MaxonOD808Lite ("OD808"));
    s->pedals.add (new XoticBBPreampLite ("BB Preamp"));
    s->pedals.add (new BossDS1Lite ("DS-1"));
    s->pedals.add (new Fortin33 ("33"));
    s->pedals.add (new HorizonDevicesPrecisionDriveLite ("Precision Drive"));
    s->pedals.add (new BossHM2Lite ("HM2"));
    s->pedals.add (new MXRM109 ("MXR6Bands"));
    return s;
}

void destroy (Stomps* s) noexcept { delete s; }

// The index is not checked against the array here, so callers keep it within 0 to 6.
ProgrammableSpecializedAudioProcessor<double>& stomp (Stomps& s, int index) noexcept { return *s.pedals[index]; }

BaseIIRFilter<double>& tonestack (Stomps& s, int index) noexcept
{
    // Any index other than 1 or 2, negative ones included, falls through to the FMV stack.
    // tonestackTarget numbers the stacks the same way, and the two must stay in step.
    if (index == 1)
        return s.pv;
    if (index == 2)
        return s.baxandall;
    return s.fmv;
}

FMVTonestack& fmvStack (Stomps& s) noexcept { return s.fmv.getFilter(); }
PVTonestack& pvStack (Stomps& s) noexcept { return s.pv.getFilter(); }
BaxandallTonestack& baxandallStack (Stomps& s) noexcept { return s.baxandall.getFilter(); }

void setTonestackKnob (Stomps& s, int knob, float value) noexcept
{
    s.fmv.setParameter (knob, value);
    s.pv.setParameter (knob, value);
    s.baxandall.setParameter (knob, value);
}

float tonestackTarget (Stomps& s, int stack, int knob) noexcept
{
    if (stack == 1)
        return s.pv.getTarget (knob);
    if (stack == 2)
        return s.baxandall.getTarget (knob);
    return s.fmv.getTarget (knob);
}

void applyFMVPreset (Stomps& s, int preset) { s.fmv.getFilter().applyPreset (preset); }

void setBaxandallComponents (Stomps& s, const double (&values)[12]) { s.baxandall.getFilter().setComponents (values); }

void setSampleRate (Stomps& s, float rate)
{
    for (int i = 0; i < s.pedals.size(); ++i)
        s.pedals[i]->setSampleRate (rate);
    s.fmv.setSampleRate (rate);
    s.pv.setSampleRate (rate);
    s.baxandall.setSampleRate (rate);
}

void setMaximumBlockSize (Stomps& s, int size)
{
    // Only the pedals are given a block size; the three smoothed stacks are not.
    for (int i = 0; i < s.pedals.size(); ++i)
        s.pedals[i]->setMaximumBlockSize (size);
}

void reset (Stomps& s)
{
    for (int i = 0; i < s.pedals.size(); ++i)
        s.pedals[i]->reset();
    s.fmv.reset();
    s.pv.reset();
    s.baxandall.reset();
}

} // namespace Tavrin::CoreStages
