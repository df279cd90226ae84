#include "ui/pages/tracer/MatchJob.h"

#include "framework/properties/PluginProperties.h"
#include "processor/TraceUnits.h"
#include "ui/look/BackgroundJobs.h"

namespace Korvel
{

MatchJob::Files MatchJob::filesFor (KorvelProfilerAudioProcessor& processor)
{
    auto& manager = processor.getNeuralTraceManager();
    const juce::File tone (juce::String::fromUTF8 (manager.referenceAudioFile.c_str()));
    Files files { tone.getSiblingFile ("WhiteNoise.wav").getFullPathName().toStdString(), manager.processedAudioFile,
                  manager.referenceAudioFile };
    if (files.processed.empty())
        files.processed =
            manager.traceProgram.getMetadataEntry ("ProcessedTracerAudioFilePath").value.toString().toStdString();
    return files;
}

Tavrin::Result MatchJob::run (KorvelProfilerAudioProcessor& processor, const Files& files)
{
    auto file = [] (const std::string& path) { return Tavrin::File (Tavrin::String (path)); };
    return matchTracePreview (processor.previewPlayer, file (files.whiteNoise), file (files.processed),
                              file (files.unprocessed));
}

int MatchJob::copyResults (KorvelProfilerAudioProcessor& processor)
{
    auto& program = processor.getNeuralTraceManager().traceProgram;
    int changed = 0;
    for (const char* key : { "CompensationSpectrum", "ProcessedTracerAudioFileSpectrum" })
    {
        const Tavrin::Variant value = processor.previewPlayer.getMetadataValue (key);
        if (program.getMetadataEntry (key).value == value)
            continue;
        program.setMetadataValue (key, value);
        ++changed;
    }
    return changed;
}

void MatchJob::launch (KorvelProfilerAudioProcessor& processor, const juce::String& title, juce::Component& parent,
                       std::function<void (const Tavrin::Result&)> onEnd)
{
    const Files files = filesFor (processor);
    juce::Component::SafePointer<juce::Component> owner (&parent);
    auto* job = new MyThreadWithProgressWindowSelfDestruct (
        title,
        [&processor, files, owner, onEnd]
        {
            const Tavrin::Result result = run (processor, files);
            juce::MessageManager::callAsync (
                [&processor, owner, onEnd, result]
                {
                    if (owner == nullptr)
                        return;
                    if (result.wasOk())
                        copyResults (processor);
                    if (onEnd)
                        onEnd (result);
                });
        },
        parent.getTopLevelComponent(), &processor.getBackgroundJobs());
    job->launch();
}

} // namespace Korvel
