#include "NamModelRunner.h"

#include "NamModelLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Tavrin
{

namespace
{
int capacityFor (double ratio, int chunk)
{
    const auto withMargin = static_cast<int64_t> (ratio * chunk * 1.2);
    const auto atLeast = static_cast<int64_t> (std::ceil (ratio * chunk)) + 4;
    return static_cast<int> (std::max (withMargin, atLeast));
}
} // namespace

void NamModelRunner::Engine::configure (double hostRate, int maxBlock, bool withResamplers)
{
    hostSampleRate = hostRate;
    maxBlockSize = std::max (1, maxBlock);
    chunkSize = std::min (maxBlockSize, 8192);

    uint64_t modelMax = WaveNetLimits::historyColumns;
    for (auto& m : models)
        if (m != nullptr)
            modelMax = std::min (modelMax, m->getMaxFrames());

    const bool resampling = withResamplers && ! (hostSampleRate == modelSampleRate)
                            && (resampleWithoutModels || models[0] != nullptr || models[1] != nullptr);
    if (resampling)
    {
        const double ratio = modelSampleRate / hostSampleRate;
        while (chunkSize > 1 && static_cast<uint64_t> (capacityFor (ratio, chunkSize)) > modelMax)
            chunkSize /= 2;
        capacity = capacityFor (ratio, chunkSize);
        for (int c = 0; c < 2; ++c)
        {
            hostToModel[static_cast<size_t> (c)] = std::make_unique<SincResampler> (
                static_cast<float> (hostSampleRate), static_cast<float> (modelSampleRate), chunkSize);
            modelToHost[static_cast<size_t> (c)] = std::make_unique<SincResampler> (
                static_cast<float> (modelSampleRate), static_cast<float> (hostSampleRate), capacity);
        }
        scratch.assign (static_cast<size_t> (chunkSize), 0.0);
        modelBlock.assign (static_cast<size_t> (capacity), 0.0);
        hostToModel[0]->prime();
        modelToHost[0]->prime();
        hostToModel[1]->prime();
        modelToHost[1]->prime();
    }
    else
    {
        chunkSize = static_cast<int> (std::min<uint64_t> (static_cast<uint64_t> (chunkSize), modelMax));
        capacity = chunkSize;
        for (auto& r : hostToModel)
            r.reset();
        for (auto& r : modelToHost)
            r.reset();
        scratch.clear();
        modelBlock.clear();
    }
    for (auto& f : outputFifo)
        f.assign (static_cast<size_t> (chunkSize + 30), 0.0);
    fifoIndices = { 10, 0, 10, 0 };
    for (auto& m : models)
        if (m != nullptr)
            m->reserveFrames (static_cast<uint64_t> (capacity));
}

void NamModelRunner::Engine::process (int channel, const double* in, double* out, int count, uint32_t kind, bool gate,
                                      float inGain, float outGain, float gateDb)
{
    const auto c = static_cast<size_t> (channel);
    WaveNetModel* model = models[c].get();
    SincResampler* up = hostToModel[c].get();
    SincResampler* down = modelToHost[c].get();

    for (int pos = 0; pos < count || (count == 0 && pos == 0);)
    {
        const int n = std::min (chunkSize, count - pos);
        if (up != nullptr && down != nullptr)
        {
            if (n > 0)
                up->push (in + pos, n);
            const int b = up->produce (modelBlock.data(), capacity);
            if (model != nullptr)
                runNeuralBlock (*model, modelBlock.data(), modelBlock.data(), static_cast<uint64_t> (b), kind, gate,
                                inGain, outGain, gateDb);
            down->push (modelBlock.data(), b);
            if (n > 0)
            {
                const int h = down->produce (scratch.data(), n);
                auto& fifo = outputFifo[c];
                const auto length = static_cast<int32_t> (fifo.size());
                int32_t& w = fifoIndices[2 * c];
                int32_t& r = fifoIndices[2 * c + 1];
                for (int i = 0; i < h; ++i)
                {
                    fifo[static_cast<size_t> (w)] = scratch[static_cast<size_t> (i)];
                    w = w + 1 == length ? 0 : w + 1;
                }
                for (int i = 0; i < n; ++i)
                {
                    out[pos + i] = fifo[static_cast<size_t> (r)];
                    r = r + 1 == length ? 0 : r + 1;
                }
            }
        }
        else if (model != nullptr)
            runNeuralBlock (*model, in + pos, out + pos, static_cast<uint64_t> (n), kind, gate, inGain, outGain,
                            gateDb);
        else if (n > 0 && in != out)
            std::memmove (out + pos, in + pos, static_cast<size_t> (n) * sizeof (double));
        if (count == 0)
            break;
        pos += n;
    }
}

//==============================================================================
NamModelRunner::NamModelRunner (WithoutModels withoutModels) : resampleWithoutModels (withoutModels == resampled)
{
    auto engine = std::make_unique<Engine>();
    engine->resampleWithoutModels = resampleWithoutModels;
    engine->configure (hostSampleRate, maxBlockSize, false);
    current = engine.release();
}

NamModelRunner::~NamModelRunner()
{
    delete current;
    delete pending.exchange (nullptr);
    for (auto& r : retired)
        delete r.exchange (nullptr);
}

void NamModelRunner::collectLocked()
{
    for (auto& r : retired)
        delete r.exchange (nullptr, std::memory_order_acq_rel);
}

void NamModelRunner::collectRetired()
{
    std::lock_guard<std::mutex> lock (setterMutex);
    collectLocked();
}

void NamModelRunner::prepare (double hostRate, int maxBlock)
{
    std::lock_guard<std::mutex> lock (setterMutex);
    collectLocked();
    hostSampleRate = hostRate;
    maxBlockSize = std::max (1, maxBlock);
    current->configure (hostSampleRate, maxBlockSize);
    if (auto* p = pending.load (std::memory_order_acquire))
        p->configure (hostSampleRate, maxBlockSize);
}

std::unique_ptr<NamModelRunner::Engine> NamModelRunner::buildEngine (std::unique_ptr<WaveNetModel> left,
                                                                     std::unique_ptr<WaveNetModel> right,
                                                                     double modelRate) const
{
    auto engine = std::make_unique<Engine>();
    engine->resampleWithoutModels = resampleWithoutModels;
    engine->models[0] = std::move (left);
    engine->models[1] = std::move (right);
    engine->modelSampleRate = modelRate;
    engine->configure (hostSampleRate, maxBlockSize);
    return engine;
}

void NamModelRunner::handOver (std::unique_ptr<Engine> engine)
{
    latestModelRate = engine->modelSampleRate;
    latestHasModels.store (engine->models[0] != nullptr, std::memory_order_release);
    // An engine the audio thread has not taken yet was never seen by it: free it here.
    delete pending.exchange (engine.release(), std::memory_order_acq_rel);
}

void NamModelRunner::loadModel (const nlohmann::json& json)
{
    // Both models and the resamplers are complete before anything is handed over; the file is
    // read and checked once.
    const NamModelDescription d = readNamModel (json);
    auto make = [&d] {
        return std::make_unique<WaveNetModel> (d.params, d.postIrSize, d.weights, d.preIrSize, d.headScale,
                                               d.sampleRate);
    };
    auto left = make();
    auto right = make();
    setModels (std::move (left), std::move (right));
}

void NamModelRunner::setModels (std::unique_ptr<WaveNetModel> left, std::unique_ptr<WaveNetModel> right)
{
    if (left == nullptr || right == nullptr)
        throw std::runtime_error ("Both channel models are needed");
    const double rate = left->getSampleRate();
    checkModelSampleRate (rate);
    if (rate != right->getSampleRate())
        throw std::runtime_error ("Unsupported model sample rate");
    std::lock_guard<std::mutex> lock (setterMutex);
    collectLocked();
    handOver (buildEngine (std::move (left), std::move (right), rate));
}

void NamModelRunner::clearModels()
{
    std::lock_guard<std::mutex> lock (setterMutex);
    collectLocked();
    handOver (buildEngine (nullptr, nullptr, latestModelRate));
}

double NamModelRunner::getModelSampleRate() const
{
    std::lock_guard<std::mutex> lock (setterMutex);
    return latestModelRate;
}

void NamModelRunner::process (int channel, const double* in, double* out, int count) noexcept
{
    if (channel == 0 && pending.load (std::memory_order_acquire) != nullptr)
    {
        for (auto& slot : retired)
        {
            if (slot.load (std::memory_order_acquire) != nullptr)
                continue;
            if (Engine* fresh = pending.exchange (nullptr, std::memory_order_acq_rel))
            {
                slot.store (current, std::memory_order_release);
                current = fresh;
            }
            break;
        }
    }
    try
    {
        current->process (channel & 1, in, out, std::max (0, count), activationKind,
                          gateEnabled.load (std::memory_order_relaxed), inputGain.load (std::memory_order_relaxed),
                          outputGain, gateThresholdDb.load (std::memory_order_relaxed));
    }
    catch (...)
    {
        // Not reached with the sizes the engine prepares; silence rather than a host crash.
        std::fill (out, out + std::max (0, count), 0.0);
    }
}

} // namespace Tavrin
