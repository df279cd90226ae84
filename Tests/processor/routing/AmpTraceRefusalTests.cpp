#include "processor/KorvelProfilerAudioProcessor.h"

#include "chain/ChainPlayers.h"
#include "chain/tracer/TraceModels.h"
#include "core/io/DiagnosticLog.h"
#include "neural_tracer/training/TraceMetadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Korvel::KorvelProfilerAudioProcessor;
using Tavrin::Variant;

std::vector<std::string> reported;

struct Played
{
    int mode = 0; // the amp player's processing mode once the trace is in
    bool finite = true;
    double rms = 0.0;
    int faultyBlocks = 0;
};

// A trace whose model has every weight at `weight` (its head scale too), in the amp slot of a
// processor at 48 kHz, through 0.4 s of a tone.
Played playAsTheAmp (double weight)
{
    KorvelProfilerAudioProcessor processor;
    processor.setNonRealtime (true);
    processor.setPlayConfigDetails (1, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (processor.setMetadataValue ("AmpType", Variant ("TracerAmp")).wasOk());

    auto model = nlohmann::json::parse (ChainFixtures::standardModelText (5));
    for (auto& w : model["weights"])
        w = weight;
    Tavrin::Program trace = processor.getNeuralTraceManager().getSchemaProgram();
    trace.setMetadataValue ("TraceType", Variant ("Amp"));
    trace.setMetadataValue ("TraceData", Variant (Tavrin::TraceMetadata::encodeTraceData (model)));
    trace.setMetadataValue ("CompensationSpectrum", Variant (ChainFixtures::unitCompensation()));
    reported.clear();
    processor.exportProgramFile (trace, "TracerAmpTrace");

    Played p;
    p.mode = processor.tracer.getPlayers().get (Tavrin::ChainPlayers::ampPlayer).getProcessingMode();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double sum = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.5f * (float)std::sin (0.0576 * (block * 512 + i)));
        buffer.clear (1, 0, 512);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                const float y = buffer.getSample (c, i);
                p.finite = p.finite && std::isfinite (y);
                sum += (double)y * y;
            }
    }
    p.rms = std::sqrt (sum / (2.0 * 40 * 512));
    p.faultyBlocks = processor.getNumNonFiniteBlocks();
    return p;
}
} // namespace

// A trace whose weights no trained model reaches (finite, but enough to overflow every block)
// is refused as the amp: the player stays without a model, the blocks are finite and none is
// thrown away as faulty, and the refusal is reported once in the product's words.
TEST (AmpTraceRefusal, AbsurdWeightsNeverReachTheHost)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Tavrin::DiagnosticLog::setSink ([] (const char* line) { reported.emplace_back (line); });
    const Played honest = playAsTheAmp (0.01);
    EXPECT_EQ (honest.mode, Tavrin::ProcessingMode::Active);
    EXPECT_TRUE (honest.finite);
    EXPECT_GT (honest.rms, 1e-6) << "the same trace with honest weights plays";
    EXPECT_TRUE (reported.empty());

    for (const double absurd : { 1e20, -1e30, 3.4e38 })
    {
        const Played p = playAsTheAmp (absurd);
        EXPECT_NE (p.mode, Tavrin::ProcessingMode::Active) << absurd;
        EXPECT_TRUE (p.finite) << absurd;
        EXPECT_EQ (p.faultyBlocks, 0) << absurd;
        ASSERT_EQ (reported.size(), 1u) << absurd;
        EXPECT_EQ (
            reported[0].rfind ("The trace's model cannot be loaded: Model weights are out of range: weight 0", 0), 0u)
            << reported[0];
    }
    Tavrin::DiagnosticLog::setSink (nullptr);
}
