#include "neural_tracer/training/TrainingRequest.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "neural_tracer/training/ModelConfigurations.h"

namespace Tavrin
{

namespace
{
uint64_t countFrom (const nlohmann::json& v, const char* what)
{
    if (v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0))
        return v.get<uint64_t>();
    throw std::runtime_error (std::string (what) + " must be a whole number of at least 0");
}
} // namespace

bool StopCriteria::applyPredefined (const std::string& name)
{
    if (name == "ESC_SCENARIO_1")
        *this = { 50, 170, 0.012 };
    else if (name == "ESC_SCENARIO_ALWAYS_50")
        *this = { 50, 50, 0.012 };
    else if (name == "ESC_SCENARIO_ALWAYS_170")
        *this = { 170, 170, 0.012 };
    else
        return false;
    return true;
}

bool StopCriteria::endsRun (uint64_t epochs, double v) const noexcept
{
    return epochs >= minimumEpochs && (minimumValidationLoss > v || epochs >= maximumEpochs);
}

nlohmann::json makeTrainingRequest (const std::string& referencePath, int sampleRate, const std::string& configName,
                                    TrainingBackend backend, const std::string& stopRule)
{
    const auto slash = referencePath.find_last_of ('/');
    nlohmann::json request = nlohmann::json::object();
    request["predefined_config"] = configName;
    request["samplerate"] = sampleRate;
    request["predefined_stopping_criteria"] = stopRule;
    request["ref_file_name"] = slash == std::string::npos ? referencePath : referencePath.substr (slash + 1);
    if (backend == TrainingBackend::GPULowPrecision)
        request["precision"] = { { "low", true }, { "gradient_scale", 2560000.0 } };
    return request;
}

LocalTrainingSetup resolveLocalTrainingRequest (const nlohmann::json& source, TrainingBackend backend)
{
    try
    {
        if (! source.is_object())
            throw std::runtime_error ("the request is not a JSON object");
        LocalTrainingSetup s;
        s.request = source;
        s.useGpu = backend == TrainingBackend::GPU || backend == TrainingBackend::GPULowPrecision;
        auto& r = s.request;
        if (! r.contains ("architecture"))
            r["architecture"] = "WaveNet";
        if (r.contains ("samplerate"))
        {
            const double rate = r["samplerate"].get<double>();
            if (! (rate >= 8000.0 && rate <= 384000.0))
                throw std::runtime_error ("the sample rate is out of range");
            s.segmentLength = static_cast<uint64_t> (rate / 48000.0 * 8192.0);
        }
        if (! r.contains ("config"))
            r["config"] = ModelConfigurations::getConfig (
                ModelConfigurations::findIndex (r.value ("predefined_config", std::string())));
        if (r.contains ("random_state"))
        {
            const std::string text = r["random_state"].get<std::string>();
            char* end = nullptr;
            const unsigned long long seed = std::strtoull (text.c_str(), &end, 10);
            if (! text.empty() && end != nullptr && *end == '\0' && text[0] != '-')
                s.randomState = TrainingSchedule::normaliseSeed (seed);
        }
        s.epochs = r.contains ("epochs") ? countFrom (r["epochs"], "epochs") : 0;
        if (r.contains ("override_stopping_criteria"))
        {
            const auto& o = r["override_stopping_criteria"];
            if (o.contains ("minimum_epochs"))
                s.stop.minimumEpochs = countFrom (o["minimum_epochs"], "minimum_epochs");
            if (o.contains ("maximum_epochs"))
                s.stop.maximumEpochs = countFrom (o["maximum_epochs"], "maximum_epochs");
            if (o.contains ("minimum_validation_loss"))
                s.stop.minimumValidationLoss = o["minimum_validation_loss"].get<double>();
        }
        else if (r.contains ("predefined_stopping_criteria"))
            s.stop.applyPredefined (r["predefined_stopping_criteria"].get<std::string>());
        if (s.stop.maximumEpochs < 1)
            throw std::runtime_error ("the maximum number of epochs must be at least 1");
        return s;
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error (std::string ("The training request cannot be used: ") + e.what());
    }
}

namespace TrainingSchedule
{
float learningRate (uint64_t epochs) noexcept
{
    const float decay = static_cast<float> (std::pow (static_cast<double> (0.993f), static_cast<double> (epochs)));
    return 0.004f * decay;
}

float adamStepSize (float lr, float t) noexcept { return lr / (1.0f - std::pow (0.9f, t)); }
float adamSecondMomentCorrection (float t) noexcept { return 1.0f / (1.0f - std::pow (0.999f, t)); }

std::string epochStatus (double seconds, double v, uint64_t epochs)
{
    char text[160];
    std::snprintf (text, sizeof (text), "%lld seconds for step, validation loss: %f, steps: %llu",
                   static_cast<long long> (seconds), v, static_cast<unsigned long long> (epochs));
    return text;
}

uint32_t normaliseSeed (uint64_t seed) noexcept
{
    const uint64_t m = 2147483647u;
    const uint64_t s = seed % m;
    return static_cast<uint32_t> (s == 0 ? 1 : s);
}
} // namespace TrainingSchedule

uint32_t SegmentShuffler::next() noexcept
{
    state = static_cast<uint32_t> ((uint64_t (state) * 48271u) % 2147483647u);
    return state;
}

uint32_t SegmentShuffler::uniform (uint32_t n) noexcept
{
    if (n == 0)
        return 0;
    int w = 0;
    while (w < 31 && (uint64_t (1) << w) < uint64_t (n) + 1)
        ++w;
    const uint64_t span = uint64_t (1) << w;
    const uint64_t limit = (uint64_t (2147483646u) / span) * span;
    for (;;)
    {
        uint64_t u;
        do
            u = next() - 1u;
        while (u >= limit);
        const uint32_t k = static_cast<uint32_t> (u & (span - 1));
        if (k <= n)
            return k;
    }
}

void SegmentShuffler::shuffle (std::vector<uint32_t>& a) noexcept
{
    if (a.size() < 2)
        return;
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
    {
        const uint32_t k = uniform (static_cast<uint32_t> (a.size() - 1 - i));
        if (k != 0)
            std::swap (a[i], a[i + k]);
    }
}

bool TrainingState::begin (TrainingBackend backend, const std::string& statusText)
{
    std::lock_guard<std::mutex> guard (lock);
    if (state.inProgress)
        return false;
    state.inProgress = true;
    state.succeeded = false;
    state.cancelInProgress = false;
    state.progress = 0.0;
    state.statusText = statusText;
    state.runningBackend = backend;
    return true;
}

void TrainingState::onModel (nlohmann::json model, double progress)
{
    std::lock_guard<std::mutex> guard (lock);
    state.modelJson = std::move (model);
    state.progress = progress;
}

void TrainingState::onStatus (std::string text, RunEnd end)
{
    std::lock_guard<std::mutex> guard (lock);
    state.statusText = std::move (text);
    if (end == RunEnd::stillRunning)
        return;
    state.inProgress = false;
    state.cancelInProgress = false;
    state.succeeded = end == RunEnd::stopRule;
    if (state.succeeded)
        state.progress = 1.0;
}

void TrainingState::requestCancel()
{
    std::lock_guard<std::mutex> guard (lock);
    if (state.inProgress)
        state.cancelInProgress = true;
}

void TrainingState::reset()
{
    std::lock_guard<std::mutex> guard (lock);
    state = Snapshot {};
}

void TrainingState::setProgress (double progress)
{
    std::lock_guard<std::mutex> guard (lock);
    state.progress = progress;
}

void TrainingState::endRun (std::string text, bool succeeded, const nlohmann::json* model)
{
    std::lock_guard<std::mutex> guard (lock);
    state.statusText = std::move (text);
    state.inProgress = false;
    state.cancelInProgress = false;
    state.succeeded = succeeded;
    if (model != nullptr)
    {
        state.modelJson = *model;
        state.progress = 1.0;
    }
}

TrainingState::Snapshot TrainingState::getSnapshot() const
{
    std::lock_guard<std::mutex> guard (lock);
    return state;
}

} // namespace Tavrin
