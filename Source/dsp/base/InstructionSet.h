#pragma once

namespace Tavrin
{

// Selects the vector instruction set of the vectorised DSP classes. Only value 1
// exists: 128-bit vectors (two doubles or four floats).
enum class InstructionSet : int
{
    Vector128 = 1
};

} // namespace Tavrin
