#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace Korvel::Host
{

// Named factories of processors the offline host can run. A processor registers
// itself once (at start-up or from a test); the host creates a fresh instance for
// every run and for every save -> new instance -> restore step.
class ProcessorRegistry
{
public:
    using Factory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    static ProcessorRegistry& global();

    // False when the name is empty, the factory is empty or the name is taken.
    bool add (const juce::String& name, Factory factory);
    bool remove (const juce::String& name);
    bool contains (const juce::String& name) const;

    // Empty factory when the name is unknown.
    Factory find (const juce::String& name) const;
    std::unique_ptr<juce::AudioProcessor> create (const juce::String& name) const;

    juce::StringArray names() const;

private:
    mutable std::mutex lock;
    std::map<juce::String, Factory> factories;
};

// Registers a factory for the lifetime of the object (static or test scope).
class ScopedProcessorRegistration
{
public:
    ScopedProcessorRegistration (const juce::String& name, ProcessorRegistry::Factory factory,
                                 ProcessorRegistry& registry = ProcessorRegistry::global());
    ~ScopedProcessorRegistration();

    bool isRegistered() const { return registered; }

private:
    ProcessorRegistry& registry;
    juce::String name;
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedProcessorRegistration)
};

// Adds the processors that ship with the host itself ("passthrough", "demo-application").
void registerBuiltInProcessors (ProcessorRegistry& registry = ProcessorRegistry::global());

} // namespace Korvel::Host
