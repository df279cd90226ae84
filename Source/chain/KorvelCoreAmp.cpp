/*
 * Holds the eleven preamp models and the power amp behind free functions, so callers need only a
 * pointer to Amp and not the model classes. createAmp fixes which model sits at which index, the
 * setters pass rate, block size and parameters on, and prime runs silence through the stages to
 * settle them. The caller owns the Amp and gives it back to destroy.
 */
#include "amps/poweramp/DefaultPoweramp.h"
#include "amps/preamps/PreampModels.h"
#include "chain/KorvelCoreStages.h"
#include "core/containers/OwnedPointersArray.h"

#include <vector>

namespace Tavrin::CoreStages
{

struct Amp
{
    OwnedPointersArray<KorvelPreampModel> preamps;
    DefaultPoweramp poweramp;
};

Amp* createAmp()
{
    auto* a = new Amp();
    // Stored at their model index: 0 "FenderBassman" ... 10 "Brevick".
    KorvelPreampModel* models[11] {};
    models[0] = new BassmanPreamp();
    models[3] = new Evh5153Preamp();
    models[1] = new WizardPreamp (0);
    models[2] = new WizardPreamp (1);
    models[4] = new Ac30Preamp();
    models[5] = new UberPreamp();
    models[6] = new Pv5150Preamp();
    models[7] = new TCrownPreamp();
    models[8] = new Vh4Preamp();
    models[9] = new SvtPreamp();
    models[10] = new BrevickPreamp();
    // Models are added in array order, so the slot above becomes the index used later, whatever
    // the order of creation. A model the list refuses is still owned here and would leak without
    // the delete.
    for (auto* m : models)
        if (! a->preamps.add (m))
            delete m;
    a->poweramp.selectTubeStage (1); // 6L6
    return a;
}

void destroy (Amp* a) noexcept { delete a; }

KorvelPreampModel& preamp (Amp& a, int index) noexcept { return *a.preamps[index]; }
KorvelPowerampModel& poweramp (Amp& a) noexcept { return a.poweramp; }

void setSampleRate (Amp& a, float rate)
{
    for (int i = 0; i < a.preamps.size(); ++i)
        a.preamps[i]->setSampleRate (rate);
    a.poweramp.setSampleRate (rate);
}

void setMaximumBlockSize (Amp& a, int size)
{
    for (int i = 0; i < a.preamps.size(); ++i)
        a.preamps[i]->setMaximumBlockSize (size);
    a.poweramp.setMaximumBlockSize (size);
}

void reset (Amp& a)
{
    for (int i = 0; i < a.preamps.size(); ++i)
        a.preamps[i]->reset();
    a.poweramp.reset();
}

void processStage1 (Amp& a, int p, const double* in, double* out, int count) noexcept
{
    // p has to be a valid index already; processAmpBlock clamps it to 0 to 10 before calling.
    a.preamps[p]->processStage1 (in, out, count);
}

void processStage2 (Amp& a, int p, const double* in, double* out, int count) noexcept
{
    a.preamps[p]->processStage2 (in, out, count);
}

void processPoweramp (Amp& a, double* io, int count) noexcept { a.poweramp.process (io, io, count); }

void setPreampParameter (Amp& a, int p, int index, float value) noexcept { a.preamps[p]->setParameter (index, value); }

void setPowerampParameter (Amp& a, int index, float value) noexcept { a.poweramp.setParameter (index, value); }

void selectTubeStage (Amp& a, int index) noexcept { a.poweramp.selectTubeStage (index); }

int tubeStage (Amp& a) noexcept { return a.poweramp.tubeStage(); }

void prime (Amp& a, int n)
{
    if (n <= 0)
        return;
    // From the same start every time (knobs at their targets, stages at rest), so what it
    // leaves depends only on the rate: an amp primed again plays exactly as one primed once.
    for (int i = 0; i < a.preamps.size(); ++i)
        a.preamps[i]->finishGlides();
    a.poweramp.getFilter().finishGlide();
    reset (a);
    std::vector<double> silence (static_cast<size_t> (n), 0.0);
    std::vector<double> scratch (static_cast<size_t> (n), 0.0);
    for (int i = 0; i < a.preamps.size(); ++i)
    {
        a.preamps[i]->processStage1 (silence.data(), scratch.data(), n);
        // Fed with silence rather than stage 1's output, so this stage settles on its own and
        // nothing stage 1 produced while settling reaches it.
        a.preamps[i]->processStage2 (silence.data(), scratch.data(), n);
    }
    // The loop leaves the last tube stage selected, so the choice is remembered and restored.
    // Running them all means a later selectTubeStage finds its stage already primed.
    const int selected = a.poweramp.tubeStage();
    for (int t = 0; t < DefaultPoweramp::numStages; ++t)
    {
        a.poweramp.selectTubeStage (t);
        a.poweramp.process (silence.data(), scratch.data(), n);
    }
    a.poweramp.selectTubeStage (selected);
}

} // namespace Tavrin::CoreStages
