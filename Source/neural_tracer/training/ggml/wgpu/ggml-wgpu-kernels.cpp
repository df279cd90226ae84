/*
 * Builds the WGSL source text for one compute kernel at a time. A kernel's text is four shared
 * prelude parts, one body chosen by enum value, and an entry point that calls that body for each
 * cell of a logical grid. Bodies are templates: plain text replacement fills in the operator,
 * source or accessor, so one text can serve several kernels. The bodies see tensors as arrays of
 * 32-bit words and take shapes, strides and parameters from a single uniform record. Names,
 * workgroup sizes and index arithmetic depend on one another and must be changed together.
 */
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-kernels.h"

#include <string>

// Replaces plain text, not tokens, so a placeholder is also found inside longer identifiers and
// must not occur in the template by chance. `from` must not be empty: an empty pattern matches at
// each position and the loop would never end.
std::string ggml_wgpu_replace_all (std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that itself contains `from` is
    // not expanded again.
    for (size_t at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
        text.replace (at, from.size(), to);
    return text;
}


namespace
{

// Indexed directly by the enum value, so the order has to follow the enum. A name left out shifts
// the ones after it and leaves a null pointer in the last slot. The names also become part of the
// WGSL entry point names.
const char* const kNames[GGML_WGPU_KERNEL_COUNT] = {
    "silu",
    "conv_1d_small_kern",
    "conv_1d_small_kern_pf16",
    "conv_1d_small_kern_simpl",
    "conv_1d_small_kern_no_offsets",
    "conv_1d_small_kern_no_offset_small_dil",
    "conv_1d_small_kern_div_no_offs_pf16",
    "add_and_trim",
    "add_and_trim_pf16",
    "scale",
    "scale_pf16",
    "scale_inplace",
    "scale_inplace_pf16",
    "sub",
    "sub_pf16",
    "sqr",
    "sqr_pf16",
    "sum",
    "sum_pf16",
    "repeat",
    "repeat_pf16",
    "mul",
    "mul_pf16",
    "conv_1d_small_kern_back_filter",
    "conv_1d_small_kern_back_filter_pf16",
    "conv_1d_small_kern_back_input",
    "conv_1d_small_kern_back_input_pf16",
    "conv_1d_small_kern_back_input_large_dil",
    "acc",
    "acc_pf16",
    "add_and_tanh_back",
    "add_and_tanh_back_pf16",
    "add",
    "add_pf16",
    "conv_1d_small_kern_back_bias",
    "conv_1d_small_kern_back_bias_pf16",
    "special_adam_step",
    "special_adam_step_pf16",
    "special_adam_step_inplace",
    "conv_1d_small_kern_back_bias_stage1",
    "conv_1d_small_kern_back_bias_stage2",
    "conv_1d_small_kern_back_filter_stage1",
    "conv_1d_small_kern_back_filter_stage2",
    "conv_1d_small_kern_back_filter_nk1",
};

// Per-binding functions are written once with K standing for the binding.
std::string per_source (const char* text)
{
    // One copy of the text for each of the six sources, bindings 0 to 5. Since K is replaced
    // inside identifiers too, `get_srcK` with `Ku` becomes `get_src3` with `3u` in the fourth
    // copy. The template may hold no other capital K.
    std::string out;
    for (int k = 0; k < 6; ++k)
        out += ggml_wgpu_replace_all (text, "K", std::to_string (k));
    return out;
}

// Text 1: the records, the bindings, index arithmetic, position getters and set_dst.
// Bindings are arrays of words; floats and packed halves are views of the same bits.
std::string prelude_records()
{
    // The host's uniform record must match this layout byte for byte. One TensorDimensionParam
    // takes 48 bytes, two 16-byte vectors plus `offset` padded to 16-byte alignment, so `dst`
    // starts at byte 288, `params` at 336, and the whole is 384 bytes.
    std::string s = R"(
struct TensorDimensionParam { ne: vec4<i32>, nb: vec4<u32>, offset: u32 }
struct TensorDimensionParams { src: array<TensorDimensionParam, 6>, dst: TensorDimensionParam, params: array<vec4<i32>, 3> }
)";
    // Sources are declared read_write because some kernels update them: the Adam bodies store new
    // moments in sources 2 and 3.
    s += per_source ("@group(0) @binding(K) var<storage, read_write> srcK: array<u32>;\n");
    // Strides in `nb` count elements, not bytes, as the sum is used as an index without division.
    // An element is a word for floats and half a word for packed data. `offset` is not added here,
    // so positions count from the start of the bound range.
    s += R"(@group(0) @binding(6) var<storage, read_write> dst: array<u32>;
@group(0) @binding(7) var<uniform> tensor_dimension_params: TensorDimensionParams;

fn calc_src_idx(x: u32, y: u32, z: u32, k: u32) -> u32 {
  let nb = tensor_dimension_params.src[k].nb;
  return x + y * nb[1] + z * nb[2];
}
fn calc_dst_idx(x: u32, y: u32, z: u32) -> u32 {
  let nb = tensor_dimension_params.dst.nb;
  return x + y * nb[1] + z * nb[2];
}
fn get_dst(x: u32, y: u32, z: u32) -> f32 { return bitcast<f32>(dst[calc_dst_idx(x, y, z)]); }
fn set_dst(x: u32, y: u32, z: u32, v: f32) { dst[calc_dst_idx(x, y, z)] = bitcast<u32>(v); }
)";
    s += per_source (
        "fn get_srcK(x: u32, y: u32, z: u32) -> f32 { return bitcast<f32>(srcK[calc_src_idx(x, y, z, Ku)]); }\n");
    return s;
}

// Text 2: linear getters and setters, and their 4-vector forms.
std::string prelude_linear()
{
    // Linear access ignores shape and passes over row padding like data. The 4-vector forms count
    // in groups of four words: index 3 covers words 12 to 15.
    std::string s = per_source (R"(fn get_srcK_lin(i: u32) -> f32 { return bitcast<f32>(srcK[i]); }
fn set_srcK_lin(i: u32, v: f32) { srcK[i] = bitcast<u32>(v); }
fn get_srcK_v4(i: u32) -> vec4<f32> {
  let b = 4u * i;
  return vec4<f32>(bitcast<f32>(srcK[b]), bitcast<f32>(srcK[b + 1u]), bitcast<f32>(srcK[b + 2u]), bitcast<f32>(srcK[b + 3u]));
}
)");
    s += R"(fn get_dst_lin(i: u32) -> f32 { return bitcast<f32>(dst[i]); }
fn set_dst_lin(i: u32, v: f32) { dst[i] = bitcast<u32>(v); }
fn get_dst_v4(i: u32) -> vec4<f32> {
  let b = 4u * i;
  return vec4<f32>(bitcast<f32>(dst[b]), bitcast<f32>(dst[b + 1u]), bitcast<f32>(dst[b + 2u]), bitcast<f32>(dst[b + 3u]));
}
fn set_dst_v4(i: u32, v: vec4<f32>) {
  let b = 4u * i;
  dst[b] = bitcast<u32>(v.x); dst[b + 1u] = bitcast<u32>(v.y); dst[b + 2u] = bitcast<u32>(v.z); dst[b + 3u] = bitcast<u32>(v.w);
}
)";
    return s;
}

// Text 3: position setters of the sources and the destination's padded element count.
std::string prelude_setters()
{
    std::string s = per_source (
        "fn set_srcK(x: u32, y: u32, z: u32, v: f32) { srcK[calc_src_idx(x, y, z, Ku)] = bitcast<u32>(v); }\n");
    // The count includes row padding: with ne 5, 3, 1, 1 and a row stride of 8 it is 24, not 15.
    // `param_f32` reinterprets bits rather than converting, so the host must store a float
    // parameter as its raw bit pattern.
    s += R"(fn num_el_dst() -> u32 {
  let d = tensor_dimension_params.dst;
  return (d.nb[1] / d.nb[0]) * u32(d.ne[1]) * u32(d.ne[2]) * u32(d.ne[3]);
}
fn dst_ne(i: u32) -> u32 { return u32(tensor_dimension_params.dst.ne[i]); }
fn src_ne(k: u32, i: u32) -> u32 { return u32(tensor_dimension_params.src[k].ne[i]); }
fn src_nb(k: u32, i: u32) -> u32 { return tensor_dimension_params.src[k].nb[i]; }
fn param(r: u32, i: u32) -> i32 { return tensor_dimension_params.params[r][i]; }
fn param_f32(r: u32, i: u32) -> f32 { return bitcast<f32>(tensor_dimension_params.params[r][i]); }
)";
    return s;
}

// Text 4: packed halves, two per word, the lower half first.
std::string prelude_halves()
{
    // Index h counts halves: h = 7 is the upper half of word 3. The position form therefore needs
    // strides that count halves as well.
    std::string s = per_source (R"(fn get_srcK_lin_pf16(h: u32) -> f32 { return unpack2x16float(srcK[h / 2u])[h % 2u]; }
fn get_srcK_pf16(x: u32, y: u32, z: u32) -> f32 { return get_srcK_lin_pf16(calc_src_idx(x, y, z, Ku)); }
fn get_srcK_word(w: u32) -> vec2<f32> { return unpack2x16float(srcK[w]); }
)");
    // Writing one half reads and rewrites the whole word, without atomics. Two invocations writing
    // the two halves of one word could lose a value, which is why the pair kernels compute both
    // halves and store them with `set_dst_word`.
    s += R"(fn get_dst_lin_pf16(h: u32) -> f32 { return unpack2x16float(dst[h / 2u])[h % 2u]; }
fn set_dst_lin_pf16(h: u32, v: f32) {
  var w = unpack2x16float(dst[h / 2u]);
  w[h % 2u] = v;
  dst[h / 2u] = pack2x16float(w);
}
fn set_dst_pf16(x: u32, y: u32, z: u32, v: f32) { set_dst_lin_pf16(calc_dst_idx(x, y, z), v); }
fn get_dst_word(w: u32) -> vec2<f32> { return unpack2x16float(dst[w]); }
fn set_dst_word(w: u32, v: vec2<f32>) { dst[w] = pack2x16float(v); }
)";
    return s;
}

// Every kernel's body runs over a logical workgroup grid (params row 2, set by the host);
// the real dispatch may be smaller in any dimension (the device's per-dimension limit), and
// each workgroup then strides over the logical grid.
std::string entry (const std::string& name, int workgroup)
{
    // Workgroups share the logical grid by stepping with the real dispatch size: for a grid of 10
    // and 4 workgroups, workgroup 1 handles cells 1, 5 and 9. Each cell is thus run once, and a
    // grid dimension of 0 runs nothing. The loop bounds are equal for all invocations of a
    // workgroup, which the barriers in the sum body require. A `return` in a body ends only its
    // own cell.
    return "@compute @workgroup_size(" + std::to_string (workgroup) + ")\nfn kernel_" + name +
           R"((@builtin(workgroup_id) wid: vec3<u32>, @builtin(num_workgroups) nwg: vec3<u32>,
        @builtin(local_invocation_index) lid: u32) {
  let grid = vec3<u32>(tensor_dimension_params.params[2].xyz);
  for (var gz = wid.z; gz < grid.z; gz += nwg.z) {
    for (var gy = wid.y; gy < grid.y; gy += nwg.y) {
      for (var gx = wid.x; gx < grid.x; gx += nwg.x) {
        body(vec3<u32>(gx, gy, gz), lid);
      }
    }
  }
}
)";
}

// A pair kernel's two halves: each index computed on its own, and a half at a row's padding
// position is 0 and reads nothing, so no result depends on what padding holds.
const char* kAddLike = R"(
fn body(g: vec3<u32>, l: u32) {
  let x = g.x * 256u + l; let y = g.y; let z = g.z;
  let ne0 = dst_ne(0u);
  if (x >= ne0) { return; }
  let i0 = x * src_ne(1u, 0u) / ne0; let i1 = y * src_ne(1u, 1u) / dst_ne(1u); let i2 = z * src_ne(1u, 2u) / dst_ne(2u);
  set_dst(x, y, z, get_src0(x, y, z) OP get_src1(i0, i1, i2));
}
)";

// Here x counts words, so one invocation owns both halves t = 2x and 2x + 1. With ne0 = 5, x = 2
// computes element 4 and stores 0 for position 5. The row stride must be an even number of halves,
// or a pair would straddle two words.
const char* kAddLikePf16 = R"(
fn body(g: vec3<u32>, l: u32) {
  let x = g.x * 256u + l; let y = g.y; let z = g.z;
  let ne0 = dst_ne(0u);
  if (2u * x >= ne0) { return; }
  var r = vec2<f32>(0.0, 0.0);
  let i1 = y * src_ne(1u, 1u) / dst_ne(1u); let i2 = z * src_ne(1u, 2u) / dst_ne(2u);
  for (var j = 0u; j < 2u; j++) {
    let t = 2u * x + j;
    if (t < ne0) { r[j] = get_src0_pf16(t, y, z) OP get_src1_pf16(t * src_ne(1u, 0u) / ne0, i1, i2); }
  }
  set_dst_word(calc_dst_idx(2u * x, y, z) / 2u, r);
}
)";

// Runs over the full row stride and clears the padding: with ne0 = 5 and a stride of 8, positions
// 5 to 7 become 0. The grid has to span the stride for this. The stride test comes first because a
// larger x would land in the next row.
const char* kMul = R"(
fn body(g: vec3<u32>, l: u32) {
  let x = g.x * 256u + l; let y = g.y; let z = g.z;
  let ne0 = dst_ne(0u);
  if (x >= tensor_dimension_params.dst.nb[1]) { return; }
  if (x >= ne0) { set_dst(x, y, z, 0.0); return; }
  let i0 = x * src_ne(1u, 0u) / ne0; let i1 = y * src_ne(1u, 1u) / dst_ne(1u); let i2 = z * src_ne(1u, 2u) / dst_ne(2u);
  set_dst(x, y, z, get_src0(x, y, z) * get_src1(i0, i1, i2));
}
)";

// Source indices are scaled by the ratio of the lengths. A source dimension of 1 yields index 0
// throughout, and one of length 2 spread over 6 yields 0, 0, 0, 1, 1, 1.
const char* kRepeat = R"(
fn body(g: vec3<u32>, l: u32) {
  let x = g.x * 256u + l; let y = g.y; let z = g.z;
  let ne0 = dst_ne(0u);
  if (x >= tensor_dimension_params.dst.nb[1]) { return; }
  if (x >= ne0) { set_dst(x, y, z, 0.0); return; }
  set_dst(x, y, z, get_src0(x * src_ne(0u, 0u) / ne0, y * src_ne(0u, 1u) / dst_ne(1u), z * src_ne(0u, 2u) / dst_ne(2u)));
}
)";

// Stops after the word that holds the last element, unlike the float form, which clears the whole
// padding. With ne0 = 5 and a stride of 8, words 0 to 2 are written and word 3 keeps its content.
const char* kRepeatPf16 = R"(
fn body(g: vec3<u32>, l: u32) {
  let x = g.x * 256u + l; let y = g.y; let z = g.z;
  let ne0 = dst_ne(0u);
  if (2u * x >= ne0) { return; }
  var r = vec2<f32>(0.0, 0.0);
  for (var j = 0u; j < 2u; j++) {
    let t = 2u * x + j;
    if (t < ne0) { r[j] = get_src0_pf16(t * src_ne(0u, 0u) / ne0, y * src_ne(0u, 1u) / dst_ne(1u), z * src_ne(0u, 2u) / dst_ne(2u)); }
  }
  set_dst_word(calc_dst_idx(2u * x, y, z) / 2u, r);
}
)";

// Aligns both sources to the destination's right end, dropping their leading elements. For source
// lengths 10 and 8 and a result of 6, x = 0 reads elements 4 and 2. Neither source may be shorter
// than the result, since the unsigned subtraction would wrap.
const char* kAddAndTrim = R"(
fn body(g: vec3<u32>, l: u32) {
  let x = g.x * 256u + l; let y = g.y; let z = g.z;
  let ne0 = dst_ne(0u);
  if (x >= ne0) { return; }
  set_dst(x, y, z, get_src0(x + src_ne(0u, 0u) - ne0, y, z) + get_src1(x + src_ne(1u, 0u) - ne0, y, z));
}
)";

// Sources are read by halves because the trimmed length can be odd: with 3 elements dropped, the
// pair 0 and 1 reads elements 3 and 4, which lie in two different words.
const char* kAddAndTrimPf16 = R"(
fn body(g: vec3<u32>, l: u32) {
  let x = g.x * 256u + l; let y = g.y; let z = g.z;
  let ne0 = dst_ne(0u);
  if (2u * x >= ne0) { return; }
  var r = vec2<f32>(0.0, 0.0);
  for (var j = 0u; j < 2u; j++) {
    let t = 2u * x + j;
    if (t < ne0) { r[j] = get_src0_pf16(t + src_ne(0u, 0u) - ne0, y, z) + get_src1_pf16(t + src_ne(1u, 0u) - ne0, y, z); }
  }
  set_dst_word(calc_dst_idx(2u * x, y, z) / 2u, r);
}
)";

// ACC: params row 0 entry 3 is the byte offset, row 1 entry 1 zero_out_accumulator.
const char* kAcc = R"(
fn body(g: vec3<u32>, l: u32) {
  let x = g.x * 256u + l; let y = g.y; let z = g.z;
  let ne0 = dst_ne(0u);
  if (x >= ne0) { return; }
  let off = u32(param(0u, 3u)) / 4u; let nc = src_ne(1u, 0u);
  var v = select(get_src0(x, y, z), 0.0, param(1u, 1u) != 0);
  if (x >= off && x < off + nc) { v += get_src1(x - off, y, z); }
  set_dst(x, y, z, v);
}
)";

// The byte offset is divided by 2 here and by 4 in the float form, so 6 bytes mean element 3. It
// moves source 1 along the first dimension only; y and z are used unchanged. `select` evaluates
// both operands, so source 0 is read even when the accumulator is to start from zero.
const char* kAccPf16 = R"(
fn body(g: vec3<u32>, l: u32) {
  let x = g.x * 256u + l; let y = g.y; let z = g.z;
  let ne0 = dst_ne(0u);
  if (2u * x >= ne0) { return; }
  let off = u32(param(0u, 3u)) / 2u; let nc = src_ne(1u, 0u);
  var r = vec2<f32>(0.0, 0.0);
  for (var j = 0u; j < 2u; j++) {
    let t = 2u * x + j;
    if (t < ne0) {
      var v = select(get_src0_pf16(t, y, z), 0.0, param(1u, 1u) != 0);
      if (t >= off && t < off + nc) { v += get_src1_pf16(t - off, y, z); }
      r[j] = v;
    }
  }
  set_dst_word(calc_dst_idx(2u * x, y, z) / 2u, r);
}
)";

// One linear index serves all three tensors, so both sources must have the destination's exact
// layout, padding included. `i % p` is the position within the row, and positions from ne0 on are
// set to 0.
const char* kSub = R"(
fn body(g: vec3<u32>, l: u32) {
  let i = g.x * 256u + l;
  if (i >= num_el_dst()) { return; }
  let p = tensor_dimension_params.dst.nb[1];
  set_dst_lin(i, select(0.0, get_src0_lin(i) - get_src1_lin(i), i % p < dst_ne(0u)));
}
)";

// Index i counts words, and each half is masked on its own. With ne0 = 5 and a stride of 8, word 2
// keeps its difference for element 4 and gets 0 for position 5.
const char* kSubPf16 = R"(
fn body(g: vec3<u32>, l: u32) {
  let i = g.x * 256u + l;
  if (2u * i >= num_el_dst()) { return; }
  let p = tensor_dimension_params.dst.nb[1];
  let d = get_src0_word(i) - get_src1_word(i);
  set_dst_word(i, select(vec2<f32>(0.0), d, vec2<bool>((2u * i) % p < dst_ne(0u), (2u * i + 1u) % p < dst_ne(0u))));
}
)";

// Padding is squared along with the data rather than cleared, so its content in the result follows
// the source's padding.
const char* kSqr = R"(
fn body(g: vec3<u32>, l: u32) {
  let i = g.x * 256u + l;
  if (i >= num_el_dst()) { return; }
  let v = get_src0_lin(i);
  set_dst_lin(i, v * v);
}
)";

const char* kSqrPf16 = R"(
fn body(g: vec3<u32>, l: u32) {
  let i = g.x * 256u + l;
  if (2u * i >= num_el_dst()) { return; }
  let p = tensor_dimension_params.dst.nb[1];
  let v = get_src0_word(i);
  set_dst_word(i, select(vec2<f32>(0.0), v * v, vec2<bool>((2u * i) % p < dst_ne(0u), (2u * i + 1u) % p < dst_ne(0u))));
}
)";

// Streams of 4 floats; the scale factor is the first float of source 1.
const char* kScale = R"(
fn body(g: vec3<u32>, l: u32) {
  let i = g.x * 256u + l;
  if (4u * i >= num_el_dst()) { return; }
  set_dst_v4(i, get_SRC_v4(i) * get_src1_lin(0u));
}
)";

// 8 halves: words 4i to 4i+3; the factor is half 0 of source 1.
const char* kScalePf16 = R"(
fn body(g: vec3<u32>, l: u32) {
  let i = g.x * 256u + l;
  if (8u * i >= num_el_dst()) { return; }
  let s = get_src1_lin_pf16(0u);
  for (var w = 4u * i; w < 4u * i + 4u; w++) { set_dst_word(w, get_SRC_word(w) * s); }
}
)";

const char* kTanhBack = R"(
fn body(g: vec3<u32>, l: u32) {
  let i = g.x * 256u + l;
  if (4u * i >= num_el_dst()) { return; }
  let a = get_src0_v4(i);
  set_dst_v4(i, (vec4<f32>(1.0) - a * a) * get_src1_v4(i));
}
)";

// Eight halves, or four words, per invocation, so a workgroup covers 2048 elements and the grid is
// half as wide as for the float form.
const char* kTanhBackPf16 = R"(
fn body(g: vec3<u32>, l: u32) {
  let i = g.x * 256u + l;
  if (8u * i >= num_el_dst()) { return; }
  for (var w = 4u * i; w < 4u * i + 4u; w++) {
    let a = get_src0_word(w);
    set_dst_word(w, (vec2<f32>(1.0) - a * a) * get_src1_word(w));
  }
}
)";

// One workgroup: 256 partial sums, added in index order by invocation 0. Padding is skipped
// in both forms, so the half sum does not depend on what padding holds.
const char* kSum = R"(
var<workgroup> partial: array<f32, 256>;
fn body(g: vec3<u32>, l: u32) {
  let s = tensor_dimension_params.src[0];
  let p = s.nb[1] / s.nb[0];
  let n = p * u32(s.ne[1]) * u32(s.ne[2]) * u32(s.ne[3]);
  var acc = 0.0;
  for (var i = l; i < n; i += 256u) {
    if (i % p < u32(s.ne[0])) { acc += GET(i); }
  }
  partial[l] = acc;
  workgroupBarrier();
  if (l == 0u) {
    var total = 0.0;
    for (var k = 0u; k < 256u; k++) { total += partial[k]; }
    SET;
  }
  workgroupBarrier();
}
)";

// The element index is the workgroup number itself, without the factor 256, because this kernel
// runs with a workgroup size of 1. Changing that size alone would make several invocations compute
// the same element.
const char* kSilu = R"(
fn body(g: vec3<u32>, l: u32) {
  let i = g.x;
  if (i >= num_el_dst()) { return; }
  let v = get_src0_lin(i);
  set_dst_lin(i, v / (1.0 + exp(-v)));
}
)";

// Adam: params row 0 beta1, beta2, beta1h, beta2h; row 1 eps, gradient_scale (float bits).
const char* kAdam = R"(
fn body(g: vec3<u32>, l: u32) {
  let i = g.x * 256u + l;
  if (i >= num_el_dst()) { return; }
  let b1 = param_f32(0u, 0u); let b2 = param_f32(0u, 1u); let b1h = param_f32(0u, 2u); let b2h = param_f32(0u, 3u);
  let eps = param_f32(1u, 0u); let gs = param_f32(1u, 1u);
  let gr = get_src1_lin(i) * gs;
  let m = b1 * get_src2_lin(i) + (1.0 - b1) * gr;
  let v = b2 * get_src3_lin(i) + (1.0 - b2) * gr * gr;
  let x = X - (m * b1h) / (sqrt(v * b2h) + eps);
  set_src2_lin(i, m); set_src3_lin(i, v); set_dst_lin(i, x);
}
)";

// F16 parameter with its F32 master copy (source 4), whose layout m and v share.
const char* kAdamPf16 = R"(
fn body(g: vec3<u32>, l: u32) {
  let x2 = 2u * (g.x * 256u + l); let y = g.y; let z = g.z;
  let ne0 = dst_ne(0u);
  if (x2 >= ne0) { return; }
  let b1 = param_f32(0u, 0u); let b2 = param_f32(0u, 1u); let b1h = param_f32(0u, 2u); let b2h = param_f32(0u, 3u);
  let eps = param_f32(1u, 0u); let gs = param_f32(1u, 1u);
  let fi = calc_src_idx(x2, y, z, 4u);
  let hi = calc_dst_idx(x2, y, z);
  let grad = get_src1_word(hi / 2u);
  var r = vec2<f32>(0.0, 0.0);
  for (var j = 0u; j < 2u; j++) {
    if (x2 + j < ne0) {
      let gr = grad[j] * gs;
      let m = b1 * get_src2_lin(fi + j) + (1.0 - b1) * gr;
      let v = b2 * get_src3_lin(fi + j) + (1.0 - b2) * gr * gr;
      let x = get_src4_lin(fi + j) - (m * b1h) / (sqrt(v * b2h) + eps);
      set_src2_lin(fi + j, m); set_src3_lin(fi + j, v); set_src4_lin(fi + j, x);
      r[j] = x;
    }
  }
  set_dst_word(hi / 2u, r);
}
)";

std::string kernel_body (ggml_wgpu_kernel k)
{
    switch (k)
    {
        case GGML_WGPU_KERNEL_SILU: return kSilu;
        case GGML_WGPU_KERNEL_ADD: return ggml_wgpu_replace_all (kAddLike, "OP", "+");
        case GGML_WGPU_KERNEL_ADD_PF16: return ggml_wgpu_replace_all (kAddLikePf16, "OP", "+");
        case GGML_WGPU_KERNEL_MUL: return kMul;
        // Packed multiplication shares the add template, while the float form has its own body
        // because it also clears padding.
        case GGML_WGPU_KERNEL_MUL_PF16: return ggml_wgpu_replace_all (kAddLikePf16, "OP", "*");
        case GGML_WGPU_KERNEL_REPEAT: return kRepeat;
        case GGML_WGPU_KERNEL_REPEAT_PF16: return kRepeatPf16;
        case GGML_WGPU_KERNEL_ADD_AND_TRIM: return kAddAndTrim;
        case GGML_WGPU_KERNEL_ADD_AND_TRIM_PF16: return kAddAndTrimPf16;
        case GGML_WGPU_KERNEL_ACC: return kAcc;
        case GGML_WGPU_KERNEL_ACC_PF16: return kAccPf16;
        case GGML_WGPU_KERNEL_SUB: return kSub;
        case GGML_WGPU_KERNEL_SUB_PF16: return kSubPf16;
        case GGML_WGPU_KERNEL_SQR: return kSqr;
        case GGML_WGPU_KERNEL_SQR_PF16: return kSqrPf16;
        case GGML_WGPU_KERNEL_SCALE: return ggml_wgpu_replace_all (kScale, "SRC", "src0");
        // The in-place form reads its input through `dst` and does not touch source 0. WebGPU does
        // not allow two writable bindings of one dispatch to overlap, so the same memory cannot
        // simply be bound as both.
        case GGML_WGPU_KERNEL_SCALE_INPLACE: return ggml_wgpu_replace_all (kScale, "SRC", "dst");
        case GGML_WGPU_KERNEL_SCALE_PF16: return ggml_wgpu_replace_all (kScalePf16, "SRC", "src0");
        case GGML_WGPU_KERNEL_SCALE_INPLACE_PF16: return ggml_wgpu_replace_all (kScalePf16, "SRC", "dst");
        case GGML_WGPU_KERNEL_ADD_AND_TANH_BACK: return kTanhBack;
        case GGML_WGPU_KERNEL_ADD_AND_TANH_BACK_PF16: return kTanhBackPf16;
        case GGML_WGPU_KERNEL_SUM:
            // Accessor and final store are the only differences between the two sums. The grid
            // cell is not used, so one cell is enough, and further cells would repeat the same
            // total.
            return ggml_wgpu_replace_all (ggml_wgpu_replace_all (kSum, "GET(i)", "get_src0_lin(i)"), "SET",
                                          "set_dst_lin(0u, total)");
        case GGML_WGPU_KERNEL_SUM_PF16:
            return ggml_wgpu_replace_all (ggml_wgpu_replace_all (kSum, "GET(i)", "get_src0_lin_pf16(i)"), "SET",
                                          "set_dst_lin_pf16(0u, total)");
        // Replacing `X -` picks where the old parameter is read. Both forms overwrite the moments
        // in sources 2 and 3, so running a node twice advances them twice.
        case GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP: return ggml_wgpu_replace_all (kAdam, "X -", "get_src0_lin(i) -");
        case GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP_INPLACE:
            return ggml_wgpu_replace_all (kAdam, "X -", "get_dst_lin(i) -");
        // The step is applied to the F32 master, and the destination receives its rounded copy.
        // Near 1.0 halves are about 0.001 apart, so a step of 0.0001 would vanish if it were
        // applied to the half itself. The gradient is read at the destination's word and must
        // share its layout.
        case GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP_PF16: return kAdamPf16;
        // Kernels without a case above get their body from the convolution code.
        default: return ggml_wgpu_conv_kernel_body (k);
    }
}

} // namespace

// Out-of-range values, including GGML_WGPU_KERNEL_COUNT itself, give "none" instead of reading
// past the table.
const char* ggml_wgpu_kernel_name (ggml_wgpu_kernel k)
{
    return k >= 0 && k < GGML_WGPU_KERNEL_COUNT ? kNames[k] : "none";
}

// Must agree with the bodies: those using `g.x * 256u + l` would skip or repeat elements at
// another size, and the sum has exactly 256 partial slots.
int ggml_wgpu_kernel_workgroup_size (ggml_wgpu_kernel k)
{
    switch (k)
    {
        case GGML_WGPU_KERNEL_SILU:
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_STAGE2:
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_STAGE2: return 1;
        default: return 256;
    }
}

std::string ggml_wgpu_kernel_source (ggml_wgpu_kernel k)
{
    std::string body = kernel_body (k);
    // No body means no kernel: the caller gets empty text rather than a module whose entry point
    // calls an undefined `body`.
    if (body.empty())
        return {};
    // WGSL accepts module-scope declarations in any order and tolerates unused functions, so all
    // kernels can share the full preludes. The pipeline must ask for the entry point as `kernel_`
    // followed by the kernel's name.
    return prelude_records() + prelude_linear() + prelude_setters() + prelude_halves() + body
           + entry (ggml_wgpu_kernel_name (k), ggml_wgpu_kernel_workgroup_size (k));
}
