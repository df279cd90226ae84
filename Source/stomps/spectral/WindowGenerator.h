#pragma once

namespace Tavrin
{

// The analysis window shapes of the spectral code, symmetric over n points unless noted.
struct WindowKind
{
    enum Value : int
    {
        Bartlett = 0,
        BartlettHann = 1,
        Blackman = 2,
        BlackmanHarris3 = 3,
        BlackmanHarris4 = 4,
        Sine = 5,
        FlatTop = 6,
        Gaussian = 7,
        Hamming = 8,
        HammingPeriodicScaled = 9, // period n, divided by 0.54 n
        Hann = 10,
        Kaiser = 11, // beta = 3 pi
        Lanczos = 12,
        Rectangular = 13,
        Triangular = 14, // non-zero end points
        Welch = 15,
        NumKinds = 16
    };
};

// Writes n values of the window kind. An unknown kind leaves the buffer untouched; n of 1
// gives the window's peak (1 for every kind but the scaled periodic Hamming), n <= 0 nothing.
void makeWindow (double* buffer, int n, int kind);

// A copy of the window stretched (scale > 1: its central n samples) or shrunk (scale < 1:
// centred, zeros around it) to trunc(n scale) samples, times sqrt(1 / scale). Scale 1 is
// makeWindow. A scale that is not positive leaves n zeros. Allocates when scale > 1.
void makeScaledWindow (double* buffer, int n, int kind, float scale);

} // namespace Tavrin
