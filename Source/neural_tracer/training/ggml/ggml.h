/*
 * Describes computations as tensors that point at their sources, then runs them in planned steps
 * on CPU threads. A context made by ggml_init owns the memory, and the builder functions take it
 * and return a tensor that records an operation and its operands without computing values.
 * ggml_build_forward_expand gathers what a result depends on into a graph, and
 * ggml_build_backward_expand adds the gradients. ggml_graph_plan then decides tasks, fusions and
 * work memory for that graph, and ggml_graph_compute fills the tensors' data. The graph, its plan
 * and the context are shared state that has to stay unchanged and alive until the run ends.
 */
#pragma once

// The tensor engine of trace training: tensors with rows padded to 16 bytes, deferred
// operations collected into graphs, the backward pass and the CPU executor.
//
// A broken precondition throws ggml_error whose text is the condition, so a training run
// inside a host reports it instead of taking the host down.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#define GGML_MAX_DIMS 4
// Node indices run up to 4094, so they fit the int16_t entries of ggml_cplan::chained and carries.
// Raising this above 32768 nodes would overflow those entries.
#define GGML_MAX_NODES 4095
#define GGML_MAX_SRC 6
#define GGML_MAX_NAME 64
// In bytes, not entries: 32 / 4 gives the eight int32_t slots of ggml_tensor::op_params.
#define GGML_MAX_OP_PARAMS 32
#define GGML_MAX_CONTEXTS 64
// Agrees with the alignas (16) on ggml_tensor and ggml_object. Change them together, or headers
// and data placed in one buffer stop sharing an alignment.
#define GGML_MEM_ALIGN 16
// A prime, and about four times the 4095 nodes plus 4095 leafs a graph can hold (8190 / 32771 is
// just under 25%), so probing for a free slot stays short and the table cannot fill up.
#define GGML_GRAPH_HASHTABLE_SIZE 32771

// Derives from std::runtime_error, so a host can catch it without knowing this header. The
// inherited constructors take the message directly.
struct ggml_error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The condition's text is the error's text, written as in the source without the spaces the
// formatter puts before parentheses.
[[noreturn]] void ggml_assert_failed (const char* file, int line, const char* condition);

// The do/while (0) makes the macro one statement, so it can stand before an else with its
// semicolon. It does not depend on NDEBUG, so conditions are checked in release builds too. #x
// turns the argument into text before its own macros are expanded.
#define GGML_ASSERT(x)                                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! (x))                                                                                                     \
            ggml_assert_failed (__FILE__, __LINE__, #x);                                                               \
    } while (0)

// For conditions whose spelling in the source is not the text to report: the given text reaches
// the error in place of #x.
#define GGML_ASSERT_TEXT(x, text)                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! (x))                                                                                                     \
            ggml_assert_failed (__FILE__, __LINE__, text);                                                             \
    } while (0)

// Only a storage type. Arithmetic on it works on the raw bits as integers, so values have to pass
// through ggml_fp16_to_fp32 first.
typedef uint16_t ggml_fp16_t;

// The numbers have gaps (4, 5 and 10 to 15), so GGML_TYPE_COUNT is one past the largest value, not
// the number of types: 11 types, but a table indexed by type needs 19 entries.
enum ggml_type
{
    GGML_TYPE_F32 = 0,
    GGML_TYPE_F16 = 1,
    GGML_TYPE_Q4_0 = 2,
    GGML_TYPE_Q4_1 = 3,
    GGML_TYPE_Q5_0 = 6,
    GGML_TYPE_Q5_1 = 7,
    GGML_TYPE_Q8_0 = 8,
    GGML_TYPE_Q8_1 = 9,
    GGML_TYPE_I8 = 16,
    GGML_TYPE_I16 = 17,
    GGML_TYPE_I32 = 18,
    GGML_TYPE_COUNT = 19,
};

// Values after the first are implicit, so inserting an operation renumbers those behind it, and
// any table indexed by operation must gain its entry at the same place. GGML_OP_NONE marks a
// tensor that is not computed, such as an input or a parameter.
enum ggml_op
{
    GGML_OP_NONE = 0,
    GGML_OP_DUP,
    GGML_OP_ADD,
    GGML_OP_ADD_AND_TRIM,
    GGML_OP_ADD1,
    GGML_OP_ACC,
    GGML_OP_SUB,
    GGML_OP_MUL,
    GGML_OP_DIV,
    GGML_OP_SQR,
    GGML_OP_SQRT,
    GGML_OP_LOG,
    GGML_OP_SUM,
    GGML_OP_SUM_ROWS,
    GGML_OP_MEAN,
    GGML_OP_ARGMAX,
    GGML_OP_REPEAT,
    GGML_OP_REPEAT_BACK,
    GGML_OP_CONCAT,
    GGML_OP_SILU_BACK,
    GGML_OP_NORM,
    GGML_OP_RMS_NORM,
    GGML_OP_RMS_NORM_BACK,
    GGML_OP_GROUP_NORM,
    GGML_OP_MUL_MAT,
    GGML_OP_OUT_PROD,
    GGML_OP_SCALE,
    GGML_OP_SET,
    GGML_OP_CPY,
    GGML_OP_CONT,
    GGML_OP_RESHAPE,
    GGML_OP_VIEW,
    GGML_OP_PERMUTE,
    GGML_OP_TRANSPOSE,
    GGML_OP_GET_ROWS,
    GGML_OP_GET_ROWS_BACK,
    GGML_OP_DIAG,
    GGML_OP_DIAG_MASK_INF,
    GGML_OP_DIAG_MASK_ZERO,
    GGML_OP_SOFT_MAX,
    GGML_OP_SOFT_MAX_BACK,
    GGML_OP_ROPE,
    GGML_OP_ROPE_BACK,
    GGML_OP_ALIBI,
    GGML_OP_CLAMP,
    GGML_OP_CONV_1D,
    GGML_OP_CONV_1D_STAGE_0,
    GGML_OP_CONV_1D_STAGE_1,
    GGML_OP_CONV_1D_SMALL_KERN,
    // The backward pass of the small kernel convolution is split into three operations, one each
    // for the gradient of the signal, the filter and the bias, so that each is a node of its own
    // that planning can fuse or schedule.
    GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT,
    GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER,
    GGML_OP_CONV_1D_SMALL_KERN_BACK_BIAS,
    GGML_OP_CONV_TRANSPOSE_1D,
    GGML_OP_CONV_2D,
    GGML_OP_CONV_2D_STAGE_0,
    GGML_OP_CONV_2D_STAGE_1,
    GGML_OP_CONV_TRANSPOSE_2D,
    GGML_OP_POOL_1D,
    GGML_OP_POOL_2D,
    GGML_OP_ADD_AND_TANH,
    GGML_OP_ADD_AND_TANH_BACK,
    GGML_OP_SPECIAL_ADAM_STEP,
    GGML_OP_UPSCALE,
    GGML_OP_FLASH_ATTN,
    GGML_OP_FLASH_FF,
    GGML_OP_FLASH_ATTN_BACK,
    GGML_OP_WIN_PART,
    GGML_OP_WIN_UNPART,
    GGML_OP_GET_REL_POS,
    GGML_OP_ADD_REL_POS,
    GGML_OP_UNARY,
    GGML_OP_MAP_UNARY,
    GGML_OP_MAP_BINARY,
    GGML_OP_MAP_CUSTOM1_F32,
    GGML_OP_MAP_CUSTOM2_F32,
    GGML_OP_MAP_CUSTOM3_F32,
    GGML_OP_MAP_CUSTOM1,
    GGML_OP_MAP_CUSTOM2,
    GGML_OP_MAP_CUSTOM3,
    GGML_OP_CROSS_ENTROPY_LOSS,
    GGML_OP_CROSS_ENTROPY_LOSS_BACK,
    GGML_OP_COUNT,
};

enum ggml_unary_op
{
    GGML_UNARY_OP_ABS = 0,
    GGML_UNARY_OP_SGN,
    GGML_UNARY_OP_NEG,
    GGML_UNARY_OP_STEP,
    GGML_UNARY_OP_TANH,
    GGML_UNARY_OP_ELU,
    GGML_UNARY_OP_RELU,
    GGML_UNARY_OP_GELU,
    GGML_UNARY_OP_GELU_QUICK,
    GGML_UNARY_OP_SILU,
};

// The phases a node goes through: INIT prepares shared work memory, COMPUTE does the work split
// over the tasks, FINALIZE ends it. A kernel has to look at the phase first, or it would do its
// work more than once.
enum ggml_task_type
{
    GGML_TASK_INIT = 0,
    GGML_TASK_COMPUTE,
    GGML_TASK_FINALIZE,
};

// The order in which a node's sources are visited while the graph is collected. It changes the
// order of execution, not the results, and so how long intermediate results stay needed. A zeroed
// graph gets left to right.
enum ggml_cgraph_eval_order
{
    GGML_CGRAPH_EVAL_ORDER_LEFT_TO_RIGHT = 0,
    GGML_CGRAPH_EVAL_ORDER_RIGHT_TO_LEFT = 1,
};

struct ggml_backend_buffer;

// Both a value and a graph node: op, op_params and src say how data is to be computed. Copying the
// struct copies pointers, so the copy shares data, gradient and sources with the first.
struct alignas (16) ggml_tensor
{
    ggml_type type;
    ggml_backend_buffer* buffer;
    int n_dims;
    // Elements in each dimension, innermost first. Dimensions from n_dims upwards hold 1, so loops
    // can run over all four.
    int64_t ne[GGML_MAX_DIMS];
    // Byte strides: element (i0, i1, i2, i3) lies at data + i0*nb[0] + i1*nb[1] + i2*nb[2] +
    // i3*nb[3]. A row of 5 floats has 20 bytes but is padded to 32, so step between rows with
    // nb[1] and not with ne[0] * nb[0].
    size_t nb[GGML_MAX_DIMS];
    ggml_op op;
    // Eight slots. Four 64-bit byte counts, as ggml_acc_impl takes, would already fill all 32
    // bytes and leave no room for its flag, so the widths stored here need care when an operation
    // gains a parameter.
    int32_t op_params[GGML_MAX_OP_PARAMS / sizeof (int32_t)];
    bool is_param;
    // Null when no gradient is wanted for this tensor.
    ggml_tensor* grad;
    ggml_tensor* src[GGML_MAX_SRC];
    int perf_runs;
    // For a view, the tensor whose storage it uses, with view_offs as the byte offset into it;
    // null for a tensor with its own storage. The source's memory must outlive the view.
    ggml_tensor* view_src;
    size_t view_offs;
    // In a no_alloc context this is not set on creation, and the caller has to supply storage
    // before anything reads or writes values.
    void* data;
    // Room for 63 characters and the terminating zero.
    char name[GGML_MAX_NAME];
};

// Header of one allocation inside a context's buffer: offs and size locate the block, next links
// them in order of creation. With 64-bit pointers its 24 bytes of fields are rounded to 32 by the
// alignment, so a block right behind it stays aligned to 16.
struct alignas (16) ggml_object
{
    size_t offs;
    size_t size;
    ggml_object* next;
};

// A second buffer that tensor data can be drawn from in place of the context's own, with offs as
// the fill level. Resetting offs reuses the memory, so results placed there last only until then.
struct ggml_scratch
{
    size_t offs;
    size_t size;
    void* data;
};

// An arena: allocations are appended to mem_buffer and are not freed one by one, but together by
// ggml_free.
struct ggml_context
{
    size_t mem_size;
    void* mem_buffer;
    // Tells ggml_free whether the buffer is the context's to release or belongs to someone else.
    bool mem_buffer_owned;
    bool no_alloc;
    int n_objects;
    ggml_object* objects_begin;
    ggml_object* objects_end;
    ggml_scratch scratch;
};

// Nodes are stored so that a node's sources come before it, which lets execution walk the array
// from front to back. grads[i] belongs to nodes[i], so the arrays must be reordered together. With
// 64-bit pointers the struct takes about 360 KB, which matters before putting one on a thread's
// stack.
struct ggml_cgraph
{
    int n_nodes;
    int n_leafs;
    ggml_tensor* nodes[GGML_MAX_NODES];
    ggml_tensor* grads[GGML_MAX_NODES];
    ggml_tensor* leafs[GGML_MAX_NODES];
    // The set of tensors already collected, keyed by address, with null for a free slot. It keeps
    // a tensor reached by two paths from being added twice. It must start zeroed, and has to be
    // copied along when one graph is extended from another.
    void* visited_hash_table[GGML_GRAPH_HASHTABLE_SIZE];
    ggml_cgraph_eval_order order;
    int perf_runs;
};

class ggml_compute_pool;

// The arrays are indexed like ggml_cgraph::nodes, so a plan fits only the graph it was made for,
// and adding nodes afterwards calls for a new plan. The struct is over 50 KB and comes back from
// ggml_graph_plan by value.
struct ggml_cplan
{
    // Bytes of work memory that planning asks for. work_data has to point at that many before
    // ggml_graph_compute runs, and must stay valid until it returns.
    size_t work_size;
    uint8_t* work_data;
    int n_threads;
    // the workers that run it; null starts threads for this one run
    ggml_compute_pool* pool;
    int n_tasks[GGML_MAX_NODES];
    // nodes the CPU runs together with their one reader, to spare a pass over memory: planning
    // fills it with ggml_fusion values
    uint8_t fused[GGML_MAX_NODES];
    // the node whose tasks start straight after node i's, without a barrier between (the two
    // share no memory that either writes), or 0: planning fills it; all 0 waits after every node
    int16_t chained[GGML_MAX_NODES];
    // where node i's share of the work buffer starts: chained nodes that use it each have their own
    uint32_t work_offset[GGML_MAX_NODES];
    // the 1x1 convolution of node i's result (marked GGML_FUSED_INTO_READER) that node i, a
    // convolution, also makes from each of its tiles, or 0: planning fills it
    int16_t carries[GGML_MAX_NODES];
};

// Marks come in pairs: a node marked GGML_FUSED_INTO_READER leaves its storage unwritten, so its
// reader must carry the mark that makes up for it, and no other node may read it. The uint8_t base
// matches the fused array, and 0 means the node runs on its own.
enum ggml_fusion : uint8_t
{
    GGML_FUSED_NONE = 0,
    GGML_FUSED_INTO_READER, // computed inside its one reader; its own storage is not written
    // The operands of the window accumulation must still hold their values when this node runs,
    // since they are read here instead of the accumulated result.
    GGML_FUSED_WINDOW_SRC0, // reads its src0, a window accumulation, through that node's operands
    GGML_FUSED_WINDOW_SRC1,
    GGML_FUSED_INJECT_CONV, // a convolution whose injected signal is a one-channel 1x1 convolution
    // a filter gradient that also sums the other gradients of its gradient that are marked
    // GGML_FUSED_INTO_READER: the bias gradient, a one-channel 1x1 filter gradient
    GGML_FUSED_GRADIENTS_IN_FILTER,
    // a convolution that also makes the trimmed addition of its result (marked
    // GGML_FUSED_INTO_READER), with or without a conditioning mix of its own
    GGML_FUSED_TRIM_IN_CONV,
    // These are plain values and not bits, so two fusions at once need a name of their own:
    // GGML_FUSED_INJECT_CONV (4) or-ed with GGML_FUSED_TRIM_IN_CONV (6) would give 6 and lose the
    // first.
    GGML_FUSED_INJECT_AND_TRIM_IN_CONV,
    // with one thread: a filter gradient made inside the tile group that makes its gradient, from
    // each stretch of it while it is in the cache; its own turn does nothing. The second also sums
    // the gradients of GGML_FUSED_GRADIENTS_IN_FILTER.
    GGML_FUSED_FILTER_IN_TILES,
    GGML_FUSED_GRADIENTS_IN_TILES,
};

// What one task gets for one phase of one node. wdata is memory shared by the node's tasks, so a
// kernel must give each task its own part or only read it during COMPUTE.
struct ggml_compute_params
{
    ggml_task_type type;
    // Task ith of nth, with 0 <= ith < nth. The shares of all tasks together must cover the output
    // once, without overlap, because tasks write at the same time without locks.
    int ith, nth;
    size_t wsize;
    void* wdata;
};

// Types and half precision

typedef void (*ggml_to_float_t) (const void* x, float* y, int k);
// k counts elements, not bytes, and must be a whole number of blocks: with a block size of 32, k =
// 64 writes two blocks.
typedef void (*ggml_from_float_t) (const float* x, void* y, int k);
// Writes the sum of products to *s. x is in the type whose traits hold the function, y in that
// type's vec_dot_type, which may differ.
typedef void (*ggml_vec_dot_t) (int n, float* s, const void* x, const void* y);

struct ggml_type_traits_t
{
    const char* type_name;
    int blck_size;
    // Bytes of one block, not of one element. Unpadded, n elements take n / blck_size * type_size
    // bytes; for F32 the block size is 1, so 5 elements take 20.
    size_t type_size;
    bool is_quantized;
    ggml_to_float_t to_float;
    ggml_from_float_t from_float;
    ggml_from_float_t from_float_reference;
    ggml_vec_dot_t vec_dot;
    // The format the second operand must be converted to before vec_dot. Q4_0, for example, is
    // multiplied with Q8_0, so float rows are quantized into work memory first.
    ggml_type vec_dot_type;
};

ggml_type_traits_t ggml_internal_get_type_traits (ggml_type type);
const char* ggml_type_name (ggml_type type);
int ggml_blck_size (ggml_type type);
size_t ggml_type_size (ggml_type type);
bool ggml_is_quantized (ggml_type type);

float ggml_fp16_to_fp32 (ggml_fp16_t h);
// Half precision keeps 11 significant bits, so 2049 comes back as 2048, and its largest finite
// value is 65504.
ggml_fp16_t ggml_fp32_to_fp16 (float f);
void ggml_fp16_to_fp32_row (const ggml_fp16_t* x, float* y, int k);
void ggml_fp32_to_fp16_row (const float* x, ggml_fp16_t* y, int k);

void quantize_row_q4_0_reference (const float* x, void* y, int k);
void quantize_row_q4_1_reference (const float* x, void* y, int k);
void quantize_row_q5_0_reference (const float* x, void* y, int k);
void quantize_row_q5_1_reference (const float* x, void* y, int k);
void quantize_row_q8_0_reference (const float* x, void* y, int k);
// Q8_1 rows are the y operand for Q4_1 and Q5_1 dot products; no function to turn them back into
// floats is declared here.
void quantize_row_q8_1_reference (const float* x, void* y, int k);
void dequantize_row_q4_0 (const void* x, float* y, int k);
void dequantize_row_q4_1 (const void* x, float* y, int k);
void dequantize_row_q5_0 (const void* x, float* y, int k);
void dequantize_row_q5_1 (const void* x, float* y, int k);
void dequantize_row_q8_0 (const void* x, float* y, int k);
void ggml_vec_dot_f32 (int n, float* s, const void* x, const void* y);
void ggml_vec_dot_f16 (int n, float* s, const void* x, const void* y);
void ggml_vec_dot_q4_0_q8_0 (int n, float* s, const void* x, const void* y);
void ggml_vec_dot_q4_1_q8_1 (int n, float* s, const void* x, const void* y);
void ggml_vec_dot_q5_0_q8_0 (int n, float* s, const void* x, const void* y);
void ggml_vec_dot_q5_1_q8_1 (int n, float* s, const void* x, const void* y);
void ggml_vec_dot_q8_0_q8_0 (int n, float* s, const void* x, const void* y);

// Context and tensors

ggml_context* ggml_init (size_t mem_size, bool no_alloc);
// Ends the life of all tensors made in this context, so their pointers, and graphs holding them,
// must not be used afterwards.
void ggml_free (ggml_context* ctx);
size_t ggml_used_mem (const ggml_context* ctx);

int64_t ggml_nelements (const ggml_tensor* t);
int64_t ggml_nrows (const ggml_tensor* t);
size_t ggml_nbytes (const ggml_tensor* t);
size_t ggml_row_size (ggml_type type, int64_t ne0);
// In elements: 5 floats fill 20 bytes, the padded row 32, which makes 8.
int64_t ggml_padded_row_length (ggml_type type, int64_t ne0);
bool ggml_is_contiguous (const ggml_tensor* t);
bool ggml_is_padded_1d (const ggml_tensor* t);
bool ggml_is_contiguous_except_dim_1 (const ggml_tensor* t);
bool ggml_are_same_shape (const ggml_tensor* a, const ggml_tensor* b);
// The order of arguments matters: a is the smaller one, and each dimension of b must be a multiple
// of a's. Shape (3, 1) repeats into (3, 4), not the other way round.
bool ggml_can_repeat (const ggml_tensor* a, const ggml_tensor* b);
bool ggml_can_repeat_rows (const ggml_tensor* a, const ggml_tensor* b);
bool ggml_is_scalar (const ggml_tensor* t);
bool ggml_is_vector (const ggml_tensor* t);
bool ggml_is_matrix (const ggml_tensor* t);
bool ggml_is_transposed (const ggml_tensor* t);
bool ggml_is_view (const ggml_tensor* t);

// With view_src null the tensor gets its own storage; otherwise it uses view_src's data from
// view_offs bytes on. ne must hold n_dims values.
ggml_tensor* ggml_new_tensor_impl (ggml_context* ctx, ggml_type type, int n_dims, const int64_t* ne,
                                   ggml_tensor* view_src, size_t view_offs);
ggml_tensor* ggml_new_tensor (ggml_context* ctx, ggml_type type, int n_dims, const int64_t* ne);
ggml_tensor* ggml_new_tensor_1d (ggml_context* ctx, ggml_type type, int64_t ne0);
ggml_tensor* ggml_new_tensor_2d (ggml_context* ctx, ggml_type type, int64_t ne0, int64_t ne1);
ggml_tensor* ggml_new_tensor_3d (ggml_context* ctx, ggml_type type, int64_t ne0, int64_t ne1, int64_t ne2);
ggml_tensor* ggml_new_tensor_4d (ggml_context* ctx, ggml_type type, int64_t ne0, int64_t ne1, int64_t ne2, int64_t ne3);
ggml_tensor* ggml_new_f32 (ggml_context* ctx, float value);
// Same type and shape but new storage, without the values. ggml_dup is the operation that copies
// values when the graph runs.
ggml_tensor* ggml_dup_tensor (ggml_context* ctx, const ggml_tensor* t);
ggml_tensor* ggml_view_tensor (ggml_context* ctx, ggml_tensor* t);
ggml_tensor* ggml_set_name (ggml_tensor* t, const char* name);
// Takes a printf format, so text that may contain a percent sign has to go through "%s".
ggml_tensor* ggml_format_name (ggml_tensor* t, const char* fmt, ...);
const char* ggml_get_name (const ggml_tensor* t);
// Call it before building operations on t: builders decide from their operands' gradients whether
// the result needs one, so a later call would leave the earlier nodes without.
void ggml_set_param (ggml_context* ctx, ggml_tensor* t);

// Unlike the builders below, the setters and getters act on data at once, so a computed tensor
// gives useful values only after the graph has run.
ggml_tensor* ggml_set_f32 (ggml_tensor* t, float value);
float ggml_get_f32_1d (const ggml_tensor* t);
void ggml_set_f32_1d (ggml_tensor* t, float value);
float ggml_get_f32_nd (const ggml_tensor* t, int i0, int i1, int i2, int i3);
void ggml_set_f32_nd (ggml_tensor* t, int i0, int i1, int i2, int i3, float value);

// Builders

ggml_tensor* ggml_dup (ggml_context* ctx, ggml_tensor* a);
ggml_tensor* ggml_add (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
ggml_tensor* ggml_add1 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
ggml_tensor* ggml_acc_impl (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, size_t nb1, size_t nb2, size_t nb3,
                            size_t offset, bool zero_target);
// Adds b into the region of a that the strides and the offset describe, both in bytes. With rows
// 32 bytes apart, starting at row 2 means offset 64.
ggml_tensor* ggml_acc (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, size_t nb1, size_t nb2, size_t nb3,
                       size_t offset);
ggml_tensor* ggml_sub (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
ggml_tensor* ggml_mul (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
ggml_tensor* ggml_div (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
ggml_tensor* ggml_sqr (ggml_context* ctx, ggml_tensor* a);
ggml_tensor* ggml_sqrt (ggml_context* ctx, ggml_tensor* a);
ggml_tensor* ggml_log (ggml_context* ctx, ggml_tensor* a);
ggml_tensor* ggml_sum (ggml_context* ctx, ggml_tensor* a);
ggml_tensor* ggml_sum_rows (ggml_context* ctx, ggml_tensor* a);
ggml_tensor* ggml_mean (ggml_context* ctx, ggml_tensor* a);
ggml_tensor* ggml_repeat (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
// The gradient of ggml_repeat: the copies are summed into b's shape. From (3, 4) to (3, 1), each
// result is the sum of four values.
ggml_tensor* ggml_repeat_back (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
ggml_tensor* ggml_scale_impl (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, bool inplace);
ggml_tensor* ggml_scale (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
// The result shares a's storage, so nodes that run later and read a see the scaled values.
ggml_tensor* ggml_scale_inplace (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
// The result is a view of b, so b's storage receives the values once the node runs. The node has
// to be in the graph for the copy to happen.
ggml_tensor* ggml_cpy (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
ggml_tensor* ggml_cont (ggml_context* ctx, ggml_tensor* a);
// The number of elements must stay the same, but with padded rows equal counts do not mean equal
// bytes: as floats, (5, 2) takes 2 * 32 = 64 bytes and (10, 1) takes 48.
ggml_tensor* ggml_reshape (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
ggml_tensor* ggml_reshape_1d (ggml_context* ctx, ggml_tensor* a, int64_t ne0);
ggml_tensor* ggml_reshape_2d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, int64_t ne1);
ggml_tensor* ggml_reshape_3d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, int64_t ne1, int64_t ne2);
ggml_tensor* ggml_reshape_4d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, int64_t ne1, int64_t ne2, int64_t ne3);
ggml_tensor* ggml_view_1d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, size_t offset);
// nb1 and offset are in bytes and normally come from a's strides. For 5 floats per row and nb[1] =
// 32, the element at row 2, column 1 starts at 2 * 32 + 1 * 4 = 68.
ggml_tensor* ggml_view_2d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, int64_t ne1, size_t nb1, size_t offset);
ggml_tensor* ggml_view_3d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, int64_t ne1, int64_t ne2, size_t nb1,
                           size_t nb2, size_t offset);
ggml_tensor* ggml_view_4d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, int64_t ne1, int64_t ne2, int64_t ne3,
                           size_t nb1, size_t nb2, size_t nb3, size_t offset);
// Each axis says where that dimension of a goes, not where the result's comes from: shape (2, 3,
// 4, 5) with axes 1, 2, 0, 3 becomes (4, 2, 3, 5). The axes must be distinct. Only strides change,
// no data moves.
ggml_tensor* ggml_permute (ggml_context* ctx, ggml_tensor* a, int axis0, int axis1, int axis2, int axis3);
ggml_tensor* ggml_transpose (ggml_context* ctx, ggml_tensor* a);
ggml_tensor* ggml_get_rows (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
// The gradient of ggml_get_rows: rows of a are added to the rows that b names, so an index that
// occurs twice receives both. c gives the shape of the result.
ggml_tensor* ggml_get_rows_back (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, ggml_tensor* c);
ggml_tensor* ggml_diag (ggml_context* ctx, ggml_tensor* a);
ggml_tensor* ggml_unary (ggml_context* ctx, ggml_tensor* a, ggml_unary_op op);
ggml_tensor* ggml_neg (ggml_context* ctx, ggml_tensor* a);
ggml_tensor* ggml_tanh (ggml_context* ctx, ggml_tensor* a);
ggml_tensor* ggml_add_and_trim (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int64_t output_len);
// With dilation d0, a filter of k taps spans (k - 1) * d0 + 1 samples: 3 taps at dilation 4 span
// 9, so without padding the signal must be at least 8 samples longer than the output.
ggml_tensor* ggml_conv_1d_small_kern (ggml_context* ctx, ggml_tensor* filter, ggml_tensor* signal, ggml_tensor* bias,
                                      ggml_tensor* inject_signal, bool apply_tanh, int d0, int output_len);
ggml_tensor* ggml_add_and_tanh (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);

ggml_tensor* ggml_norm (ggml_context* ctx, ggml_tensor* a, float eps);
ggml_tensor* ggml_rms_norm (ggml_context* ctx, ggml_tensor* a, float eps);
// Both operands must agree in ne[0], the row length, since each result is a dot product of two
// rows: a (4, 3) and b (4, 2) give (3, 2).
ggml_tensor* ggml_mul_mat (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
// Here ne[1] must agree instead: a (4, 3) and b (2, 3) give (4, 2). This is the form that
// gradients of ggml_mul_mat take.
ggml_tensor* ggml_out_prod (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
bool ggml_can_mul_mat (const ggml_tensor* a, const ggml_tensor* b);
// Sets column i of row j to minus infinity where i > n_past + j, so that a following ggml_soft_max
// gives it weight 0. With n_past = 2, row 1 keeps columns 0 to 3.
ggml_tensor* ggml_diag_mask_inf (ggml_context* ctx, ggml_tensor* a, int n_past);
ggml_tensor* ggml_diag_mask_zero (ggml_context* ctx, ggml_tensor* a, int n_past);
ggml_tensor* ggml_soft_max (ggml_context* ctx, ggml_tensor* a);
ggml_tensor* ggml_clamp (ggml_context* ctx, ggml_tensor* a, float min, float max);
ggml_tensor* ggml_cross_entropy_loss (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);

ggml_tensor* ggml_set_impl (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, size_t nb1, size_t nb2, size_t nb3,
                            size_t offset, bool inplace);
ggml_tensor* ggml_concat (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
// s0, p0 and d0 are stride, padding and dilation. For input length n and k taps the output has (n
// + 2*p0 - d0*(k - 1) - 1) / s0 + 1 samples: 10, 3 taps, stride 2, padding 1 and dilation 1 give
// 5.
ggml_tensor* ggml_conv_1d (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int s0, int p0, int d0);
ggml_tensor* ggml_group_norm (ggml_context* ctx, ggml_tensor* a, int n_groups);
ggml_tensor* ggml_upscale (ggml_context* ctx, ggml_tensor* a, int scale_factor);

enum ggml_op_pool
{
    GGML_OP_POOL_MAX = 0,
    GGML_OP_POOL_AVG,
    GGML_OP_POOL_COUNT,
};
ggml_tensor* ggml_pool_1d (ggml_context* ctx, ggml_tensor* a, ggml_op_pool op, int k0, int s0, int p0);
ggml_tensor* ggml_pool_2d (ggml_context* ctx, ggml_tensor* a, ggml_op_pool op, int k0, int k1, int s0, int s1, int p0,
                           int p1);

typedef void (*ggml_unary_op_f32_t) (const int n, float* dst, const float* src);
typedef void (*ggml_binary_op_f32_t) (const int n, float* dst, const float* a, const float* b);
typedef void (*ggml_custom1_op_f32_t) (ggml_tensor* dst, const ggml_tensor* a);
typedef void (*ggml_custom2_op_f32_t) (ggml_tensor* dst, const ggml_tensor* a, const ggml_tensor* b);
typedef void (*ggml_custom3_op_f32_t) (ggml_tensor* dst, const ggml_tensor* a, const ggml_tensor* b,
                                       const ggml_tensor* c);
// Unlike the _f32_t callbacks, these get ith and nth and are called once per task, so the callback
// must split the work itself.
typedef void (*ggml_custom1_op_t) (ggml_tensor* dst, const ggml_tensor* a, int ith, int nth, void* userdata);
typedef void (*ggml_custom2_op_t) (ggml_tensor* dst, const ggml_tensor* a, const ggml_tensor* b, int ith, int nth,
                                   void* userdata);
typedef void (*ggml_custom3_op_t) (ggml_tensor* dst, const ggml_tensor* a, const ggml_tensor* b, const ggml_tensor* c,
                                   int ith, int nth, void* userdata);
// Passed as n_tasks, it asks for as many tasks as the plan has threads.
#define GGML_N_TASKS_MAX -1

ggml_tensor* ggml_map_unary_f32 (ggml_context* ctx, ggml_tensor* a, ggml_unary_op_f32_t fun);
ggml_tensor* ggml_map_binary_f32 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, ggml_binary_op_f32_t fun);
ggml_tensor* ggml_map_custom1_f32 (ggml_context* ctx, ggml_tensor* a, ggml_custom1_op_f32_t fun);
// fun is called when the graph runs, not here, so userdata has to stay valid until then.
ggml_tensor* ggml_map_custom1 (ggml_context* ctx, ggml_tensor* a, ggml_custom1_op_t fun, int n_tasks, void* userdata);
ggml_tensor* ggml_map_custom2 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, ggml_custom2_op_t fun, int n_tasks,
                               void* userdata);

// Graphs

void ggml_build_forward_expand (ggml_cgraph* cgraph, ggml_tensor* tensor);
// gf must already hold the forward nodes, because gradients are derived by walking them from last
// to first.
void ggml_build_backward_expand (ggml_context* ctx, ggml_cgraph* gf, ggml_cgraph* gb);
void ggml_add_special_adam_steps (ggml_context* ctx, ggml_cgraph* gb);

ggml_cplan ggml_graph_plan (ggml_cgraph* cgraph, int n_threads);
// cplan must come from ggml_graph_plan for this same graph, with its work memory supplied.
void ggml_graph_compute (ggml_cgraph* cgraph, ggml_cplan* cplan);
void ggml_compute_forward (ggml_compute_params* params, ggml_tensor* tensor);
bool ggml_mul_mat_use_blas (const ggml_tensor* src0, const ggml_tensor* src1, int64_t ne0, int64_t ne1);

// Convolutions in one and two dimensions, their unrolling stages and transposed forms;
// fused attention and feed-forward; windows and relative positions.

ggml_tensor* ggml_conv_1d_stage_0 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int s0, int p0, int d0);
ggml_tensor* ggml_conv_1d_stage_1 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
// Without padding the output has (n - 1) * s0 + k samples: 4 samples, stride 2 and 3 taps give 9.
ggml_tensor* ggml_conv_transpose_1d (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int s0);
ggml_tensor* ggml_conv_2d (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int s0, int s1, int p0, int p1, int d0,
                           int d1);
ggml_tensor* ggml_conv_2d_stage_0 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int s0, int s1, int p0, int p1,
                                   int d0, int d1);
ggml_tensor* ggml_conv_2d_stage_1 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b);
ggml_tensor* ggml_conv_transpose_2d_p0 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int stride);

ggml_tensor* ggml_flash_attn (ggml_context* ctx, ggml_tensor* q, ggml_tensor* k, ggml_tensor* v, bool masked);
ggml_tensor* ggml_flash_ff (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b0, ggml_tensor* b1, ggml_tensor* c0,
                            ggml_tensor* c1);
// One node holds all three gradients in its storage; take each out with a view at the offset from
// ggml_flash_attn_back_offset.
ggml_tensor* ggml_flash_attn_back (ggml_context* ctx, ggml_tensor* q, ggml_tensor* k, ggml_tensor* v, ggml_tensor* d,
                                   bool masked);
// Byte offset of the q (0), k (1) or v (2) gradient inside a FLASH_ATTN_BACK node.
size_t ggml_flash_attn_back_offset (const ggml_tensor* q, const ggml_tensor* k, int which);

ggml_tensor* ggml_win_part (ggml_context* ctx, ggml_tensor* a, int w);
// w0 and h0 are the size before partitioning, needed to drop the padding that filled the last
// windows: 64 with windows of 14 was padded to 70.
ggml_tensor* ggml_win_unpart (ggml_context* ctx, ggml_tensor* a, int w0, int h0, int w);
ggml_tensor* ggml_get_rel_pos (ggml_context* ctx, ggml_tensor* a, int qh, int kh);
ggml_tensor* ggml_add_rel_pos (ggml_context* ctx, ggml_tensor* a, ggml_tensor* pw, ggml_tensor* ph);

// Rotary position embedding (mode bit 2: split halves, bit 4: two blocks, neither: adjacent
// pairs; b holds the I32 position of every plane), its gradient, and the linear bias.
ggml_tensor* ggml_rope (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int n_dims, int mode, int n_ctx);
ggml_tensor* ggml_rope_custom (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int n_dims, int mode, int n_ctx,
                               float freq_base, float freq_scale, float xpos_base = 0.0f, bool xpos_down = false);
// Rotates by the opposite angles, so its parameters must be those of the forward call, or the
// gradient belongs to another rotation.
ggml_tensor* ggml_rope_back (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int n_dims, int mode, int n_ctx,
                             float freq_base, float freq_scale, float xpos_base, bool xpos_down);
ggml_tensor* ggml_alibi (ggml_context* ctx, ggml_tensor* a, int n_past, int n_head, float bias_max);
