#pragma once

// Best-fit placement of tensors in one back-end buffer, reusing the place of an intermediate
// result once no later node reads it. Measure mode only records how far the places reach.

#include "ggml-backend.h"

#define GGML_ALLOCR_MAX_FREE_BLOCKS 256

struct ggml_allocr_free_block
{
    void* addr;
    size_t size;
};

struct ggml_allocr_hash_node
{
    ggml_tensor* t;
    int n_children;
    int n_views;
};

struct ggml_allocr
{
    ggml_backend_buffer* buffer;
    bool buffer_owned;
    void* data;
    size_t alignment;
    int n_free_blocks;
    ggml_allocr_free_block free_blocks[GGML_ALLOCR_MAX_FREE_BLOCKS];
    ggml_allocr_hash_node hash_table[GGML_GRAPH_HASHTABLE_SIZE];
    size_t max_size;
    size_t max_tensor_size;
    bool measure;
};

ggml_allocr* ggml_allocr_new (ggml_backend_buffer* buffer);
ggml_allocr* ggml_allocr_new_measure (size_t alignment);
void ggml_allocr_free (ggml_allocr* alloc);
bool ggml_allocr_is_measure (const ggml_allocr* alloc);
void ggml_allocr_alloc (ggml_allocr* alloc, ggml_tensor* tensor);
size_t ggml_allocr_alloc_graph (ggml_allocr* alloc, ggml_cgraph* gf, ggml_cgraph* gb);
