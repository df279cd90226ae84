#include "neural_tracer/training/NeuralTraceManager.h"

#include <filesystem>

#include "core/containers/HeapBlock.h"
#include "core/crypto/AES128.h"
#include "framework/programs/ProgramBank.h"
#include "neural_tracer/player/NeuralTracePlayer.h"
#include "neural_tracer/training/ModelConfigurations.h"
#include "neural_tracer/training/TraceChecksum.h"
#include "neural_tracer/training/TraceMetadata.h"

namespace Tavrin
{

namespace
{
const char* const noModelToSaveText = "There is no traced model to save. Please complete the tracing first.";

// A model from outside may hold text that is not UTF-8: it is replaced, never thrown over.
std::string modelText (const nlohmann::json& model)
{
    return model.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool isFile (const std::string& path)
{
    std::error_code ec;
    return ! path.empty() && std::filesystem::is_regular_file (path, ec);
}

const char* const parameterNames[] = { "Gain",
                                       "Volume",
                                       "TonestackBass",
                                       "TonestackMiddle",
                                       "TonestackTreble",
                                       "PowerampResonance",
                                       "PowerampPresence",
                                       "PowerampLevel",
                                       "CabMicXPosition",
                                       "CabMicYPosition",
                                       "CabMicZPosition",
                                       "CabMicAngle",
                                       "CabResonance",
                                       "CabHPFFrequency",
                                       "CabLPFFrequency" };
const float parameterDefaults[] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                    0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
} // namespace

void NeuralTraceManager::addTraceSchema (Program& program)
{
    for (int i = 0; i < numTraceParameters; ++i)
        program.addParameter (i, parameterNames[i], ParameterRange (0.0f, 1.0f), "", false, parameterDefaults[i], 0);
    TraceMetadata::addTo (program);
}

NeuralTraceManager::NeuralTraceManager (std::string tracesFolder, std::string referenceTone, std::string extension,
                                        ParameterCallback parameterCallback, MetadataCallback metadataCallback,
                                        Korvel::SwapnelManager* swapnel, const ApplicationDescriptor* d,
                                        GlobalTrainingWrapper::MessageThreadPoster poster)
    : descriptor (d)
    , schemaProgram ("Default", numTraceParameters, "")
    , traceBanks (d)
    , userTracesFolder (std::move (tracesFolder))
    , traceFileExtension (std::move (extension))
    , traceProgram ("", numTraceParameters, "")
    , onTraceParameterChanged (std::move (parameterCallback))
    , onTraceDataChanged (std::move (metadataCallback))
    , trainingWrapper (std::move (poster))
    , referenceAudioFile (std::move (referenceTone))
    , swapnelManager (swapnel)
{
    trainingWrapper.getCloudTraining().onStartFailed = [this] (const std::string& error)
    {
        if (onError)
            onError (error);
    };
    addTraceSchema (schemaProgram);
    traceBanks.addProgramBank (ProgramBank ("Default", schemaProgram, descriptor), true);
    traceProgram = Program ("", schemaProgram);
    resetTrace();
}

void NeuralTraceManager::resetTrace()
{
    const bool readOnly = false;
    traceProgram = schemaProgram;
    if (! readOnly)
        traceProgram.setName ("");
    traceProgram.setBank ("");
    processedAudioFile.clear();
    traceFolderName.clear();
    newTraceFolderName.clear();
    traceName.clear();
    trainedModel = nullptr;
    trainingBackend = TrainingBackend::GPU;
    tracingMode = 0;
    sampleRate = 48000;
    levelsOk = false;
    levelsMessage.clear();
    levelStatus = 0;
    predefinedConfigIndex = ModelConfigurations::standardIndex;
    trainingWrapper.reset();
    previewTrace = true;
    resetTraceParameters();
}

void NeuralTraceManager::resetTraceParameters()
{
    if (onTraceParameterChanged)
        for (int i = 0; i < numTraceParameters; ++i)
            onTraceParameterChanged (i, traceProgram.getParameter (i).value);
    if (onTraceDataChanged)
        for (const char* key : TraceMetadata::getKeys())
            onTraceDataChanged (key, traceProgram.getMetadataEntry (key).value);
}

std::optional<std::string> NeuralTraceManager::decryptProgramText (const std::string& stored) const
{
    if (! encryptedTraces)
        return stored;
    if (programTextKey.empty() || stored.size() < 16)
        return std::nullopt;
    if (stored.size() == 16)
        return std::string();
    unsigned char key[16] = {};
    for (std::size_t i = 0; i < 16 && i < programTextKey.size(); ++i)
        key[i] = static_cast<unsigned char> (programTextKey[i]);
    const auto* bytes = reinterpret_cast<const unsigned char*> (stored.data());
    HeapBlock<unsigned char> plain;
    const Result r =
        AES128::decryptCBC (bytes + 16, static_cast<int64_t> (stored.size() - 16), plain, key, 16, bytes, 16);
    if (! r.wasOk())
        return std::nullopt;
    return std::string (reinterpret_cast<const char*> (plain.getData()), static_cast<std::size_t> (plain.getSize()));
}

std::string NeuralTraceManager::startTraining()
{
    if (! isFile (processedAudioFile))
        return "Please load a processed audio file";
    setTrainedModel (nullptr);
    const char* name = ModelConfigurations::getName (predefinedConfigIndex);
    const std::string configName = name != nullptr ? name : "EWA_STANDARD";
    const std::string stopRule = tracingMode == 1 ? "ESC_SCENARIO_ALWAYS_170" : "ESC_SCENARIO_ALWAYS_50";
    if (trainingBackend == TrainingBackend::Cloud)
    {
        CloudTraceJobs* const jobs = trainingWrapper.getCloudTraining().jobs;
        if (jobs == nullptr)
            return "Cloud training needs the sharing service";
        const int rate = sampleRate;
        // the cloud trains in Auto mode, whatever the tracing mode says
        jobs->ensureSignedIn (
            [token = std::weak_ptr<NeuralTraceManager*> (alive), rate, configName]
            {
                const auto self = token.lock();
                if (self == nullptr)
                    return;
                NeuralTraceManager& m = **self;
                const std::string error =
                    m.trainingWrapper.initiateNewTraining (m.referenceAudioFile, m.processedAudioFile, rate, configName,
                                                           TrainingBackend::Cloud, "ESC_SCENARIO_1");
                if (! error.empty() && m.onError)
                    m.onError (error);
            });
        return {};
    }
    return trainingWrapper.initiateNewTraining (referenceAudioFile, processedAudioFile, sampleRate, configName,
                                                trainingBackend, stopRule, trainingOverrides);
}

void NeuralTraceManager::setTrainedModel (const nlohmann::json& model)
{
    trainedModel = model;
    if (onTraceDataChanged)
        onTraceDataChanged ("TraceData", model.is_null() ? Variant ("") : Variant (String (modelText (model))));
    traceProgram.setMetadataValue ("CompensationSpectrum", Variant (""));
    if (onTraceDataChanged)
        onTraceDataChanged ("CompensationSpectrum", Variant (""));
}

void NeuralTraceManager::analyseProcessedAudio()
{
    levelsOk = false;
    if (! isFile (referenceAudioFile) || ! isFile (processedAudioFile))
        return;
    const TracingAudioAnalysis a = analyseRecording (referenceAudioFile, processedAudioFile, sampleRate);
    if (! takeAnalysis (processedAudioFile, a))
        levelsMessage = a.message;
}

TracingAudioAnalysis NeuralTraceManager::analyseRecording (const std::string& referenceTone,
                                                           const std::string& recording, int rate)
{
    TracingAudioData data;
    return prepareTracingAudio (referenceTone, recording, rate, data);
}

bool NeuralTraceManager::takeAnalysis (const std::string& recording, const TracingAudioAnalysis& a)
{
    if (! a.ok)
        return false;
    trainingWrapper.reset();
    processedAudioFile = recording;
    levelsOk = true;
    levelsMessage = a.message;
    levelStatus = static_cast<int> (a.levelStatus);
    traceProgram.setMetadataValue ("ProcessedTracerAudioFileHeadroomDb",
                                   Variant (String::formatDouble ("%f", a.headroomDb)));
    return true;
}

Result NeuralTraceManager::matchTrace (NeuralTracePlayer& player, const std::string& whiteNoiseFile)
{
    if (! trainedModel.is_object())
        return Result::fail ("There is no trained model to match");
    auto entry = [this] (const char* key) { return traceProgram.getMetadataEntry (key).value; };
    const std::string type = TraceMetadata::playerTraceType (entry ("TraceType").toString().toStdString());
    const std::pair<const char*, Variant> handed[] = {
        { "TraceType", Variant (String (type.empty() ? "Amp" : type)) },
        { "TonestackModel",
          Variant (TraceMetadata::playerTonestackModel (entry ("TonestackModel").toString().toStdString())) },
        { "CabMatchingAudioFileStartTime", entry ("CabMatchingAudioFileStartTime") },
        { "CabMatchingAudioFileEndTime", entry ("CabMatchingAudioFileEndTime") },
        { "ProcessedTracerAudioFileSpectrum", entry ("ProcessedTracerAudioFileSpectrum") },
        { "NamModelData", Variant (String (modelText (trainedModel))) },
    };
    for (const auto& [key, value] : handed)
        if (const Result r = player.setMetadataValue (key, value); r.failed())
            return r;
    const Result matched = player.match (File (String (whiteNoiseFile)), File (String (processedAudioFile)),
                                         File (String (referenceAudioFile)));
    if (matched.failed())
        return matched;
    for (const char* key : { "CompensationSpectrum", "ProcessedTracerAudioFileSpectrum" })
    {
        const Variant value = player.getMetadataValue (key);
        traceProgram.setMetadataValue (key, value);
        if (onTraceDataChanged)
            onTraceDataChanged (key, value);
    }
    return Result::ok();
}

Result NeuralTraceManager::checkTraceForSaving() const
{
    auto text = [this] (const char* key) { return traceProgram.getMetadataEntry (key).value.toString(); };
    if (text ("InstrumentType").isEmpty())
        return Result::fail ("Please select a Trace instrument type");
    if (text ("GainType").isEmpty())
        return Result::fail ("Please select a Trace gain type");
    if (! trainedModel.is_object() || trainedModel.empty())
        return Result::fail (noModelToSaveText);
    return Result::ok();
}

Result NeuralTraceManager::prepareTraceForSaving (const nlohmann::json& model, const std::string& tone,
                                                  const std::string& recording, TraceSavingData& out)
{
    if (! model.is_object() || model.empty())
        return Result::fail (noModelToSaveText);
    try
    {
        const auto unprocessed = TraceChecksum::ofFile (tone);
        if (! unprocessed)
            return Result::fail ("Cannot read the tracing tone " + tone);
        const auto processed = TraceChecksum::ofFile (recording);
        if (! processed)
            return Result::fail ("Cannot read the processed audio file " + recording);
        // the model as buildTraceProgram would leave it, so the message thread need not read it again
        nlohmann::json stored = model;
        removeModelFolders (stored);
        out = { TraceMetadata::encodeTraceData (stored), String (*unprocessed), String (*processed),
                String (recording) };
        return Result::ok();
    }
    catch (const std::exception& e)
    {
        return Result::fail (std::string ("The Trace cannot be saved: ") + e.what());
    }
}

void NeuralTraceManager::completeTraceForSaving (const TraceSavingData& data)
{
    traceProgram.setMetadataValue ("TraceData", Variant (data.traceData));
    traceProgram.setMetadataValue ("UnprocessedTracerAudioFileChecksum", Variant (data.toneChecksum));
    traceProgram.setMetadataValue ("ProcessedTracerAudioFilePath", Variant (data.recording));
    traceProgram.setMetadataValue ("ProcessedTracerAudioFileChecksum", Variant (data.recordingChecksum));
    emptyUnheldDeviceTexts (traceProgram);
}

Result NeuralTraceManager::completeTraceForSaving()
{
    if (const Result checked = checkTraceForSaving(); checked.failed())
        return checked;
    TraceSavingData data;
    if (const Result prepared = prepareTraceForSaving (trainedModel, referenceAudioFile, processedAudioFile, data);
        prepared.failed())
        return prepared;
    completeTraceForSaving (data);
    return Result::ok();
}

void NeuralTraceManager::buildTraceProgram() { Tavrin::buildTraceProgram (traceProgram); }

std::vector<String> NeuralTraceManager::getTraceFolderNames() const
{
    std::vector<String> names;
    for (int i = 0; i < traceBanks.getNumBanks(); ++i)
        names.push_back (traceBanks.getBank (i).getName());
    return TraceMetadata::getTraceFolderNames (names);
}

const TonestackModelInfo& NeuralTraceManager::getTonestackModel() const
{
    return Tavrin::getTonestackModel (traceProgram.getMetadataEntry ("TonestackModel").value);
}

} // namespace Tavrin
