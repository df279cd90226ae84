/*
 * Builds the WGSL bodies of the small one-dimensional convolution and of its input, filter and
 * bias gradients, in plain, two-values-per-word and four-lane variants. A kernel id goes in, and
 * out comes text made of a shared prelude and a template whose marker words have been filled in.
 * The bodies use accessors and parameter names they do not define, so the result is not a complete
 * shader. Rows are spread over the 256 invocations of a workgroup, and gradients that reduce a row
 * add the partial sums in invocation 0. Two-stage kernels hand per-batch sums over in the scratch
 * at binding 5, so both stages must index it alike.
 */
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-kernels.h"

namespace
{

// Convolution: source 0 the kernel (OC, IC, nk), 1 the input (input_len, IC, batches),
// 2 the bias, 3 the injected signal; params row 0 stride, padding, dilation, apply_tanh
// (accumulate for the input gradient), row 1 has_bias, has_inject_signal.
const char* kConvCommon = R"(
fn conv_nk() -> u32 { return src_ne(0u, 2u); }
fn conv_ic() -> u32 { return src_ne(0u, 1u); }
fn conv_d0() -> u32 { return u32(param(0u, 2u)); }
fn conv_real_input_len(out_len: u32) -> u32 {
  return u32(param(0u, 0u)) * (out_len - 1u) + conv_d0() * (conv_nk() - 1u) + 1u - 2u * u32(param(0u, 1u));
}
fn conv_finish(v: f32) -> f32 {
  if (param(0u, 3u) != 0) { return tanh(clamp(v, -20.0, 20.0)); }
  return v;
}
fn conv_start(t: u32, oc: u32, b: u32, out_len: u32) -> f32 {
  var out = 0.0;
  if (param(1u, 0u) != 0) { out += get_src2(0u, oc, 0u); }
  if (param(1u, 1u) != 0) { out += get_src3(INJECT, oc, b); }
  return out;
}
fn conv_start_pf16(t: u32, oc: u32, b: u32, out_len: u32) -> f32 {
  var out = 0.0;
  if (param(1u, 0u) != 0) { out += get_src2_pf16(0u, oc, 0u); }
  if (param(1u, 1u) != 0) { out += get_src3_pf16(src_ne(3u, 0u) - out_len + t, oc, b); }
  return out;
}
)";

// Each workgroup step in x covers 256 outputs, so a row of 300 takes two and invocations 44 to 255
// of the second return early. OFFSET skips input samples older than the convolution needs. With
// stride 1, no padding, 3 taps, dilation 4 and 100 outputs the needed length is 99 + 8 + 1 = 108;
// an input of 128 gives offset 20, and output 99 reads samples 119, 123 and 127, the last one in
// the row.
const char* kConv = R"(
fn body(g: vec3<u32>, l: u32) {
  let t = g.x * 256u + l; let oc = g.y; let b = g.z;
  let out_len = dst_ne(0u);
  if (t >= out_len || oc >= dst_ne(1u) || b >= dst_ne(2u)) { return; }
  let offset = OFFSET;
  var out = conv_start(t, oc, b, out_len);
  for (var ik = 0u; ik < conv_nk(); ik++) {
    for (var ic = 0u; ic < conv_ic(); ic++) {
      out += get_src1(offset + t + ik * conv_d0(), ic, b) * get_src0(oc, ic, ik);
    }
  }
  set_dst(t, oc, b, conv_finish(out));
}
)";

// One tap: the last output_len input samples of each row; no tanh.
const char* kConvSimpl = R"(
fn body(g: vec3<u32>, l: u32) {
  let t = g.x * 256u + l; let oc = g.y; let b = g.z;
  let out_len = dst_ne(0u);
  if (t >= out_len) { return; }
  let offset = src_ne(1u, 0u) - out_len;
  var out = conv_start(t, oc, b, out_len);
  for (var ic = 0u; ic < conv_ic(); ic++) { out += get_src1(offset + t, ic, b) * get_src0(oc, ic, 0u); }
  set_dst(t, oc, b, out);
}
)";

// Four outputs per invocation for dilations that are multiples of 4; lanes past the row are 0.
const char* kConvNoOffsets = R"(
fn body(g: vec3<u32>, l: u32) {
  let x = g.x * 256u + l; let oc = g.y; let b = g.z;
  let out_len = dst_ne(0u);
  if (4u * x >= out_len || oc >= dst_ne(1u)) { return; }
  var out = vec4<f32>(0.0);
  if (param(1u, 0u) != 0) { out += vec4<f32>(get_src2(0u, oc, 0u)); }
  if (param(1u, 1u) != 0) { out += get_src3_v4(x + oc * src_nb(3u, 1u) / 4u + b * src_nb(3u, 2u) / 4u); }
  for (var ik = 0u; ik < conv_nk(); ik++) {
    for (var ic = 0u; ic < conv_ic(); ic++) {
      let v = get_src1_v4((4u * x + ik * conv_d0() + b * src_nb(1u, 2u) + ic * src_nb(1u, 1u)) / 4u);
      out += v * get_src0(oc, ic, ik);
    }
  }
  var r = vec4<f32>(0.0);
  for (var j = 0u; j < 4u; j++) { if (4u * x + j < out_len) { r[j] = conv_finish(out[j]); } }
  set_dst_v4(x + oc * tensor_dimension_params.dst.nb[1] / 4u + b * tensor_dimension_params.dst.nb[2] / 4u, r);
}
)";

// Pairs of outputs; the second half of a pair past the row is 0 and reads nothing.
const char* kConvPf16 = R"(
fn body(g: vec3<u32>, l: u32) {
  let x2 = 2u * (g.x * 256u + l); let oc = g.y; let b = g.z;
  let out_len = dst_ne(0u);
  if (x2 >= out_len || oc >= dst_ne(1u) || b >= dst_ne(2u)) { return; }
  let second = x2 + 1u < out_len;
  START
  for (var ik = 0u; ik < conv_nk(); ik++) {
    for (var ic = 0u; ic < conv_ic(); ic++) {
      let k = get_src0_pf16(oc, ic, ik);
      INPUT
    }
  }
  var r = vec2<f32>(conv_finish(out.x), 0.0);
  if (second) { r.y = conv_finish(out.y); }
  set_dst_word(calc_dst_idx(x2, oc, b) / 2u, r);
}
)";

// Fills START in kConvPf16. The second lane is started only when its position lies in the row:
// with 5 outputs the pairs begin at 0, 2 and 4, and the last pair leaves out.y at 0 instead of
// reading the injected signal past its end.
const char* kConvPf16Start = R"(let offset = src_ne(1u, 0u) - conv_real_input_len(out_len);
  var out = vec2<f32>(conv_start_pf16(x2, oc, b, out_len), 0.0);
  if (second) { out.y = conv_start_pf16(x2 + 1u, oc, b, out_len); })";
// Fills INPUT. Each lane fetches its own element because the offset may be odd, in which case the
// two inputs of a pair lie in different words.
const char* kConvPf16Input = R"(out.x += get_src1_pf16(offset + x2 + ik * conv_d0(), ic, b) * k;
      if (second) { out.y += get_src1_pf16(offset + x2 + 1u + ik * conv_d0(), ic, b) * k; })";

// Offset 0 and an even dilation: each input pair and the injected pair are one word.
const char* kConvDivStart = R"(var out = vec2<f32>(0.0);
  if (param(1u, 0u) != 0) { out += vec2<f32>(get_src2_pf16(0u, oc, 0u)); }
  if (param(1u, 1u) != 0) { out += get_src3_word(calc_src_idx(x2, oc, b, 3u) / 2u); })";
// The sum is halved to a word index, so it must be even: x2 always is, and the dilation and
// strides have to be. With x2 = 6, dilation 2, tap 1, input channel 1 and a row stride of 16, (6 +
// 2 + 16) / 2 = word 12, which holds elements 24 and 25, positions 8 and 9 of that row. An odd sum
// would round down and pair the wrong samples.
const char* kConvDivInput =
    R"(let w = get_src1_word((x2 + ik * conv_d0() + b * src_nb(1u, 2u) + ic * src_nb(1u, 1u)) / 2u);
      out.x += w.x * k;
      if (second) { out.y += w.y * k; })";

// Input gradient: source 0 the kernel, 1 the output gradient, 2 the gradient added to.
const char* kBackInput = R"(
fn body(g: vec3<u32>, l: u32) {
  let t = g.x * 256u + l; let ic = g.y; let b = g.z;
  if (t >= dst_ne(0u)) { return; }
  let out_len = src_ne(1u, 0u);
  var out = select(0.0, get_src2(t, ic, b), param(0u, 3u) != 0);
  for (var ik = 0u; ik < conv_nk(); ik++) {
    let o = ik * conv_d0();
    if (o <= t && t < o + out_len) {
      for (var oc = 0u; oc < src_ne(0u, 0u); oc++) { out += get_src0(oc, ic, ik) * get_src1(t - o, oc, b); }
    }
  }
  set_dst(t, ic, b, out);
}
)";

// Works out two neighbouring input positions and writes them as one word; a lane past the row
// stays 0. Tap ik reaches position t only if t - o is an output index. With dilation 4, 2 taps and
// 10 outputs, t = 12 is out of reach of tap 0 but takes output gradient 8 through tap 1. The test
// o <= t has to come before the subtraction, because u32 would wrap.
const char* kBackInputPf16 = R"(
fn body(g: vec3<u32>, l: u32) {
  let x2 = 2u * (g.x * 256u + l); let ic = g.y; let b = g.z;
  let in_len = dst_ne(0u);
  if (x2 >= in_len) { return; }
  let out_len = src_ne(1u, 0u);
  var out = vec2<f32>(0.0);
  for (var j = 0u; j < 2u; j++) {
    let t = x2 + j;
    if (t < in_len) {
      var v = select(0.0, get_src2_pf16(t, ic, b), param(0u, 3u) != 0);
      for (var ik = 0u; ik < conv_nk(); ik++) {
        let o = ik * conv_d0();
        if (o <= t && t < o + out_len) {
          for (var oc = 0u; oc < src_ne(0u, 0u); oc++) { v += get_src0_pf16(oc, ic, ik) * get_src1_pf16(t - o, oc, b); }
        }
      }
      out[j] = v;
    }
  }
  set_dst_word(calc_dst_idx(x2, ic, b) / 2u, out);
}
)";

// Four positions at once for dilations that are multiples of 4.
const char* kBackInputLargeDil = R"(
fn body(g: vec3<u32>, l: u32) {
  let x = g.x * 256u + l; let ic = g.y; let b = g.z;
  let in_len = dst_ne(0u);
  if (4u * x >= in_len) { return; }
  let out_len = src_ne(1u, 0u);
  let at = (b * tensor_dimension_params.dst.nb[2] + ic * tensor_dimension_params.dst.nb[1] + 4u * x) / 4u;
  var out = vec4<f32>(0.0);
  if (param(0u, 3u) != 0) { out = get_src2_v4((b * src_nb(2u, 2u) + ic * src_nb(2u, 1u) + 4u * x) / 4u); }
  for (var ik = 0u; ik < conv_nk(); ik++) {
    let o = ik * conv_d0();
    if (o <= 4u * x && 4u * x < o + out_len) {
      var mask = vec4<f32>(0.0);
      for (var j = 0u; j < 4u; j++) { if (4u * x - o + j < out_len) { mask[j] = 1.0; } }
      for (var oc = 0u; oc < src_ne(0u, 0u); oc++) {
        let gr = get_src1_v4((b * src_nb(1u, 2u) + (4u * x - o) + oc * src_nb(1u, 1u)) / 4u);
        out += get_src0(oc, ic, ik) * gr * mask;
      }
    }
  }
  for (var j = 0u; j < 4u; j++) { if (4u * x + j >= in_len) { out[j] = 0.0; } }
  set_dst_v4(at, out);
}
)";

// Filter gradient: source 0 the forward input, 1 the output gradient; one workgroup per
// result, 256 partial sums added in order by invocation 0.
const char* kFilterCommon = R"(
var<workgroup> partial: array<f32, 256>;
fn filter_offset(out_len: u32) -> u32 {
  let nk = dst_ne(2u);
  let real = u32(param(0u, 0u)) * (out_len - 1u) + u32(param(0u, 2u)) * (nk - 1u) + 1u - 2u * u32(param(0u, 1u));
  return src_ne(0u, 0u) - real;
}
fn filter_partial(oc: u32, ic: u32, ik: u32, b: u32, l: u32, offset: u32) -> f32 {
  let out_len = src_ne(1u, 0u);
  let base = offset + ik * u32(param(0u, 2u));
  var acc = 0.0;
  for (var t = l; t < out_len; t += 256u) { acc += get_src0(base + t, ic, b) * get_src1(t, oc, b); }
  return acc;
}
fn reduce(l: u32, v: f32) -> f32 {
  partial[l] = v;
  workgroupBarrier();
  var total = 0.0;
  if (l == 0u) { for (var k = 0u; k < 256u; k++) { total += partial[k]; } }
  workgroupBarrier();
  return total;
}
)";

// One workgroup yields one filter element. Invocation l sums positions l, l + 256 and so on (for
// 600 outputs, l = 10 takes 10, 266 and 522) over the batches. Each invocation must call reduce,
// even one with nothing to add, because it contains the barriers; only invocation 0 receives the
// total, so only it writes.
const char* kBackFilter = R"(
fn body(g: vec3<u32>, l: u32) {
  COORDS
  var acc = 0.0;
  for (var b = 0u; b < src_ne(0u, 2u); b++) { acc += filter_partial(oc, ic, ik, b, l, OFFSET); }
  let total = reduce(l, acc);
  if (l == 0u) { set_dst(oc, ic, ik, total); }
}
)";

// Per-batch partials into the scratch of binding 5, added in batch order by stage 2.
const char* kBackFilterStage1 = R"(
fn body(g: vec3<u32>, l: u32) {
  let B = src_ne(0u, 2u);
  let ik = g.x; let oc = g.y; let ic = g.z / B; let b = g.z % B;
  let total = reduce(l, filter_partial(oc, ic, ik, b, l, filter_offset(src_ne(1u, 0u))));
  let OC = dst_ne(0u); let IC = dst_ne(1u);
  if (l == 0u) { set_src5_lin(b + B * oc + B * OC * ic + B * OC * IC * ik, total); }
}
)";

// The slot formula must stay the same as the one stage 1 writes with. For B = 2, OC = 4, IC = 3,
// oc = 1, ic = 2 and ik = 1, first = 2 + 16 + 24 = 42, so batches 0 and 1 are read from slots 42
// and 43.
const char* kBackFilterStage2 = R"(
fn body(g: vec3<u32>, l: u32) {
  let B = src_ne(0u, 2u); let OC = dst_ne(0u); let IC = dst_ne(1u);
  let ik = g.x; let oc = g.y; let ic = g.z;
  let first = B * oc + B * OC * ic + B * OC * IC * ik;
  var total = 0.0;
  for (var b = 0u; b < B; b++) { total += get_src5_lin(first + b); }
  set_dst(oc, ic, ik, total);
}
)";

// Two output channels per workgroup; a channel or position past its row adds nothing.
const char* kBackFilterPf16 = R"(
var<workgroup> partial2: array<vec2<f32>, 256>;
fn body(g: vec3<u32>, l: u32) {
  let ik = g.x; let oc0 = 2u * g.y; let ic = g.z;
  let OC = dst_ne(0u);
  let out_len = src_ne(1u, 0u);
  let nk = dst_ne(2u);
  let real = u32(param(0u, 0u)) * (out_len - 1u) + u32(param(0u, 2u)) * (nk - 1u) + 1u - 2u * u32(param(0u, 1u));
  let base = src_ne(0u, 0u) - real + ik * u32(param(0u, 2u));
  var acc = vec2<f32>(0.0);
  for (var b = 0u; b < src_ne(0u, 2u); b++) {
    for (var t = 2u * l; t < out_len; t += 512u) {
      let second = t + 1u < out_len;
      let in0 = get_src0_pf16(base + t, ic, b);
      var in1 = 0.0;
      if (second) { in1 = get_src0_pf16(base + t + 1u, ic, b); }
      for (var c = 0u; c < 2u; c++) {
        if (oc0 + c < OC) {
          let gr = get_src1_word((b * src_nb(1u, 2u) + (oc0 + c) * src_nb(1u, 1u) + t) / 2u);
          acc[c] += in0 * gr.x + select(0.0, in1 * gr.y, second);
        }
      }
    }
  }
  partial2[l] = acc;
  workgroupBarrier();
  if (l == 0u) {
    var total = vec2<f32>(0.0);
    for (var k = 0u; k < 256u; k++) { total += partial2[k]; }
    if (oc0 + 1u >= OC) { total.y = 0.0; }
    set_dst_word(calc_dst_idx(oc0, ic, ik) / 2u, total);
  }
  workgroupBarrier();
}
)";

// Bias gradient: the sum over batches and positions of the output gradient (source 0);
// groups of four are masked at the row's end, so padding never adds.
const char* kBackBias = R"(
var<workgroup> partial: array<f32, 256>;
fn body(g: vec3<u32>, l: u32) {
  let oc = g.x;
  let out_len = src_ne(0u, 0u);
  var acc = 0.0;
  for (var b = 0u; b < src_ne(0u, 2u); b++) {
    for (var t = 4u * l; t < out_len; t += 1024u) {
      for (var j = 0u; j < 4u; j++) { if (t + j < out_len) { acc += GET(t + j, oc, b); } }
    }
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

// One workgroup per output channel and batch, reading four positions at a time, so the row's start
// must be a multiple of 4 elements. For 10 outputs there are 3 vectors, and lanes 2 and 3 of the
// last are zeroed so padding does not enter the sum. The lanes are folded into one number only
// after the partials are added.
const char* kBackBiasStage1 = R"(
var<workgroup> partial4: array<vec4<f32>, 256>;
fn body(g: vec3<u32>, l: u32) {
  let oc = g.x; let b = g.y;
  let out_len = src_ne(0u, 0u);
  let row = (oc * src_nb(0u, 1u) + b * src_nb(0u, 2u)) / 4u;
  var acc = vec4<f32>(0.0);
  for (var i = l; i < (out_len + 3u) / 4u; i += 256u) {
    var v = get_src0_v4(row + i);
    for (var j = 0u; j < 4u; j++) { if (4u * i + j >= out_len) { v[j] = 0.0; } }
    acc += v;
  }
  partial4[l] = acc;
  workgroupBarrier();
  if (l == 0u) {
    var total = vec4<f32>(0.0);
    for (var k = 0u; k < 256u; k++) { total += partial4[k]; }
    set_src5_lin(b + oc * src_ne(0u, 2u), total.x + total.y + total.z + total.w);
  }
  workgroupBarrier();
}
)";

// Finishes what stage 1 left in the scratch: batch b of channel oc is at oc * B + b, so with 3
// batches channel 2 adds slots 6, 7 and 8. Adding them in batch order keeps the floating-point
// result repeatable.
const char* kBackBiasStage2 = R"(
fn body(g: vec3<u32>, l: u32) {
  let oc = g.x; let B = src_ne(0u, 2u);
  var total = 0.0;
  for (var b = 0u; b < B; b++) { total += get_src5_lin(oc * B + b); }
  set_dst(0u, oc, 0u, total);
}
)";

// Fills a marker word of a template. Calls are nested, so text put in by the inner call is
// searched again by the outer one and must not contain the outer marker. Matching relies on case:
// the variable "offset" has to survive the filling of OFFSET.
std::string sub (std::string text, const std::string& from, const std::string& to)
{
    return ggml_wgpu_replace_all (std::move (text), from, to);
}

// The argument becomes the position index into the injected signal inside conv_start, so it may
// use only what is in scope there: t, oc, b, out_len and the accessors.
std::string conv_common (const char* inject) { return sub (kConvCommon, "INJECT", inject); }

} // namespace

// An id without a case here yields an empty string. Which variant suits a node is the caller's
// decision; nothing here checks that the shapes meet a variant's needs.
std::string ggml_wgpu_conv_kernel_body (ggml_wgpu_kernel k)
{
    // Lines the end of a longer injected signal up with the end of the output: with 120 injected
    // samples and 100 outputs, output 0 reads sample 20.
    const char* aligned_inject = "src_ne(3u, 0u) - out_len + t";
    switch (k)
    {
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN:
            return conv_common (aligned_inject)
                   + sub (kConv, "OFFSET", "src_ne(1u, 0u) - conv_real_input_len(out_len)");
        // Offset 0 is right only when the input is exactly as long as the convolution needs; the
        // injected signal is likewise read from its start.
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_NO_OFFSET_SMALL_DIL:
            return conv_common ("t") + sub (kConv, "OFFSET", "0u");
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_SIMPL: return conv_common (aligned_inject) + kConvSimpl;
        // This body reads the bias and injected signal itself, four lanes at a time, and takes
        // only the tap, channel, dilation and finishing helpers from the prelude. The "t" merely
        // keeps the uncalled conv_start valid WGSL.
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_NO_OFFSETS: return conv_common ("t") + kConvNoOffsets;
        // The packed start helper has the end-aligned index written into it, so the argument given
        // here does not affect the result.
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_PF16:
            return conv_common (aligned_inject)
                   + sub (sub (kConvPf16, "START", kConvPf16Start), "INPUT", kConvPf16Input);
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_DIV_NO_OFFS_PF16:
            return conv_common (aligned_inject) + sub (sub (kConvPf16, "START", kConvDivStart), "INPUT", kConvDivInput);
        // The input gradients use only the tap count and dilation helpers of the prelude, so the
        // injection index is again just there to complete the text.
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT: return conv_common ("t") + kBackInput;
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT_PF16: return conv_common ("t") + kBackInputPf16;
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT_LARGE_DIL: return conv_common ("t") + kBackInputLargeDil;
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER:
            return kFilterCommon
                   + sub (sub (kBackFilter, "COORDS", "let ik = g.x; let oc = g.y; let ic = g.z;"), "OFFSET",
                          "filter_offset(src_ne(1u, 0u))");
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_NK1:
            // One tap: workgroup x the output channel, y the input channel.
            return kFilterCommon
                   + sub (sub (kBackFilter, "COORDS", "let ik = 0u; let oc = g.x; let ic = g.y;"), "OFFSET",
                          "src_ne(0u, 0u) - src_ne(1u, 0u)");
        // The conversion to std::string is needed because two plain character pointers cannot be
        // added.
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_STAGE1:
            return kFilterCommon + std::string (kBackFilterStage1);
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_STAGE2: return kBackFilterStage2;
        // Declares its own two-lane partial array and does its own reduction, so it goes without
        // the filter prelude.
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_PF16: return kBackFilterPf16;
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS:
            return sub (sub (kBackBias, "GET", "get_src0"), "SET", "set_dst(0u, oc, 0u, total)");
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_PF16:
            return sub (sub (kBackBias, "GET", "get_src0_pf16"), "SET", "set_dst_pf16(0u, oc, 0u, total)");
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_STAGE1: return kBackBiasStage1;
        case GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_STAGE2: return kBackBiasStage2;
        default: return {};
    }
}
