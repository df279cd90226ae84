#include "ui/pages/manager/RegisterUserTracesJob.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "core/text/JSON.h"
#include "framework/juce_ext/JuceConversions.h"
#include "framework/programs/ProgramBankFiles.h"
#include "neural_tracer/training/NeuralTraceManager.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/look/BackgroundJobs.h"

namespace Korvel
{

namespace
{
double since (double startMs) { return juce::Time::getMillisecondCounterHiRes() - startMs; }

bool readBytes (const juce::File& file, std::string& bytes)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    if (! in)
        return false;
    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}

// The trace of one file, or the reason it is left out.
std::string readTrace (const Tavrin::NeuralTraceManager& manager, const juce::File& file, Tavrin::Program& program,
                       RegisterUserTracesJob::Report& report)
{
    auto start = juce::Time::getMillisecondCounterHiRes();
    std::string bytes;
    if (! readBytes (file, bytes))
        return "cannot be read";
    report.readMs += since (start);

    start = juce::Time::getMillisecondCounterHiRes();
    // A vector alone, or a tail that is no whole block, is no trace.
    if (manager.encryptedTraces && (bytes.size() < 32 || bytes.size() % 16 != 0))
        return "is not an encrypted trace (" + std::to_string (bytes.size()) + " bytes)";
    const auto text = manager.decryptProgramText (bytes);
    report.decryptMs += since (start);
    if (! text.has_value())
        return "cannot be decrypted (a wrong key or a damaged file)";
    if (text->empty() || (*text)[0] != '{')
        return "is not a trace (no JSON object)";

    start = juce::Time::getMillisecondCounterHiRes();
    Tavrin::Variant json;
    const auto parsed = Tavrin::JSON::parse (Tavrin::String (*text), json);
    report.parseMs += since (start);
    if (! parsed.wasOk())
        return "is not a trace (bad JSON)";
    start = juce::Time::getMillisecondCounterHiRes();
    const auto read = program.fromJSON (json);
    report.buildMs += since (start);
    if (! read.wasOk())
        return "is not a trace (no program in it)";
    if (! program.isReadOnly())
        program.setName (Tavrin::juce_ext::fromJuce (file.getFileNameWithoutExtension()));
    return {};
}
} // namespace

void RegisterUserTracesJob::readUserTraces (const Tavrin::NeuralTraceManager& manager, const juce::File& folder,
                                            Tavrin::ProgramBankAggregator& banks, Report& report)
{
    const auto& schema = manager.getSchemaProgram();
    const auto extension = juce::String ("." + manager.traceFileExtension);
    banks.removeAllProgramBanks();
    if (folder.isDirectory())
    {
        const auto entries = Tavrin::ProgramBankFiles::listSorted (Tavrin::juce_ext::fromJuce (folder));
        for (int i = 0; i < entries.size(); ++i)
        {
            const juce::File entry = Tavrin::juce_ext::toJuce (entries[i]);
            if (! entry.isDirectory() || entry.getFileName().startsWithChar ('.'))
                continue;
            Tavrin::ProgramBank bank (Tavrin::juce_ext::fromJuce (entry.getFileName()), schema, manager.descriptor);
            const auto files = Tavrin::ProgramBankFiles::listSorted (entries[i]);
            for (int f = 0; f < files.size(); ++f)
            {
                const juce::File file = Tavrin::juce_ext::toJuce (files[f]);
                // The extension counts byte for byte: ".ZELVTRC" is another file.
                if (file.isDirectory() || file.getFileExtension() != extension)
                    continue;
                Tavrin::Program program (schema);
                const auto reason = readTrace (manager, file, program, report);
                if (! reason.empty())
                {
                    report.skipped.push_back (file.getFullPathName().toStdString() + ": " + reason);
                    continue;
                }
                const auto start = juce::Time::getMillisecondCounterHiRes();
                const auto version = program.getVersion();
                program.setSourceFile (Tavrin::juce_ext::fromJuce (file.getFullPathName()));
                bank.addProgram (program, false);
                bank.getProgram (bank.findProgramIndex (program.getName())).setVersion (version);
                report.buildMs += since (start);
                ++report.registered;
            }
            const auto start = juce::Time::getMillisecondCounterHiRes();
            const Tavrin::String current =
                bank.getCurrentProgram() != nullptr ? bank.getCurrentProgram()->getName() : Tavrin::String();
            if (bank.getNumPrograms() > 1)
                bank.sortPrograms (0, bank.getNumPrograms() - 1);
            bank.setCurrentProgramIndex (std::max (0, bank.findProgramIndex (current)));
            std::vector<int32_t> versions;
            for (int p = 0; p < bank.getNumPrograms(); ++p)
                versions.push_back (bank.getProgram (p).getVersion());
            banks.addProgramBank (bank, false);
            auto& stored = banks.getBank (banks.findBankIndex (bank.getName()));
            for (int p = 0; p < stored.getNumPrograms() && p < (int)versions.size(); ++p)
                stored.getProgram (p).setVersion (versions[(size_t)p]);
            report.buildMs += since (start);
        }
    }
    for (int b = 0; b < banks.getNumBanks(); ++b)
        if (banks.getBank (b).getName().equalsIgnoreCase ("Default"))
        {
            banks.setCurrentBankIndex (b);
            return;
        }
    banks.addProgramBank (Tavrin::ProgramBank ("Default", schema, manager.descriptor), true);
}

bool RegisterUserTracesJob::start (KorvelProfilerAudioProcessor& processor, juce::Component& parent,
                                   std::function<void (const Report&)> onDone)
{
    if (! processor.userTracesPending)
        return false;
    processor.userTracesPending = false;
    auto& manager = processor.getNeuralTraceManager();
    const juce::File folder (juce::String (manager.userTracesFolder));
    // The worker fills these only; the message thread takes them when it is done.
    auto banks = std::make_shared<Tavrin::ProgramBankAggregator> (manager.descriptor);
    auto report = std::make_shared<Report>();
    // With no folder to read there is nothing to wait for: no alert keeps the window busy.
    if (folder.findChildFiles (juce::File::findDirectories, false, "*").isEmpty())
    {
        readUserTraces (manager, folder, *banks, *report);
        manager.traceBanks = *banks;
        if (onDone != nullptr)
            onDone (*report);
        return true;
    }
    juce::Component::SafePointer<juce::Component> safeParent (&parent);
    auto* job = new MyThreadWithProgressWindowSelfDestruct (
        title,
        [&manager, folder, banks, report, safeParent, onDone]
        {
            readUserTraces (manager, folder, *banks, *report);
            juce::MessageManager::callAsync (
                [&manager, banks, report, safeParent, onDone]
                {
                    // The window outlives nothing of the processor's: while it is there, the
                    // processor and its trace manager are too.
                    if (safeParent == nullptr)
                        return;
                    manager.traceBanks = *banks;
                    if (onDone != nullptr)
                        onDone (*report);
                });
        },
        &parent, &processor.getBackgroundJobs());
    job->launch();
    return true;
}

} // namespace Korvel
