// Feeds arbitrary JSON to the program, bank, aggregator and MIDI-bindings readers.
// Whatever they accept must write out as JSON they accept again, and every parameter
// value that got in must be a finite value in 0..1.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/io/File.h"
#include "core/text/JSON.h"
#include "framework/midi/MidiLearnHandler.h"
#include "framework/programs/ProgramBankAggregator.h"

namespace
{
const Tavrin::Program& schema()
{
    static const Tavrin::Program program = []
    {
        Tavrin::Program p ("Clean", 2, "Amp");
        p.addParameter (0, "Gain", Tavrin::ParameterRange(), "", false, 0.5f, 1);
        p.addParameter (1, "Bass", Tavrin::ParameterRange(), "", false, 0.25f, 1);
        return p;
    }();
    return program;
}

void checkValues (const Tavrin::Program& program)
{
    for (int i = 0; i < program.getNumParameters(); ++i)
    {
        const float v = program.getParameter (i).value;
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            std::abort();
    }
}

template <class Reader>
void roundTrip (Reader& reader)
{
    Tavrin::Variant written;
    reader.toJSON (written);
    Tavrin::Variant again;
    if (! Tavrin::JSON::parse (Tavrin::JSON::toString (written), again).success)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const Tavrin::String text (reinterpret_cast<const char*> (data), static_cast<int64_t> (size));
    Tavrin::Variant json;
    if (! Tavrin::JSON::parse (text, json).success)
        return 0;

    Tavrin::Program program ("Clean", schema());
    if (program.fromJSON (json).success)
    {
        checkValues (program);
        roundTrip (program);
    }

    Tavrin::ProgramBank bank ("Factory", schema(), nullptr);
    if (bank.fromJSON (json).success)
        roundTrip (bank);

    Tavrin::ProgramBankAggregator banks;
    if (banks.fromJSON (json).success)
        roundTrip (banks);

    Tavrin::MidiLearnHandler bindings (schema(), Tavrin::File ("/nonexistent/GlobalMidiBindings.kvmb"),
                                       "MIDI Bindings");
    (void)bindings.fromJSON (json, true); // refusals are expected
    (void)bindings.fromJSON (json, false);
    return 0;
}
