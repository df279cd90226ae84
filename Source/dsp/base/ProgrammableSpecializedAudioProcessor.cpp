/*
 * Compiles the template's members once each for float and double.
 */
#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"

namespace Tavrin
{

template class ProgrammableSpecializedAudioProcessor<float>;
template class ProgrammableSpecializedAudioProcessor<double>;

} // namespace Tavrin
