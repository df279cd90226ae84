#pragma once

#include "sharing/SwapnelPluginInterface.h"

namespace Tavrin
{
class NeuralTraceManager;
} // namespace Tavrin

// This plug-in's side of the sharing service: its configuration, its account and the trace
// manager that downloaded and uploaded traces go through.
class KorvelSwapnelImpl final : public SwapnelPluginInterface
{
public:
    // The manager may still be under construction: it is only kept here.
    explicit KorvelSwapnelImpl (Tavrin::NeuralTraceManager& manager) noexcept : traceManager (manager) {}

    // Built once per process: the product, this release and the format that loaded us.
    const SwapnelClientConfig& getClientConfig() override;
    AccountSession& getAccountSession() override;

    Tavrin::NeuralTraceManager& getTraceManager() const noexcept { return traceManager; }

private:
    Tavrin::NeuralTraceManager& traceManager;
};
