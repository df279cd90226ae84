/*
 * Builds the reverb engine, keeps its tap positions in step with the sample rate, and implements
 * the pitch shifter in the tank's feedback. The shifter writes its input into one ring and mixes
 * two reads half a range apart, either a sample at a time or a piece at a time, and both ways
 * advance the same positions. A rate change passes through the stages and ends in a reset, so
 * whatever was still sounding is dropped.
 */
#include "effects/space/TavrinSpaceReverbV1.h"

#include <algorithm>
#include <cmath>

#include "effects/reverb/GriesingerHallReverb.h"

namespace Tavrin
{

template <typename T>
TavrinSpaceReverbV1<T>::ShimmerShifter::ShimmerShifter (float rate) : line (44100, rate)
{
    reserveFor (rate);
    line.setDelaySamples (12);
}

template <typename T>
void TavrinSpaceReverbV1<T>::ShimmerShifter::reserveFor (float rate)
{
    const int n = reverbDelaySamples (maximumLengthMs, rate) + margin;
    line.reserve (n);
}

// Folds a position back into [margin, length - margin] by whole ranges. With length 88200 the
// range is 88176, so 11 becomes 88187. The early return matters because a range of zero would
// never move p and the loops would not end.
template <typename T>
void TavrinSpaceReverbV1<T>::ShimmerShifter::wrap (double& p) const noexcept
{
    if (range <= 0)
        return;
    while (p > length - margin)
        p -= range;
    while (p < margin)
        p += range;
}

template <typename T>
double TavrinSpaceReverbV1<T>::ShimmerShifter::process (double x) noexcept
{
    positionA += shift;
    wrap (positionA);
    positionB = half + positionA;
    wrap (positionB);
    line.setDelay (DelayLine<double>::Samples, positionA);
    // A is loud near the middle of its sweep and almost silent where it wraps, B the other way
    // round, which hides the jumps. The two weights add up to one.
    const double g = std::abs (positionA - half + margin) / (half + margin);
    weightA = 1.0 - g;
    weightB = g;
    const double a = line.processSample (x);
    const double b = line.readBehind (positionB);
    return weightA * a + weightB * b;
}

template <typename T>
void TavrinSpaceReverbV1<T>::ShimmerShifter::processPiece (const double* x, double* out, int m) noexcept
{
    // Wrapped, both positions lie within [margin, length - margin], inside the ring; a piece
    // is written whole before its reads as long as no write of it lands where they read.
    const int farthest = length - margin;
    const int reserved = line.getReservedDelay();
    const int capacity = line.getCapacity();
    if (range <= 0 || farthest >= capacity || (reserved >= 0 && farthest > reserved) || capacity - farthest < m)
    {
        FigureEightTank::Insert::processPiece (x, out, m);
        return;
    }
    // m has to be between 1 and reverbPieceMaximum: the arrays hold no more, and the last entry
    // sets the line's delay at the end.
    int behindA[reverbPieceMaximum], behindB[reverbPieceMaximum];
    double weightOfB[reverbPieceMaximum]; // not in out: x may be out
    for (int i = 0; i < m; ++i)
    {
        positionA += shift;
        wrap (positionA);
        positionB = half + positionA;
        wrap (positionB);
        behindA[i] = static_cast<int> (std::ceil (positionA));
        behindB[i] = static_cast<int> (std::ceil (positionB));
        const double g = std::abs (positionA - half + margin) / (half + margin);
        weightA = 1.0 - g;
        weightB = g;
        weightOfB[i] = g;
    }
    const int first = line.getWriteIndex();
    // All the input goes in before the first output is written, so out may be x. Later samples do
    // not disturb a read, which lies at least margin samples behind its own write.
    for (int i = 0; i < m; ++i)
        line.processSample (x[i]);
    const double* buffer = line.getBuffer();
    for (int i = 0, w = first; i < m; ++i)
    {
        int a = w - behindA[i], b = w - behindB[i];
        a += a < 0 ? capacity : 0;
        b += b < 0 ? capacity : 0;
        const double g = weightOfB[i];
        out[i] = (1.0 - g) * buffer[a] + g * buffer[b];
        if (++w == capacity)
            w = 0;
    }
    line.setDelaySamples (behindA[m - 1]);
}

template <typename T>
void TavrinSpaceReverbV1<T>::ShimmerShifter::setLength (int samples)
{
    // The shortest length is 26, which leaves a range of 2 and a half of 1.
    length = std::max (samples, 2 * margin + 2);
    // Grow the rings now (within the reservation) rather than when a position reaches them.
    line.setDelaySamples (length);
    reset();
}

template <typename T>
void TavrinSpaceReverbV1<T>::ShimmerShifter::reset()
{
    line.reset();
    positionA = margin;
    positionB = length / 2;
    range = length - 2 * margin;
    half = range / 2;
    // Without a shift, A rests in the middle where its weight is nearly one, giving a plain delay:
    // at length 88200 it stays at 44100 and B gets 24 / 44100.
    if (shift == 0.0)
        positionA = margin + half;
}

template <typename T>
TavrinSpaceReverbV1<T>::TavrinSpaceReverbV1 (const Configuration& c)
    : configuration (c)
    , earlyLeft (c.leftEarlyMs, c.leftEarlyGains, 5, 44100.0f)
    , earlyRight (c.rightEarlyMs, c.rightEarlyGains, 5, 44100.0f)
    , tank (c.design, 44100.0f, true)
    , shimmerLeft (44100.0f)
    , shimmerRight (44100.0f)
{
    tank.rescaleUnitDelays = true;
    for (auto* s : { &shimmerLeft, &shimmerRight })
    {
        s->setIncrement (-1.0);
        s->setLength (88200);
    }
    updateNodes();
}

template <typename T>
void TavrinSpaceReverbV1<T>::updateNodes()
{
    for (int i = 0; i < 10; ++i)
        nodes[i] = designSamplesAt (designNodes[i], sampleRate);
}

template <typename T>
void TavrinSpaceReverbV1<T>::setSampleRate (float rate)
{
    sampleRate = rate;
    earlyLeft.setSampleRate (rate);
    earlyRight.setSampleRate (rate);
    tank.setSampleRate (rate);
    // The shimmer lengths stay in samples until they are set again; their room follows the rate.
    shimmerLeft.reserveFor (rate);
    shimmerRight.reserveFor (rate);
    updateNodes();
    reset();
}

template <typename T>
void TavrinSpaceReverbV1<T>::reset()
{
    earlyLeft.reset();
    earlyRight.reset();
    tank.reset();
    shimmerLeft.reset();
    shimmerRight.reset();
}

template <typename T>
size_t TavrinSpaceReverbV1<T>::getMemoryBytes() const noexcept
{
    size_t n = 2 * static_cast<size_t> (earlyLeft.getLine().getLine().getCapacity());
    n += 2 * static_cast<size_t> (reverbDelaySamples (ShimmerShifter::maximumLengthMs, sampleRate) * 2);
    return n * sizeof (double) + tank.getMemoryBytes();
}

// The header declares this instantiation extern, so the members are compiled here; another T would
// need its own line.
template class TavrinSpaceReverbV1<double>;

} // namespace Tavrin
