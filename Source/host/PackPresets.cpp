/*
 * Lists the installed packs' presets and applies one to a processor, converting between JUCE
 * strings and the library's own. The list comes from the shared KorvelProfilesManager, whereas
 * loading goes through the processor itself. The functions take any juce::AudioProcessor and use
 * dynamic_cast to find out whether it is a korvel one.
 */
#include "host/PackPresets.h"

#include "framework/programs/ProgramBank.h"
#include "library/KorvelProfilesManager.h"
#include "processor/KorvelProfilerAudioProcessor.h"

namespace Korvel::Host
{

namespace
{
juce::String toJuce (const Tavrin::String& s) { return juce::String::fromUTF8 (s.toRawUTF8()); }
} // namespace

juce::Result listPackPresets (juce::StringArray& out)
{
    // Holding the shared_ptr keeps the manager, and the banks referred to below, alive until the
    // list is built.
    const auto library = KorvelProfilesManager::share();
    auto& manager = *library;
    if (manager.getScanResult().failed())
        return juce::Result::fail ("the packs cannot be read: " + toJuce (manager.getScanResult().getMessage()));
    out.clear();
    for (int pack = 0; pack < manager.getNumPacks(); ++pack)
    {
        const auto packName = toJuce (manager.getReference (pack).name);
        // May load the pack on this thread. A pack that fails to load gives the default bank,
        // which has no programs, so it adds no lines.
        const auto& bank = manager.getPackBank (pack);
        for (int i = 0; i < bank.getNumPrograms(); ++i)
            out.add (packName + "/" + toJuce (bank.getProgram (i).getName()));
    }
    return juce::Result::ok();
}

juce::Result loadPackPreset (juce::AudioProcessor& processor, const juce::String& packAndPreset)
{
    auto* korvel = dynamic_cast<KorvelProfilerAudioProcessor*> (&processor);
    if (korvel == nullptr)
        return juce::Result::fail ("--preset needs the korvel processor");
    const int slash = packAndPreset.lastIndexOfChar ('/');
    // "A/B/C" has its last slash at 3: pack "A/B", preset "C". The test refuses a missing slash
    // (-1), an empty pack name and an empty preset name.
    if (slash <= 0 || slash == packAndPreset.length() - 1)
        return juce::Result::fail ("--preset takes \"PACK/PRESET\" (see --list-presets), not \"" + packAndPreset
                                   + "\"");
    const Tavrin::String pack (packAndPreset.substring (0, slash).toStdString());
    const Tavrin::String preset (packAndPreset.substring (slash + 1).toStdString());
    if (auto r = korvel->loadPackPreset (pack, preset, false, true); r.failed())
        return juce::Result::fail ("cannot load the preset \"" + packAndPreset + "\": " + toJuce (r.getMessage()));
    return juce::Result::ok();
}

juce::StringArray loadWarnings (juce::AudioProcessor& processor)
{
    juce::StringArray warnings;
    if (auto* korvel = dynamic_cast<KorvelProfilerAudioProcessor*> (&processor))
        for (int slot = 0; slot < KorvelProfilerAudioProcessor::numExternalImpulseResponses; ++slot)
            if (const auto problem = korvel->getImpulseResponseProblem (slot); ! problem.isEmpty())
                warnings.add (toJuce (problem));
    return warnings;
}

} // namespace Korvel::Host
