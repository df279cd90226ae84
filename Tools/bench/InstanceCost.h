#pragma once

// The parts of korvel_instance_bench (two files: the processor's and the neural runtime's
// headers do not mix in one translation unit).

namespace KorvelBench
{
// Prints a standard model's resident size in a playing runner and its load time.
void standardModel (double rate, int block);
} // namespace KorvelBench
