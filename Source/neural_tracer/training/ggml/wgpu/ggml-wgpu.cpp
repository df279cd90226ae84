#include "neural_tracer/training/ggml/wgpu/ggml-wgpu.h"
#include "neural_tracer/training/ggml/ggml-impl.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

ggml_wgpu_device* device_of (ggml_backend* backend) { return static_cast<ggml_wgpu_device*> (backend->context); }

// Takes the device's recorded failure and hands it to the trainer.
[[noreturn]] void throw_device_error (ggml_wgpu_device* dev, const char* what)
{
    std::string message;
    if (! ggml_wgpu_take_error (dev, &message))
        message = "unknown failure";
    throw ggml_error (std::string ("WebGPU ") + what + ": " + message);
}

void describe_tensor (const ggml_tensor* t, ggml_wgpu_tensor_desc& d)
{
    d.type = t->type;
    for (int i = 0; i < 4; ++i)
    {
        d.ne[i] = t->ne[i];
        d.nb[i] = t->nb[i];
    }
    d.data = t->data;
    d.nbytes = ggml_nbytes (t);
    d.contiguous = ggml_is_contiguous (t);
}

void buffer_free (ggml_backend_buffer* buffer) { std::free (buffer->context); }
void* buffer_get_base (ggml_backend_buffer* buffer) { return buffer->context; }

const char* wgpu_get_name (ggml_backend*) { return "WebGPU"; }

void wgpu_free (ggml_backend* backend)
{
    ggml_wgpu_device_free (device_of (backend));
    delete backend;
}

ggml_backend_buffer* wgpu_alloc_buffer (ggml_backend* backend, size_t size)
{
    const size_t rounded = (size + 255) / 256 * 256;
    void* block = std::aligned_alloc (256, rounded == 0 ? 256 : rounded);
    if (block != nullptr)
    {
        // zeroed so that row padding starts as zeros, as on the CPU
        std::memset (block, 0, rounded == 0 ? 256 : rounded);
        // a failed registration shows when a graph meets a tensor in no mirror
        (void)ggml_wgpu_add_buffer (device_of (backend), "backend", block, static_cast<int64_t> (size), 0);
    }
    auto* buffer = new ggml_backend_buffer {};
    buffer->free_buffer = buffer_free;
    buffer->get_base = buffer_get_base;
    buffer->backend = backend;
    buffer->context = block;
    buffer->size = size;
    return buffer;
}

// Graphs bind tensors at their offsets, so places must meet the device's binding alignment.
size_t wgpu_get_alignment (ggml_backend* backend)
{
    const size_t device = device_of (backend)->limits.minStorageBufferOffsetAlignment;
    return device > 32 ? device : 32;
}

void wgpu_set_tensor_async (ggml_backend* backend, ggml_tensor* tensor, const void* data, size_t offset, size_t size)
{
    GGML_ASSERT (offset + size <= ggml_nbytes (tensor) && "tensor write out of bounds");
    GGML_ASSERT (offset + size <= ggml_tensor_room (tensor) && "tensor write out of bounds");
    GGML_ASSERT (tensor->data != NULL && "tensor not allocated");
    GGML_ASSERT (tensor->buffer != NULL && tensor->buffer->backend == backend
                 && "tensor not allocated on this backend");
    std::memcpy (static_cast<char*> (tensor->data) + offset, data, size);
}

void wgpu_get_tensor_async (ggml_backend* backend, const ggml_tensor* tensor, void* data, size_t offset, size_t size)
{
    GGML_ASSERT (offset + size <= ggml_nbytes (tensor) && "tensor read out of bounds");
    GGML_ASSERT (offset + size <= ggml_tensor_room (tensor) && "tensor read out of bounds");
    GGML_ASSERT (tensor->data != NULL && "tensor not allocated");
    GGML_ASSERT (tensor->buffer != NULL && tensor->buffer->backend == backend
                 && "tensor not allocated on this backend");
    std::memcpy (data, static_cast<const char*> (tensor->data) + offset, size);
}

// Every graph run and every read waits for the device before it returns.
void wgpu_synchronize (ggml_backend*) {}

void wgpu_graph_compute (ggml_backend* backend, ggml_cgraph* cgraph)
{
    ggml_wgpu_device* dev = device_of (backend);
    GGML_ASSERT (cgraph->n_nodes <= GGML_WGPU_MAX_NODES);
    std::vector<ggml_wgpu_node_desc> nodes (static_cast<size_t> (cgraph->n_nodes));
    std::vector<ggml_wgpu_tensor_desc> sources (nodes.size() * 6);
    for (int i = 0; i < cgraph->n_nodes; ++i)
    {
        const ggml_tensor* dst = cgraph->nodes[i];
        GGML_ASSERT_TEXT (dst != nullptr, "dst");
        ggml_wgpu_describe_node (dst, nodes[static_cast<size_t> (i)], &sources[static_cast<size_t> (i) * 6]);
    }
    ggml_wgpu_take_error (dev); // failures before this run were thrown where they happened
    if (! ggml_wgpu_graph_compute (dev, cgraph->n_nodes, nodes.data()))
        throw_device_error (dev, "graph");
}

bool wgpu_supports_op (ggml_backend*, const ggml_tensor* op)
{
    auto typed = [] (const ggml_tensor* t) { return t->type == GGML_TYPE_F32 || t->type == GGML_TYPE_F16; };
    if (! typed (op))
        return false;
    for (const ggml_tensor* s : op->src)
        if (s != nullptr && ! typed (s))
            return false;
    switch (op->op)
    {
        case GGML_OP_NONE:
        case GGML_OP_RESHAPE:
        case GGML_OP_VIEW:
        case GGML_OP_PERMUTE:
        case GGML_OP_TRANSPOSE:
        case GGML_OP_ADD:
        case GGML_OP_ADD_AND_TRIM:
        case GGML_OP_ACC:
        case GGML_OP_SUB:
        case GGML_OP_MUL:
        case GGML_OP_SQR:
        case GGML_OP_SUM:
        case GGML_OP_REPEAT:
        case GGML_OP_SCALE:
        case GGML_OP_CONV_1D_SMALL_KERN:
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT:
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER:
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_BIAS:
        case GGML_OP_ADD_AND_TANH_BACK:
        case GGML_OP_SPECIAL_ADAM_STEP: return true;
        case GGML_OP_UNARY: return op->op_params[0] == GGML_UNARY_OP_SILU;
        default: return false;
    }
}

void wgpu_upload_tensor (ggml_backend* backend, ggml_tensor* t)
{
    ggml_wgpu_device* dev = device_of (backend);
    GGML_ASSERT_TEXT (ggml_wgpu_find_mirror (dev, t->data, ggml_nbytes (t), nullptr) != nullptr, "id_dst");
    GGML_ASSERT (ggml_is_contiguous (t));
    if (! ggml_wgpu_upload (dev, t->data, ggml_nbytes (t)))
        throw_device_error (dev, "upload");
}

void wgpu_download_tensor (ggml_backend* backend, ggml_tensor* t)
{
    ggml_wgpu_device* dev = device_of (backend);
    GGML_ASSERT (ggml_is_contiguous (t));
    GGML_ASSERT_TEXT (ggml_wgpu_find_mirror (dev, t->data, ggml_nbytes (t), nullptr) != nullptr, "id_src");
    if (! ggml_wgpu_download (dev, t->data, ggml_nbytes (t)))
        throw_device_error (dev, "download");
}

bool wgpu_add_buffer (ggml_backend* backend, const char* name, void* data, size_t size, size_t max_tensor_size)
{
    return ggml_wgpu_add_buffer (device_of (backend), name, data, static_cast<int64_t> (size),
                                 static_cast<int64_t> (max_tensor_size));
}

void wgpu_read_back_buffer (ggml_backend* backend, const char* name)
{
    ggml_wgpu_device* dev = device_of (backend);
    if (! ggml_wgpu_read_back_buffer (dev, name))
        throw_device_error (dev, "read-back");
}

const ggml_backend_i wgpu_backend_i = {
    wgpu_get_name,
    wgpu_free,
    wgpu_alloc_buffer,
    wgpu_get_alignment,
    wgpu_set_tensor_async,
    wgpu_get_tensor_async,
    wgpu_synchronize,
    nullptr, // cpy_tensor_from
    nullptr, // cpy_tensor_to
    nullptr, // graph_plan_create
    nullptr, // graph_plan_free
    nullptr, // graph_plan_compute
    wgpu_graph_compute,
    wgpu_supports_op,
    wgpu_upload_tensor,
    wgpu_download_tensor,
    wgpu_add_buffer,
    wgpu_read_back_buffer,
};

} // namespace

void ggml_wgpu_describe_node (const ggml_tensor* node, ggml_wgpu_node_desc& desc, ggml_wgpu_tensor_desc* storage)
{
    desc = {};
    desc.op = node->op;
    static_assert (sizeof (node->op_params) <= sizeof (desc.op_params));
    std::memcpy (desc.op_params, node->op_params, sizeof (node->op_params));
    describe_tensor (node, desc.dst);
    for (int k = 0; k < 6; ++k)
    {
        if (node->src[k] == nullptr)
            continue;
        describe_tensor (node->src[k], storage[k]);
        desc.src[k] = &storage[k];
    }
}

ggml_backend* ggml_backend_wgpu_init (std::string* why, const ggml_wgpu_options& options)
{
    ggml_wgpu_device* dev = ggml_wgpu_device_init (options, why);
    if (dev == nullptr)
        return nullptr;
    return new ggml_backend { wgpu_backend_i, dev };
}

bool ggml_backend_is_wgpu (const ggml_backend* backend)
{
    return backend != nullptr && backend->iface.get_name == wgpu_get_name;
}

ggml_wgpu_device* ggml_backend_wgpu_device (ggml_backend* backend)
{
    return ggml_backend_is_wgpu (backend) ? device_of (backend) : nullptr;
}
