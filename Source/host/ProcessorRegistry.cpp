/*
 * Keeps a map of named processor factories behind one mutex and fills it with the built-in
 * processors. A factory is looked up under the lock and invoked outside it, so making an instance
 * does not block other lookups. ScopedProcessorRegistration ties an entry to an object's lifetime.
 */
#include "host/ProcessorRegistry.h"

#include "host/DemoApplication.h"
#include "processor/KorvelProfilerAudioProcessor.h"

namespace Korvel::Host
{

ProcessorRegistry& ProcessorRegistry::global()
{
    // Built on first use, so a registration object at static scope in another source file can rely
    // on it. It is complete before that object's constructor ends, and is therefore destroyed
    // after it.
    static ProcessorRegistry instance;
    return instance;
}

bool ProcessorRegistry::add (const juce::String& name, Factory factory)
{
    if (name.isEmpty() || factory == nullptr)
        return false;
    std::lock_guard<std::mutex> guard (lock);
    // emplace leaves an existing entry alone and gives false in second, so the first registration
    // of a name wins.
    return factories.emplace (name, std::move (factory)).second;
}

bool ProcessorRegistry::remove (const juce::String& name)
{
    std::lock_guard<std::mutex> guard (lock);
    return factories.erase (name) > 0;
}

bool ProcessorRegistry::contains (const juce::String& name) const
{
    std::lock_guard<std::mutex> guard (lock);
    return factories.count (name) > 0;
}

ProcessorRegistry::Factory ProcessorRegistry::find (const juce::String& name) const
{
    std::lock_guard<std::mutex> guard (lock);
    auto it = factories.find (name);
    return it == factories.end() ? Factory {} : it->second;
}

std::unique_ptr<juce::AudioProcessor> ProcessorRegistry::create (const juce::String& name) const
{
    // find has released the mutex by now. A factory that itself uses the registry would otherwise
    // deadlock, since std::mutex is not recursive.
    auto factory = find (name);
    return factory ? factory() : nullptr;
}

juce::StringArray ProcessorRegistry::names() const
{
    std::lock_guard<std::mutex> guard (lock);
    juce::StringArray result;
    for (const auto& entry : factories)
        result.add (entry.first);
    return result;
}

ScopedProcessorRegistration::ScopedProcessorRegistration (const juce::String& n, ProcessorRegistry::Factory factory,
                                                          ProcessorRegistry& r)
    : registry (r)
    , name (n)
{
    registered = registry.add (name, std::move (factory));
}

ScopedProcessorRegistration::~ScopedProcessorRegistration()
{
    // Without the flag, an object whose name was already taken would remove the other owner's
    // entry.
    if (registered)
        registry.remove (name);
}

namespace
{
// Copies input to output; any layout with equal or more outputs than inputs.
class PassthroughProcessor final : public juce::AudioProcessor
{
public:
    PassthroughProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo())
                                    .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
    }

    const juce::String getName() const override { return "passthrough"; }
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto in = layout.getMainInputChannels();
        const auto out = layout.getMainOutputChannels();
        // Accepts 1 in 1 out, 1 in 2 out and 2 in 2 out. At least one input is needed because
        // processBlock copies from channel in - 1.
        return in >= 1 && in <= 2 && out >= in && out <= 2;
    }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto in = getTotalNumInputChannels();
        // The buffer is processed in place, so the input channels already are the output. For 1 in
        // 2 out the loop copies channel 0 to channel 1; with equal counts it does not run.
        for (int ch = in; ch < getTotalNumOutputChannels(); ++ch)
            buffer.copyFrom (ch, 0, buffer, in - 1, 0, buffer.getNumSamples());
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

void registerBuiltInProcessors (ProcessorRegistry& registry)
{
    // A name already registered is kept, so a second call changes nothing and a processor added
    // earlier under one of these names takes precedence.
    if (! registry.contains ("passthrough"))
        registry.add ("passthrough", [] { return std::make_unique<PassthroughProcessor>(); });
    if (! registry.contains ("demo-application"))
        registry.add ("demo-application", createDemoApplication);
    if (! registry.contains ("korvel"))
        registry.add ("korvel", [] { return std::make_unique<Korvel::KorvelProfilerAudioProcessor>(); });
}

} // namespace Korvel::Host
