/*
 * Builds a trainable WaveNet as ggml tensors and graph nodes, and moves its weights to and from
 * the flat list of a model file. Construction runs from the network down through layer arrays and
 * layers to single convolutions, whose parameters get random values that are overwritten when the
 * description carries weights. The forward methods follow the same nesting: an array hands on a
 * head signal and a layer signal, and the next array takes both. Loading, export and counting
 * share one visiting order. The configuration check needs no tensors and belongs before
 * construction, because the constructors take it for granted that the shapes fit together.
 */
#include "neural_tracer/training/Conv1dGGML.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace Tavrin
{

namespace
{
// Keeps the first 63 characters, so a long prefix can lose its suffix, and two names that differ
// only after that point become equal.
std::string tensorName (const std::string& name) { return name.size() > 63 ? name.substr (0, 63) : name; }

// The limit is inclusive. A missing key throws a JSON exception from at(), which
// checkTrainableConfiguration turns into the same kind of user text.
int positiveInt (const nlohmann::json& entry, const char* key, int limit)
{
    const auto& v = entry.at (key);
    if (! v.is_number_integer())
        throw std::runtime_error (std::string ("\"") + key + "\" is not a whole number");
    // Read as 64 bits before the range test: 4294967297 is refused here, while a direct read as
    // int could wrap it to 1.
    const int64_t n = v.get<int64_t>();
    if (n < 1 || n > limit)
        throw std::runtime_error (std::string ("\"") + key + "\" is out of range");
    return static_cast<int> (n);
}

// The draws glibc's rand() gives when nothing has seeded it, kept here because the process's
// own generator is not ours: the VST3 SDK linked beside us seeds it with an address at start-up,
// so a fresh process no longer began from the same weights.
class UnseededRand
{
public:
    // Fills the 31 words from a seed of 1, then throws away 310 steps, so the first value next()
    // returns is the 311th.
    UnseededRand()
    {
        int32_t word = 1;
        state[0] = 1;
        for (int i = 1; i < size; ++i)
        {
            // 16807 * word mod (2^31 - 1) without overflow
            const int32_t hi = word / 127773, lo = word % 127773;
            // 2^31 - 1 equals 127773 * 16807 + 2836, so splitting the word keeps both products
            // within 32 bits, and a negative difference needs the modulus added once. The word 1
            // gives 16807, and that gives 282475249.
            word = 16807 * lo - 2836 * hi;
            if (word < 0)
                word += 2147483647;
            state[i] = static_cast<uint32_t> (word);
        }
        for (int i = 0; i < 10 * size; ++i)
            step();
    }

    int next()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return step();
    }

private:
    // Adds the rear word to the one three places ahead, first state[0] to state[3], and drops the
    // lowest bit, which leaves 0 to 2^31 - 1. The words are unsigned because the sums have to wrap
    // at 2^32. It takes no lock itself: next() holds it, and the constructor runs before the
    // object is shared.
    int step()
    {
        state[front] += state[rear];
        const int result = static_cast<int> (state[front] >> 1);
        front = (front + 1) % size;
        rear = (rear + 1) % size;
        return result;
    }

    static constexpr int size = 31;
    uint32_t state[size] {};
    int front = 3, rear = 0;
    std::mutex mutex;
};

int initialDraw()
{
    // Lives as long as the process, so a second network continues the sequence and starts from
    // other weights than the first.
    static UnseededRand draws;
    return draws.next();
}

// An absent key means 0, which the network reads as no such filter. A configuration that is not an
// object also gives 0 here and fails at the later lookup of "layers".
int irSize (const nlohmann::json& config, const char* key)
{
    if (! config.is_object() || ! config.contains (key))
        return 0;
    return config.at (key).get<int>();
}
} // namespace

// For a tensor of shape (2, 3, 4) the element (1, 0, 2) comes from position 1 * 12 + 0 * 4 + 2 =
// 14. The count is tested before the first write, so a list that is too short leaves this tensor
// and the span untouched. Otherwise the span is advanced by 24, ready for the next tensor.
void importTensorValues (std::span<const float>& values, ggml_tensor* t)
{
    const int64_t n = ggml_nelements (t);
    if (static_cast<int64_t> (values.size()) < n)
        throw std::runtime_error ("The model holds fewer weights than its configuration needs");
    std::size_t k = 0;
    for (int i0 = 0; i0 < t->ne[0]; ++i0)
        for (int i1 = 0; i1 < t->ne[1]; ++i1)
            for (int i2 = 0; i2 < t->ne[2]; ++i2)
                for (int i3 = 0; i3 < t->ne[3]; ++i3)
                    ggml_set_f32_nd (t, i0, i1, i2, i3, values[k++]);
    values = values.subspan (k);
}

// The loops must nest exactly as in importTensorValues, or exported weights would load back into
// other places.
void exportTensorValues (const ggml_tensor* t, std::vector<float>& out)
{
    for (int i0 = 0; i0 < t->ne[0]; ++i0)
        for (int i1 = 0; i1 < t->ne[1]; ++i1)
            for (int i2 = 0; i2 < t->ne[2]; ++i2)
                for (int i3 = 0; i3 < t->ne[3]; ++i3)
                    out.push_back (ggml_get_f32_nd (t, i0, i1, i2, i3));
}

Conv1dGGML::Conv1dGGML (ggml_context* ctx, ggml_allocr* allocator, ggml_type type, const std::string& prefix, int in,
                        int out, int kernel, int d, bool withBias)
    : context (ctx)
    , name (prefix)
    , inChannels (in)
    , outChannels (out)
    , kernelSize (kernel)
    , dilation (d)
    , hasBias (withBias)
{
    // The random range shrinks with the number of inputs each output sums: a kernel of 3 over 16
    // channels gives 1 / sqrt (48), about 0.144. The bias uses the same bound.
    const float bound = 1.0f / std::sqrt (static_cast<float> (kernel * in));
    weight = newParameter (allocator, type, out, in, kernel, prefix + "_filt", bound);
    if (hasBias)
        bias = newParameter (allocator, type, 1, out, 1, prefix + "_bias", bound);
}

ggml_tensor* Conv1dGGML::newParameter (ggml_allocr* allocator, ggml_type type, int64_t e0, int64_t e1, int64_t e2,
                                       const std::string& n, float b)
{
    ggml_tensor* t = ggml_new_tensor_3d (context, type, e0, e1, e2);
    ggml_allocr_alloc (allocator, t);
    // A measuring allocator only works out sizes, so there is no memory to fill, and skipping the
    // draws keeps the measuring pass from shifting the start weights of the real one.
    if (! ggml_allocr_is_measure (allocator))
    {
        std::memset (t->data, 0, ggml_nbytes (t));
        // one generator for the process: a fresh process starts from the same weights
        const float lo = -b, hi = b;
        // The kernel position runs slowest and the output channel fastest, unlike the order of the
        // model file. Changing the nesting would give each element another draw and so change the
        // start weights. The factor scales a draw to 0..1, which maps to -b..b.
        for (int q = 0; q < e2; ++q)
            for (int i = 0; i < e1; ++i)
                for (int o = 0; o < e0; ++o)
                    ggml_set_f32_nd (t, static_cast<int> (o), i, q, 0,
                                     lo + (hi - lo) * static_cast<float> (initialDraw()) * 4.656612873077393e-10f);
    }
    ggml_set_name (t, tensorName (n).c_str());
    ggml_set_param (context, t);
    // The gradient tensor exists only after ggml_set_param, so it is named last.
    ggml_set_name (t->grad, tensorName (n + "_grad").c_str());
    return t;
}

ggml_tensor* Conv1dGGML::forward (ggml_tensor* x, ggml_tensor* inject, bool fusedTanh, int outputLength) const
{
    return ggml_conv_1d_small_kern (context, weight, x, bias, inject, fusedTanh, dilation, outputLength);
}

// The members are built in the order the class declares them, and each takes its random draws
// then, so reordering the declarations changes the start weights.
LayerGGML::LayerGGML (ggml_context* ctx, ggml_allocr* allocator, ggml_type type, const std::string& n,
                      int conditionSize, int channels, int kernelSize, int dilation)
    : context (ctx)
    , name (n)
    , conv (ctx, allocator, type, n + "_conv", channels, channels, kernelSize, dilation, true)
    , inputMixer (ctx, allocator, type, n + "_input_mixer", conditionSize, channels, 1, 1, false)
    , conv1x1 (ctx, allocator, type, n + "_1x1", channels, channels, 1, 1, true)
{
}

// Both projections are built, and draw their random values, before the layers, although the model
// file stores the head projection after them.
LayerArrayGGML::LayerArrayGGML (ggml_context* ctx, ggml_allocr* allocator, ggml_type type, const std::string& n,
                                const nlohmann::json& d)
    : context (ctx)
    , name (n)
    , rechannel (ctx, allocator, type, n + "_rechannel", d.at ("input_size").get<int>(), d.at ("channels").get<int>(),
                 1, 1, false)
    , headRechannel (ctx, allocator, type, n + "_head_rechannel", d.at ("channels").get<int>(),
                     d.at ("head_size").get<int>(), 1, 1, d.at ("head_bias").get<bool>())
{
    const std::vector<int> dilations = d.at ("dilations").get<std::vector<int>>();
    // Records what was really built, for getLayerConfigs. Activation and gating are written as
    // fixed values because the layers here are tanh without gating, whatever the description says.
    config = nlohmann::json { { "input_size", d.at ("input_size").get<int>() },
                              { "condition_size", d.at ("condition_size").get<int>() },
                              { "head_size", d.at ("head_size").get<int>() },
                              { "channels", d.at ("channels").get<int>() },
                              { "kernel_size", d.at ("kernel_size").get<int>() },
                              { "dilations", dilations },
                              { "activation", "Tanh" },
                              { "gated", false },
                              { "head_bias", d.at ("head_bias").get<bool>() } };
    layers.reserve (dilations.size());
    for (std::size_t j = 0; j < dilations.size(); ++j)
        layers.emplace_back (ctx, allocator, type, n + "_layer" + std::to_string (j + 1),
                             config["condition_size"].get<int>(), config["channels"].get<int>(),
                             config["kernel_size"].get<int>(), dilations[j]);
}

// Each layer shortens the signal by dilation * (kernel - 1). With a kernel of 3 and dilations 1, 2
// and 4 that is 2 * 7 + 1 = 15 samples for one output.
int64_t LayerArrayGGML::getReceptiveField() const
{
    int64_t sum = 0;
    for (const auto& d : config["dilations"])
        sum += d.get<int64_t>();
    return (config["kernel_size"].get<int64_t>() - 1) * sum + 1;
}

std::pair<ggml_tensor*, ggml_tensor*> LayerArrayGGML::forward (ggml_tensor* x, ggml_tensor* c, ggml_tensor* headIn,
                                                               bool hasHeadIn) const
{
    ggml_tensor* h = rechannel.forward (x);
    // The length left after the last layer, to which the head sum is trimmed: 100 samples and a
    // receptive field of 15 leave 86, the layers giving 98, 94 and 86.
    const int64_t headLen = x->ne[0] - (getReceptiveField() - 1);
    ggml_tensor* head = hasHeadIn ? headIn : nullptr;
    for (const auto& layer : layers)
    {
        // The condition keeps its full length through the whole array, so the mixer is asked for
        // just the m positions this layer's convolution produces, and the two can be added.
        const int m = static_cast<int> (h->ne[0] - layer.conv.dilation * (layer.conv.kernelSize - 1));
        ggml_tensor* mix = layer.inputMixer.forward (c, nullptr, false, m);
        ggml_tensor* z = layer.conv.forward (h, mix, true);
        // The old h goes in as the injected signal and forms the residual path; the result becomes
        // the next layer's input, while z goes to the head.
        h = layer.conv1x1.forward (z, h);
        // In the first array there is no head input, so the first layer's output starts the sum.
        head = head == nullptr ? z : ggml_add_and_trim (context, head, z, headLen);
    }
    return { headRechannel.forward (head), h };
}

WaveNetGGML::WaveNetGGML (ggml_type type, ggml_context* ctx, ggml_allocr* allocator, const nlohmann::json& description)
    : context (ctx)
{
    const nlohmann::json& config = description.at ("config");
    const int postSize = irSize (config, "post_ir_size");
    const int preSize = irSize (config, "pre_ir_size");
    const auto& layersJson = config.at ("layers");
    // Tested by hand because a range-for over a JSON object would walk its values and accept the
    // wrong type.
    if (! layersJson.is_array())
        throw nlohmann::json::type_error::create (
            302, std::string ("type must be array, but is ") + layersJson.type_name(), &layersJson);
    const float scale = config.at ("head_scale").get<float>();

    layerArrays.reserve (layersJson.size());
    int i = 1;
    for (const auto& entry : layersJson)
        layerArrays.emplace_back (ctx, allocator, type, "ls" + std::to_string (i++), entry);

    headScale = ggml_new_tensor_1d (ctx, type, 1);
    ggml_set_name (headScale, "head_scale");
    ggml_allocr_alloc (allocator, headScale);
    const bool measuring = ggml_allocr_is_measure (allocator);
    if (! measuring)
    {
        // This value comes from "head_scale" in the configuration. If the description has weights,
        // the flat list holds the scale as well, and that one replaces it.
        std::memset (headScale->data, 0, ggml_nbytes (headScale));
        ggml_set_f32_1d (headScale, scale);
    }
    if (postSize != 0)
        postIR = std::make_unique<Conv1dGGML> (ctx, allocator, type, "post_ir", 1, 1, postSize, 1, false);
    if (preSize != 0)
        preIR = std::make_unique<Conv1dGGML> (ctx, allocator, type, "pre_ir", 1, 1, preSize, 1, false);

    // Without weights the random values stay as the starting point. With them the draws have still
    // been taken, so loading a model also moves the generator on.
    if (description.contains ("weights") && ! measuring)
    {
        const auto& w = description["weights"];
        if (! w.is_array())
            throw nlohmann::json::type_error::create (302, std::string ("type must be array, but is ") + w.type_name(),
                                                      &w);
        std::vector<float> flat;
        flat.reserve (w.size());
        for (const auto& v : w)
            flat.push_back (static_cast<float> (v.get<double>()));
        std::span<const float> rest (flat);
        visitInWeightOrder ([&rest] (ggml_tensor* t) { importTensorValues (rest, t); });
    }
}

// The one definition of the flat order: pre filter, arrays, head scale, post filter, with absent
// filters and biases skipped. Import, export and count all go through it, so a change here alters
// the file layout for all three at once.
template <class Visit>
void WaveNetGGML::visitInWeightOrder (Visit&& visit) const
{
    auto conv = [&visit] (const Conv1dGGML& c)
    {
        visit (c.weight);
        if (c.bias != nullptr)
            visit (c.bias);
    };
    if (preIR)
        conv (*preIR);
    for (const auto& array : layerArrays)
    {
        conv (array.rechannel);
        for (const auto& layer : array.layers)
        {
            conv (layer.conv);
            conv (layer.inputMixer);
            conv (layer.conv1x1);
        }
        conv (array.headRechannel);
    }
    visit (headScale);
    if (postIR)
        conv (*postIR);
}

ggml_tensor* WaveNetGGML::forward (ggml_tensor* input) const
{
    ggml_tensor* c = preIR ? preIR->forward (input) : input;
    ggml_tensor* x = c;
    ggml_tensor* head = nullptr;
    bool hasHead = false;
    for (const auto& array : layerArrays)
    {
        // The array's head output enters the next array's head sum, so its head size must equal
        // that array's channels. The condition c stays the same for every array.
        std::tie (head, x) = array.forward (x, c, head, hasHead);
        hasHead = true;
    }
    ggml_tensor* y = ggml_scale_impl (context, head, headScale, false);
    return postIR ? postIR->forward (y) : y;
}

int64_t WaveNetGGML::getReceptiveField() const
{
    // Stages in series add their fields less one: arrays of 15 and 15 give 1 + 14 + 14 = 29, and a
    // post filter of 100 taps makes it 128.
    int64_t r = preIR ? preIR->kernelSize : 1;
    for (const auto& array : layerArrays)
        r += array.getReceptiveField() - 1;
    if (postIR)
        r += postIR->kernelSize - 1;
    return r;
}

std::vector<float> WaveNetGGML::getWeights() const
{
    std::vector<float> out;
    out.reserve (getWeightCount());
    visitInWeightOrder ([&out] (const ggml_tensor* t) { exportTensorValues (t, out); });
    return out;
}

// Needs only the tensor shapes, so it also works on a network built against a measuring allocator,
// unlike getWeights, which reads the data.
uint64_t WaveNetGGML::getWeightCount() const
{
    uint64_t n = 0;
    visitInWeightOrder ([&n] (const ggml_tensor* t) { n += static_cast<uint64_t> (ggml_nelements (t)); });
    return n;
}

std::vector<nlohmann::json> WaveNetGGML::getLayerConfigs() const
{
    std::vector<nlohmann::json> out;
    for (const auto& array : layerArrays)
        out.push_back (array.config);
    return out;
}

// Type tests come before the reads that rely on them, and the first problem found ends the check.
// Missing keys surface as JSON exceptions from at().
void checkTrainableConfiguration (const nlohmann::json& config)
{
    try
    {
        if (! config.is_object())
            throw std::runtime_error ("the configuration is not a JSON object");
        const auto& layers = config.at ("layers");
        if (! layers.is_array() || layers.empty() || layers.size() > 8)
            throw std::runtime_error ("it needs one to eight layer arrays");
        if (! config.at ("head_scale").is_number())
            throw std::runtime_error ("\"head_scale\" is not a number");
        for (const char* key : { "pre_ir_size", "post_ir_size" })
            if (config.contains (key))
            {
                const auto& v = config[key];
                if (! v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 8192)
                    throw std::runtime_error (std::string ("\"") + key + "\" is out of range");
            }
        // The network's input is one channel, so the first array must have an input size of 1.
        // After that each array must take as many channels as the one before it has.
        int previousChannels = 1, totalLayers = 0;
        for (std::size_t i = 0; i < layers.size(); ++i)
        {
            const auto& a = layers[i];
            if (! a.is_object())
                throw std::runtime_error ("a layer array is not an object");
            const int input = positiveInt (a, "input_size", 1024);
            const int condition = positiveInt (a, "condition_size", 1024);
            const int channels = positiveInt (a, "channels", 256);
            const int head = positiveInt (a, "head_size", 256);
            positiveInt (a, "kernel_size", 64);
            // the trainer builds tanh layers without gating: a model of another kind would
            // be trained as something it is not
            if (a.contains ("activation") && a["activation"] != "Tanh")
                throw std::runtime_error ("only \"Tanh\" layers can be trained");
            if (a.contains ("gated") && a["gated"] != false)
                throw std::runtime_error ("gated layers cannot be trained");
            if (! a.at ("head_bias").is_boolean())
                throw std::runtime_error ("\"head_bias\" is not true or false");
            const auto& dilations = a.at ("dilations");
            if (! dilations.is_array() || dilations.empty() || dilations.size() > 64)
                throw std::runtime_error ("\"dilations\" needs one to 64 entries");
            for (const auto& d : dilations)
                if (! d.is_number_integer() || d.get<int64_t>() < 1 || d.get<int64_t>() > 65536)
                    throw std::runtime_error ("a dilation is out of range");
            // Eight arrays of 64 dilations would pass the single limits, so the sum is kept too:
            // 40 and 30 layers are each allowed, but 70 together are refused.
            totalLayers += static_cast<int> (dilations.size());
            if (condition != 1)
                throw std::runtime_error ("the condition must be one channel");
            if (input != previousChannels)
                throw std::runtime_error ("layer array " + std::to_string (i + 1)
                                          + "'s input size does not match what feeds it");
            const bool last = i + 1 == layers.size();
            // Looks ahead before the next entry has been checked itself. If its "channels" is
            // missing, the -1 can never equal a head size, so the mismatch is reported here.
            if (! last && head != layers[i + 1].value ("channels", -1))
                throw std::runtime_error ("layer array " + std::to_string (i + 1)
                                          + "'s head size does not match the next array's channels");
            if (last && head != 1)
                throw std::runtime_error ("the last head size must be 1");
            previousChannels = channels;
        }
        // the graphs have room for a bounded number of nodes
        if (totalLayers > 64)
            throw std::runtime_error ("it has more layers than the trainer can hold");
    }
    catch (const nlohmann::json::exception& e)
    {
        // JSON exceptions do not derive from std::runtime_error, so they need a handler of their
        // own to reach the caller as the promised type.
        throw std::runtime_error (std::string ("The network configuration cannot be used: ") + e.what());
    }
    catch (const std::runtime_error& e)
    {
        throw std::runtime_error (std::string ("The network configuration cannot be used: ") + e.what());
    }
}

} // namespace Tavrin
