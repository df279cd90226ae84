#pragma once

// User traces put straight into the processor's trace banks, as the registration job leaves
// them: one bank a folder, each with its in-memory "Default" program first.

#include <initializer_list>

#include "framework/programs/ProgramBank.h"
#include "processor/KorvelProfilerAudioProcessor.h"

namespace KorvelTest
{
struct TraceSpec
{
    const char* name;
    const char* type;
    const char* uuid = "";
    const char* user = "";
    const char* microphone = "";
    float gain = 0.7f;
};

inline void addTraceBank (Korvel::KorvelProfilerAudioProcessor& processor, const char* bankName,
                          std::initializer_list<TraceSpec> traces)
{
    auto& manager = processor.getNeuralTraceManager();
    Tavrin::ProgramBank bank (bankName, manager.getSchemaProgram(), nullptr);
    for (const auto& t : traces)
    {
        Tavrin::Program program (t.name, manager.getSchemaProgram());
        program.setBank (bankName);
        program.setMetadataValue ("TraceType", Tavrin::Variant (t.type));
        program.setMetadataValue ("TraceUuid", Tavrin::Variant (t.uuid));
        program.setMetadataValue ("User", Tavrin::Variant (t.user));
        program.setMetadataValue ("Microphone", Tavrin::Variant (t.microphone));
        program.setParameterValue (0, t.gain);
        bank.addProgram (program, false);
    }
    manager.traceBanks.addProgramBank (bank, false);
}
} // namespace KorvelTest
