// A processor without a window makes no font: the look, its faces and the system's font folders
// are the window's.

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryUserData.h"

// Every face FreeType is asked to open in this program, from a file (JUCE's scan of the font
// folders) or from bytes (the compiled-in faces), counted and passed on to FreeType.
namespace
{
std::atomic<int> faceOpens { 0 };

template <typename Function>
Function next (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C" int FT_New_Face (void* library, const char* path, long index, void** face)
{
    ++faceOpens;
    static const auto real = next<int (*) (void*, const char*, long, void**)> ("FT_New_Face");
    return real (library, path, index, face);
}

extern "C" int FT_New_Memory_Face (void* library, const unsigned char* bytes, long size, long index, void** face)
{
    ++faceOpens;
    static const auto real = next<int (*) (void*, const unsigned char*, long, long, void**)> ("FT_New_Memory_Face");
    return real (library, bytes, size, index, face);
}

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);

// In a child of its own, so that nothing an earlier test drew is counted.
TEST (ProcessorWithoutWindow, OpensNoFont)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto run = []
    {
        {
            juce::ScopedJuceInitialiser_GUI gui;
            Korvel::KorvelProfilerAudioProcessor processor;
            processor.prepareToPlay (48000.0, 256);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int block = 0; block < 8; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, 0.1f * std::sin (0.05f * (float)(block * 256 + i)));
                processor.processBlock (buffer, midi);
            }
            // A theme change and a restored state reach no look while no window is open.
            (void)processor.setSessionMetadataValue ("GUITheme", Tavrin::Variant ("Light"));
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int)state.getSize());
            Korvel::Testing::pumpMessages (50);
            processor.releaseResources();
        }
        KorvelTest::TemporaryFolder::exitChild (faceOpens.load() == 0 ? 0 : 1);
    };
    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}
} // namespace
