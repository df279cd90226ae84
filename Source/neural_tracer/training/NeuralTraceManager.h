#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text/Result.h"
#include "core/text/String.h"
#include "core/text/Variant.h"
#include "framework/programs/Program.h"
#include "framework/programs/ProgramBankAggregator.h"
#include "neural_tracer/training/GlobalTrainingWrapper.h"
#include "neural_tracer/training/TonestackModelInfo.h"

namespace Korvel
{
class SwapnelManager;
} // namespace Korvel

namespace Tavrin
{

class ApplicationDescriptor;
class NeuralTracePlayer;

// The one trace the user is building or editing: its program, the tracing files and their
// analysis, the trained model and the training settings, and the wrapper that trains it.
// Message thread only. The owner mirrors the trace program through the two callbacks.
class NeuralTraceManager
{
public:
    using ParameterCallback = std::function<void (int, float)>;
    using MetadataCallback = std::function<void (const String&, const Variant&)>;

    // "Gain", "Volume", the tone stack, power amp and cabinet controls: the player's order.
    static constexpr int numTraceParameters = 15;

    // userTracesFolder: <Documents>/Zelv/Korvel Pell/User Traces; referenceTone: the
    // installed "TracerTone.wav"; extension "zelvtrc". Either callback may be empty.
    NeuralTraceManager (std::string userTracesFolder, std::string referenceTone, std::string traceFileExtension,
                        ParameterCallback onTraceParameterChanged, MetadataCallback onTraceDataChanged,
                        Korvel::SwapnelManager* swapnelManager, const ApplicationDescriptor* descriptor = nullptr,
                        GlobalTrainingWrapper::MessageThreadPoster poster = {});
    virtual ~NeuralTraceManager() = default;

    NeuralTraceManager (const NeuralTraceManager&) = delete;
    NeuralTraceManager& operator= (const NeuralTraceManager&) = delete;

    void resetTrace();
    void resetTraceParameters();
    // The readable program JSON of a stored trace text, or none.
    std::optional<std::string> decryptProgramText (const std::string& stored) const;
    // Empty when the run started, else the text for an "Error" alert. A cloud run signs in
    // first and starts later: its errors reach onError.
    std::string startTraining();
    void setTrainedModel (const nlohmann::json& model);
    // Checks processedAudioFile against the tone on this thread and takes the verdict; a
    // refused recording leaves levelsOk false with the reason in levelsMessage.
    void analyseProcessedAudio();
    // The check of a recording against a tone at a rate: reads both files and changes nothing,
    // so it may run on any thread.
    static TracingAudioAnalysis analyseRecording (const std::string& referenceTone, const std::string& recording,
                                                  int sampleRate);
    // Message thread. An accepted analysis makes `recording` the trace's recording with its
    // verdict and headroom, and starts the training over (no run, no finished state, no
    // latest model), so a new recording never keeps a model trained on an old one. A refused
    // one changes nothing. Returns whether it was accepted.
    bool takeAnalysis (const std::string& recording, const TracingAudioAnalysis& analysis);

    // The tone matching of the save step: hands the player the trace (its model, type, tone
    // stack and matching region, as the plug-in hands a trace to its players), matches it to
    // the recording with the white noise and the tracing tone, and copies the player's
    // "CompensationSpectrum" and "ProcessedTracerAudioFileSpectrum" into the trace program,
    // publishing both. A trace without a model, or a failed match, leaves the program as it was.
    Result matchTrace (NeuralTracePlayer& player, const std::string& whiteNoiseFile);

    // What storing a trace takes from its model and files: the model as "TraceData" (Base64),
    // the MD5 of the tone and of the recording, and the recording's path.
    struct TraceSavingData
    {
        String traceData, toneChecksum, recordingChecksum, recording;
    };
    // The choices a stored trace needs: an instrument, a gain type and a model.
    Result checkTraceForSaving() const;
    // Any thread: encodes the model (without folders in its audio paths) and hashes both
    // files, changing nothing. Refuses an empty model and a file that cannot be read; never
    // throws.
    static Result prepareTraceForSaving (const nlohmann::json& model, const std::string& tone,
                                         const std::string& recording, TraceSavingData& out);
    // Writes what was prepared into the trace program and empties the device texts its type
    // does not hold: the program as buildTraceProgram leaves it.
    void completeTraceForSaving (const TraceSavingData& data);
    // The three on this thread.
    Result completeTraceForSaving();
    void buildTraceProgram();
    std::vector<String> getTraceFolderNames() const;
    const TonestackModelInfo& getTonestackModel() const;

    const Program& getSchemaProgram() const noexcept { return schemaProgram; }
    static void addTraceSchema (Program& program);

    const ApplicationDescriptor* descriptor;
    Program schemaProgram;
    ProgramBankAggregator traceBanks;
    std::string userTracesFolder;
    std::string traceFileExtension;
    Program traceProgram;
    std::string processedAudioFile;
    std::string traceFolderName;
    // The Save page's new-folder text, shown again when the page is built anew.
    std::string newTraceFolderName;
    std::string traceName;
    nlohmann::json trainedModel;
    ParameterCallback onTraceParameterChanged;
    MetadataCallback onTraceDataChanged;
    // Message thread: errors that come after startTraining returned (a cloud start), for an
    // "Error" alert.
    std::function<void (const std::string&)> onError;
    GlobalTrainingWrapper trainingWrapper;
    TrainingBackend trainingBackend = TrainingBackend::GPU;
    int tracingMode = 0;
    std::string referenceAudioFile;
    int sampleRate = 48000;
    int predefinedConfigIndex = 2;
    // Merged into the request of every local run (tools and tests cap its epochs here).
    nlohmann::json trainingOverrides;
    bool levelsOk = false;
    std::string levelsMessage;
    int levelStatus = 0;
    Korvel::SwapnelManager* swapnelManager;
    bool previewTrace = true;
    bool encryptedTraces = true;
    std::string programTextKey;

private:
    // Lets a sign-in that ends after the manager is gone drop its continuation.
    std::shared_ptr<NeuralTraceManager*> alive = std::make_shared<NeuralTraceManager*> (this);
};

} // namespace Tavrin
