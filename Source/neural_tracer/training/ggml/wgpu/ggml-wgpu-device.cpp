/*
 * Loads the WebGPU library at run time, opens a device on it, mirrors host memory ranges in device
 * buffers and runs graphs of compute nodes over those mirrors. The order is: initialise, register
 * host ranges, upload, run, then download or read back, and finally free. Host pointers serve as
 * tensor addresses throughout, and a lookup turns each into a mirror and an offset. Failures from
 * calls and from library callbacks collect in the device record, which keeps the first message
 * until it is taken. A lost device is a separate, lasting state that makes later transfers and
 * runs fail.
 */
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-device.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

// The view borrows the characters, so the string must outlive the call that receives it; null
// becomes an empty view.
WGPUStringView sv (const char* s) { return WGPUStringView { s, s ? std::strlen (s) : 0 }; }

// Copies the text, so the result stays valid after the library frees its own. A length equal to
// kWgpuStrlen marks a null-terminated string rather than a counted one.
std::string to_string (WGPUStringView v)
{
    if (! v.data)
        return {};
    return v.length == kWgpuStrlen ? std::string (v.data) : std::string (v.data, v.length);
}

// Next multiple of m, which must not be 0: 10 with m = 4 gives 12, and 12 stays 12.
uint64_t round_up (uint64_t v, uint64_t m) { return (v + m - 1) / m * m; }

// Logging state belongs to the process, not to a device. A null callback silences it, and a
// message passes when its level number is at most g_log_level, so 2 lets errors and warnings
// through.
ggml_wgpu_log_fn g_log_callback = nullptr;
int g_log_level = 2;

void log_message (int level, const std::string& text)
{
    if (g_log_callback && level <= g_log_level)
        g_log_callback (level, text.c_str());
}

void on_logging (uint32_t type, WGPUStringView message, void*, void*)
{
    // Dawn's logging types mapped onto the trainer's levels.
    int level = 5;
    // An unlisted type keeps level 5, the least urgent, and is dropped unless the log level is
    // raised.
    switch (type)
    {
        case kWgpuLoggingTypeError: level = 1; break;
        case kWgpuLoggingTypeWarning: level = 2; break;
        case kWgpuLoggingTypeInfo: level = 3; break;
        case kWgpuLoggingTypeVerbose: level = 4; break;
        default: break;
    }
    log_message (level, to_string (message));
}

// There is no caller to return an error to, so it is put in the device record, where ggml_wgpu_run
// and read_device find it through error_count.
void on_uncaptured_error (const WGPUDevice*, uint32_t type, WGPUStringView message, void* userdata1, void*)
{
    std::string text = to_string (message);
    std::printf ("[new_er_log] Error type %u: %s\n", type, text.c_str());
    ggml_wgpu_fail (static_cast<ggml_wgpu_device*> (userdata1), "device error: " + text);
}

// Delivered from our own event processing (the device poll), so the sticky error is only
// touched by the thread that drives the device.
void on_device_lost (const WGPUDevice*, uint32_t reason, WGPUStringView message, void* userdata1, void*)
{
    auto* dev = static_cast<ggml_wgpu_device*> (userdata1);
    if (! dev || ! dev->device)
        return; // released by us at teardown
    // Taking the error does not reset this flag, so a caller that clears the error still cannot
    // use the device by mistake.
    dev->lost = true;
    ggml_wgpu_fail (dev, "device lost: " + to_string (message));
}

// Runs while wait_future waits in ggml_wgpu_device_init, so the adapter is in place when that wait
// returns. A failed request leaves null, which is what the initialiser tests.
void on_adapter (uint32_t status, WGPUAdapter adapter, WGPUStringView message, void* userdata1, void*)
{
    auto* dev = static_cast<ggml_wgpu_device*> (userdata1);
    dev->adapter = status == kWgpuRequestStatusSuccess ? adapter : nullptr;
    if (! dev->adapter)
        log_message (2, "no adapter: " + to_string (message));
}

void on_device (uint32_t status, WGPUDevice device, WGPUStringView message, void* userdata1, void*)
{
    auto* dev = static_cast<ggml_wgpu_device*> (userdata1);
    dev->device = status == kWgpuRequestStatusSuccess ? device : nullptr;
    if (! dev->device)
        log_message (2, "no device: " + to_string (message));
}

// Filled in by on_map while read_device waits. `done` tells a callback that never ran from one
// that reported a failure.
struct map_state
{
    bool done = false;
    bool ok = false;
};

void on_map (uint32_t status, WGPUStringView, void* userdata1, void*)
{
    auto* state = static_cast<map_state*> (userdata1);
    state->done = true;
    state->ok = status == kWgpuMapAsyncStatusSuccess;
    if (! state->ok)
        std::printf ("[compute] buffer_map status=%#.8x\n", status);
}

// Empty on purpose: the wait is on the future itself, and the callback only completes the request.
void on_work_done() {}

// Blocks without a time limit. True means the operation has finished, not that it succeeded;
// callers must also check what its callback stored.
bool wait_future (ggml_wgpu_device* dev, WGPUFuture future)
{
    WGPUFutureWaitInfo info { future, 0 };
    uint32_t status = dev->api.InstanceWaitAny (dev->instance, 1, &info, UINT64_MAX);
    return status == kWgpuWaitStatusSuccess && info.completed;
}

// The caller owns the buffer and must release it; null means that it could not be made.
WGPUBuffer create_buffer (ggml_wgpu_device* dev, const char* label, WGPUFlags usage, uint64_t size)
{
    WGPUBufferDescriptor desc {};
    desc.label = sv (label);
    desc.usage = usage;
    desc.size = size;
    return dev->api.DeviceCreateBuffer (dev->device, &desc);
}

// A lost device accepts work and does none of it: every later call is a failure.
bool usable (ggml_wgpu_device* dev)
{
    // The failure is recorded on each call, so the reason is there again even after an earlier
    // error was taken.
    if (dev->lost)
        ggml_wgpu_fail (dev, "the device was lost");
    return ! dev->lost;
}

// Reads `size` bytes of `src` at `src_offset` into `dst` through a mapped staging buffer.
bool read_device (ggml_wgpu_device* dev, WGPUBuffer src, uint64_t src_offset, void* dst, uint64_t size)
{
    // Checked before the size, so even an empty read fails on a lost device.
    if (! usable (dev))
        return false;
    if (size == 0)
        return true;
    // Buffer copies work in whole words: a read of 10 bytes copies 12 and hands over 10. The extra
    // bytes exist in the source because mirrors are padded to multiples of 256.
    uint64_t staging_size = round_up (size, 4);
    // WebGPU lets a buffer mapped for reading be a copy destination and nothing else, so a storage
    // buffer cannot be mapped directly and its bytes take this detour.
    WGPUBuffer staging = create_buffer (dev, "ph", kWgpuBufferUsageMapRead | kWgpuBufferUsageCopyDst, staging_size);
    if (! staging)
    {
        ggml_wgpu_fail (dev, "no staging buffer for a read");
        return false;
    }
    WGPUCommandEncoderDescriptor edesc { nullptr, sv ("ggml_command_encoder_get_tensor") };
    WGPUCommandEncoder encoder = dev->api.DeviceCreateCommandEncoder (dev->device, &edesc);
    dev->api.CommandEncoderCopyBufferToBuffer (encoder, src, src_offset, staging, 0, staging_size);
    WGPUCommandBufferDescriptor cdesc { nullptr, sv ("command_buffer_get_tensor") };
    WGPUCommandBuffer commands = dev->api.CommandEncoderFinish (encoder, &cdesc);
    dev->api.QueueSubmit (dev->queue, 1, &commands);

    map_state state;
    WGPUBufferMapCallbackInfo info { nullptr, kWgpuCallbackModeWaitAnyOnly, on_map, &state, nullptr };
    // Requested after the submit, so the mapping completes only once the copy into the staging
    // buffer has been done.
    WGPUFuture future = dev->api.BufferMapAsync (staging, kWgpuMapModeRead, 0, staging_size, info);
    bool ok = wait_future (dev, future) && state.done && state.ok;
    const void* mapped = ok ? dev->api.BufferGetConstMappedRange (staging, 0, staging_size) : nullptr;
    if (mapped)
        std::memcpy (dst, mapped, size);
    else
        ggml_wgpu_fail (dev, "a device read could not be mapped");
    // Unmapping ends the life of the mapped pointer, so it has to follow the memcpy.
    if (ok)
        dev->api.BufferUnmap (staging);
    dev->api.CommandBufferRelease (commands);
    dev->api.CommandEncoderRelease (encoder);
    dev->api.BufferDestroy (staging);
    dev->api.BufferRelease (staging);
    // An error still pending from earlier also makes this false, even though the bytes were
    // copied. Callers that want a clean answer must take old errors first.
    return mapped != nullptr && dev->error_count == 0;
}

// Half-open ranges: 0 to 256 and 256 to 512 touch but do not overlap.
bool ranges_overlap (uint64_t a, uint64_t an, uint64_t b, uint64_t bn) { return a < b + bn && b < a + an; }

// The entries are the device's own; lookups hand them out read-only.
void note_touched (const ggml_wgpu_buffer* entry, uint64_t offset, uint64_t nbytes)
{
    // Only chunks of a split range need this, since their overlaps hold the same host bytes twice.
    // An unsplit mirror is the sole device copy and is read back whole.
    if (entry->chunk)
        const_cast<ggml_wgpu_buffer*> (entry)->touched.emplace (offset, nbytes);
}

// $KORVEL_WEBGPU_LIBRARY, else the library bundled beside the binary that holds this code
// (the plug-in, whose folder the host's library search never sees), else the plain name.
std::string default_library()
{
    // A variable that is set but empty counts as unset.
    const char* env = std::getenv ("KORVEL_WEBGPU_LIBRARY");
    if (env && *env)
        return env;
    Dl_info info {};
    // Looking up the address of a function of our own yields the path of the binary that contains
    // it, which for a plug-in is not the host's executable.
    if (dladdr (reinterpret_cast<void*> (&ggml_wgpu_device_init), &info) != 0 && info.dli_fname)
        if (std::string beside = ggml_wgpu_library_beside (info.dli_fname); ! beside.empty())
            return beside;
    return "libwebgpu_wrapper.so";
}

} // namespace

// For "/opt/p/plug.so" this tries "/opt/p/libwebgpu_wrapper.so". Empty when the path has no folder
// part or the library there cannot be read, so the caller can go on to its next choice.
std::string ggml_wgpu_library_beside (const std::string& binary)
{
    const size_t slash = binary.find_last_of ('/');
    if (slash == std::string::npos)
        return {};
    std::string beside = binary.substr (0, slash + 1) + "libwebgpu_wrapper.so";
    return access (beside.c_str(), R_OK) == 0 ? beside : std::string();
}

// Leaves either a full table or an empty one: one unresolved function makes the whole load fail,
// so no later call has to test a pointer.
bool ggml_wgpu_api_load (ggml_wgpu_api& api, const char* path)
{
    api = ggml_wgpu_api {};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer runtimes refuse RTLD_DEEPBIND; nothing of ours clashes with the library's
    // own Abseil and SPIRV-Tools in those builds.
    void* lib = dlopen (path, RTLD_NOW | RTLD_LOCAL);
#else
    // RTLD_LOCAL keeps the library's symbols away from other modules, and RTLD_DEEPBIND makes it
    // prefer its own over same-named ones already loaded, such as another copy of Abseil in the
    // host.
    void* lib = dlopen (path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
#endif
    if (! lib)
        return false;
    using get_proc_fn = void (*(*)(WGPUStringView))();
    auto get_proc = reinterpret_cast<get_proc_fn> (dlsym (lib, "wgpuGetProcAddress"));
    if (! get_proc)
    {
        dlclose (lib);
        return false;
    }
    bool ok = true;
// Asks the library's own lookup first and falls back to the exported symbol. The macro carries on
// after a miss; `ok` remembers it.
#define GGML_WGPU_RESOLVE(ret, name, args)                                                                             \
    api.name = reinterpret_cast<ret (*) args> (get_proc (sv ("wgpu" #name)));                                          \
    if (! api.name)                                                                                                    \
        api.name = reinterpret_cast<ret (*) args> (dlsym (lib, "wgpu" #name));                                         \
    ok = ok && api.name != nullptr;
    GGML_WGPU_PROCS (GGML_WGPU_RESOLVE)
#undef GGML_WGPU_RESOLVE
    if (! ok)
    {
        dlclose (lib);
        api = ggml_wgpu_api {};
        return false;
    }
    api.library = lib;
    return true;
}

// Only clears the table, so objects must be released before this, while their release functions
// can still be reached.
void ggml_wgpu_api_unload (ggml_wgpu_api& api)
{
    // Dawn keeps threads and static state alive past its last object: never unloaded.
    api = ggml_wgpu_api {};
}

// Passes its choice on through environment variables, so it has to run before
// ggml_wgpu_device_init. When the folder holds no readable library it returns false and changes
// nothing.
bool ggml_wgpu_use_runtime_folder (const char* dir)
{
    const std::string root (dir ? dir : "");
    const std::string library = root + "/libwebgpu_wrapper.so", icd = root + "/lvp_icd.json";
    if (root.empty() || access (library.c_str(), R_OK) != 0)
        return false;
    setenv ("KORVEL_WEBGPU_LIBRARY", library.c_str(), 1);
    // The driver description is optional: without it the library is still used, with whatever
    // Vulkan drivers the system offers.
    if (access (icd.c_str(), R_OK) == 0)
    {
        // Newer Vulkan loaders read VK_DRIVER_FILES and older ones only know VK_ICD_FILENAMES, so
        // both are set.
        setenv ("VK_ICD_FILENAMES", icd.c_str(), 1);
        setenv ("VK_DRIVER_FILES", icd.c_str(), 1);
        // Loaded by path first, so the driver and Dawn find them by soname.
        for (const char* so : { "libdrm.so.2", "libdrm_amdgpu.so.1", "libvulkan.so.1" })
        {
            const std::string path = root + "/preload/" + so;
            if (access (path.c_str(), R_OK) == 0)
                dlopen (path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        }
    }
    return true;
}

// KORVEL_GPU_DIR wins and is returned unchecked. Otherwise the parents of the executable are
// searched upwards, nearest first; empty when none fits.
std::string ggml_wgpu_default_runtime_folder()
{
    if (const char* env = std::getenv ("KORVEL_GPU_DIR"); env && *env)
        return env;
    char exe[4096];
    // readlink adds no terminator, so the string below is built from the returned length.
    const ssize_t n = readlink ("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string dir (exe, static_cast<size_t> (n));
    // For "/w/p/build/app" this tries /w/p/build/.cache/gpu, then /w/p/.cache/gpu, then
    // /w/.cache/gpu. It stops before the root or after eight levels, and a folder without the
    // "installed" marker is passed over.
    for (int up = 0; up < 8; ++up)
    {
        const size_t slash = dir.find_last_of ('/');
        if (slash == std::string::npos || slash == 0)
            break;
        dir.resize (slash);
        const std::string candidate = dir + "/.cache/gpu";
        if (access ((candidate + "/installed").c_str(), R_OK) == 0)
            return candidate;
    }
    return {};
}

// ggml_wgpu_device_init sets both the callback and the level, so a caller's own choice must be
// made after it to last.
void wgpuSetLogCallback (ggml_wgpu_log_fn callback) { g_log_callback = callback; }
void wgpuSetLogLevel (int level) { g_log_level = level; }

const char* ggml_wgpu_log_level_name (int level)
{
    switch (level)
    {
        case 1: return "error";
        case 2: return "warn";
        case 3: return "info";
        case 4: return "debug";
        case 5: return "trace";
        default: return "unknown_level";
    }
}

void ggml_wgpu_log_callback (int level, const char* message)
{
    std::fprintf (stderr, "[wgpu] [%s] %s\n", ggml_wgpu_log_level_name (level), message);
}

// Keeps the first message, because later errors are often consequences of it; the rest are only
// counted. A null device is ignored.
void ggml_wgpu_fail (ggml_wgpu_device* dev, const std::string& message)
{
    if (! dev)
        return;
    if (dev->error_count++ == 0)
        dev->first_error = message;
}

// Returns whether there was an error and clears it; `message` may be null when the text is not
// wanted. The lost flag is left alone.
bool ggml_wgpu_take_error (ggml_wgpu_device* dev, std::string* message)
{
    if (dev->error_count == 0)
        return false;
    if (message)
        *message = dev->first_error;
    dev->error_count = 0;
    dev->first_error.clear();
    return true;
}

// Waiting covers the submitted work only. The events are processed afterwards in either case,
// since the device-lost callback is delivered from there.
void wgpuDevicePoll (ggml_wgpu_device* dev, bool wait)
{
    if (wait)
    {
        WGPUQueueWorkDoneCallbackInfo info { nullptr, kWgpuCallbackModeWaitAnyOnly, on_work_done, nullptr, nullptr };
        if (! wait_future (dev, dev->api.QueueOnSubmittedWorkDone (dev->queue, info)))
            ggml_wgpu_fail (dev, "waiting for the device failed");
    }
    dev->api.InstanceProcessEvents (dev->instance);
}

// Returns a ready device, or null with the reason in `why`. Each step that fails goes through
// `fail`, which also releases whatever had been created so far.
ggml_wgpu_device* ggml_wgpu_device_init (const ggml_wgpu_options& options, std::string* why)
{
    if (! KORVEL_GPU)
    {
        if (why)
            *why = "this build has no GPU backends (KORVEL_GPU is off)";
        return nullptr;
    }
    wgpuSetLogCallback (ggml_wgpu_log_callback);
    wgpuSetLogLevel (2);
    auto* dev = new ggml_wgpu_device();
    auto fail = [&] (const char* reason) -> ggml_wgpu_device*
    {
        log_message (3, std::string ("WebGPU unavailable: ") + reason);
        if (why)
            *why = reason;
        // Freed last, because `reason` may point into dev->first_error.
        ggml_wgpu_device_free (dev);
        return nullptr;
    };
    if (! ggml_wgpu_api_load (dev->api, options.library_path ? options.library_path : default_library().c_str()))
        return fail ("the WebGPU library is missing");

    WGPUInstanceDescriptor idesc {};
    // A wait with a timeout needs this capability, and wait_future waits on one future at a time,
    // hence a maximum of 1.
    idesc.capabilities.timedWaitAnyEnable = 1;
    idesc.capabilities.timedWaitAnyMaxCount = 1;
    dev->instance = dev->api.CreateInstance (&idesc);
    if (! dev->instance)
        return fail ("no instance");

    WGPURequestAdapterOptions aopt {};
    aopt.featureLevel = kWgpuFeatureLevelCore;
    aopt.powerPreference = kWgpuPowerPreferenceHighPerformance;
#ifdef __APPLE__
    aopt.backendType = options.backend_type ? options.backend_type : kWgpuBackendTypeMetal;
#else
    aopt.backendType = options.backend_type ? options.backend_type : kWgpuBackendTypeVulkan;
#endif
    WGPURequestAdapterCallbackInfo acb { nullptr, kWgpuCallbackModeWaitAnyOnly, on_adapter, dev, nullptr };
    if (! wait_future (dev, dev->api.InstanceRequestAdapter (dev->instance, &aopt, acb)) || ! dev->adapter)
        return fail ("no adapter");
    // A default request can fall back to the Null backend, which computes nothing.
    WGPUAdapterInfo info {};
    if (dev->api.AdapterGetInfo (dev->adapter, &info) != kWgpuStatusSuccess)
        return fail ("no adapter information");
    // Values are copied out here because AdapterInfoFreeMembers ends the life of the strings in
    // `info`.
    uint32_t backend = info.backendType;
    dev->software_adapter = info.adapterType == kWgpuAdapterTypeCPU;
    dev->adapter_description = to_string (info.device) + " (" + to_string (info.description) + ")";
    dev->api.AdapterInfoFreeMembers (info);
    if (backend == kWgpuBackendTypeNull || backend != aopt.backendType)
        return fail ("the adapter is not the one asked for");

    WGPUDeviceDescriptor ddesc {};
    ddesc.deviceLostCallbackInfo = { nullptr, kWgpuCallbackModeAllowProcessEvents, on_device_lost, dev, nullptr };
    ddesc.uncapturedErrorCallbackInfo = { nullptr, on_uncaptured_error, dev, nullptr };
    WGPURequestDeviceCallbackInfo dcb { nullptr, kWgpuCallbackModeWaitAnyOnly, on_device, dev, nullptr };
    if (! wait_future (dev, dev->api.AdapterRequestDevice (dev->adapter, &ddesc, dcb)) || ! dev->device)
        return fail ("no device");
    dev->api.DeviceSetLoggingCallback (dev->device, { nullptr, on_logging, dev, nullptr });

    // The library must write exactly our 152 bytes of limits.
    alignas (8) unsigned char probe[256];
    std::memset (probe, 0xA5, sizeof probe);
    // The record starts with its chain pointer, which the library may follow, so it must be null
    // and not the fill pattern.
    std::memset (probe, 0, sizeof (void*));
    if (dev->api.DeviceGetLimits (dev->device, reinterpret_cast<WGPULimits*> (probe)) != kWgpuStatusSuccess)
        return fail ("no limits");
    // Bytes beyond our record must still hold the fill pattern; a changed one means the library
    // writes a longer record, and the fields could not be relied on to match.
    for (size_t i = sizeof (WGPULimits); i < sizeof probe; ++i)
        if (probe[i] != 0xA5)
            return fail ("the library's limits record is not ours");
    std::memcpy (&dev->limits, probe, sizeof (WGPULimits));
    // Kernels are written for 256 invocations per workgroup, so a device that allows fewer cannot
    // run them.
    if (dev->limits.maxComputeWorkgroupsPerDimension == 0 || dev->limits.maxBufferSize == 0
        || dev->limits.maxComputeInvocationsPerWorkgroup < 256)
        return fail ("the device's limits are implausible");

    dev->queue = dev->api.DeviceGetQueue (dev->device);
    if (! dev->queue)
        return fail ("no queue");
    // One record slot per node, node n at n * GGML_WGPU_RECORD_SIZE, which is why ggml_wgpu_run
    // refuses more than GGML_WGPU_MAX_NODES nodes.
    dev->tensor_dimension_operation_params =
        create_buffer (dev, "tensor_dimension_operation_params", kWgpuBufferUsageUniform | kWgpuBufferUsageCopyDst,
                       GGML_WGPU_MAX_NODES * GGML_WGPU_RECORD_SIZE);
    if (! dev->tensor_dimension_operation_params)
        return fail ("no uniform buffer");
    // A bind group must fill each binding of the layout, so a source that a node lacks is bound to
    // one of these. The one at binding 5 also serves as scratch between two stages.
    for (int i = 0; i < 6; ++i)
    {
        char label[32];
        std::snprintf (label, sizeof label, "placeholder_buffer_%d", i);
        // copy destination too: a source bound twice is read from a copy in its placeholder
        dev->placeholder_buffers[i] =
            create_buffer (dev, label, kWgpuBufferUsageStorage | kWgpuBufferUsageCopyDst, PLACEHOLDER_BUFFER_SIZE);
        if (! dev->placeholder_buffers[i])
            return fail ("no placeholder buffer");
    }

    // The kernels share this one layout, storage at 0 to 6 and the node's record at 7, so a bind
    // group can be built without regard to the kernel.
    WGPUBindGroupLayoutEntry entries[GGML_WGPU_BINDINGS] {};
    for (int i = 0; i < GGML_WGPU_BINDINGS; ++i)
    {
        entries[i].binding = static_cast<uint32_t> (i);
        entries[i].visibility = kWgpuShaderStageCompute;
        entries[i].buffer.type = i == 7 ? kWgpuBufferBindingTypeUniform : kWgpuBufferBindingTypeStorage;
        entries[i].buffer.minBindingSize = i == 7 ? GGML_WGPU_RECORD_SIZE : 0;
    }
    WGPUBindGroupLayoutDescriptor ldesc { nullptr, sv ("ggml-wgpu-bind-group-layout"), GGML_WGPU_BINDINGS, entries };
    dev->bind_group_layout = dev->api.DeviceCreateBindGroupLayout (dev->device, &ldesc);
    if (! dev->bind_group_layout)
        return fail ("no bind group layout");
    WGPUPipelineLayoutDescriptor pdesc { nullptr, sv ("ggml-wgpu-pipeline-layout"), 1, &dev->bind_group_layout, 0 };
    dev->pipeline_layout = dev->api.DeviceCreatePipelineLayout (dev->device, &pdesc);
    if (! dev->pipeline_layout)
        return fail ("no pipeline layout");

    if (options.compile_kernels)
    {
        for (int k = 0; k < GGML_WGPU_KERNEL_COUNT; ++k)
        {
            std::string source = ggml_wgpu_kernel_source (static_cast<ggml_wgpu_kernel> (k));
            if (source.empty())
                continue; // not written yet: the graph refuses its nodes
            std::string name = ggml_wgpu_kernel_name (static_cast<ggml_wgpu_kernel> (k));
            std::string module_label = "ggml_shader_module_" + name, pipeline_label = "compute_pipeline_" + name,
                        entry = "kernel_" + name;
            // Borrows the text in `source`, which lives until the end of this turn of the loop.
            WGPUShaderSourceWGSL wgsl { { nullptr, kWgpuSTypeShaderSourceWGSL }, { source.data(), source.size() } };
            WGPUShaderModuleDescriptor mdesc { &wgsl.chain, sv (module_label.c_str()) };
            dev->shader_modules[k] = dev->api.DeviceCreateShaderModule (dev->device, &mdesc);
            WGPUComputePipelineDescriptor cdesc {};
            cdesc.label = sv (pipeline_label.c_str());
            cdesc.layout = dev->pipeline_layout;
            cdesc.compute.module = dev->shader_modules[k];
            cdesc.compute.entryPoint = sv (entry.c_str());
            if (dev->shader_modules[k])
                dev->compute_pipelines[k] = dev->api.DeviceCreateComputePipeline (dev->device, &cdesc);
            // Catches a null pipeline and errors already delivered; those that arrive later are
            // caught by the poll after the loop.
            if (! dev->compute_pipelines[k] || dev->error_count)
                return fail (("kernel " + name + " does not compile").c_str());
        }
    }
    wgpuDevicePoll (dev, true);
    if (dev->error_count)
        return fail (dev->first_error.c_str());
    return dev;
}

// Accepts null and a half-built device, testing each object before its release, so the initialiser
// can call it at any step.
void ggml_wgpu_device_free (ggml_wgpu_device* dev)
{
    if (! dev)
        return;
    auto& api = dev->api;
    // Without a library the function table is empty and nothing can have been created.
    if (api.library)
    {
        for (int i = 0; i < dev->n_buffers; ++i)
            if (dev->buffers[i].buffer)
                api.BufferRelease (dev->buffers[i].buffer);
        for (int k = 0; k < GGML_WGPU_KERNEL_COUNT; ++k)
        {
            if (dev->compute_pipelines[k])
                api.ComputePipelineRelease (dev->compute_pipelines[k]);
            if (dev->shader_modules[k])
                api.ShaderModuleRelease (dev->shader_modules[k]);
        }
        if (dev->pipeline_layout)
            api.PipelineLayoutRelease (dev->pipeline_layout);
        if (dev->bind_group_layout)
            api.BindGroupLayoutRelease (dev->bind_group_layout);
        for (auto* b : dev->placeholder_buffers)
            if (b)
                api.BufferRelease (b);
        if (dev->tensor_dimension_operation_params)
            api.BufferRelease (dev->tensor_dimension_operation_params);
        if (dev->queue)
            api.QueueRelease (dev->queue);
        WGPUDevice device = dev->device;
        dev->device = nullptr; // the lost callback that the release fires is ours, not an error
        if (device)
            api.DeviceRelease (device);
        if (dev->adapter)
            api.AdapterRelease (dev->adapter);
        if (dev->instance)
        {
            // Gives pending callbacks their turn while `dev` and the instance still exist.
            api.InstanceProcessEvents (dev->instance);
            api.InstanceRelease (dev->instance);
        }
    }
    ggml_wgpu_api_unload (dev->api);
    delete dev;
}

// Mirrors a host range and copies its present contents to the device. Null data succeeds with
// nothing to do; a full table, a start inside a mirrored range or a size of 0 or less is refused.
// The entry keeps both the name and data pointers, so they must outlive the device. max_size is
// the largest tensor the range will hold and matters only when the range has to be split.
bool ggml_wgpu_add_buffer (ggml_wgpu_device* dev, const char* name, void* data, int64_t size, int64_t max_size)
{
    if (dev->n_buffers >= GGML_WGPU_MAX_BUFFERS)
        return false;
    if (! data)
        return true;
    auto* bytes = static_cast<uint8_t*> (data);
    for (int i = 0; i < dev->n_buffers; ++i)
    {
        const auto& e = dev->buffers[i];
        if (bytes >= e.data && bytes < e.data + e.size)
            return false;
    }
    if (size <= 0)
        return false;
    // Rounded down to 256 so that chunk starts, which are multiples of max_buffer - overlap, are
    // multiples of 256 too.
    const uint64_t max_buffer = dev->limits.maxBufferSize / 256 * 256;
    const uint64_t size_aligned = round_up (static_cast<uint64_t> (size), 256);
    const WGPUFlags usage = kWgpuBufferUsageStorage | kWgpuBufferUsageCopySrc | kWgpuBufferUsageCopyDst;
    auto add_entry = [&] (uint8_t* start, int64_t length, uint64_t buffer_size, uint64_t write_size)
    {
        if (dev->n_buffers >= GGML_WGPU_MAX_BUFFERS)
            return false;
        WGPUBuffer buffer = create_buffer (dev, "storage_buffer", usage, buffer_size);
        if (! buffer)
            return false;
        // Entered in the table before the writes, so ggml_wgpu_device_free will release the
        // buffer.
        dev->buffers[dev->n_buffers++] = { name, start, length, buffer, size_aligned > max_buffer, {} };
        // Writes are whole words: a last partial word goes through a zero-padded copy.
        const uint64_t whole = write_size / 4 * 4;
        if (whole)
            dev->api.QueueWriteBuffer (dev->queue, buffer, 0, start, whole);
        if (write_size > whole)
        {
            uint8_t tail[4] = {};
            std::memcpy (tail, start + whole, write_size - whole);
            dev->api.QueueWriteBuffer (dev->queue, buffer, whole, tail, 4);
        }
        return true;
    };
    if (size_aligned <= max_buffer)
        return add_entry (bytes, size, size_aligned, static_cast<uint64_t> (size));
    // Neighbouring chunks share more than the largest tensor, so one that crosses the end of a
    // chunk lies wholly in the next.
    const uint64_t overlap = round_up (static_cast<uint64_t> (std::max<int64_t> (max_size, 0)), 256) + 256;
    if (overlap >= max_buffer)
        return false; // no chunk could hold such a tensor
    const uint64_t step = max_buffer - overlap;
    // With a max_buffer of 1024, a max_size of 200 and 2000 bytes, overlap and step are both 512
    // and the chunks cover 0 to 1024, 512 to 1536 and 1024 to 2000. If a chunk fails, those before
    // it stay registered.
    for (uint64_t i = 0; i < static_cast<uint64_t> (size); i += step)
    {
        uint64_t length = i + max_buffer <= static_cast<uint64_t> (size) ? max_buffer : size_aligned - i;
        // The last buffer includes padding up to a multiple of 256, but only bytes that exist in
        // the host range are read.
        uint64_t write = std::min<uint64_t> (length, static_cast<uint64_t> (size) - i);
        if (! add_entry (bytes + i,
                         static_cast<int64_t> (std::min<uint64_t> (length, static_cast<uint64_t> (size) - i)), length,
                         write))
            return false;
        // The end is covered; going on to 1536 in the example would add a chunk lying wholly
        // inside the last one.
        if (i + max_buffer >= static_cast<uint64_t> (size))
            break;
    }
    return true;
}

// The whole range must fit in one entry, and the first that holds it wins. With chunks 0 to 1024
// and 512 to 1536, 100 bytes at 900 resolve to the first chunk, but 200 bytes at 900 to the
// second, at offset 388. Ranges from the same address can therefore live in different chunks.
const ggml_wgpu_buffer* ggml_wgpu_find_mirror (const ggml_wgpu_device* dev, const void* data, uint64_t nbytes,
                                               uint64_t* offset)
{
    auto* p = static_cast<const uint8_t*> (data);
    for (int i = 0; i < dev->n_buffers; ++i)
    {
        const auto& e = dev->buffers[i];
        if (p >= e.data && p + nbytes <= e.data + e.size)
        {
            if (offset)
                *offset = static_cast<uint64_t> (p - e.data);
            return e.buffer ? &e : nullptr;
        }
    }
    return nullptr;
}

// Queue writes take whole words, so both the offset in the mirror and the length must be multiples
// of 4. The bytes come from the host address itself.
bool ggml_wgpu_upload (ggml_wgpu_device* dev, const void* data, uint64_t nbytes)
{
    uint64_t offset = 0;
    const ggml_wgpu_buffer* e = ggml_wgpu_find_mirror (dev, data, nbytes, &offset);
    if (! e || offset % 4 || nbytes % 4)
    {
        ggml_wgpu_fail (dev, e ? "an upload is not word-aligned" : "an upload lies in no mirror");
        return false;
    }
    if (! usable (dev))
        return false;
    dev->api.QueueWriteBuffer (dev->queue, e->buffer, offset, data, nbytes);
    note_touched (e, offset, nbytes);
    return true;
}

// Overwrites the host range with the device's copy. Unlike an upload, its length need not be a
// multiple of 4, as read_device rounds the copy up.
bool ggml_wgpu_download (ggml_wgpu_device* dev, void* data, uint64_t nbytes)
{
    uint64_t offset = 0;
    const ggml_wgpu_buffer* e = ggml_wgpu_find_mirror (dev, data, nbytes, &offset);
    if (! e || offset % 4)
    {
        ggml_wgpu_fail (dev, e ? "a download is not word-aligned" : "a download lies in no mirror");
        return false;
    }
    return read_device (dev, e->buffer, offset, data, nbytes);
}

// Restores the host range of each mirror with this name; the pieces of a split range share their
// name and are handled together. An unknown name is an error.
bool ggml_wgpu_read_back_buffer (ggml_wgpu_device* dev, const char* name)
{
    // Chunks of one range overlap: each is copied whole, later chunks over earlier ones, and
    // then every range a chunk was the device copy of comes again from that chunk, so bytes
    // of the overlap that a later chunk holds stale never win.
    bool found = false;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < dev->n_buffers; ++i)
        {
            auto& e = dev->buffers[i];
            if (! e.name || std::strcmp (e.name, name) != 0)
                continue;
            found = true;
            if (! e.buffer)
                return false;
            if (pass == 0 && ! read_device (dev, e.buffer, 0, e.data, static_cast<uint64_t> (e.size)))
                return false;
            // A touched offset counts from the chunk's start, so it serves for the device buffer
            // and for the host pointer alike.
            if (pass == 1)
                for (const auto& [offset, size] : e.touched)
                    if (! read_device (dev, e.buffer, offset, e.data + offset, size))
                        return false;
        }
    }
    if (! found)
        ggml_wgpu_fail (dev, std::string ("no mirror is named ") + name);
    return found;
}

// Checks and resolves the whole graph, records it into one command buffer, submits it and waits
// for the end. The arrays must have n_nodes elements, and row 2 of each record's parameters is
// overwritten here. False leaves the reason in the device record.
bool ggml_wgpu_run (ggml_wgpu_device* dev, int n_nodes, ggml_wgpu_node_record* records,
                    const ggml_wgpu_node_binding (*bindings)[7], const ggml_wgpu_dispatch* dispatches)
{
    if (n_nodes < 0 || n_nodes > GGML_WGPU_MAX_NODES)
    {
        ggml_wgpu_fail (dev, "too many nodes in one graph");
        return false;
    }
    if (! usable (dev))
        return false;
    const uint64_t max_groups = dev->limits.maxComputeWorkgroupsPerDimension;
    // Resolve every node first, so a refused node leaves nothing half-recorded.
    std::vector<WGPUBindGroupEntry> all (static_cast<size_t> (n_nodes) * GGML_WGPU_BINDINGS);
    struct source_copy
    {
        int node;
        WGPUBuffer from;
        uint64_t offset;
        int placeholder;
        uint64_t size;
    };
    std::vector<source_copy> copies;
    for (int n = 0; n < n_nodes; ++n)
    {
        const ggml_wgpu_dispatch& d = dispatches[n];
        // GGML_WGPU_KERNEL_COUNT stands for no kernel, so a node may have one stage, two or none.
        for (ggml_wgpu_kernel k : { d.kernel, d.stage2 })
            if (k != GGML_WGPU_KERNEL_COUNT && (k < 0 || k > GGML_WGPU_KERNEL_COUNT || ! dev->compute_pipelines[k]))
            {
                ggml_wgpu_fail (dev, "a node needs a kernel the device does not have");
                return false;
            }
        for (int a = 0; a < 3; ++a)
        {
            if (d.groups[a] > 0xFFFFFFFFull || d.stage2_groups[a] > 0xFFFFFFFFull)
            {
                ggml_wgpu_fail (dev, "a dispatch is too large");
                return false;
            }
            // The kernels walk the logical grid in row 2 with strides of the real one.
            records[n].p.params[2][a] = static_cast<int32_t> (d.groups[a]);
        }
        records[n].p.params[2][3] = 0;
        // Scratch is the placeholder of binding 5, so a node cannot have both scratch and a source
        // there.
        if (d.scratch_bytes > PLACEHOLDER_BUFFER_SIZE || (d.scratch_bytes > 0 && bindings[n][5].data))
        {
            ggml_wgpu_fail (dev, "a node's scratch does not fit its placeholder");
            return false;
        }
        WGPUBindGroupEntry* e = &all[static_cast<size_t> (n) * GGML_WGPU_BINDINGS];
        for (int b = 0; b < 7; ++b)
        {
            e[b].binding = static_cast<uint32_t> (b);
            const ggml_wgpu_node_binding& nb = bindings[n][b];
            if (! nb.data)
            {
                if (b == GGML_WGPU_DST_BINDING_INDEX)
                {
                    ggml_wgpu_fail (dev, "a node has no destination");
                    return false;
                }
                e[b].buffer = dev->placeholder_buffers[b];
                e[b].size = PLACEHOLDER_BUFFER_SIZE;
                continue;
            }
            uint64_t offset = 0;
            const ggml_wgpu_buffer* m = ggml_wgpu_find_mirror (dev, nb.data, nb.nbytes, &offset);
            if (! m)
            {
                ggml_wgpu_fail (dev, b == GGML_WGPU_DST_BINDING_INDEX ? "a destination lies in no mirror"
                                                                      : "a source lies in no mirror");
                return false;
            }
            // It is the offset within the mirror that counts, not the alignment of the host
            // address.
            if (offset % dev->limits.minStorageBufferOffsetAlignment)
            {
                ggml_wgpu_fail (dev, "a tensor is not aligned for binding");
                return false;
            }
            e[b].buffer = m->buffer;
            e[b].offset = offset;
            note_touched (m, offset, nb.nbytes);
            e[b].size = round_up (nb.nbytes, 4);
            // For x + x, binding 0 stays on the mirror and binding 1 moves to its placeholder. A
            // third use of x would again match binding 0 and move to a placeholder of its own. The
            // destination cannot move, since its result has to land in the mirror.
            for (int c = 0; c < b; ++c)
                if (e[c].buffer == e[b].buffer && ranges_overlap (e[c].offset, e[c].size, e[b].offset, e[b].size))
                {
                    // Storage bindings are writable and may not alias: a source read twice (x + x)
                    // reads its second binding from a copy in its own placeholder.
                    if (b == GGML_WGPU_DST_BINDING_INDEX || e[b].size > PLACEHOLDER_BUFFER_SIZE)
                    {
                        ggml_wgpu_fail (dev, "two bindings of a node overlap");
                        return false;
                    }
                    copies.push_back ({ n, e[b].buffer, e[b].offset, b, e[b].size });
                    e[b].buffer = dev->placeholder_buffers[b];
                    e[b].offset = 0;
                    break;
                }
        }
        e[7].binding = 7;
        e[7].buffer = dev->tensor_dimension_operation_params;
        e[7].offset = static_cast<uint64_t> (n) * GGML_WGPU_RECORD_SIZE;
        e[7].size = GGML_WGPU_RECORD_SIZE;
    }

    // Drops errors left from before, so the result below speaks only for this run.
    ggml_wgpu_take_error (dev);
    // Queue writes take effect before the commands submitted after them, so each node needs its
    // own slot: a single slot rewritten between nodes would show them all the last record.
    if (n_nodes > 0)
        dev->api.QueueWriteBuffer (dev->queue, dev->tensor_dimension_operation_params, 0, records,
                                   static_cast<size_t> (n_nodes) * GGML_WGPU_RECORD_SIZE);
    WGPUCommandEncoderDescriptor edesc { nullptr, sv ("ggml_command_encoder") };
    WGPUCommandEncoder encoder = dev->api.DeviceCreateCommandEncoder (dev->device, &edesc);
    for (int n = 0; n < n_nodes; ++n)
    {
        char label[32];
        std::snprintf (label, sizeof label, "bind_group_%d", n);
        WGPUBindGroupDescriptor bdesc { nullptr, sv (label), dev->bind_group_layout, GGML_WGPU_BINDINGS,
                                        &all[static_cast<size_t> (n) * GGML_WGPU_BINDINGS] };
        WGPUBindGroup group = dev->api.DeviceCreateBindGroup (dev->device, &bdesc);
        // Copies cannot be recorded inside a compute pass. Placed just before their node, they
        // pick up what earlier nodes of the same graph wrote.
        for (const source_copy& c : copies)
            if (c.node == n)
                dev->api.CommandEncoderCopyBufferToBuffer (encoder, c.from, c.offset,
                                                           dev->placeholder_buffers[c.placeholder], 0, c.size);
        std::snprintf (label, sizeof label, "compute_pass_%d", n);
        const ggml_wgpu_dispatch& d = dispatches[n];
        // The stages share a bind group but run in separate passes, so the second sees the scratch
        // that the first has written.
        for (int stage = 0; stage < 2; ++stage)
        {
            ggml_wgpu_kernel k = stage == 0 ? d.kernel : d.stage2;
            if (k == GGML_WGPU_KERNEL_COUNT)
                continue;
            const uint64_t* g = stage == 0 ? d.groups : d.stage2_groups;
            WGPUComputePassDescriptor pdesc { nullptr, sv (label), nullptr };
            WGPUComputePassEncoder pass = dev->api.CommandEncoderBeginComputePass (encoder, &pdesc);
            dev->api.ComputePassEncoderSetPipeline (pass, dev->compute_pipelines[k]);
            dev->api.ComputePassEncoderSetBindGroup (pass, 0, group, 0, nullptr);
            // An empty grid records a pass without a dispatch. A count above the device's limit is
            // clamped here, while the kernel still finds the full count in row 2 of its
            // parameters.
            if (g[0] && g[1] && g[2])
                dev->api.ComputePassEncoderDispatchWorkgroups (pass,
                                                               static_cast<uint32_t> (std::min (g[0], max_groups)),
                                                               static_cast<uint32_t> (std::min (g[1], max_groups)),
                                                               static_cast<uint32_t> (std::min (g[2], max_groups)));
            dev->api.ComputePassEncoderEnd (pass);
            dev->api.ComputePassEncoderRelease (pass);
        }
        dev->api.BindGroupRelease (group);
    }
    WGPUCommandBufferDescriptor cdesc { nullptr, sv ("command_buffer") };
    WGPUCommandBuffer commands = dev->api.CommandEncoderFinish (encoder, &cdesc);
    dev->api.QueueSubmit (dev->queue, 1, &commands);
    dev->api.CommandBufferRelease (commands);
    dev->api.CommandEncoderRelease (encoder);
    // Waits for the work and lets its errors arrive, so error_count is only meaningful after this
    // call.
    wgpuDevicePoll (dev, true);
    return dev->error_count == 0;
}
