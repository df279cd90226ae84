/*
 * Trains a WaveNet on one batch at a time, on a GPU when one accepts every node of the graphs,
 * else on CPU threads. Construction measures the memory with a throwaway net, builds the real net
 * and its graphs in host buffers, then registers those buffers with the back end. The caller fills
 * `input` and `target`, sets the Adam values and runs a training step, or computes only the loss.
 * On the CPU, threads take items from a shared counter, and their gradients are summed into the
 * first copy before one Adam pass. The new parameters are then copied to the other nets.
 */
#include "neural_tracer/training/TrainingWrapper.h"

#include "core/io/DiagnosticLog.h"

#include "neural_tracer/training/CoreShare.h"
#include "neural_tracer/training/ggml/ggml-pool.h"
#include "neural_tracer/training/ggml/metal/ggml-metal.h"
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-device.h"
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <utility>
#include <stdexcept>

namespace Tavrin
{

namespace
{
constexpr size_t contextPoolSize = 4u << 20;
constexpr size_t alignment = 256;
// A buffer's base need not sit on the alignment; the allocator gives up to that much away.
constexpr size_t alignmentSlack = alignment;

// Zeroed counters make the graph empty, so the same object can be filled again on the second
// building pass.
void clearGraph (ggml_cgraph& g) { std::memset (&g, 0, sizeof (ggml_cgraph)); }

// The node arrays sit inside the struct, so graphs are kept on the heap rather than on the stack.
std::unique_ptr<ggml_cgraph> newGraph()
{
    auto g = std::make_unique<ggml_cgraph>();
    clearGraph (*g);
    return g;
}

// A graph's one-thread plan with its own work memory: it never reaches for the pool.
std::unique_ptr<ggml_cplan> oneThreadPlan (ggml_cgraph* g, std::vector<uint8_t>& work)
{
    // The plan keeps a raw pointer into `work`, so the vector has to outlive the plan and must not
    // be resized while the plan is in use. The callers keep the two side by side as members.
    auto plan = std::make_unique<ggml_cplan> (ggml_graph_plan (g, 1));
    plan->pool = nullptr;
    work.assign (plan->work_size, 0);
    plan->work_data = work.empty() ? nullptr : work.data();
    return plan;
}

// Calls f (row, elements) for every row of an F32 tensor along its first dimension.
template <typename F>
void forEachRow (const ggml_tensor* t, F&& f)
{
    // Steps by the tensor's own byte strides, so padding between rows is never visited. Only the
    // elements within a row must be contiguous, which the check on nb[0] ensures. The tensor is
    // const but its data is handed out writable: computeTrainingStep() stores the summed gradients
    // through it.
    if (t->type != GGML_TYPE_F32 || t->nb[0] != sizeof (float))
        throw std::runtime_error ("A gradient of the trainer is not a plain float tensor");
    for (int64_t i3 = 0; i3 < t->ne[3]; ++i3)
        for (int64_t i2 = 0; i2 < t->ne[2]; ++i2)
            for (int64_t i1 = 0; i1 < t->ne[1]; ++i1)
                f (reinterpret_cast<float*> (static_cast<char*> (t->data) + i1 * t->nb[1] + i2 * t->nb[2]
                                             + i3 * t->nb[3]),
                   static_cast<size_t> (t->ne[0]));
}

// The allocator must be a real one, not a measuring one, because the data is written at once. The
// zeros also fill any row padding, which later copies of item rows leave untouched.
ggml_tensor* newPlaced (ggml_context* ctx, ggml_allocr* allocator, ggml_type type, int64_t e0, int64_t e1, int64_t e2)
{
    ggml_tensor* t = ggml_new_tensor_3d (ctx, type, e0, e1, e2);
    ggml_allocr_alloc (allocator, t);
    std::memset (t->data, 0, ggml_nbytes (t));
    return t;
}
} // namespace

struct TrainingWrapper::ItemCopy
{
    // the first copy borrows the trainer's context, net, buffers and graphs; the others own theirs
    // but the context, which they share
    bool owner = false;
    ggml_context* context = nullptr;
    std::unique_ptr<WaveNetGGML> ownNet;
    ggml_allocr* netAllocator = nullptr;
    ggml_allocr* graphAllocator = nullptr;
    ggml_backend_buffer* netBuffer = nullptr;
    ggml_backend_buffer* graphBuffer = nullptr;
    // Set only in copies that own their graphs; `lossGraph` below points either here or at the
    // trainer's graph, so the computing code need not tell the two apart.
    std::unique_ptr<ggml_cgraph> ownLossGraph, ownTrainingGraph;
    ggml_cgraph* lossGraph = nullptr;
    // the training graph up to its Adam steps: one item's forward and backward
    std::unique_ptr<ggml_cgraph> itemGraph;
    std::unique_ptr<ggml_cplan> lossPlan, itemPlan;
    std::vector<uint8_t> lossWork, itemWork;
    ggml_tensor* input = nullptr;
    ggml_tensor* target = nullptr;
    ggml_tensor* loss = nullptr;
    std::vector<ggml_tensor*> gradients; // in the order of the Adam steps
    // Carries an exception from the thread that ran this copy back to the caller of forEachItem(),
    // which rethrows it.
    std::exception_ptr error;
    CoreShare core;

    ~ItemCopy()
    {
        // The first copy holds the trainer's own pointers, which release() frees; freeing them
        // here as well would free them twice.
        if (! owner)
            return;
        ggml_allocr_free (netAllocator);
        ggml_allocr_free (graphAllocator);
        ggml_backend_buffer_free (netBuffer);
        ggml_backend_buffer_free (graphBuffer);
        ownNet.reset();
    }
};

// Tries Metal first, then WebGPU, and hands ownership of the back end to the caller. `why` is
// written only when both fail; a null result is not an error, since build() then computes on the
// CPU.
ggml_backend* TrainingWrapper::makeGpuBackend (std::string* why)
{
    std::string metal, wgpu;
    if (ggml_backend* b = ggml_backend_metal_init (&metal))
        return b;
    if (ggml_backend* b = ggml_backend_wgpu_init (&wgpu))
    {
        // A software adapter computes on the CPU far slower than our CPU back end does.
        const ggml_wgpu_device* device = ggml_backend_wgpu_device (b);
        // With no device information the adapter is accepted: only one known to be software is
        // turned down, and then only while acceptSoftwareGpu is off.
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
    // A constructor that throws never gets its destructor run, so whatever build() had made must
    // be released here before the exception goes on.
    try
    {
        if (! build (description, segmentLength, batchSize, useGpu, cpuThreads))
        {
            // The refused attempt leaves a context, buffers and both back ends behind. They have
            // to go before the second build() overwrites their pointers.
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

// Works in two passes. The first builds net and graphs against measuring allocators to learn their
// sizes; the second repeats the same steps in real buffers. The order matters: the GPU is asked
// about the finished graphs before any buffer is registered, and the item copies come last because
// they duplicate the first net's final values.
bool TrainingWrapper::build (const nlohmann::json& description, uint64_t S, uint64_t B, bool useGpu, int cpuThreads)
{
    gradientScale = 1.0f;
    lowPrecision = false;
    lossGraph = newGraph();
    trainingGraph = newGraph();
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
        // Written as a negated comparison so that NaN is refused too. A JSON false becomes 0 and
        // is refused as well, while true means a scale of 1.
        if (! (gradientScale > 0.0f))
            throw std::runtime_error ("The gradient scale must be above 0");
    }
    checkTrainableConfiguration (description.at ("config"));

    tensorContext = ggml_init (contextPoolSize, true);
    if (tensorContext == nullptr)
        throw std::runtime_error ("The trainer finds no free tensor context");
    const int threads = std::clamp (cpuThreads, 1, 64);
    cpuBackend = ggml_backend_cpu_init (threads);
    backend = cpuBackend;
    if (useGpu)
    {
        // A source that returns null leaves `backend` on the CPU, without an error. The CPU back
        // end is made in either case, because the host buffers are allocated through it.
        gpuBackend = gpuBackendSource (nullptr);
        if (gpuBackend != nullptr)
            backend = gpuBackend;
    }
    // the CPU kernels compute in single precision only
    if (gpuBackend == nullptr)
        lowPrecision = false;
    const ggml_type type = lowPrecision ? GGML_TYPE_F16 : GGML_TYPE_F32;
    // the CPU computes the batch item by item, one copy of the net per thread
    const bool byItem = gpuBackend == nullptr;
    // More copies than items would leave threads without work: 8 threads with a batch of 4 give 4
    // copies, 8 threads with a batch of 16 give 8. Zero copies marks the batched GPU path.
    const uint64_t copies = byItem ? std::min<uint64_t> (static_cast<uint64_t> (threads), B) : 0;
    const uint64_t graphItems = byItem ? 1 : B;

    netAllocator = ggml_allocr_new_measure (alignment);
    graphAllocator = ggml_allocr_new_measure (alignment);
    // This net exists only to be measured. It is dropped once the real one stands, but its tensors
    // stay in the context, so the context has to hold both.
    auto measured = std::make_unique<WaveNetGGML> (type, tensorContext, netAllocator, description);
    receptiveField = measured->getReceptiveField();
    if (receptiveField < 1 || receptiveField > (1 << 20))
        throw std::runtime_error ("The network's receptive field is out of range");
    const uint64_t R = static_cast<uint64_t> (receptiveField);

    // Counts four bytes a value even in half precision, for the batch and for one extra item per
    // copy. With S = 8192, R = 4096, B = 16 and 4 copies, that is 4 * 20 * 20479 = 1638320 bytes
    // before the second term.
    const size_t fixedSize = 4 * (B + copies) * (2 * S + R - 1) + (1 + copies) * (3588 + 8 * alignment);
    fixedBuffer = ggml_backend_alloc_buffer (cpuBackend, fixedSize);
    fixedAllocator = ggml_allocr_new (fixedBuffer);
    // The input is longer than the target by the receptive field less one, so that each target
    // sample has its full past: S = 8192 and R = 4096 need 12287 input samples for 8192 outputs.
    const auto S0 = static_cast<int64_t> (S), R1 = static_cast<int64_t> (S + R - 1);
    input = newPlaced (tensorContext, fixedAllocator, type, R1, 1, static_cast<int64_t> (B));
    target = newPlaced (tensorContext, fixedAllocator, type, S0, 1, static_cast<int64_t> (B));
    ggml_set_name (input, "input");
    ggml_set_name (target, "target");
    ggml_tensor* lossScale = newPlaced (tensorContext, fixedAllocator, type, 1, 1, 1);
    ggml_set_name (lossScale, "loss_scale");
    // an item's loss is its share of the batch's: the items' gradients sum to the batch's
    ggml_set_f32_1d (lossScale, gradientScale / static_cast<float> (S * B));
    // the first item copy's one item, or the batch itself
    ggml_tensor* graphInput = input;
    ggml_tensor* graphTarget = target;
    if (byItem)
    {
        graphInput = newPlaced (tensorContext, fixedAllocator, type, R1, 1, 1);
        graphTarget = newPlaced (tensorContext, fixedAllocator, type, S0, 1, 1);
    }

    // The fixed buffer is already real in this measuring pass, so the loss and its seed take a
    // place in it here and again when the real graphs are built.
    buildGraphs (tensorContext,
                 buildLoss (tensorContext, *measured, graphInput, graphTarget, lossScale, S * graphItems), *lossGraph,
                 *trainingGraph);
    const size_t graphSize = ggml_allocr_alloc_graph (graphAllocator, lossGraph.get(), trainingGraph.get());
    // Each pointer is nulled right after its free: if the next allocation throws, release() would
    // otherwise free the same allocator again.
    ggml_allocr_free (graphAllocator);
    graphAllocator = nullptr;
    graphBuffer = ggml_backend_alloc_buffer (cpuBackend, graphSize + alignmentSlack);
    graphAllocator = ggml_allocr_new (graphBuffer);
    const size_t netSize = netAllocator->max_size;
    ggml_allocr_free (netAllocator);
    netAllocator = nullptr;
    netBuffer = ggml_backend_alloc_buffer (cpuBackend, netSize + alignmentSlack);
    netAllocator = ggml_allocr_new (netBuffer);

    // Must make the same allocations as the measured net, since the buffer was sized from that
    // net's peak use.
    model = std::make_unique<WaveNetGGML> (type, tensorContext, netAllocator, description);
    measured.reset();
    loss = buildLoss (tensorContext, *model, graphInput, graphTarget, lossScale, S * graphItems);
    ggml_set_name (loss, "loss");
    buildGraphs (tensorContext, loss, *lossGraph, *trainingGraph);
    ggml_allocr_alloc_graph (graphAllocator, lossGraph.get(), trainingGraph.get());
    // A leaf is computed by no node, so one without memory would be read through a null pointer
    // during the step.
    for (int i = 0; i < trainingGraph->n_leafs; ++i)
        if (trainingGraph->leafs[i]->data == nullptr)
            throw std::runtime_error ("A constant of the training graph has no place");
    // Leaving here is cheap to undo: no buffer is registered, no optimizer state is read and no
    // item copy exists yet.
    if (gpuBackend != nullptr && ! gpuRunsEveryNode())
        return false;
    ggml_set_f32 (loss->grad, 1.0f);

    if (description.contains ("optimizer_data"))
    {
        const auto& o = description["optimizer_data"];
        // Iterating a JSON object or a single number would also yield elements, so anything but an
        // array is refused explicitly, with the library's own kind of error.
        if (! o.is_array())
            throw nlohmann::json::type_error::create (302, std::string ("type must be array, but is ") + o.type_name(),
                                                      &o);
        std::vector<float> values;
        values.reserve (o.size());
        for (const auto& v : o)
            values.push_back (v.get<float>());
        std::span<const float> rest (values);
        // The saved values follow the Adam steps in node order, src[2] before src[3] for each
        // step. Changing the order in which parameters enter the graph would therefore assign
        // saved state to the wrong tensors. Only this graph needs the state, as the other copies
        // never run an Adam step.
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
    // The back end knows the buffers by these names; readBackParameters() asks for "mBuffNet", so
    // the two spellings must stay equal.
    for (const auto& b : buffers)
        if (! backend->iface.add_buffer (backend, b.name, ggml_backend_buffer_get_base (b.buffer), b.buffer->size,
                                         b.allocator->max_tensor_size))
            throw std::runtime_error (std::string ("The compute back end cannot map ") + b.name);

    memoryUsed = contextPoolSize + fixedBuffer->size + netBuffer->size + graphBuffer->size;
    if (byItem)
    {
        // Copy 0 leaves `owner` false and works directly on the trainer's net, so the Adam pass
        // updates the same memory that `model` uses.
        auto first = std::make_unique<ItemCopy>();
        first->context = tensorContext;
        first->netAllocator = netAllocator;
        first->graphAllocator = graphAllocator;
        first->netBuffer = netBuffer;
        first->graphBuffer = graphBuffer;
        first->lossGraph = lossGraph.get();
        first->input = graphInput;
        first->target = graphTarget;
        first->loss = loss;
        items.push_back (std::move (first));
        buildItemCopies (description, type, S, B, static_cast<int> (copies), lossScale, netSize, graphSize);
    }
    std::ostringstream line;
    line << "Total RAM used: " << static_cast<double> (memoryUsed) / 1048576.0 << "MB";
    DiagnosticLog::line (line.str().c_str());
    return true;
}

// Expects copy 0 in `items` already. Adds the owning copies, then cuts every copy's training graph
// into a part run per item and the Adam steps run once per batch, and last sizes the gradient
// store and the thread pool.
void TrainingWrapper::buildItemCopies (const nlohmann::json& description, ggml_type type, uint64_t S, uint64_t B,
                                       int copies, ggml_tensor* lossScale, size_t netSize, size_t graphSize)
{
    const auto S0 = static_cast<int64_t> (S), R1 = static_cast<int64_t> (S) + receptiveField - 1;
    // the descriptions of one copy: what the first one's context holds is more (it holds the measured net too)
    const size_t contextSize = ggml_used_mem (tensorContext) + (64u << 10);
    // one context for all the other copies: contexts are few in a process, and every trainer
    // (one a tracing instance) needs its own
    if (copies > 1)
    {
        copiesContext = ggml_init (contextSize * static_cast<size_t> (copies - 1), true);
        if (copiesContext == nullptr)
            throw std::runtime_error ("The trainer finds no free tensor context");
    }
    for (int t = 1; t < copies; ++t)
    {
        auto c = std::make_unique<ItemCopy>();
        ItemCopy& item = *c;
        // Ownership is set and the copy is stored before anything is allocated, so an exception
        // further down still frees what this copy holds.
        item.owner = true;
        items.push_back (std::move (c));
        item.context = copiesContext;
        item.netBuffer = ggml_backend_alloc_buffer (cpuBackend, netSize + alignmentSlack);
        item.netAllocator = ggml_allocr_new (item.netBuffer);
        // placed as the first net is, but without drawing its values: the process's draws stay
        // those of one net, and the values are the first net's
        item.netAllocator->measure = true;
        item.ownNet = std::make_unique<WaveNetGGML> (type, item.context, item.netAllocator, description);
        item.netAllocator->measure = false;
        // Brings over the starting parameters, which the constructor did not write while the
        // allocator was in measuring mode.
        std::memcpy (ggml_backend_buffer_get_base (item.netBuffer), ggml_backend_buffer_get_base (netBuffer), netSize);
        item.input = newPlaced (item.context, fixedAllocator, type, R1, 1, 1);
        item.target = newPlaced (item.context, fixedAllocator, type, S0, 1, 1);
        item.ownLossGraph = newGraph();
        item.ownTrainingGraph = newGraph();
        item.lossGraph = item.ownLossGraph.get();
        item.loss = buildLoss (item.context, *item.ownNet, item.input, item.target, lossScale, S);
        buildGraphs (item.context, item.loss, *item.ownLossGraph, *item.ownTrainingGraph);
        item.graphBuffer = ggml_backend_alloc_buffer (cpuBackend, graphSize + alignmentSlack);
        item.graphAllocator = ggml_allocr_new (item.graphBuffer);
        ggml_allocr_alloc_graph (item.graphAllocator, item.ownLossGraph.get(), item.ownTrainingGraph.get());
        for (int i = 0; i < item.ownTrainingGraph->n_leafs; ++i)
            if (item.ownTrainingGraph->leafs[i]->data == nullptr)
                throw std::runtime_error ("A constant of the training graph has no place");
        ggml_set_f32 (item.loss->grad, 1.0f);
        memoryUsed += item.netBuffer->size + item.graphBuffer->size;
    }

    if (copiesContext != nullptr)
        memoryUsed += ggml_used_mem (copiesContext);

    // every copy: its item graph (the training graph without the Adam steps) and its gradients
    for (size_t t = 0; t < items.size(); ++t)
    {
        ItemCopy& item = *items[t];
        const ggml_cgraph& whole = t == 0 ? *trainingGraph : *item.ownTrainingGraph;
        item.itemGraph = newGraph();
        *item.itemGraph = whole;
        // Finds the first Adam step. With 500 nodes of which the last 40 are Adam steps, n is 460:
        // the item graph keeps nodes 0 to 459 and the loop below gathers 40 gradients.
        int n = 0;
        while (n < whole.n_nodes && whole.nodes[n]->op != GGML_OP_SPECIAL_ADAM_STEP)
            ++n;
        item.itemGraph->n_nodes = n;
        for (int i = n; i < whole.n_nodes; ++i)
        {
            const ggml_tensor* step = whole.nodes[i];
            if (step->op != GGML_OP_SPECIAL_ADAM_STEP)
                throw std::runtime_error ("The training graph's Adam steps are not its last nodes");
            item.gradients.push_back (step->src[1]);
        }
        if (t > 0)
        {
            // the same parameters in the same places of their own buffers
            const auto& first = items[0]->gradients;
            // The parameters are later passed between copies as one block of bytes, which is right
            // only if every parameter has the same shape and the same offset from its buffer's
            // base.
            bool same = item.gradients.size() == first.size();
            for (int i = n; same && i < whole.n_nodes; ++i)
            {
                const ggml_tensor* mine = whole.nodes[i]->src[0];
                const ggml_tensor* theirs = trainingGraph->nodes[i]->src[0];
                same = ggml_are_same_shape (mine, theirs)
                       && static_cast<const char*> (mine->data)
                                  - static_cast<const char*> (item.netBuffer->get_base (item.netBuffer))
                              == static_cast<const char*> (theirs->data)
                                     - static_cast<const char*> (netBuffer->get_base (netBuffer));
            }
            if (! same)
                throw std::runtime_error ("The trainer's copies of the net differ");
        }
        // One thread per plan, because the parallelism lies across the items: each copy's thread
        // computes its graphs alone.
        item.itemPlan = oneThreadPlan (item.itemGraph.get(), item.itemWork);
        item.lossPlan = oneThreadPlan (item.lossGraph, item.lossWork);
        memoryUsed += item.itemWork.size() + item.lossWork.size();
    }

    // Holds the same node pointers as the training graph, so values that writeAdamParameters()
    // puts into those nodes are seen here too. It reads the first copy's gradients and changes
    // only the first net.
    adamGraph = newGraph();
    for (int i = items[0]->itemGraph->n_nodes; i < trainingGraph->n_nodes; ++i)
        adamGraph->nodes[adamGraph->n_nodes++] = trainingGraph->nodes[i];
    adamPlan = oneThreadPlan (adamGraph.get(), adamWork);

    gradientCount = 0;
    for (const ggml_tensor* g : items[0]->gradients)
        gradientCount += static_cast<size_t> (ggml_nelements (g));
    batchItems = B;
    // One full gradient per item rather than per thread: 10000 parameters and a batch of 16 take
    // 160000 floats. This is what lets the sum follow item order whichever thread finished first.
    itemGradients.assign (gradientCount * B, 0.0f);
    itemLosses.assign (B, 0.0f);
    memoryUsed += itemGradients.size() * sizeof (float) + adamWork.size();
    // A single copy needs no pool; forEachItem() then runs the job on the calling thread.
    if (items.size() > 1)
        itemPool = std::make_unique<ggml_compute_pool> (static_cast<int> (items.size()));
}

bool TrainingWrapper::gpuRunsEveryNode() const
{
    // Validation runs the loss graph and training the other, so both are asked. A single refused
    // node sends the whole run to the CPU; the work is not split between back ends.
    for (const ggml_cgraph* g : { lossGraph.get(), trainingGraph.get() })
        for (int i = 0; i < g->n_nodes; ++i)
            if (! gpuBackend->iface.supports_op (gpuBackend, g->nodes[i]))
                return false;
    return true;
}

ggml_tensor* TrainingWrapper::buildLoss (ggml_context* ctx, const WaveNetGGML& net, ggml_tensor* in, ggml_tensor* out,
                                         ggml_tensor* lossScale, uint64_t elements)
{
    // The result is the sum of squared differences times `lossScale`. With a gradient scale of 1
    // the batch total is the mean squared error, because the scale already holds 1 / (S * B).
    // `elements` is S for one item and S * B for a whole batch.
    ggml_tensor* y = net.forward (in);
    if (y->ne[0] != out->ne[0] || y->ne[1] != 1)
        throw std::runtime_error ("The network's output does not match the target");
    ggml_tensor* d = ggml_sub (ctx, y, out);
    // summed as it is, a row a batch: a reshape to one row would read the rows' padding
    if (static_cast<uint64_t> (ggml_nelements (d)) != elements)
        throw std::runtime_error ("The network's output does not match the target");
    ggml_tensor* l = ggml_scale_impl (ctx, ggml_sum (ctx, ggml_sqr (ctx, d)), lossScale, false);
    ggml_allocr_alloc (fixedAllocator, l);
    // the backward seed lives with the batch: a graph place would be reused by other results
    ggml_allocr_alloc (fixedAllocator, l->grad);
    return l;
}

void TrainingWrapper::buildGraphs (ggml_context* ctx, ggml_tensor* l, ggml_cgraph& forward, ggml_cgraph& training)
{
    // Both graphs are cleared since build() calls this twice on the same objects; nodes of the
    // measured net would otherwise stay in the real graphs.
    clearGraph (forward);
    clearGraph (training);
    ggml_build_forward_expand (&forward, l);
    // The backward pass extends a copy of the forward graph, so the training graph computes the
    // loss first. The Adam steps are appended last, and buildItemCopies() depends on finding them
    // at the end.
    training = forward;
    ggml_build_backward_expand (ctx, &forward, &training);
    ggml_add_special_adam_steps (ctx, &training);
}

const char* TrainingWrapper::getBackendName() const
{
    return backend != nullptr ? ggml_backend_name (backend) : "none";
}

void TrainingWrapper::writeAdamParameters (float stepSize, float secondMomentCorrection)
{
    // The last value undoes the loss scale: a scale of 1024 makes every gradient 1024 times too
    // large, and 1/1024 brings it back.
    const float p[6] = { 0.9f, 0.999f, stepSize, secondMomentCorrection, 1e-8f, 1.0f / gradientScale };
    for (int i = 0; i < trainingGraph->n_nodes; ++i)
    {
        ggml_tensor* n = trainingGraph->nodes[i];
        if (n->op == GGML_OP_SPECIAL_ADAM_STEP)
            std::memcpy (n->op_params, p, sizeof (p));
    }
}

// body (copy, b) for every item b of the batch, on the copies' threads: each thread takes the
// next item left as soon as it is done with its last one.
template <typename Body>
void TrainingWrapper::forEachItem (Body&& body)
{
    // Bundles the trainer and the body behind one pointer, because the job captures nothing and
    // receives only a context and its thread index.
    struct Run
    {
        TrainingWrapper& trainer;
        Body& body;
    } run { *this, body };
    // Relaxed order is enough: the counter only has to give out each index once, and the item data
    // was written before the job starts.
    nextItem.store (0, std::memory_order_relaxed);
    auto job = [] (void* context, int ith)
    {
        auto& r = *static_cast<Run*> (context);
        ItemCopy& copy = *r.trainer.items[static_cast<size_t> (ith)];
        try
        {
            copy.core.beginRun();
            for (uint64_t b; (b = r.trainer.nextItem.fetch_add (1, std::memory_order_relaxed)) < r.trainer.batchItems;)
            {
                copy.core.beginItem();
                // the item's rows; a row's padding stays the zeros it was made with
                std::memcpy (copy.input->data,
                             static_cast<const char*> (r.trainer.input->data) + b * r.trainer.input->nb[2],
                             static_cast<size_t> (copy.input->ne[0]) * sizeof (float));
                std::memcpy (copy.target->data,
                             static_cast<const char*> (r.trainer.target->data) + b * r.trainer.target->nb[2],
                             static_cast<size_t> (copy.target->ne[0]) * sizeof (float));
                // `b` is the item's place in the batch, not the thread's index; results must be
                // stored by `b` to stay independent of scheduling.
                r.body (copy, b);
                copy.core.endItem();
            }
            // nothing left: a core of our own goes to a thread that shares its core, and this
            // thread parks to leave it free
            if (copy.core.ownedItsCore())
                for (auto& other : r.trainer.items)
                    if (other.get() != &copy && other->core.moveToCallersCore())
                    {
                        if (ith != 0)
                            ggml_compute_pool::park_after_job();
                        break;
                    }
        }
        catch (...)
        {
            copy.core.endItem();
            copy.error = std::current_exception();
            // the others finish the batch's items and stop
            r.trainer.nextItem.store (r.trainer.batchItems, std::memory_order_relaxed);
        }
    };
    if (itemPool != nullptr)
        itemPool->run (job, &run);
    else
        job (&run, 0);
    // Errors surface only after the job has ended, the lowest-numbered failed copy first. The
    // exchange clears the one thrown, so the next batch does not raise it again.
    for (auto& copy : items)
        if (copy->error)
            std::rethrow_exception (std::exchange (copy->error, nullptr));
}

// Needs the batch in `input` and `target` and current values from writeAdamParameters(). A GPU
// runs forward, backward and Adam as one graph; the CPU path does the same in three stages:
// gradients per item, their sum, then one Adam pass.
void TrainingWrapper::computeTrainingStep()
{
    if (items.empty())
    {
        ggml_set_f32 (loss->grad, 1.0f);
        backend->iface.upload_tensor (backend, loss->grad);
        backend->iface.upload_tensor (backend, input);
        backend->iface.upload_tensor (backend, target);
        backend->iface.graph_compute (backend, trainingGraph.get());
        return;
    }
    forEachItem (
        [this] (ItemCopy& copy, uint64_t b)
        {
            ggml_set_f32 (copy.loss->grad, 1.0f);
            ggml_graph_compute (copy.itemGraph.get(), copy.itemPlan.get());
            // Flattens this item's gradients into its own stretch of the store, so threads write
            // side by side without a lock. The next item this copy takes would overwrite the
            // tensors themselves.
            float* to = itemGradients.data() + b * gradientCount;
            for (const ggml_tensor* g : copy.gradients)
                forEachRow (g,
                            [&to] (const float* row, size_t n)
                            {
                                std::memcpy (to, row, n * sizeof (float));
                                to += n;
                            });
        });
    // the batch's gradient: the items' summed in item order, whichever thread made each
    size_t at = 0;
    // Overwrites the first copy's gradient tensors, which still hold whatever item that thread did
    // last. The walk matches the one that filled the store: with 1000 values per item, value 200
    // of item 3 is found at 3200. Float sums depend on their order, so the fixed item order keeps
    // results identical at any thread count.
    for (const ggml_tensor* g : items[0]->gradients)
        forEachRow (g,
                    [&] (float* row, size_t n)
                    {
                        const float* from = itemGradients.data() + at;
                        std::memcpy (row, from, n * sizeof (float));
                        for (uint64_t b = 1; b < batchItems; ++b)
                        {
                            const float* item = from + b * gradientCount;
                            for (size_t i = 0; i < n; ++i)
                                row[i] += item[i];
                        }
                        at += n;
                    });
    ggml_graph_compute (adamGraph.get(), adamPlan.get());
    // Only the first net was updated; without this copy the other threads would compute the next
    // batch with old parameters.
    const size_t netSize = netAllocator->max_size;
    for (size_t t = 1; t < items.size(); ++t)
        std::memcpy (ggml_backend_buffer_get_base (items[t]->netBuffer), ggml_backend_buffer_get_base (netBuffer),
                     netSize);
}

// Runs only the forward graph, so no parameter changes. `loss` keeps the scaled value while the
// return value is unscaled: with a gradient scale of 1024, a stored 2.048 is returned as 0.002.
float TrainingWrapper::computeValidationLoss()
{
    if (items.empty())
    {
        backend->iface.upload_tensor (backend, input);
        backend->iface.upload_tensor (backend, target);
        backend->iface.graph_compute (backend, lossGraph.get());
        backend->iface.download_tensor (backend, loss);
        return ggml_get_f32_1d (loss) / gradientScale;
    }
    forEachItem (
        [this] (ItemCopy& copy, uint64_t b)
        {
            ggml_graph_compute (copy.lossGraph, copy.lossPlan.get());
            // Each item writes its own slot, and the sum below runs in item order, so the loss
            // does not vary with scheduling.
            itemLosses[b] = ggml_get_f32_1d (copy.loss);
        });
    float sum = 0.0f;
    for (const float l : itemLosses)
        sum += l;
    // the batch's loss, as the batched graph leaves it
    ggml_set_f32_1d (loss, sum);
    return sum / gradientScale;
}

// A GPU updates its own view of the parameters, so call this before reading `model` on the host.
void TrainingWrapper::readBackParameters() { backend->iface.read_back_buffer (backend, "mBuffNet"); }

// Serves the destructor, a failed construction and the change from GPU to CPU. Pointers are nulled
// so that a later build() or release() starts from a clean state. Item copies go before the
// buffers and contexts they use, and buffers before the back ends.
void TrainingWrapper::release() noexcept
{
    // the pool's threads first: they reach every copy
    itemPool.reset();
    items.clear();
    ggml_free (copiesContext);
    copiesContext = nullptr;
    adamGraph.reset();
    adamPlan.reset();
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
    // `backend` is only an alias of one of the other two, so it is nulled but not freed.
    gpuBackend = cpuBackend = backend = nullptr;
    ggml_free (tensorContext);
    tensorContext = nullptr;
    model.reset();
}

} // namespace Tavrin
