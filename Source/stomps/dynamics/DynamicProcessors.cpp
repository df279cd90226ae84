#include "stomps/dynamics/DynamicProcessors.h"

namespace Tavrin
{

template class BaseDynamicProcessor<double>;
template class Gate<double>;
template class Compressor<double>;
template class SoftKneeCompressor<double>;

} // namespace Tavrin
