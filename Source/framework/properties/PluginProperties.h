#pragma once

#include "core/Singleton.h"
#include "core/Uncopyable.h"
#include "framework/properties/ApplicationDescriptor.h"

// The plug-in's own descriptor, and the folders where it keeps the user's data
// (documents/Zelv/Korvel Pell/...) and finds its installed data
// (common application data/Zelv/Korvel Pell/...). No folder is created here.
class PluginProperties : public Tavrin::AudioApplicationDescriptor,
                         public Tavrin::Singleton<const PluginProperties>,
                         private Tavrin::Uncopyable
{
public:
    // Always the plug-in's Banks folder; the override field is not used.
    Tavrin::File getBanksFolder() const override;

    static const Tavrin::File& getUserPresetsFolder();
    static const Tavrin::File& getPackSettingsFolder();
    static const Tavrin::File& getUserTracesFolder();
    static const Tavrin::File& getTracerToneFile();
    static const Tavrin::File& getTracesFolder();
    static const Tavrin::File& getTraceReferencesFolder();
    static const Tavrin::File& getGlobalMidiBindingsFile();
    static Tavrin::String getProductFolderName();

    static constexpr const char* makerFolderName = "Zelv";
    static constexpr const char* productFolderName = "Korvel Pell";
    static constexpr const char* globalMidiBindingsBaseName = "GlobalMidiBindings";
    static constexpr const char* globalMidiBindingsExtension = "kvmb";

private:
    friend class Tavrin::Singleton<const PluginProperties>;
    PluginProperties();
};
