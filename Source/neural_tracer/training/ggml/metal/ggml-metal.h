#pragma once
// The Metal backend as the trainer asks for it: first in its order (Metal, then WebGPU, then
// the CPU). The device layer that drives Metal is Objective-C++ and exists only on a Mac;
// elsewhere set-up finds no Metal device.

#include "neural_tracer/training/ggml/ggml-backend.h"

#include <string>

// A backend, or null with the reason in `why` when no Metal device serves.
ggml_backend* ggml_backend_metal_init (std::string* why = nullptr);
