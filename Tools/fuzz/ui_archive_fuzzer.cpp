// Feeds arbitrary bytes to the UI archive's readers: as an archive whose entries are decoded
// as pictures and drawings, as one picture or drawing itself, and as the installed archive the
// window reads, its pictures drawn. Damaged pictures and SVGs are refused; none reaches JUCE's
// loaders unchecked.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/containers/HeapBlock.h"
#include "core/io/File.h"
#include "core/io/MemoryOutputStream.h"
#include "core/zip/ZipFile.h"
#include "library/KorvelResourceLoader.h"
#include "library/PictureDecoder.h"

namespace
{
void decodeAll (const void* data, size_t size)
{
    juce::String why;
    (void)PictureDecoder::decode (data, size, why);
    (void)PictureDecoder::decodeDrawable (data, size, why);
    // As the window draws a strip: its first rows, then the rest.
    PictureDecoder::PngRows rows (data, size);
    if (rows.decodeTo (rows.getHeight() / 3))
        (void)rows.decodeTo (rows.getHeight());
}

std::filesystem::path installedRoot, installedArchive;

void removeInstalled()
{
    std::error_code ignored;
    std::filesystem::remove_all (installedRoot, ignored);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI(); // for the whole run: JUCE's shutdown at exit would race its own statics
    // The installed folders in a folder of this run's own.
    const char* temporary = std::getenv ("TMPDIR");
    std::string root = std::string (temporary != nullptr ? temporary : "/tmp") + "/korvel-ui-archive-XXXXXX";
    if (::mkdtemp (root.data()) == nullptr)
        std::abort();
    installedRoot = root;
    std::atexit (removeInstalled);
    Tavrin::File::setSpecialLocationOverride (Tavrin::File::commonApplicationDataDirectory,
                                              Tavrin::File (root.c_str()));
    installedArchive =
        std::filesystem::path (Korvel::KorvelResourceLoader::getResourcesFolder().getFullPathName().toStdString())
        / "Korvel.rsc";
    std::filesystem::create_directories (installedArchive.parent_path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    decodeAll (data, size);
    Tavrin::ZipFile archive (data, static_cast<int64_t> (size));
    for (int i = 0; i < archive.getNumEntries() && i < 16; ++i)
    {
        Tavrin::HeapBlock<char> block;
        Tavrin::MemoryOutputStream out (block);
        if (archive.extractEntry (archive.getEntry (i), out).wasOk())
            decodeAll (block.data, static_cast<size_t> (out.getPosition()));
    }

    // The same archive read on demand, as the window reads it, with a member's first bytes.
    std::vector<unsigned char> space (size);
    Tavrin::ZipFile onDemand (space.data(), static_cast<int64_t> (size),
                              [&space, data] (uint64_t at, uint64_t length)
                              {
                                  std::memcpy (space.data() + at, data + at, length);
                                  return true;
                              });
    for (int i = 0; i < onDemand.getNumEntries() && i < 16; ++i)
    {
        unsigned char header[24];
        (void)onDemand.peekEntry (onDemand.getEntry (i), header, sizeof (header));
    }

    // As the installed archive: every name asked for twice as a picture, drawn, and as a drawing.
    std::ofstream (installedArchive, std::ios::binary | std::ios::trunc)
        .write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
    (void)Korvel::KorvelResourceLoader::releaseUnused();
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < archive.getNumEntries() && i < 16; ++i)
        {
            const juce::String name (archive.getEntry (i)->name.toRawUTF8());
            if (const juce::Image picture = Korvel::KorvelResourceLoader::getImage (name); picture.isValid())
            {
                juce::Image canvas (juce::Image::ARGB, 8, 8, true);
                juce::Graphics (canvas).drawImageAt (picture, 0, 0);
                (void)picture.getPixelAt (picture.getWidth() - 1, picture.getHeight() - 1);
            }
            (void)Korvel::KorvelResourceLoader::getDrawable (name);
        }
    (void)Korvel::KorvelResourceLoader::releaseUnused();
    return 0;
}
