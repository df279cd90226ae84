#pragma once
// Our own declarations of the part of the WebGPU native interface we use, matching the
// mid-2025 Dawn that the bundled libwebgpu_wrapper.so is built from. The library is loaded
// at run time, so the plug-in starts and trains on the CPU where it is missing.

#include <cstddef>
#include <cstdint>

extern "C"
{
    typedef struct WGPUInstanceImpl* WGPUInstance;
    typedef struct WGPUAdapterImpl* WGPUAdapter;
    typedef struct WGPUDeviceImpl* WGPUDevice;
    typedef struct WGPUQueueImpl* WGPUQueue;
    typedef struct WGPUBufferImpl* WGPUBuffer;
    typedef struct WGPUBindGroupImpl* WGPUBindGroup;
    typedef struct WGPUBindGroupLayoutImpl* WGPUBindGroupLayout;
    typedef struct WGPUPipelineLayoutImpl* WGPUPipelineLayout;
    typedef struct WGPUShaderModuleImpl* WGPUShaderModule;
    typedef struct WGPUComputePipelineImpl* WGPUComputePipeline;
    typedef struct WGPUCommandEncoderImpl* WGPUCommandEncoder;
    typedef struct WGPUCommandBufferImpl* WGPUCommandBuffer;
    typedef struct WGPUComputePassEncoderImpl* WGPUComputePassEncoder;

    typedef uint32_t WGPUBool;
    typedef uint64_t WGPUFlags;

    struct WGPUStringView
    {
        const char* data;
        size_t length;
    };
    constexpr size_t kWgpuStrlen = SIZE_MAX;

    struct WGPUChainedStruct
    {
        WGPUChainedStruct* next;
        uint32_t sType;
    };
    constexpr uint32_t kWgpuSTypeShaderSourceWGSL = 2;

    struct WGPUFuture
    {
        uint64_t id;
    };
    struct WGPUFutureWaitInfo
    {
        WGPUFuture future;
        WGPUBool completed;
    };

    // Enumerations, as their numbers.
    constexpr uint32_t kWgpuCallbackModeWaitAnyOnly = 1;
    constexpr uint32_t kWgpuCallbackModeAllowProcessEvents = 2;
    constexpr uint32_t kWgpuCallbackModeAllowSpontaneous = 3;
    constexpr uint32_t kWgpuStatusSuccess = 1;
    constexpr uint32_t kWgpuWaitStatusSuccess = 1;
    constexpr uint32_t kWgpuRequestStatusSuccess = 1;
    constexpr uint32_t kWgpuMapAsyncStatusSuccess = 1;
    constexpr uint32_t kWgpuFeatureLevelCore = 2;
    constexpr uint32_t kWgpuPowerPreferenceHighPerformance = 2;
    constexpr uint32_t kWgpuBackendTypeNull = 1;
    constexpr uint32_t kWgpuBackendTypeMetal = 5;
    constexpr uint32_t kWgpuBackendTypeVulkan = 6;
    constexpr uint32_t kWgpuAdapterTypeCPU = 3;
    constexpr uint32_t kWgpuBufferBindingTypeUniform = 2;
    constexpr uint32_t kWgpuBufferBindingTypeStorage = 3;
    constexpr uint32_t kWgpuErrorTypeNoError = 1;
    constexpr uint32_t kWgpuLoggingTypeVerbose = 1;
    constexpr uint32_t kWgpuLoggingTypeInfo = 2;
    constexpr uint32_t kWgpuLoggingTypeWarning = 3;
    constexpr uint32_t kWgpuLoggingTypeError = 4;
    constexpr WGPUFlags kWgpuBufferUsageMapRead = 0x1;
    constexpr WGPUFlags kWgpuBufferUsageCopySrc = 0x4;
    constexpr WGPUFlags kWgpuBufferUsageCopyDst = 0x8;
    constexpr WGPUFlags kWgpuBufferUsageUniform = 0x40;
    constexpr WGPUFlags kWgpuBufferUsageStorage = 0x80;
    constexpr WGPUFlags kWgpuMapModeRead = 0x1;
    constexpr WGPUFlags kWgpuShaderStageCompute = 0x4;

    struct WGPUInstanceCapabilities
    {
        WGPUChainedStruct* nextInChain;
        WGPUBool timedWaitAnyEnable;
        size_t timedWaitAnyMaxCount;
    };
    struct WGPUInstanceDescriptor
    {
        WGPUChainedStruct* nextInChain;
        WGPUInstanceCapabilities capabilities;
    };

    struct WGPURequestAdapterOptions
    {
        WGPUChainedStruct* nextInChain;
        uint32_t featureLevel;
        uint32_t powerPreference;
        WGPUBool forceFallbackAdapter;
        uint32_t backendType;
        void* compatibleSurface;
    };
    typedef void (*WGPURequestAdapterCallback) (uint32_t status, WGPUAdapter adapter, WGPUStringView message,
                                                void* userdata1, void* userdata2);
    struct WGPURequestAdapterCallbackInfo
    {
        WGPUChainedStruct* nextInChain;
        uint32_t mode;
        WGPURequestAdapterCallback callback;
        void* userdata1;
        void* userdata2;
    };

    // Only the leading fields are read; the library may know more trailing ones.
    struct WGPUAdapterInfo
    {
        WGPUChainedStruct* nextInChain;
        WGPUStringView vendor;
        WGPUStringView architecture;
        WGPUStringView device;
        WGPUStringView description;
        uint32_t backendType;
        uint32_t adapterType;
        uint32_t vendorID;
        uint32_t deviceID;
        uint32_t reserved[8];
    };

    // 152 bytes, checked at run time against what the library writes.
    struct WGPULimits
    {
        WGPUChainedStruct* nextInChain;
        uint32_t maxTextureDimension1D;
        uint32_t maxTextureDimension2D;
        uint32_t maxTextureDimension3D;
        uint32_t maxTextureArrayLayers;
        uint32_t maxBindGroups;
        uint32_t maxBindGroupsPlusVertexBuffers;
        uint32_t maxBindingsPerBindGroup;
        uint32_t maxDynamicUniformBuffersPerPipelineLayout;
        uint32_t maxDynamicStorageBuffersPerPipelineLayout;
        uint32_t maxSampledTexturesPerShaderStage;
        uint32_t maxSamplersPerShaderStage;
        uint32_t maxStorageBuffersPerShaderStage;
        uint32_t maxStorageTexturesPerShaderStage;
        uint32_t maxUniformBuffersPerShaderStage;
        uint64_t maxUniformBufferBindingSize;
        uint64_t maxStorageBufferBindingSize;
        uint32_t minUniformBufferOffsetAlignment;
        uint32_t minStorageBufferOffsetAlignment;
        uint32_t maxVertexBuffers;
        uint64_t maxBufferSize;
        uint32_t maxVertexAttributes;
        uint32_t maxVertexBufferArrayStride;
        uint32_t maxInterStageShaderVariables;
        uint32_t maxColorAttachments;
        uint32_t maxColorAttachmentBytesPerSample;
        uint32_t maxComputeWorkgroupStorageSize;
        uint32_t maxComputeInvocationsPerWorkgroup;
        uint32_t maxComputeWorkgroupSizeX;
        uint32_t maxComputeWorkgroupSizeY;
        uint32_t maxComputeWorkgroupSizeZ;
        uint32_t maxComputeWorkgroupsPerDimension;
        uint32_t maxImmediateSize;
    };
    static_assert (sizeof (WGPULimits) == 152, "WGPULimits layout");

    struct WGPUQueueDescriptor
    {
        WGPUChainedStruct* nextInChain;
        WGPUStringView label;
    };
    typedef void (*WGPUDeviceLostCallback) (const WGPUDevice* device, uint32_t reason, WGPUStringView message,
                                            void* userdata1, void* userdata2);
    struct WGPUDeviceLostCallbackInfo
    {
        WGPUChainedStruct* nextInChain;
        uint32_t mode;
        WGPUDeviceLostCallback callback;
        void* userdata1;
        void* userdata2;
    };
    typedef void (*WGPUUncapturedErrorCallback) (const WGPUDevice* device, uint32_t type, WGPUStringView message,
                                                 void* userdata1, void* userdata2);
    struct WGPUUncapturedErrorCallbackInfo
    {
        WGPUChainedStruct* nextInChain;
        WGPUUncapturedErrorCallback callback;
        void* userdata1;
        void* userdata2;
    };
    struct WGPUDeviceDescriptor
    {
        WGPUChainedStruct* nextInChain;
        WGPUStringView label;
        size_t requiredFeatureCount;
        const uint32_t* requiredFeatures;
        const WGPULimits* requiredLimits;
        WGPUQueueDescriptor defaultQueue;
        WGPUDeviceLostCallbackInfo deviceLostCallbackInfo;
        WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
    };
    typedef void (*WGPURequestDeviceCallback) (uint32_t status, WGPUDevice device, WGPUStringView message,
                                               void* userdata1, void* userdata2);
    struct WGPURequestDeviceCallbackInfo
    {
        WGPUChainedStruct* nextInChain;
        uint32_t mode;
        WGPURequestDeviceCallback callback;
        void* userdata1;
        void* userdata2;
    };

    typedef void (*WGPULoggingCallback) (uint32_t type, WGPUStringView message, void* userdata1, void* userdata2);
    struct WGPULoggingCallbackInfo
    {
        WGPUChainedStruct* nextInChain;
        WGPULoggingCallback callback;
        void* userdata1;
        void* userdata2;
    };

    struct WGPUBufferDescriptor
    {
        WGPUChainedStruct* nextInChain;
        WGPUStringView label;
        WGPUFlags usage;
        uint64_t size;
        WGPUBool mappedAtCreation;
    };
    typedef void (*WGPUBufferMapCallback) (uint32_t status, WGPUStringView message, void* userdata1, void* userdata2);
    struct WGPUBufferMapCallbackInfo
    {
        WGPUChainedStruct* nextInChain;
        uint32_t mode;
        WGPUBufferMapCallback callback;
        void* userdata1;
        void* userdata2;
    };
    // The work-done callback's arguments changed between header versions; ours reads none.
    typedef void (*WGPUQueueWorkDoneCallback)();
    struct WGPUQueueWorkDoneCallbackInfo
    {
        WGPUChainedStruct* nextInChain;
        uint32_t mode;
        WGPUQueueWorkDoneCallback callback;
        void* userdata1;
        void* userdata2;
    };

    struct WGPUBufferBindingLayout
    {
        WGPUChainedStruct* nextInChain;
        uint32_t type;
        WGPUBool hasDynamicOffset;
        uint64_t minBindingSize;
    };
    struct WGPUSamplerBindingLayout
    {
        WGPUChainedStruct* nextInChain;
        uint32_t type;
    };
    struct WGPUTextureBindingLayout
    {
        WGPUChainedStruct* nextInChain;
        uint32_t sampleType;
        uint32_t viewDimension;
        WGPUBool multisampled;
    };
    struct WGPUStorageTextureBindingLayout
    {
        WGPUChainedStruct* nextInChain;
        uint32_t access;
        uint32_t format;
        uint32_t viewDimension;
    };
    struct WGPUBindGroupLayoutEntry
    {
        WGPUChainedStruct* nextInChain;
        uint32_t binding;
        WGPUFlags visibility;
        uint32_t bindingArraySize;
        WGPUBufferBindingLayout buffer;
        WGPUSamplerBindingLayout sampler;
        WGPUTextureBindingLayout texture;
        WGPUStorageTextureBindingLayout storageTexture;
    };
    struct WGPUBindGroupLayoutDescriptor
    {
        WGPUChainedStruct* nextInChain;
        WGPUStringView label;
        size_t entryCount;
        const WGPUBindGroupLayoutEntry* entries;
    };
    struct WGPUPipelineLayoutDescriptor
    {
        WGPUChainedStruct* nextInChain;
        WGPUStringView label;
        size_t bindGroupLayoutCount;
        const WGPUBindGroupLayout* bindGroupLayouts;
        uint32_t immediateSize;
    };
    struct WGPUBindGroupEntry
    {
        WGPUChainedStruct* nextInChain;
        uint32_t binding;
        WGPUBuffer buffer;
        uint64_t offset;
        uint64_t size;
        void* sampler;
        void* textureView;
    };
    struct WGPUBindGroupDescriptor
    {
        WGPUChainedStruct* nextInChain;
        WGPUStringView label;
        WGPUBindGroupLayout layout;
        size_t entryCount;
        const WGPUBindGroupEntry* entries;
    };
    struct WGPUShaderModuleDescriptor
    {
        WGPUChainedStruct* nextInChain;
        WGPUStringView label;
    };
    struct WGPUShaderSourceWGSL
    {
        WGPUChainedStruct chain;
        WGPUStringView code;
    };
    struct WGPUComputeState
    {
        WGPUChainedStruct* nextInChain;
        WGPUShaderModule module;
        WGPUStringView entryPoint;
        size_t constantCount;
        const void* constants;
    };
    struct WGPUComputePipelineDescriptor
    {
        WGPUChainedStruct* nextInChain;
        WGPUStringView label;
        WGPUPipelineLayout layout;
        WGPUComputeState compute;
    };
    struct WGPUCommandEncoderDescriptor
    {
        WGPUChainedStruct* nextInChain;
        WGPUStringView label;
    };
    struct WGPUCommandBufferDescriptor
    {
        WGPUChainedStruct* nextInChain;
        WGPUStringView label;
    };
    struct WGPUComputePassDescriptor
    {
        WGPUChainedStruct* nextInChain;
        WGPUStringView label;
        const void* timestampWrites;
    };

} // extern "C"

// The entry points, found through wgpuGetProcAddress in a library loaded with RTLD_LOCAL and
// RTLD_DEEPBIND (it carries its own copies of Abseil and SPIRV-Tools).
struct ggml_wgpu_api
{
    void* library = nullptr;
#define GGML_WGPU_PROCS(X)                                                                                             \
    X (WGPUInstance, CreateInstance, (const WGPUInstanceDescriptor*))                                                  \
    X (WGPUFuture, InstanceRequestAdapter,                                                                             \
       (WGPUInstance, const WGPURequestAdapterOptions*, WGPURequestAdapterCallbackInfo))                               \
    X (uint32_t, InstanceWaitAny, (WGPUInstance, size_t, WGPUFutureWaitInfo*, uint64_t))                               \
    X (void, InstanceProcessEvents, (WGPUInstance))                                                                    \
    X (void, InstanceRelease, (WGPUInstance))                                                                          \
    X (uint32_t, AdapterGetInfo, (WGPUAdapter, WGPUAdapterInfo*))                                                      \
    X (void, AdapterInfoFreeMembers, (WGPUAdapterInfo))                                                                \
    X (WGPUFuture, AdapterRequestDevice, (WGPUAdapter, const WGPUDeviceDescriptor*, WGPURequestDeviceCallbackInfo))    \
    X (void, AdapterRelease, (WGPUAdapter))                                                                            \
    X (uint32_t, DeviceGetLimits, (WGPUDevice, WGPULimits*))                                                           \
    X (WGPUQueue, DeviceGetQueue, (WGPUDevice))                                                                        \
    X (void, DeviceSetLoggingCallback, (WGPUDevice, WGPULoggingCallbackInfo))                                          \
    X (WGPUBuffer, DeviceCreateBuffer, (WGPUDevice, const WGPUBufferDescriptor*))                                      \
    X (WGPUBindGroupLayout, DeviceCreateBindGroupLayout, (WGPUDevice, const WGPUBindGroupLayoutDescriptor*))           \
    X (WGPUPipelineLayout, DeviceCreatePipelineLayout, (WGPUDevice, const WGPUPipelineLayoutDescriptor*))              \
    X (WGPUShaderModule, DeviceCreateShaderModule, (WGPUDevice, const WGPUShaderModuleDescriptor*))                    \
    X (WGPUComputePipeline, DeviceCreateComputePipeline, (WGPUDevice, const WGPUComputePipelineDescriptor*))           \
    X (WGPUBindGroup, DeviceCreateBindGroup, (WGPUDevice, const WGPUBindGroupDescriptor*))                             \
    X (WGPUCommandEncoder, DeviceCreateCommandEncoder, (WGPUDevice, const WGPUCommandEncoderDescriptor*))              \
    X (void, DeviceDestroy, (WGPUDevice))                                                                              \
    X (void, DeviceRelease, (WGPUDevice))                                                                              \
    X (WGPUCommandBuffer, CommandEncoderFinish, (WGPUCommandEncoder, const WGPUCommandBufferDescriptor*))              \
    X (WGPUComputePassEncoder, CommandEncoderBeginComputePass, (WGPUCommandEncoder, const WGPUComputePassDescriptor*)) \
    X (void, CommandEncoderCopyBufferToBuffer,                                                                         \
       (WGPUCommandEncoder, WGPUBuffer, uint64_t, WGPUBuffer, uint64_t, uint64_t))                                     \
    X (void, CommandEncoderRelease, (WGPUCommandEncoder))                                                              \
    X (void, CommandBufferRelease, (WGPUCommandBuffer))                                                                \
    X (void, ComputePassEncoderSetPipeline, (WGPUComputePassEncoder, WGPUComputePipeline))                             \
    X (void, ComputePassEncoderSetBindGroup,                                                                           \
       (WGPUComputePassEncoder, uint32_t, WGPUBindGroup, size_t, const uint32_t*))                                     \
    X (void, ComputePassEncoderDispatchWorkgroups, (WGPUComputePassEncoder, uint32_t, uint32_t, uint32_t))             \
    X (void, ComputePassEncoderEnd, (WGPUComputePassEncoder))                                                          \
    X (void, ComputePassEncoderRelease, (WGPUComputePassEncoder))                                                      \
    X (void, QueueSubmit, (WGPUQueue, size_t, const WGPUCommandBuffer*))                                               \
    X (void, QueueWriteBuffer, (WGPUQueue, WGPUBuffer, uint64_t, const void*, size_t))                                 \
    X (WGPUFuture, QueueOnSubmittedWorkDone, (WGPUQueue, WGPUQueueWorkDoneCallbackInfo))                               \
    X (void, QueueRelease, (WGPUQueue))                                                                                \
    X (WGPUFuture, BufferMapAsync, (WGPUBuffer, WGPUFlags, size_t, size_t, WGPUBufferMapCallbackInfo))                 \
    X (const void*, BufferGetConstMappedRange, (WGPUBuffer, size_t, size_t))                                           \
    X (void, BufferUnmap, (WGPUBuffer))                                                                                \
    X (void, BufferDestroy, (WGPUBuffer))                                                                              \
    X (void, BufferRelease, (WGPUBuffer))                                                                              \
    X (void, BindGroupRelease, (WGPUBindGroup))                                                                        \
    X (void, BindGroupLayoutRelease, (WGPUBindGroupLayout))                                                            \
    X (void, PipelineLayoutRelease, (WGPUPipelineLayout))                                                              \
    X (void, ShaderModuleRelease, (WGPUShaderModule))                                                                  \
    X (void, ComputePipelineRelease, (WGPUComputePipeline))
#define GGML_WGPU_DECLARE(ret, name, args) ret (*name) args = nullptr;
    GGML_WGPU_PROCS (GGML_WGPU_DECLARE)
#undef GGML_WGPU_DECLARE
};

// Loads the library at `path` (and the libraries a bundled driver needs, listed by the
// environment) and fills the table; false, with the table empty, when anything is missing.
bool ggml_wgpu_api_load (ggml_wgpu_api& api, const char* path);
void ggml_wgpu_api_unload (ggml_wgpu_api& api);
