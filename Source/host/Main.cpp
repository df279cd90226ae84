/*
 * Command-line front end of the offline host: it turns the arguments into job options, answers
 * help and listing requests straight away, and otherwise runs the job and prints a description of
 * it. Errors go to stderr and results to stdout, so the output can be piped. The exit code is 2
 * when the command line does not parse, 1 when the preset listing or the job fails, and 0
 * otherwise.
 */
#include "host/OfflineJob.h"
#include "host/PackPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char* argv[])
{
    // Stays alive until main returns, so JUCE's message manager exists during the whole job and is
    // shut down on every return path.
    juce::ScopedJuceInitialiser_GUI juce;
    Korvel::Host::registerBuiltInProcessors();

    // Argument 0 is left out: by convention it holds the program's name.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Korvel::Host::JobOptions options;
    if (auto r = Korvel::Host::parseCommandLine (args, options); r.failed())
    {
        std::cerr << "korvel-offline-host: " << r.getErrorMessage() << "\n";
        return 2;
    }
    if (options.showHelp)
    {
        std::cout << Korvel::Host::commandLineHelp();
        return 0;
    }
    if (options.listProcessors)
    {
        for (const auto& name : Korvel::Host::ProcessorRegistry::global().names())
            std::cout << name << "\n";
        return 0;
    }
    if (options.listPresets)
    {
        juce::StringArray presets;
        if (auto r = Korvel::Host::listPackPresets (presets); r.failed())
        {
            std::cerr << "korvel-offline-host: " << r.getErrorMessage() << "\n";
            return 1;
        }
        for (const auto& name : presets)
            std::cout << name << "\n";
        return 0;
    }
    Korvel::Host::JobReport report;
    if (auto r = Korvel::Host::runJob (options, report); r.failed())
    {
        std::cerr << "korvel-offline-host: " << r.getErrorMessage() << "\n";
        return 1;
    }
    std::cout << Korvel::Host::describeRun (options, report);
    return 0;
}
