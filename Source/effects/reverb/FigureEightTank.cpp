#include "effects/reverb/FigureEightTank.h"

#include <algorithm>

namespace Tavrin
{

FigureEightDesign FigureEightDesign::hall()
{
    FigureEightDesign d;
    const int lines[8] = { 2, 1055, 344, 1572, 1, 1460, 500, 16 };
    for (int i = 0; i < 4; ++i)
    {
        d.lineMs[i] = designMs (lines[i]);
        d.lineMs[4 + i] = designMs (lines[4 + i]);
    }
    d.diffusers[0] = { 0.375, 0.844, designMs (239) };
    d.diffusers[1] = { 0.312, 0.906, designMs (392) };
    d.diffusers[2] = { 0.375, 0.844, designMs (205) };
    d.diffusers[3] = { 0.312, 0.906, designMs (329) };
    d.shortOuter[0] = { 0.406, 0.844, designMs (612) };
    d.shortInner[0] = { 0.25, 0.938, designMs (1944) };
    d.shortOuter[1] = { 0.406, 0.844, designMs (368) };
    d.shortInner[1] = { 0.25, 0.938, designMs (2032) };
    d.longOuter[0] = { 0.406, 0.844, designMs (1264) };
    d.longSecond[0] = { 0.25, 0.938, designMs (816) };
    d.modulated[0] = { 0.25, 0.938, designMs (1212), designMs (121) };
    d.comb[0] = { 0.219, 0.781 };
    d.longOuter[1] = { 0.406, 0.844, designMs (1340) };
    d.longSecond[1] = { 0.25, 0.938, designMs (688) };
    d.modulated[1] = { 0.25, 0.938, designMs (1452), designMs (5) };
    d.comb[1] = { 0.812, 0.188 };
    return d;
}

FigureEightDesign FigureEightDesign::tunedHall()
{
    FigureEightDesign d = hall();
    d.inputGain = 0.01;
    d.inputDirectGain = 0.99;
    d.dampingA = 0.312;
    for (int side = 0; side < 2; ++side)
    {
        d.diffusers[2 * side].gain = -0.375;
        d.diffusers[2 * side + 1].gain = -0.312;
        d.diffusers[2 * side + 1].delayedGain = 0.906;
        d.shortOuter[side].delayedGain = 0.866;
        d.shortInner[side].gain = -0.25;
        d.shortInner[side].delayedGain = 0.938;
        d.longOuter[side] = { -0.406, 0.866, d.longOuter[side].ms };
        d.longSecond[side].gain = -0.25;
        d.longSecond[side].delayedGain = 0.938;
        d.modulated[side].gain = -0.25;
        d.modulated[side].delayedGain = 0.938;
    }
    d.comb[0] = { 0.219, 0.781 };
    d.comb[1] = { 0.812, 0.188 };
    return d;
}

FigureEightDesign FigureEightDesign::space()
{
    FigureEightDesign d = hall();
    d.longOuter[0].ms = designMs (2528);
    d.longSecond[0].ms = designMs (1632);
    d.modulated[0].baseMs = designMs (2424);
    d.modulated[0].excursionMs = designMs (242);
    d.longOuter[1].ms = designMs (2680);
    d.longSecond[1].ms = designMs (1376);
    d.modulated[1].baseMs = designMs (2904);
    d.modulated[1].excursionMs = designMs (10);
    return d;
}

namespace
{

using Chain = NestedAllPassFilterChain<double>;

std::unique_ptr<DelayLine<double>> makeLine (double ms, float rate)
{
    return std::make_unique<DelayLine<double>> (reverbDelaySamples (ms, rate), rate);
}

Chain::AllPassElement* allPassElement (const FigureEightDesign::AllPass& a, float rate)
{
    return new Chain::AllPassElement (reverbDelaySamples (a.ms, rate), a.gain, a.delayedGain, rate);
}

} // namespace

FigureEightTank::Half::Half (const FigureEightDesign& design, int side, float rate)
    : preDelay (makeLine (design.preDelayMs, rate))
    , inputFilter (std::make_unique<BaseCombFilter<double>> (1, design.inputGain, design.inputDirectGain, rate))
    , unitDelay (std::make_unique<DelayLine<double>> (1, rate))
{
    preDelay->reserve (reverbDelaySamples (maximumPreDelayMs, rate));
    regeneration.set (design.regenerationA);
    regeneration.rate = rate;
    damping.set (design.dampingA);
    damping.rate = rate;
    const auto& a1 = design.diffusers[2 * side];
    const auto& a2 = design.diffusers[2 * side + 1];
    diffuser1 =
        std::make_unique<AllPassFilter<double>> (reverbDelaySamples (a1.ms, rate), a1.gain, a1.delayedGain, rate);
    diffuser2 =
        std::make_unique<AllPassFilter<double>> (reverbDelaySamples (a2.ms, rate), a2.gain, a2.delayedGain, rate);
    for (int i = 0; i < 4; ++i)
        lines[i] = makeLine (design.lineMs[4 * side + i], rate);

    shortChain.insert (0, allPassElement (design.shortInner[side], rate));
    shortChain.insert (0, allPassElement (design.shortOuter[side], rate));

    const auto& c = design.comb[side];
    longChain.insert (0, new Chain::FeedforwardCombElement (1, c.gain, c.directGain, rate));
    const auto& m = design.modulated[side];
    longChain.insert (0, new Chain::ModulatedAllPassElement (reverbDelaySamples (m.baseMs, rate),
                                                             reverbDelaySamples (m.excursionMs, rate), m.gain,
                                                             m.delayedGain, rate));
    longChain.insert (0, allPassElement (design.longSecond[side], rate));
    longChain.insert (0, allPassElement (design.longOuter[side], rate));
}

FigureEightTank::FigureEightTank (const FigureEightDesign& design, float rate, bool withDcBlocker)
    : halves { { design, 0, rate }, { design, 1, rate } }
    , dcBlocking (withDcBlocker)
    , sampleRate (rate)
{
}

void FigureEightTank::process (double xl, double xr, double g, Insert* leftInsert, Insert* rightInsert,
                               double insertLevel) noexcept
{
    const double feedback[2] = { g * readDelayed (*halves[1].lines[3]), -g * readDelayed (*halves[0].lines[3]) };
    const double inputs[2] = { xl, xr };
    Insert* inserts[2] = { leftInsert, rightInsert };

    for (int side = 0; side < 2; ++side)
    {
        Half& h = halves[side];
        const double f = feedback[side];
        const double p = h.preDelay->processSample (inputs[side]);
        BaseCombFilter<double>& input = *h.inputFilter;
        const double b = readDelayed (input.line);
        input.line.processSample (input.directGain * p + input.gain * b);
        const double z = h.unitDelay->processSample (b);

        const double r = h.regeneration.process (f);
        const double d = h.damping.process (0.344 * f + 0.156 * r + 0.5 * z);
        double v = dcBlocking ? h.dcBlocker.process (d) : d;
        if (inserts[side] != nullptr)
            v += insertLevel * inserts[side]->process (d);

        double w = h.lines[0]->processSample (h.diffuser1->step (v));
        w = h.diffuser2->step (w);
        h.writtenIntoSecondLine = w;
        w = h.lines[1]->processSample (w);
        w = h.lines[2]->processSample (h.shortChain.process (w));
        h.lines[3]->processSample (h.longChain.process (w));
    }
}

template <class Tap>
double FigureEightTank::leftFrom (const Tap& tap, const Half& l, const Half& r, const double* nodes, int form) noexcept
{
    if (form == 0)
        return 1.25 * 0.938 * tap (*l.lines[2], nodes[0]);
    return 0.438 * tap (*r.lines[2], nodes[1]) + 0.938 * tap (*r.lines[1], nodes[2])
           - 0.438 * tap (*l.lines[2], nodes[3]) + 0.125 * tap (*l.lines[3], nodes[4]);
}

template <class Tap>
double FigureEightTank::rightFrom (const Tap& tap, const Half& l, const Half& r, double written, const double* nodes,
                                   int form) noexcept
{
    if (form == 0)
        return 1.25 * 0.938 * tap (*r.lines[2], nodes[5]) + 1.25 * 0.469 * tap (*l.lines[3], nodes[6]);
    return 0.438 * tap (*l.lines[2], nodes[7]) + 0.938 * written - 0.438 * tap (*r.lines[2], nodes[8])
           + 0.125 * tap (*l.lines[3], nodes[9]);
}

double FigureEightTank::outputLeft (const double* nodes, int form) const noexcept
{
    return leftFrom (readFractionalTap, halves[0], halves[1], nodes, form);
}

double FigureEightTank::outputRight (const double* nodes, int form) const noexcept
{
    return rightFrom (readFractionalTap, halves[0], halves[1], halves[0].writtenIntoSecondLine, nodes, form);
}

void FigureEightTank::runHalfPiece (Half& h, const double* x, const double* f, int m, Insert* insert,
                                    double insertLevel, double* second, double* end) noexcept
{
    double z[reverbPieceMaximum], d[reverbPieceMaximum] {}, w[reverbPieceMaximum] {};
    BaseCombFilter<double>& input = *h.inputFilter;
    for (int i = 0; i < m; ++i)
    {
        const double p = h.preDelay->processSample (x[i]);
        const double b = readDelayed (input.line);
        input.line.processSample (input.directGain * p + input.gain * b);
        z[i] = h.unitDelay->processSample (b);
    }
    for (int i = 0; i < m; ++i)
    {
        const double r = h.regeneration.process (f[i]);
        d[i] = h.damping.process (0.344 * f[i] + 0.156 * r + 0.5 * z[i]);
        w[i] = dcBlocking ? h.dcBlocker.process (d[i]) : d[i];
    }
    if (insert != nullptr)
    {
        double shifted[reverbPieceMaximum];
        insert->processPiece (d, shifted, m);
        for (int i = 0; i < m; ++i)
            w[i] += insertLevel * shifted[i];
    }
    for (int i = 0; i < m; ++i)
        w[i] = h.lines[0]->processSample (h.diffuser1->step (w[i]));
    for (int i = 0; i < m; ++i)
    {
        w[i] = h.diffuser2->step (w[i]);
        second[i] = w[i];
    }
    for (int i = 0; i < m; ++i)
        w[i] = h.lines[1]->processSample (w[i]);
    h.shortChain.processPiece (w, w, m);
    for (int i = 0; i < m; ++i)
        w[i] = h.lines[2]->processSample (w[i]);
    h.longChain.processPiece (w, end, m);
    for (int i = 0; i < m; ++i)
        h.lines[3]->processSample (end[i]);
    h.writtenIntoSecondLine = second[m - 1];
}

void FigureEightTank::processPiece (const double* xl, const double* xr, int m, double g, Insert* leftInsert,
                                    Insert* rightInsert, double insertLevel, const double* nodes, int form,
                                    double* outLeft, double* outRight) noexcept
{
    Half& l = halves[0];
    Half& r = halves[1];
    // Both feedbacks as each sample would read them before anything is written: the left
    // end's from before the piece (its line is longer than the piece); the right end's from
    // before the piece where it lies that far back, else from what the right half writes.
    double fl[reverbPieceMaximum], fr[reverbPieceMaximum] {};
    const DelayLine<double>& leftEnd = *l.lines[3];
    const DelayLine<double>& rightEnd = *r.lines[3];
    for (int i = 0; i < m; ++i)
    {
        fl[i] = rightEnd.getBuffer()[(rightEnd.getReadIndex() + i) % rightEnd.getCapacity()];
        fr[i] = -g * leftEnd.getBuffer()[(leftEnd.getReadIndex() + i) % leftEnd.getCapacity()];
    }
    const int back = rightEnd.getDelaySamples();

    double secondLeft[reverbPieceMaximum], secondRight[reverbPieceMaximum];
    double endLeft[reverbPieceMaximum], endRight[reverbPieceMaximum];
    runHalfPiece (r, xr, fr, m, rightInsert, insertLevel, secondRight, endRight);
    for (int i = 0; i < m; ++i)
        fl[i] = g * (back >= 1 && i >= back ? endRight[i - back] : fl[i]);
    runHalfPiece (l, xl, fl, m, leftInsert, insertLevel, secondLeft, endLeft);

    for (int i = 0; i < m; ++i)
    {
        const int ago = m - 1 - i;
        const auto tap = [ago] (const DelayLine<double>& line, double position)
        { return readFractionalTapAt (line, position, writeIndexBefore (line, ago)); };
        outLeft[i] = leftFrom (tap, l, r, nodes, form);
        outRight[i] = rightFrom (tap, l, r, secondLeft[i], nodes, form);
    }
}

int FigureEightTank::pieceLimit (const double* nodes, int form) const noexcept
{
    const Half& l = halves[0];
    const Half& r = halves[1];
    int limit = reverbPieceMaximum;
    const auto within = [&limit] (int n) { limit = n < limit ? n : limit; };
    within (l.lines[3]->getDelaySamples());
    for (const Half* h : { &l, &r })
    {
        within (h->shortChain.pieceLimit());
        within (h->longChain.pieceLimit());
    }
    const auto tap = [&within] (const DelayLine<double>& line, double position)
    {
        within (tapPieceLimit (line, position));
        return 0.0;
    };
    (void)leftFrom (tap, l, r, nodes, form);
    (void)rightFrom (tap, l, r, 0.0, nodes, form);
    return limit < 1 ? 1 : limit;
}

void FigureEightTank::DcBlocker::setSampleRate (float newRate) noexcept
{
    const double r = R <= 0.0 ? 1e-6 : R;
    const float fc = static_cast<float> ((1.0 - r) * rate / (6.283185307179586 * r));
    R = 1.0 / (fc * 6.283185307179586 / newRate + 1.0);
    rate = newRate;
}

void FigureEightTank::setSampleRate (float rate)
{
    sampleRate = rate;
    for (auto& h : halves)
    {
        h.preDelay->setSampleRate (rate);
        h.preDelay->reserve (std::max (reverbDelaySamples (maximumPreDelayMs, rate), h.preDelay->getDelaySamples()));
        h.inputFilter->setSampleRate (rate);
        if (rescaleUnitDelays)
            h.unitDelay->setSampleRate (rate);
        h.regeneration.setSampleRate (rate);
        h.damping.setSampleRate (rate);
        h.dcBlocker.setSampleRate (rate);
        h.diffuser1->setSampleRate (rate);
        h.diffuser2->setSampleRate (rate);
        for (auto& l : h.lines)
            l->setSampleRate (rate);
        h.shortChain.setSampleRate (rate);
        h.longChain.setSampleRate (rate);
    }
}

void FigureEightTank::applyGains (const FigureEightDesign& design)
{
    const auto setAllPass = [] (AllPassFilter<double>& f, const FigureEightDesign::AllPass& a)
    {
        f.gain = a.gain;
        f.delayedGain = a.delayedGain;
    };
    for (int side = 0; side < 2; ++side)
    {
        Half& h = halves[side];
        h.inputFilter->gain = design.inputGain;
        h.inputFilter->directGain = design.inputDirectGain;

        OnePole damping;
        damping.set (design.dampingA);
        if (sampleRate != damping.rate)
            damping.setSampleRate (sampleRate);
        h.damping.a = damping.a;
        h.damping.b = damping.b;
        h.damping.rate = damping.rate;

        setAllPass (*h.diffuser1, design.diffusers[2 * side]);
        setAllPass (*h.diffuser2, design.diffusers[2 * side + 1]);
        // The chains as the constructor builds them, outermost first.
        setAllPass (*h.shortChain.getAs<Chain::AllPassElement> (0), design.shortOuter[side]);
        setAllPass (*h.shortChain.getAs<Chain::AllPassElement> (1), design.shortInner[side]);
        setAllPass (*h.longChain.getAs<Chain::AllPassElement> (0), design.longOuter[side]);
        setAllPass (*h.longChain.getAs<Chain::AllPassElement> (1), design.longSecond[side]);
        auto& m = *h.longChain.getAs<Chain::ModulatedAllPassElement> (2);
        m.gain = design.modulated[side].gain;
        m.delayedGain = design.modulated[side].delayedGain;
        auto& c = *h.longChain.getAs<Chain::FeedforwardCombElement> (3);
        c.gain = design.comb[side].gain;
        c.directGain = design.comb[side].directGain;
    }
}

size_t FigureEightTank::getMemoryBytes() const noexcept
{
    const auto chainBytes = [] (const Chain& c)
    {
        size_t n = 0;
        for (int i = 0; i < c.size(); ++i)
            if (auto* f = dynamic_cast<const BaseCombFilter<double>*> (c.get (i)))
                n += static_cast<size_t> (f->line.getCapacity());
        return n;
    };
    size_t n = 0;
    for (const auto& h : halves)
    {
        n += static_cast<size_t> (std::max (h.preDelay->getCapacity(), 2 * h.preDelay->getReservedDelay()));
        n += static_cast<size_t> (h.diffuser1->line.getCapacity() + h.diffuser2->line.getCapacity());
        for (const auto& l : h.lines)
            n += static_cast<size_t> (l->getCapacity());
        n += chainBytes (h.shortChain) + chainBytes (h.longChain);
    }
    return n * sizeof (double);
}

void FigureEightTank::reset()
{
    for (auto& h : halves)
    {
        h.preDelay->reset();
        h.inputFilter->reset();
        h.unitDelay->reset();
        h.regeneration.state = 0.0;
        h.damping.state = 0.0;
        h.dcBlocker.previousInput = h.dcBlocker.previousOutput = 0.0;
        h.diffuser1->reset();
        h.diffuser2->reset();
        for (auto& l : h.lines)
            l->reset();
        h.shortChain.reset();
        h.longChain.reset();
        h.writtenIntoSecondLine = 0.0;
    }
}

} // namespace Tavrin
