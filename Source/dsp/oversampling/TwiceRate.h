#pragma once

namespace Tavrin
{

// A stage-local twice rate for a stage that clips hard: each sample goes up through a
// half-band allpass pair, through the stage twice (the stage prepared at twice the rate) and
// down through a second pair. Silence stays silent: the pairs start empty.
struct TwiceRateState
{
    static constexpr int maxSections = 4;
    int sections = 0;
    double a[maxSections] {}, b[maxSections] {};
    // Inputs and outputs of each allpass section: up A, up B, down A, down B.
    double x[4][maxSections] {}, y[4][maxSections] {};
    double oddBefore = 0.0; // the down pair's path B at the sample before

    TwiceRateState();
    void reset() noexcept;

    // One sample through `stage` (a callable double -> double) at twice the rate.
    template <class Stage>
    [[gnu::always_inline]] double process (double v, Stage&& stage) noexcept
    {
        const double even = stage (path (0, a, v));
        const double odd = stage (path (1, b, v));
        const double out = 0.5 * (path (2, a, even) + oddBefore);
        oddBefore = path (3, b, odd);
        return out;
    }

    // The same with a stage that takes both twice-rate samples at once (a callable
    // (double, double) -> std::pair<double, double>, even first): the up paths run before it
    // and the down paths after, each on its own memory, so the samples are the same.
    template <class PairStage>
    [[gnu::always_inline]] double processPair (double v, PairStage&& stage) noexcept
    {
        const double up0 = path (0, a, v);
        const double up1 = path (1, b, v);
        const auto [even, odd] = stage (up0, up1);
        const double out = 0.5 * (path (2, a, even) + oddBefore);
        oddBefore = path (3, b, odd);
        return out;
    }

private:
    [[gnu::always_inline]] double path (int p, const double* c, double v) noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            const double out = (v - y[p][k]) * c[k] + x[p][k];
            x[p][k] = v;
            y[p][k] = out;
            v = out;
        }
        return v;
    }
};

} // namespace Tavrin
