/*
 * Implements the back-end interface for the host processor and the thin public calls that go
 * through the slots of any back end. A back end carries a context with its thread count, a work
 * block and a worker pool, and both graph_compute and the stored plans draw on that pool. Buffers
 * are plain host blocks, so tensor transfers are memory copies and the upload and download slots
 * do nothing. Runs on one back end share its context and must not overlap.
 */
#include "ggml-backend.h"
#include "ggml-impl.h"
#include "ggml-pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GGML_EXACT_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GGML_EXACT_BLOCKS 1
#endif
#endif

// The context holds the block as it was allocated; get_base may return a later address, which
// could not be passed to free.
static void cpu_buffer_free (ggml_backend_buffer* buffer) { std::free (buffer->context); }

static void* cpu_buffer_get_base (ggml_backend_buffer* buffer)
{
    const uintptr_t p = (uintptr_t)buffer->context;
    // Rounds up to the next multiple of 256, the alignment this back end reports: 0x1010 gives
    // 0x1100, and 0x1100 stays as it is.
    return (void*)((p + 255) & ~(uintptr_t)255);
}

static const char* cpu_get_name (ggml_backend*) { return "CPU"; }

// Buffers are not tracked, so they are freed on their own; their tensors reach the back end
// through the buffer and cannot be set or read once it is gone.
static void cpu_free (ggml_backend* backend)
{
    auto* ctx = static_cast<ggml_backend_cpu_context*> (backend->context);
    std::free (ctx->work_data);
    delete ctx->pool;
    delete ctx;
    delete backend;
}

// n zeroed bytes, zeroed so that row padding starts as zeros. A layer's nodes read every channel
// row of a time tile, each row of a large tensor a page or more from the next: on small pages
// most of those reads miss the address cache, so a large block starts on a huge page's bound and
// its whole huge pages are asked to lie on huge pages (a huge page that is used only in part is
// held whole: a trainer holds a few MB more). Sanitizer builds keep plain blocks, so that an
// overrun stays a fault.
static void* zeroed_block (size_t n)
{
#if defined(__linux__) && ! defined(GGML_EXACT_BLOCKS)
    constexpr size_t huge = size_t (2) << 20;
    if (n >= huge)
    {
        void* block = nullptr;
        if (posix_memalign (&block, huge, n) != 0)
            return nullptr;
        // Asked before the memset, because the first write to a page is what gives it memory. Only
        // whole huge pages are named: of 5 MB the first 4 MB are advised and the last one is left
        // on small pages.
        madvise (block, n / huge * huge, MADV_HUGEPAGE); // advice only: small pages still work
        // posix_memalign leaves the contents undefined, unlike the calloc below.
        return std::memset (block, 0, n);
    }
#endif
    return std::calloc (1, n);
}

static ggml_backend_buffer* cpu_alloc_buffer (ggml_backend* backend, size_t size)
{
    // Rounding the base up skips at most 255 bytes, so 256 more leave the full size usable behind
    // it.
    void* block = zeroed_block (size + 256);
    if (block == nullptr)
        throw ggml_error ("not enough host memory for the buffer");
    // The braces set the remaining slots to null, which the allocator reads as no special size and
    // no work when a tensor is placed or given back.
    auto* buffer = new ggml_backend_buffer {};
    buffer->free_buffer = cpu_buffer_free;
    buffer->get_base = cpu_buffer_get_base;
    buffer->backend = backend;
    buffer->context = block;
    // The size asked for, without the spare bytes.
    buffer->size = size;
    return buffer;
}

static size_t cpu_get_alignment (ggml_backend*) { return 256; }

// The copy is finished on return in spite of the name, which is why cpu_synchronize has nothing to
// wait for.
static void cpu_set_tensor_async (ggml_backend*, ggml_tensor* tensor, const void* data, size_t offset, size_t size)
{
    GGML_ASSERT (offset + size <= ggml_nbytes (tensor) && "tensor write out of bounds");
    GGML_ASSERT (offset + size <= ggml_tensor_room (tensor) && "tensor write out of bounds");
    GGML_ASSERT (tensor->data != NULL && "tensor not allocated");
    std::memcpy (static_cast<char*> (tensor->data) + offset, data, size);
}

static void cpu_get_tensor_async (ggml_backend*, const ggml_tensor* tensor, void* data, size_t offset, size_t size)
{
    GGML_ASSERT (offset + size <= ggml_nbytes (tensor) && "tensor read out of bounds");
    GGML_ASSERT (offset + size <= ggml_tensor_room (tensor) && "tensor read out of bounds");
    GGML_ASSERT (tensor->data != NULL && "tensor not allocated");
    std::memcpy (data, static_cast<const char*> (tensor->data) + offset, size);
}

static void cpu_synchronize (ggml_backend*) {}

static void cpu_cpy_tensor_from (ggml_backend*, ggml_tensor* src, ggml_tensor* dst)
{
    ggml_backend* owner = src->buffer->backend;
    // The bytes of src belong to another back end, so its own read slot fetches them into the host
    // memory of dst. The wait after it makes dst complete on return.
    owner->iface.get_tensor_async (owner, src, dst->data, 0, ggml_nbytes (src));
    owner->iface.synchronize (owner);
}

static void cpu_cpy_tensor_to (ggml_backend*, ggml_tensor* src, ggml_tensor* dst)
{
    ggml_backend* owner = dst->buffer->backend;
    // There is no wait here: when the other back end defers its writes, src must stay unchanged
    // until that back end is synchronized.
    owner->iface.set_tensor_async (owner, dst, src->data, 0, ggml_nbytes (src));
}

namespace
{
// A plan owns its work block and a copy of the graph struct, but the tensors behind the copied
// graph remain the caller's and must outlive it.
struct CpuPlan
{
    ggml_cplan cplan;
    ggml_cgraph cgraph;
};
} // namespace

// The context's workers for n_threads, started (or restarted for another count) on first use.
static ggml_compute_pool* cpu_pool (ggml_backend_cpu_context& ctx, int n_threads)
{
    // A single thread runs without workers, and null tells the compute call so.
    if (n_threads <= 1)
        return nullptr;
    if (ctx.pool == nullptr || ctx.pool->n_threads() != n_threads)
    {
        delete ctx.pool;
        // Cleared before the new pool is built: if that throws, cpu_free would otherwise delete
        // the old one a second time.
        ctx.pool = nullptr;
        ctx.pool = new ggml_compute_pool (n_threads);
    }
    return ctx.pool;
}

static ggml_backend_graph_plan_t cpu_graph_plan_create (ggml_backend* backend, ggml_cgraph* cgraph)
{
    auto* ctx = static_cast<ggml_backend_cpu_context*> (backend->context);
    auto* plan = new CpuPlan;
    // The thread count is fixed here; a later ggml_backend_cpu_set_n_threads does not change an
    // existing plan.
    plan->cplan = ggml_graph_plan (cgraph, ctx->n_threads);
    plan->cgraph = *cgraph;
    plan->cplan.work_data =
        plan->cplan.work_size > 0 ? static_cast<uint8_t*> (std::malloc (plan->cplan.work_size)) : nullptr;
    if (plan->cplan.work_size > 0 && plan->cplan.work_data == nullptr)
    {
        // The plan is not yet known to the caller, so it has to be deleted before the throw.
        delete plan;
        throw ggml_error ("not enough host memory for the work buffer");
    }
    return plan;
}

static void cpu_graph_plan_free (ggml_backend*, ggml_backend_graph_plan_t p)
{
    auto* plan = static_cast<CpuPlan*> (p);
    std::free (plan->cplan.work_data);
    delete plan;
}

static void cpu_graph_plan_compute (ggml_backend* backend, ggml_backend_graph_plan_t p)
{
    auto* plan = static_cast<CpuPlan*> (p);
    // Looked up at each run instead of being stored, since a run with another thread count may
    // have replaced the pool in between.
    plan->cplan.pool = cpu_pool (*static_cast<ggml_backend_cpu_context*> (backend->context), plan->cplan.n_threads);
    ggml_graph_compute (&plan->cgraph, &plan->cplan);
}

static void cpu_graph_compute (ggml_backend* backend, ggml_cgraph* cgraph)
{
    auto* ctx = static_cast<ggml_backend_cpu_context*> (backend->context);
    ggml_cplan plan = ggml_graph_plan (cgraph, ctx->n_threads);
    // The work block only grows and is kept between runs, so repeated training steps do not
    // allocate again. Its old contents are not carried over.
    if (plan.work_size > ctx->work_size)
    {
        void* grown = std::malloc (plan.work_size);
        if (grown == nullptr)
            throw ggml_error ("not enough host memory for the work buffer");
        // Freed only after the larger block is in hand, so a failed allocation leaves the context
        // as it was.
        std::free (ctx->work_data);
        ctx->work_data = grown;
        ctx->work_size = plan.work_size;
    }
    plan.work_data = static_cast<uint8_t*> (ctx->work_data);
    plan.pool = cpu_pool (*ctx, plan.n_threads);
    ggml_graph_compute (cgraph, &plan);
}

static bool cpu_supports_op (ggml_backend*, const ggml_tensor*) { return true; }
// Tensors already lie in host memory, so this slot and the three after it have nothing to move.
static void cpu_upload_tensor (ggml_backend*, ggml_tensor*) {}
static void cpu_download_tensor (ggml_backend*, ggml_tensor*) {}
static bool cpu_add_buffer (ggml_backend*, const char*, void*, size_t, size_t) { return true; }
static void cpu_read_back_buffer (ggml_backend*, const char*) {}

// Filled by position: the order must follow the fields of ggml_backend_i exactly, and two slots of
// the same signature swapped by mistake would still compile.
static const ggml_backend_i cpu_backend_i = {
    cpu_get_name,         cpu_free,
    cpu_alloc_buffer,     cpu_get_alignment,
    cpu_set_tensor_async, cpu_get_tensor_async,
    cpu_synchronize,      cpu_cpy_tensor_from,
    cpu_cpy_tensor_to,    cpu_graph_plan_create,
    cpu_graph_plan_free,  cpu_graph_plan_compute,
    cpu_graph_compute,    cpu_supports_op,
    cpu_upload_tensor,    cpu_download_tensor,
    cpu_add_buffer,       cpu_read_back_buffer,
};

ggml_backend* ggml_backend_cpu_init (int n_threads)
{
    auto* ctx = new ggml_backend_cpu_context { n_threads, nullptr, 0, nullptr };
    return new ggml_backend { cpu_backend_i, ctx };
}

// Takes effect at the next graph_compute or new plan; the pool is restarted then, not here.
void ggml_backend_cpu_set_n_threads (ggml_backend* backend, int n_threads)
{
    static_cast<ggml_backend_cpu_context*> (backend->context)->n_threads = n_threads;
}

// Wraps memory that stays the caller's: with no free_buffer slot only the struct is deleted. Pass
// a ptr on a 256-byte bound, because get_base rounds up while size is kept. No back end is set, so
// ggml_backend_tensor_set and ggml_backend_tensor_get refuse tensors in such a buffer.
ggml_backend_buffer* ggml_backend_cpu_buffer_from_ptr (void* ptr, size_t size)
{
    auto* buffer = new ggml_backend_buffer {};
    buffer->get_base = cpu_buffer_get_base;
    buffer->context = ptr;
    buffer->size = size;
    return buffer;
}

const char* ggml_backend_name (ggml_backend* backend) { return backend->iface.get_name (backend); }
void ggml_backend_free (ggml_backend* backend) { backend->iface.free (backend); }
ggml_backend_buffer* ggml_backend_alloc_buffer (ggml_backend* backend, size_t size)
{
    return backend->iface.alloc_buffer (backend, size);
}
size_t ggml_backend_get_alignment (ggml_backend* backend) { return backend->iface.get_alignment (backend); }
void* ggml_backend_buffer_get_base (ggml_backend_buffer* buffer) { return buffer->get_base (buffer); }
void ggml_backend_buffer_free (ggml_backend_buffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The slot releases the memory and still needs the struct, which is therefore deleted last.
    if (buffer->free_buffer != nullptr)
        buffer->free_buffer (buffer);
    delete buffer;
}
void ggml_backend_tensor_set (ggml_tensor* tensor, const void* data, size_t offset, size_t size)
{
    // The back end is found through the tensor's own buffer, so the caller need not know where the
    // tensor lives.
    GGML_ASSERT (tensor->buffer != NULL && tensor->buffer->backend != NULL && "tensor not allocated");
    ggml_backend* b = tensor->buffer->backend;
    b->iface.set_tensor_async (b, tensor, data, offset, size);
    // Waiting here makes the call blocking: the source memory may be reused as soon as it returns.
    b->iface.synchronize (b);
}
void ggml_backend_tensor_get (const ggml_tensor* tensor, void* data, size_t offset, size_t size)
{
    GGML_ASSERT (tensor->buffer != NULL && tensor->buffer->backend != NULL && "tensor not allocated");
    ggml_backend* b = tensor->buffer->backend;
    // The bytes may only be complete after the wait that follows.
    b->iface.get_tensor_async (b, tensor, data, offset, size);
    b->iface.synchronize (b);
}
void ggml_backend_graph_compute (ggml_backend* backend, ggml_cgraph* cgraph)
{
    backend->iface.graph_compute (backend, cgraph);
}
