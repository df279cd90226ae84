/*
 * Describes the plug-in to the framework and works out where its files live. The constructor fills
 * in the inherited descriptor, while the path getters hang user data under the documents folder
 * and installed data under the common application data folder. Each folder or file getter builds
 * its path on the first call and keeps it in a function static, so the references handed out stay
 * valid until the program ends.
 */
#include "framework/properties/PluginProperties.h"

using Tavrin::File;
using Tavrin::String;

namespace
{

// The leaf must bring its own leading slash, as none is added after the product folder: "/Banks"
// ends in "Zelv/Korvel Pell/Banks".
File productFolderIn (File::SpecialLocationType base, const char* leaf)
{
    return File (File::getSpecialLocation (base).getFullPathName() + "/" + PluginProperties::makerFolderName + "/"
                 + PluginProperties::productFolderName + leaf);
}

File userFolder (const char* leaf) { return productFolderIn (File::userDocumentsDirectory, leaf); }
File installedFolder (const char* leaf) { return productFolderIn (File::commonApplicationDataDirectory, leaf); }

} // namespace

PluginProperties::PluginProperties() : Tavrin::AudioApplicationDescriptor (true)
{
    setProductCode (makeCode ('K', 'V', 'P', 'L'));
    setName ("Zelv Korvel Pell");
    setDescription ("Zelv Korvel Pell");
    setMaker ("Zelvane");
    setVersion ("2.0.1");
    setBuild ("198");
    setNumInputChannels (2);
    setNumOutputChannels (2);
    setNumExtraChannels (0);
    setParameterCount (180);
}

File PluginProperties::getBanksFolder() const
{
    static const File folder = userFolder ("/Banks");
    return folder;
}

const File& PluginProperties::getUserPresetsFolder()
{
    static const File folder = userFolder ("/User Presets");
    return folder;
}

const File& PluginProperties::getPackSettingsFolder()
{
    static const File folder = userFolder ("/Pack Settings");
    return folder;
}

const File& PluginProperties::getUserTracesFolder()
{
    static const File folder = userFolder ("/User Traces");
    return folder;
}

const File& PluginProperties::getGlobalMidiBindingsFile()
{
    // The constants join to "/GlobalMidiBindings.kvmb". The temporary String lives until the full
    // expression ends, so the raw pointer holds during the call.
    static const File file =
        userFolder ((String ("/") + globalMidiBindingsBaseName + "." + globalMidiBindingsExtension).toRawUTF8());
    return file;
}

const File& PluginProperties::getTracesFolder()
{
    static const File folder = installedFolder ("/Traces");
    return folder;
}

const File& PluginProperties::getTraceReferencesFolder()
{
    static const File folder = installedFolder ("/Traces/Refs");
    return folder;
}

const File& PluginProperties::getTracerToneFile()
{
    static const File file = installedFolder ("/Audio/TracerTone.wav");
    return file;
}

String PluginProperties::getProductFolderName() { return productFolderName; }
