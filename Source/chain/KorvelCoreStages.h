#pragma once

#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/filters/IIRFilter.h"

namespace Tavrin
{

class KorvelPreampModel;
class KorvelPowerampModel;
class FMVTonestack;
class PVTonestack;
class BaxandallTonestack;

// The core's stages in two groups built in separate units: the pedals' circuit filters and
// the preamps' circuit filters are two families of the same names, so no unit may see both.
namespace CoreStages
{

// The seven stomps and the three smoothed tone stacks (FMV, PV, Baxandall).
struct Stomps;
Stomps* createStomps();
void destroy (Stomps*) noexcept;
ProgrammableSpecializedAudioProcessor<double>& stomp (Stomps&, int index) noexcept;
BaseIIRFilter<double>& tonestack (Stomps&, int index) noexcept;
FMVTonestack& fmvStack (Stomps&) noexcept;
PVTonestack& pvStack (Stomps&) noexcept;
BaxandallTonestack& baxandallStack (Stomps&) noexcept;
// A knob of all three stacks: its smoother glides there during processing.
void setTonestackKnob (Stomps&, int knob, float value) noexcept;
float tonestackTarget (Stomps&, int stack, int knob) noexcept;
// Loads an FMV preset (components, tapers, network) from a setting thread; the stack takes
// it whole at its next recompute.
void applyFMVPreset (Stomps&, int preset);
// Writes the Baxandall stack's twelve components (setting threads, published whole).
void setBaxandallComponents (Stomps&, const double (&values)[12]);
void setSampleRate (Stomps&, float rate);
void setMaximumBlockSize (Stomps&, int size);
void reset (Stomps&);

// The eleven preamps and the power amp.
struct Amp;
Amp* createAmp();
void destroy (Amp*) noexcept;
KorvelPreampModel& preamp (Amp&, int index) noexcept;
KorvelPowerampModel& poweramp (Amp&) noexcept;
void setSampleRate (Amp&, float rate);
void setMaximumBlockSize (Amp&, int size);
void reset (Amp&);
void processStage1 (Amp&, int preamp, const double* in, double* out, int count) noexcept;
void processStage2 (Amp&, int preamp, const double* in, double* out, int count) noexcept;
void processPoweramp (Amp&, double* io, int count) noexcept;
void setPreampParameter (Amp&, int preamp, int index, float value) noexcept;
void setPowerampParameter (Amp&, int index, float value) noexcept;
void selectTubeStage (Amp&, int index) noexcept;
int tubeStage (Amp&) noexcept;
// Knob glides finished and every stage reset, then silence through both stages of every
// preamp and through every tube stage; the selected tube stage is kept.
void prime (Amp&, int length);

} // namespace CoreStages

} // namespace Tavrin
