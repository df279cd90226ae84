#include "neural_tracer/training/TrainingWrapper.h"

#include "core/io/DiagnosticLog.h"

#include "neural_tracer/training/ggml/metal/ggml-metal.h"
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-device.h"
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace Tavrin
{

namespace
{
constexpr size_t contextPoolSize = 4u << 20;
constexpr size_t alignment = 256;
// A buffer's base need not sit on the alignment; the allocator gives up to that much away.
constexpr size_t alignmentSlack = alignment;

void clearGraph (ggml_cgraph& g) { std::memset (&g, 0, sizeof (ggml_cgraph)); }

ggml_tensor* newPlaced (ggml_context* ctx, ggml_allocr* allocator, ggml_type type, int64_t e0, int64_t e1, int64_t e2)
{
    ggml_tensor* t = ggml_new_tensor_3d (ctx, type, e0, e1, e2);
    ggml_allocr_alloc (allocator, t);
    std::memset (t->data, 0, ggml_nbytes (t));
    return t;
}
} // namespace

ggml_backend* TrainingWrapper::makeGpuBackend (std::string* why)
{
    std::string metal, wgpu;
    if (ggml_backend* b = ggml_backend_metal_init (&metal))
        return b;
    if (ggml_backend* b = ggml_backend_wgpu_init (&wgpu))
    {
        // A software adapter computes on the CPU far slower than our CPU back end does.
        const ggml_wgpu_device* device = ggml_backend_wgpu_device (b);
        if (acceptSoftwareGpu || device == nullptr || ! device->software_adapter)
            return b;
        ggml_backend_free (b);
        wgpu = "the only adapter is a software one, slower than the CPU";
    }
    if (why != nullptr)
        *why = "Metal: " + metal + "; WebGPU: " + wgpu;
    return nullptr;
}

TrainingWrapper::TrainingWrapper (const nlohmann::json& description, uint64_t segmentLength, uint64_t batchSize,
                                  bool useGpu, int cpuThreads)
{
    try
    {
        if (! build (description, segmentLength, batchSize, useGpu, cpuThreads))
        {
            release();
            (void)build (description, segmentLength, batchSize, false, cpuThreads); // never refused
        }
    }
    catch (...)
    {
        release();
        throw;
    }
}

TrainingWrapper::~TrainingWrapper() { release(); }

bool TrainingWrapper::build (const nlohmann::json& description, uint64_t S, uint64_t B, bool useGpu, int cpuThreads)
{
    gradientScale = 1.0f;
    lowPrecision = false;
    lossGraph = std::make_unique<ggml_cgraph>();
    trainingGraph = std::make_unique<ggml_cgraph>();
    clearGraph (*lossGraph);
    clearGraph (*trainingGraph);
    if (S == 0 || S % 8 != 0 || B == 0 || S > (1u << 20) || B > 256)
        throw std::runtime_error ("The trainer cannot use this segment length or batch size");

    if (description.is_object() && description.contains ("precision") && description["precision"].is_object())
    {
        const auto& p = description["precision"];
        if (p.contains ("low"))
            lowPrecision = p["low"].get<bool>();
        if (p.contains ("gradient_scale"))
            gradientScale = p["gradient_scale"].is_boolean() ? (p["gradient_scale"].get<bool>() ? 1.0f : 0.0f)
                                                             : p["gradient_scale"].get<float>();
        if (! (gradientScale > 0.0f))
            throw std::runtime_error ("The gradient scale must be above 0");
    }
    checkTrainableConfiguration (description.at ("config"));

    tensorContext = ggml_init (contextPoolSize, true);
    if (tensorContext == nullptr)
        throw std::runtime_error ("The trainer finds no free tensor context");
    cpuBackend = ggml_backend_cpu_init (std::clamp (cpuThreads, 1, 64));
    backend = cpuBackend;
    if (useGpu)
    {
        gpuBackend = gpuBackendSource (nullptr);
        if (gpuBackend != nullptr)
            backend = gpuBackend;
    }
    // the CPU kernels compute in single precision only
    if (gpuBackend == nullptr)
        lowPrecision = false;
    const ggml_type type = lowPrecision ? GGML_TYPE_F16 : GGML_TYPE_F32;

    netAllocator = ggml_allocr_new_measure (alignment);
    graphAllocator = ggml_allocr_new_measure (alignment);
    auto measured = std::make_unique<WaveNetGGML> (type, tensorContext, netAllocator, description);
    receptiveField = measured->getReceptiveField();
    if (receptiveField < 1 || receptiveField > (1 << 20))
        throw std::runtime_error ("The network's receptive field is out of range");
    const uint64_t R = static_cast<uint64_t> (receptiveField);

    const size_t fixedSize = 4 * B * (2 * S + R - 1) + 3588 + 8 * alignment;
    fixedBuffer = ggml_backend_alloc_buffer (cpuBackend, fixedSize);
    fixedAllocator = ggml_allocr_new (fixedBuffer);
    input =
        newPlaced (tensorContext, fixedAllocator, type, static_cast<int64_t> (S + R - 1), 1, static_cast<int64_t> (B));
    target = newPlaced (tensorContext, fixedAllocator, type, static_cast<int64_t> (S), 1, static_cast<int64_t> (B));
    ggml_set_name (input, "input");
    ggml_set_name (target, "target");
    ggml_tensor* lossScale = newPlaced (tensorContext, fixedAllocator, type, 1, 1, 1);
    ggml_set_name (lossScale, "loss_scale");
    ggml_set_f32_1d (lossScale, gradientScale / static_cast<float> (S * B));

    buildGraphs (buildLoss (*measured, lossScale, S * B));
    const size_t graphSize = ggml_allocr_alloc_graph (graphAllocator, lossGraph.get(), trainingGraph.get());
    ggml_allocr_free (graphAllocator);
    graphAllocator = nullptr;
    graphBuffer = ggml_backend_alloc_buffer (cpuBackend, graphSize + alignmentSlack);
    graphAllocator = ggml_allocr_new (graphBuffer);
    const size_t netSize = netAllocator->max_size;
    ggml_allocr_free (netAllocator);
    netAllocator = nullptr;
    netBuffer = ggml_backend_alloc_buffer (cpuBackend, netSize + alignmentSlack);
    netAllocator = ggml_allocr_new (netBuffer);

    model = std::make_unique<WaveNetGGML> (type, tensorContext, netAllocator, description);
    measured.reset();
    loss = buildLoss (*model, lossScale, S * B);
    ggml_set_name (loss, "loss");
    buildGraphs (loss);
    ggml_allocr_alloc_graph (graphAllocator, lossGraph.get(), trainingGraph.get());
    for (int i = 0; i < trainingGraph->n_leafs; ++i)
        if (trainingGraph->leafs[i]->data == nullptr)
            throw std::runtime_error ("A constant of the training graph has no place");
    if (gpuBackend != nullptr && ! gpuRunsEveryNode())
        return false;
    ggml_set_f32 (loss->grad, 1.0f);

    if (description.contains ("optimizer_data"))
    {
        const auto& o = description["optimizer_data"];
        if (! o.is_array())
            throw nlohmann::json::type_error::create (302, std::string ("type must be array, but is ") + o.type_name(),
                                                      &o);
        std::vector<float> values;
        values.reserve (o.size());
        for (const auto& v : o)
            values.push_back (v.get<float>());
        std::span<const float> rest (values);
        for (int i = 0; i < trainingGraph->n_nodes; ++i)
        {
            ggml_tensor* n = trainingGraph->nodes[i];
            if (n->op != GGML_OP_SPECIAL_ADAM_STEP)
                continue;
            importTensorValues (rest, n->src[2]);
            importTensorValues (rest, n->src[3]);
        }
    }

    const struct
    {
        const char* name;
        ggml_backend_buffer* buffer;
        ggml_allocr* allocator;
    } buffers[] = { { "mBuffFixed", fixedBuffer, fixedAllocator },
                    { "mBuffNet", netBuffer, netAllocator },
                    { "mBuffGraph", graphBuffer, graphAllocator } };
    for (const auto& b : buffers)
        if (! backend->iface.add_buffer (backend, b.name, ggml_backend_buffer_get_base (b.buffer), b.buffer->size,
                                         b.allocator->max_tensor_size))
            throw std::runtime_error (std::string ("The compute back end cannot map ") + b.name);

    memoryUsed = contextPoolSize + fixedBuffer->size + netBuffer->size + graphBuffer->size;
    std::ostringstream line;
    line << "Total RAM used: " << static_cast<double> (memoryUsed) / 1048576.0 << "MB";
    DiagnosticLog::line (line.str().c_str());
    return true;
}

bool TrainingWrapper::gpuRunsEveryNode() const
{
    for (const ggml_cgraph* g : { lossGraph.get(), trainingGraph.get() })
        for (int i = 0; i < g->n_nodes; ++i)
            if (! gpuBackend->iface.supports_op (gpuBackend, g->nodes[i]))
                return false;
    return true;
}

ggml_tensor* TrainingWrapper::buildLoss (const WaveNetGGML& net, ggml_tensor* lossScale, uint64_t elements)
{
    ggml_tensor* y = net.forward (input);
    if (y->ne[0] != target->ne[0] || y->ne[1] != 1)
        throw std::runtime_error ("The network's output does not match the target");
    ggml_tensor* d = ggml_sub (tensorContext, y, target);
    // summed as it is, a row a batch: a reshape to one row would read the rows' padding
    if (static_cast<uint64_t> (ggml_nelements (d)) != elements)
        throw std::runtime_error ("The network's output does not match the target");
    ggml_tensor* l =
        ggml_scale_impl (tensorContext, ggml_sum (tensorContext, ggml_sqr (tensorContext, d)), lossScale, false);
    ggml_allocr_alloc (fixedAllocator, l);
    // the backward seed lives with the batch: a graph place would be reused by other results
    ggml_allocr_alloc (fixedAllocator, l->grad);
    return l;
}

void TrainingWrapper::buildGraphs (ggml_tensor* l)
{
    clearGraph (*lossGraph);
    clearGraph (*trainingGraph);
    ggml_build_forward_expand (lossGraph.get(), l);
    *trainingGraph = *lossGraph;
    ggml_build_backward_expand (tensorContext, lossGraph.get(), trainingGraph.get());
    ggml_add_special_adam_steps (tensorContext, trainingGraph.get());
}

const char* TrainingWrapper::getBackendName() const
{
    return backend != nullptr ? ggml_backend_name (backend) : "none";
}

void TrainingWrapper::writeAdamParameters (float stepSize, float secondMomentCorrection)
{
    const float p[6] = { 0.9f, 0.999f, stepSize, secondMomentCorrection, 1e-8f, 1.0f / gradientScale };
    for (int i = 0; i < trainingGraph->n_nodes; ++i)
    {
        ggml_tensor* n = trainingGraph->nodes[i];
        if (n->op == GGML_OP_SPECIAL_ADAM_STEP)
            std::memcpy (n->op_params, p, sizeof (p));
    }
}

void TrainingWrapper::computeTrainingStep()
{
    ggml_set_f32 (loss->grad, 1.0f);
    backend->iface.upload_tensor (backend, loss->grad);
    backend->iface.upload_tensor (backend, input);
    backend->iface.upload_tensor (backend, target);
    backend->iface.graph_compute (backend, trainingGraph.get());
}

float TrainingWrapper::computeValidationLoss()
{
    backend->iface.upload_tensor (backend, input);
    backend->iface.upload_tensor (backend, target);
    backend->iface.graph_compute (backend, lossGraph.get());
    backend->iface.download_tensor (backend, loss);
    return ggml_get_f32_1d (loss) / gradientScale;
}

void TrainingWrapper::readBackParameters() { backend->iface.read_back_buffer (backend, "mBuffNet"); }

void TrainingWrapper::release() noexcept
{
    ggml_allocr_free (fixedAllocator);
    ggml_allocr_free (netAllocator);
    ggml_allocr_free (graphAllocator);
    fixedAllocator = netAllocator = graphAllocator = nullptr;
    ggml_backend_buffer_free (fixedBuffer);
    ggml_backend_buffer_free (netBuffer);
    ggml_backend_buffer_free (graphBuffer);
    fixedBuffer = netBuffer = graphBuffer = nullptr;
    if (gpuBackend != nullptr)
        ggml_backend_free (gpuBackend);
    if (cpuBackend != nullptr)
        ggml_backend_free (cpuBackend);
    gpuBackend = cpuBackend = backend = nullptr;
    ggml_free (tensorContext);
    tensorContext = nullptr;
    model.reset();
}

} // namespace Tavrin
