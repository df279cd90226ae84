/*
 * Places the tensors of a forward and a backward graph inside one buffer. ggml_allocr_alloc_graph
 * first counts in the hash table how many sources and views refer to each tensor, then walks the
 * nodes in order, taking places through ggml_allocr_alloc and giving them back through free_tensor
 * once both counts are zero. The free list, sorted by address, is shared by these two and lives as
 * long as the allocator. A measuring allocator takes the same steps over made-up addresses, so its
 * result tells how large a real buffer with the same alignment must be.
 */
#include "ggml-alloc.h"

#include <cstdio>
#include <cstring>
#include <new>

// Works for any a above zero, not only powers of two: n = 300 with a = 256 gives 555 / 256 * 256 =
// 512.
static size_t align_up (size_t n, size_t a) { return (n + a - 1) / a * a; }

static ggml_allocr* make (ggml_backend_buffer* buffer, size_t alignment, bool owned, bool measure)
{
    auto* a = new ggml_allocr;
    // Zeroes the counters and marks every hash slot as empty, since a null t means a free slot.
    std::memset (a, 0, sizeof (*a));
    a->buffer = buffer;
    a->buffer_owned = owned;
    a->data = buffer->get_base (buffer);
    a->alignment = alignment;
    a->measure = measure;
    const uintptr_t base = (uintptr_t)a->data;
    // The first free block starts at the first aligned address, and the bytes skipped to reach it
    // are taken off its size.
    const uintptr_t start = align_up (base, alignment);
    a->n_free_blocks = 1;
    a->free_blocks[0].addr = (void*)start;
    a->free_blocks[0].size = buffer->size - (size_t)(start - base);
    return a;
}

ggml_allocr* ggml_allocr_new (ggml_backend_buffer* buffer)
{
    return make (buffer, ggml_backend_get_alignment (buffer->backend), false, false);
}

ggml_allocr* ggml_allocr_new_measure (size_t alignment)
{
    // The range is never touched, only computed with. It starts at 0x1000 so that no place is
    // null, and 0x1000 + (2^64 - 0x1001) = 2^64 - 1, so on 64 bits the end of the block does not
    // wrap round to zero.
    ggml_backend_buffer* buffer = ggml_backend_cpu_buffer_from_ptr ((void*)0x1000, (size_t)-0x1001);
    return make (buffer, alignment, true, true);
}

void ggml_allocr_free (ggml_allocr* alloc)
{
    if (alloc == nullptr)
        return;
    // Only a measuring allocator owns its buffer; one handed to ggml_allocr_new stays with the
    // caller.
    if (alloc->buffer_owned)
        ggml_backend_buffer_free (alloc->buffer);
    delete alloc;
}

bool ggml_allocr_is_measure (const ggml_allocr* alloc) { return alloc->measure; }

static size_t alloc_size (ggml_allocr* a, ggml_tensor* t)
{
    // A buffer may ask for more than the plain tensor bytes. Sizes are rounded to the alignment,
    // so when a block is cut at its front the rest still starts aligned.
    const size_t n = a->buffer->get_alloc_size != nullptr ? a->buffer->get_alloc_size (a->buffer, t) : ggml_nbytes (t);
    return align_up (n, a->alignment);
}

void ggml_allocr_alloc (ggml_allocr* alloc, ggml_tensor* tensor)
{
    // A view lives in the memory of its source and goes through init_view, and a tensor that has
    // an address would lose it here.
    GGML_ASSERT (! ggml_is_view (tensor));
    GGML_ASSERT (tensor->data == NULL);
    const size_t size = alloc_size (alloc, tensor);
    size_t max_avail = 0;
    int best = -1;
    size_t best_size = (size_t)-1;
    // The last block is left out of the search. It is normally the unused tail, and cutting it
    // while a hole would do raises max_size for nothing.
    for (int i = 0; i < alloc->n_free_blocks - 1; ++i)
    {
        const size_t s = alloc->free_blocks[i].size;
        max_avail = std::max (max_avail, s);
        // The smallest block that fits wins, and of equal ones the later. For a size of 512, holes
        // of 1024, 512 and 768 give the second.
        if (s >= size && s <= best_size)
        {
            best = i;
            best_size = s;
        }
    }
    if (best == -1)
    {
        const int last = alloc->n_free_blocks - 1;
        max_avail = std::max (max_avail, alloc->free_blocks[last].size);
        if (alloc->free_blocks[last].size >= size)
            best = last;
        else
            throw ggml_error ("not enough space in the buffer");
    }
    ggml_allocr_free_block& block = alloc->free_blocks[best];
    void* addr = block.addr;
    // The tensor takes the front of the block and the rest stays free, so the order by address is
    // unchanged.
    block.addr = (void*)((uintptr_t)block.addr + size);
    block.size -= size;
    if (block.size == 0)
    {
        for (int j = best; j < alloc->n_free_blocks - 1; ++j)
            alloc->free_blocks[j] = alloc->free_blocks[j + 1];
        alloc->n_free_blocks--;
    }
    GGML_ASSERT (((((char*)addr) - ((char*)(alloc->data))) % (alloc->alignment)) == 0);
    tensor->data = addr;
    tensor->buffer = alloc->buffer;
    if (alloc->buffer->init_tensor != nullptr)
        alloc->buffer->init_tensor (alloc->buffer, tensor);
    // The high-water mark is an offset from the base of the buffer, so it holds for a real buffer
    // at another address.
    const size_t end = (size_t)((uintptr_t)addr + size - (uintptr_t)alloc->data);
    alloc->max_size = std::max (alloc->max_size, end);
    alloc->max_tensor_size = std::max (alloc->max_tensor_size, size);
}

// Block ends are compared as integers: the measure range reaches the top of the address space.
static uintptr_t block_end (const ggml_allocr_free_block& b) { return (uintptr_t)b.addr + b.size; }

static void free_tensor (ggml_allocr* alloc, ggml_tensor* tensor)
{
    // A tensor placed in another buffer, such as one the caller set up, is not ours to give back.
    if (tensor->buffer != alloc->buffer)
        return;
    const uintptr_t addr = (uintptr_t)tensor->data;
    // The size is worked out anew rather than stored, so the shape and the buffer's answer must be
    // the same as when the tensor was placed.
    const size_t size = alloc_size (alloc, tensor);
    if (alloc->buffer->free_tensor != nullptr)
        alloc->buffer->free_tensor (alloc->buffer, tensor);
    for (int i = 0; i < alloc->n_free_blocks; ++i)
    {
        ggml_allocr_free_block& b = alloc->free_blocks[i];
        // The freed place begins where this block ends, so the block grows upwards. If that closes
        // the gap to the next block the two become one: with 0..256 and 512..1024 free, giving
        // back 256..512 leaves the single block 0..1024.
        if (block_end (b) == addr)
        {
            b.size += size;
            if (i < alloc->n_free_blocks - 1 && block_end (b) == (uintptr_t)alloc->free_blocks[i + 1].addr)
            {
                b.size += alloc->free_blocks[i + 1].size;
                for (int j = i + 1; j < alloc->n_free_blocks - 1; ++j)
                    alloc->free_blocks[j] = alloc->free_blocks[j + 1];
                alloc->n_free_blocks--;
            }
            return;
        }
        // The freed place ends where this block begins, so the block grows downwards.
        if (addr + size == (uintptr_t)b.addr)
        {
            b.addr = (void*)addr;
            b.size += size;
            if (i > 0 && block_end (alloc->free_blocks[i - 1]) == addr)
            {
                alloc->free_blocks[i - 1].size += b.size;
                for (int j = i; j < alloc->n_free_blocks - 1; ++j)
                    alloc->free_blocks[j] = alloc->free_blocks[j + 1];
                alloc->n_free_blocks--;
            }
            return;
        }
    }
    // No neighbour touches the place, so it needs an entry of its own.
    GGML_ASSERT (alloc->n_free_blocks < GGML_ALLOCR_MAX_FREE_BLOCKS && "out of free blocks");
    int insert = 0;
    // The insertion keeps the list sorted by address, which the merging with neighbour i + 1
    // relies on.
    while (insert < alloc->n_free_blocks && (uintptr_t)alloc->free_blocks[insert].addr < addr)
        ++insert;
    for (int j = alloc->n_free_blocks; j > insert; --j)
        alloc->free_blocks[j] = alloc->free_blocks[j - 1];
    alloc->free_blocks[insert] = { (void*)addr, size };
    alloc->n_free_blocks++;
}

static ggml_allocr_hash_node* hash_get (ggml_allocr* alloc, ggml_tensor* t)
{
    // Linear probing from the pointer value. An absent tensor is added with zero counts, so
    // callers need no separate insert; the probe stops with a failed assertion once it has gone
    // round a full table.
    const size_t start = (size_t)((uint64_t)(uintptr_t)t % GGML_GRAPH_HASHTABLE_SIZE);
    size_t i = start;
    do
    {
        ggml_allocr_hash_node& n = alloc->hash_table[i];
        if (n.t == t)
            return &n;
        if (n.t == nullptr)
        {
            n = { t, 0, 0 };
            return &n;
        }
        i = (i + 1) % GGML_GRAPH_HASHTABLE_SIZE;
    } while (i != start);
    GGML_ASSERT (false);
}

static void init_view (ggml_allocr* alloc, ggml_tensor* view)
{
    // The viewed tensor must have its place first, since the address of the view is that address
    // plus view_offs.
    GGML_ASSERT (view->view_src != NULL && view->view_src->data != NULL);
    view->buffer = view->view_src->buffer;
    view->data = static_cast<char*> (view->view_src->data) + view->view_offs;
    if (alloc->buffer->init_tensor != nullptr && view->buffer == alloc->buffer)
        alloc->buffer->init_tensor (alloc->buffer, view);
}

static void allocate_node (ggml_allocr* alloc, ggml_tensor* t)
{
    // A tensor that already has an address keeps it. The addresses given by a measuring run count
    // too, so a real run needs tensors whose data is still null.
    if (t->data != nullptr)
        return;
    if (ggml_is_view (t))
        init_view (alloc, t);
    else
        ggml_allocr_alloc (alloc, t);
}

size_t ggml_allocr_alloc_graph (ggml_allocr* alloc, ggml_cgraph* gf, ggml_cgraph* gb)
{
    // The counts belong to one call, while the free list and max_size carry over from call to
    // call.
    std::memset (alloc->hash_table, 0, sizeof (alloc->hash_table));
    ggml_cgraph* graphs[2] = { gf, gb };
    for (ggml_cgraph* g : graphs)
        for (int i = 0; i < g->n_nodes; ++i)
        {
            ggml_tensor* node = g->nodes[i];
            if (node->op == GGML_OP_SPECIAL_ADAM_STEP)
            {
                // optimiser state first, so it takes the lowest places of the buffer
                for (int k = 2; k <= 4; ++k)
                {
                    ggml_tensor* s = node->src[k];
                    if (s == nullptr || s->data != nullptr)
                        continue;
                    ggml_allocr_alloc (alloc, s);
                    // Measured addresses have no memory behind them and must not be written.
                    // Sources 2 and 3 start at zero, while source 4 is filled below from source 0.
                    if (! alloc->measure && k < 4)
                        std::memset (s->data, 0, ggml_nbytes (s));
                }
                if (! alloc->measure && node->src[4] != nullptr)
                {
                    // The values of source 0 are read here, so they must be set before the graph
                    // is placed.
                    ggml_tensor* p = node->src[0];
                    for (int i3 = 0; i3 < p->ne[3]; ++i3)
                        for (int i2 = 0; i2 < p->ne[2]; ++i2)
                            for (int i1 = 0; i1 < p->ne[1]; ++i1)
                                for (int i0 = 0; i0 < p->ne[0]; ++i0)
                                    ggml_set_f32_nd (node->src[4], i0, i1, i2, i3, ggml_get_f32_nd (p, i0, i1, i2, i3));
                }
            }
            if (ggml_is_view (node))
            {
                hash_get (alloc, node->view_src)->n_views++;
                if (node->buffer == nullptr && node->data != nullptr)
                    init_view (alloc, node);
            }
            for (int k = 0; k < GGML_MAX_SRC; ++k)
            {
                ggml_tensor* s = node->src[k];
                if (s == nullptr)
                    continue;
                // Counted once per use over both graphs before anything is placed, so a forward
                // result that the backward graph reads outlives the forward pass. A node using the
                // same tensor twice counts it twice, and the release below takes both off.
                hash_get (alloc, s)->n_children++;
                if (ggml_is_view (s) && s->buffer == nullptr && s->data != nullptr)
                    init_view (alloc, s);
            }
        }
    // The seed of the backward pass, the forward result's gradient, is set once by the caller
    // and read by every run: it gets a place of its own before any place is given back, and
    // keeps it, or a tensor computed in every run would overwrite it.
    if (gf->n_nodes > 0 && gf->nodes[gf->n_nodes - 1]->grad != nullptr)
    {
        ggml_tensor* seed = gf->nodes[gf->n_nodes - 1]->grad;
        allocate_node (alloc, seed);
        hash_get (alloc, seed)->n_children++;
    }
    for (ggml_cgraph* g : graphs)
        for (int i = 0; i < g->n_nodes; ++i)
        {
            ggml_tensor* node = g->nodes[i];
            for (ggml_tensor* s : node->src)
                if (s != nullptr)
                    allocate_node (alloc, s);
            // The node is placed while its sources still hold their places, so a newly placed
            // result cannot overlap an input it is computed from.
            allocate_node (alloc, node);
            for (ggml_tensor* parent : node->src)
            {
                if (parent == nullptr)
                    continue;
                ggml_allocr_hash_node* pn = hash_get (alloc, parent);
                pn->n_children--;
                // Only sources are looked at, so a result with no reader and no view keeps its
                // place.
                if (pn->n_children == 0 && pn->n_views == 0)
                {
                    if (ggml_is_view (parent))
                    {
                        // A view has no memory of its own; its end lowers the count of the tensor
                        // it looks into, which may then be given back.
                        ggml_tensor* base = parent->view_src;
                        ggml_allocr_hash_node* bn = hash_get (alloc, base);
                        bn->n_views--;
                        // The same address means the node writes in place, and its memory is still
                        // needed.
                        if (bn->n_views == 0 && bn->n_children == 0 && base->data != node->data)
                            free_tensor (alloc, base);
                    }
                    else if (parent->data != node->data)
                        free_tensor (alloc, parent);
                }
            }
        }
    return alloc->max_size;
}
