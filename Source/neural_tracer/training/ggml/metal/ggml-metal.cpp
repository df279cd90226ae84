#include "neural_tracer/training/ggml/metal/ggml-metal.h"

#include "neural_tracer/training/ggml/metal/ggml-metal-host.h"

ggml_backend* ggml_backend_metal_init (std::string* why)
{
#if defined(__APPLE__)
    // The host side is ready; the Objective-C++ device layer that wraps a device in a backend
    // record is built only where Metal's compiler and frameworks are.
    if (why)
        *why = "this build has no Metal device layer";
#else
    ggml_metal_free (ggml_metal_init (4));
    if (why)
        *why = "no Metal device";
#endif
    return nullptr;
}
