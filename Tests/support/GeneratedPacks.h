#pragma once

// A pack library written from a description, for tests and benchmarks: each pack a bank of
// presets with profile metadata, an index table beginning with its column names, a picture and
// an info text; a pack can leave out its index, carry a bad index row, need a newer version or
// lack its picture.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace KorvelTest
{

struct GeneratedPack
{
    std::string name;
    int presets = 20;
    bool withIndex = true;
    bool badIndexRow = false;
    int version = 910;
    bool withPicture = true;
};

// The metadata of preset p of a pack: cycling through a few amps, gain types and levels so that
// filters and sorts have something to tell apart.
struct GeneratedPreset
{
    std::string name, amplifier, cabinet, microphone, guitar, pickup, notes, instrument, gainType, gainLevel, stomp;
};

inline GeneratedPreset generatedPreset (int p)
{
    static const char* const amps[] = { "Amp 9", "Amp 10", "Plexi", "amp" };
    static const char* const gains[] = { "Clean", "Crunch, Lead", "Lead", "N/A" };
    static const char* const stomps[] = { "", "OD808", "OD808, Compressor", "Fuzz" };
    GeneratedPreset preset;
    preset.name = "Preset " + std::to_string (p);
    preset.amplifier = amps[p % 4];
    preset.cabinet = "4x12";
    preset.microphone = p % 2 == 0 ? "SM57" : "MD421";
    preset.guitar = "Guitar " + std::to_string (p % 3);
    preset.pickup = "Bridge";
    preset.notes = p % 5 == 0 ? "warm TUBE tone" : "tight";
    preset.instrument = p % 3 == 0 ? "Bass" : "Guitar";
    preset.gainType = gains[p % 4];
    preset.gainLevel = std::to_string (p % 11);
    preset.stomp = stomps[p % 4];
    return preset;
}

inline void writeGeneratedPacks (const std::string& folder, const std::vector<GeneratedPack>& packs)
{
    std::filesystem::create_directories (folder);
    juce::Image image (juce::Image::RGB, 16, 16, true);
    juce::Graphics (image).fillAll (juce::Colours::darkgrey);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);

    for (const auto& pack : packs)
    {
        const std::string base = folder + "/" + pack.name;
        if (pack.withPicture)
            std::ofstream (base + ".kvp", std::ios::binary)
                .write (static_cast<const char*> (png.getData()), static_cast<std::streamsize> (png.getDataSize()));
        std::ofstream (base + ".kvi") << "Artist of " << pack.name << ";;artist";
        if (pack.withIndex)
        {
            std::ofstream index (base + ".kvidx");
            index << "Preset;Pack;Artist;Amplifier;Cabinet;Microphone;Guitar;Pickup;Notes;Instrument;Gain Type;Gain "
                     "Level;Stomp\n";
            for (int p = 0; p < pack.presets; ++p)
            {
                const auto r = generatedPreset (p);
                index << r.name << ";" << pack.name << ";Artist of " << pack.name << ";" << r.amplifier << ";"
                      << r.cabinet << ";" << r.microphone << ";" << r.guitar << ";" << r.pickup << ";" << r.notes << ";"
                      << r.instrument << ";" << r.gainType << ";" << r.gainLevel << ";" << r.stomp << "\n";
            }
            if (pack.badIndexRow)
                index << "too;few\n";
        }
        std::string programs;
        for (int p = 0; p < pack.presets; ++p)
        {
            const auto r = generatedPreset (p);
            programs += std::string (p > 0 ? "," : "") + "{\"Name\":\"" + r.name + "\",\"Parameters\":[],\"Metadata\":{"
                        + "\"TraceArtist\":\"Artist of " + pack.name + "\",\"TraceAmplifier\":\"" + r.amplifier
                        + "\",\"TraceCabinet\":\"" + r.cabinet + "\",\"TraceMicrophone\":\"" + r.microphone
                        + "\",\"TraceGuitar\":\"" + r.guitar + "\",\"TracePickup\":\"" + r.pickup
                        + "\",\"TraceNotes\":\"" + r.notes + "\",\"TraceInstrumentType\":\"" + r.instrument
                        + "\",\"TraceGainType\":\"" + r.gainType + "\",\"TraceGainLevel\":\"" + r.gainLevel
                        + "\",\"TracePedals\":\"" + r.stomp + "\"}}";
        }
        std::ofstream (base + ".kvt")
            << "{\"Name\":\"" << pack.name
            << "\",\"Application\":{\"Name\":\"Korvel - Tracer\"},\"Attributes\":{\"Version\":" << pack.version
            << "},\"Programs\":[" << programs << "],\"Default Program\":0}";
    }
}

// count packs named "Pack 0" to "Pack count-1".
inline std::vector<GeneratedPack> numberedPacks (int count, int presets)
{
    std::vector<GeneratedPack> packs;
    for (int n = 0; n < count; ++n)
        packs.push_back ({ "Pack " + std::to_string (n), presets });
    return packs;
}

} // namespace KorvelTest
