/*
 * Defines defaultProgramText; the header's extern declaration gives this const external linkage.
 */
#include "processor/DefaultProgram.h"

#include "DefaultProgramText.h"

namespace Korvel
{

const char* const defaultProgramText = generatedDefaultProgramText;

} // namespace Korvel
