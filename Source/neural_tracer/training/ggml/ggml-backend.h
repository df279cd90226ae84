/*
 * Lets graphs be placed and run without knowing which device does the work. A buffer points to the
 * back end that made it, and a tensor points to its buffer, so a transfer finds the right slots
 * from the tensor alone. Plain calls such as ggml_backend_tensor_set start a transfer and then
 * wait, while the slots themselves may return early and need synchronize.
 */
#pragma once

// One interface over every compute back end: 18 operation slots and a context only the
// back end understands. Buffers are blocks of host memory handed out by a back end.

#include "ggml.h"

struct ggml_backend;
struct ggml_backend_buffer;
typedef void* ggml_backend_graph_plan_t;

struct ggml_backend_buffer
{
    // May be null when the memory belongs to someone else.
    void (*free_buffer) (ggml_backend_buffer* buffer);
    void* (*get_base) (ggml_backend_buffer* buffer);
    // This slot and the two after it may be null: the allocator then takes ggml_nbytes as the size
    // and skips the notices.
    size_t (*get_alloc_size) (ggml_backend_buffer* buffer, ggml_tensor* tensor);
    void (*init_tensor) (ggml_backend_buffer* buffer, ggml_tensor* tensor);
    void (*free_tensor) (ggml_backend_buffer* buffer, ggml_tensor* tensor);
    // Null for a buffer made from a bare pointer.
    ggml_backend* backend;
    void* context;
    // Usable bytes, counted from get_base.
    size_t size;
};

struct ggml_backend_i
{
    const char* (*get_name) (ggml_backend* backend);
    void (*free) (ggml_backend* backend);
    ggml_backend_buffer* (*alloc_buffer) (ggml_backend* backend, size_t size);
    size_t (*get_alignment) (ggml_backend* backend);
    // The data must stay valid until synchronize, since a back end may copy it later.
    void (*set_tensor_async) (ggml_backend* backend, ggml_tensor* tensor, const void* data, size_t offset, size_t size);
    void (*get_tensor_async) (ggml_backend* backend, const ggml_tensor* tensor, void* data, size_t offset, size_t size);
    void (*synchronize) (ggml_backend* backend);
    void (*cpy_tensor_from) (ggml_backend* backend, ggml_tensor* src, ggml_tensor* dst);
    void (*cpy_tensor_to) (ggml_backend* backend, ggml_tensor* src, ggml_tensor* dst);
    // A plan is prepared once and computed many times, and is given back through graph_plan_free
    // of the same back end.
    ggml_backend_graph_plan_t (*graph_plan_create) (ggml_backend* backend, ggml_cgraph* cgraph);
    void (*graph_plan_free) (ggml_backend* backend, ggml_backend_graph_plan_t plan);
    void (*graph_plan_compute) (ggml_backend* backend, ggml_backend_graph_plan_t plan);
    void (*graph_compute) (ggml_backend* backend, ggml_cgraph* cgraph);
    bool (*supports_op) (ggml_backend* backend, const ggml_tensor* op);
    void (*upload_tensor) (ggml_backend* backend, ggml_tensor* tensor);
    void (*download_tensor) (ggml_backend* backend, ggml_tensor* tensor);
    bool (*add_buffer) (ggml_backend* backend, const char* name, void* data, size_t size, size_t max_tensor_size);
    void (*read_back_buffer) (ggml_backend* backend, const char* name);
};

struct ggml_backend
{
    ggml_backend_i iface;
    void* context;
};

struct ggml_backend_cpu_context
{
    int n_threads;
    // Shared by the graph_compute runs and grown to the largest one; plans bring their own block.
    void* work_data;
    size_t work_size;
    // started at the first run with more than one thread, for the back end's life
    ggml_compute_pool* pool;
};

ggml_backend* ggml_backend_cpu_init (int n_threads);
void ggml_backend_cpu_set_n_threads (ggml_backend* backend, int n_threads);
// The caller keeps ownership of ptr, which must outlive the buffer.
ggml_backend_buffer* ggml_backend_cpu_buffer_from_ptr (void* ptr, size_t size);

// Convenience calls through the slots
const char* ggml_backend_name (ggml_backend* backend);
void ggml_backend_free (ggml_backend* backend);
ggml_backend_buffer* ggml_backend_alloc_buffer (ggml_backend* backend, size_t size);
size_t ggml_backend_get_alignment (ggml_backend* backend);
void* ggml_backend_buffer_get_base (ggml_backend_buffer* buffer);
void ggml_backend_buffer_free (ggml_backend_buffer* buffer);
void ggml_backend_tensor_set (ggml_tensor* tensor, const void* data, size_t offset, size_t size);
void ggml_backend_tensor_get (const ggml_tensor* tensor, void* data, size_t offset, size_t size);
void ggml_backend_graph_compute (ggml_backend* backend, ggml_cgraph* cgraph);
