#pragma once

// The eleven preamp models of the modelled amp.
#include "amps/preamps/ClassicPreamps.h"
#include "amps/preamps/EqPreamps.h"
#include "amps/preamps/HighGainPreamps.h"
#include "amps/preamps/WizardBrevickPreamps.h"
