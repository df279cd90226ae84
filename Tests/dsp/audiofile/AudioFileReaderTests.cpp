/*
 * Checks the whole-file reader by building WAV and AIFF images in memory, reading them and
 * comparing the resulting AudioFile with known values. Most images go through readBoth, which
 * loads the same bytes from memory and from a temporary file and demands equal result codes. The
 * accepted cases cover sample formats, chunk orders, frame limits and header-only reads. The
 * refused ones cover unsupported formats, false sizes, truncation and failed opens. SampleMemory
 * supplies an allocation counter and forced failures, which show when memory is requested and what
 * a failed read leaves behind.
 */
#include "dsp/audiofile/AudioFile.h"
#include "dsp/delay/SampleMemory.h"

#include "AudioFileBuilder.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Tavrin;
using namespace audiofile_test;

namespace
{
// What a record must hold after a read. The mask is 0 unless the image uses the extensible WAV
// format.
struct Expected
{
    uint32_t frames, rate, mask;
    uint16_t bits, channels;
};

// Compares samples in channel-major order: all frames of channel 0, then all of channel 1. The
// pointer and the count are asserted before the loop, so a failed read is reported instead of
// dereferenced. An ASSERT leaves just this helper, and the calling test goes on.
void expectRecord (const AudioFile& a, const Expected& e, const std::vector<float>& samples)
{
    EXPECT_EQ (a.frames, e.frames);
    EXPECT_EQ (a.sampleRate, e.rate);
    EXPECT_EQ (a.channelMask, e.mask);
    EXPECT_EQ (a.bitsPerSample, e.bits);
    EXPECT_EQ (a.channels, e.channels);
    ASSERT_TRUE (a.ready.load());
    ASSERT_NE (a.samples, nullptr);
    ASSERT_EQ (samples.size(), (size_t)e.frames * e.channels);
    for (size_t k = 0; k < samples.size(); ++k)
        ASSERT_EQ (a.samples[k], samples[k]) << "sample " << k;
}

// Reads an image from memory and from a file; both must give the same code (and record).
int readBoth (const Bytes& image, AudioFile& fromMemory, AudioFile& fromFile, uint32_t maximumFrames = 0)
{
    // Static, so one folder serves all calls in the process, and the counter gives each image a
    // file name of its own.
    static KorvelTest::TemporaryFolder folder ("audiofile");
    static int counter = 0;
    const std::string path = folder.write ("f" + std::to_string (++counter) + ".bin", image.v);
    // The memory reader takes no frame limit, so with a non-zero limit both records are read from
    // the file.
    const int memoryResult = maximumFrames == 0
                                 ? readAudioFileFromMemory (fromMemory, image.v.data(), (uint32_t)image.size())
                                 : readAudioFile (fromMemory, path.c_str(), maximumFrames, false);
    const int fileResult = readAudioFile (fromFile, path.c_str(), maximumFrames, false);
    EXPECT_EQ (memoryResult, fileResult);
    // The stream must be closed on failure as well as on success, since refused images pass
    // through here too.
    EXPECT_EQ (fromMemory.file, nullptr);
    EXPECT_EQ (fromFile.file, nullptr);
    return fileResult;
}

// For cases where the result code is what matters. The two records are discarded on return.
int readImage (const Bytes& image)
{
    AudioFile a, b;
    return readBoth (image, a, b);
}

struct FormatCase
{
    const char* name;
    bool aiff;
    Sample sample;
    unsigned tag; // WAV format tag (0xFFFE: extensible with subFormat)
    unsigned subFormat;
    unsigned bits;
    const char* aiffType; // "AIFF" or "AIFC"
    const char* compression;
    int channels;
};

// Wraps sample bytes in the container the case asks for. The content must already be in the byte
// order of that container, which is why the caller passes f.aiff to makeContent as well.
Bytes buildImage (const FormatCase& f, const Content& content, int frames, uint32_t rate)
{
    if (f.aiff)
        return form (
            f.aiffType,
            { chunk ("COMM", commBody ((unsigned)f.channels, (uint32_t)frames, f.bits, rate, f.compression), true),
              chunk ("SSND", ssndBody (content.bytes), true) });
    // The mask 0x3F goes into extensible images alone, and the test expects it back for those and
    // 0 for the others.
    const Bytes fmt = f.tag == 0xFFFE ? extensibleFmtBody (f.subFormat, (unsigned)f.channels, rate, f.bits, 0x3F)
                                      : fmtBody (f.tag, (unsigned)f.channels, rate, f.bits);
    Bytes data;
    data.append (content.bytes);
    return riff ({ chunk ("fmt ", fmt, false), chunk ("data", data, false) });
}
} // namespace

TEST (AudioFileReader, EveryFormatWithSineAndRampContent)
{
    // The sample column gives the storage layout and the bits column what the header declares, and
    // they may differ. For 20 bits in 3 bytes the expected floats are those of int24, so scaling
    // follows the container, while bitsPerSample must still report 20. Likewise 12-bit AIFF
    // samples are read as int16. Tag 3 selects floats at 32 bits but integers at 16.
    const FormatCase cases[] = {
        { "wav u8", false, Sample::wavU8, 1, 0, 8, nullptr, nullptr, 1 },
        { "wav s16", false, Sample::int16, 1, 0, 16, nullptr, nullptr, 2 },
        { "wav s24", false, Sample::int24, 1, 0, 24, nullptr, nullptr, 2 },
        { "wav s32", false, Sample::int32, 1, 0, 32, nullptr, nullptr, 3 },
        { "wav f32", false, Sample::float32, 3, 0, 32, nullptr, nullptr, 2 },
        { "wav tag 3 at 16 bits reads integers", false, Sample::int16, 3, 0, 16, nullptr, nullptr, 1 },
        { "wav 20 bits in 3 bytes", false, Sample::int24, 1, 0, 20, nullptr, nullptr, 1 },
        { "extensible pcm", false, Sample::int24, 0xFFFE, 1, 24, nullptr, nullptr, 6 },
        { "extensible float", false, Sample::float32, 0xFFFE, 3, 32, nullptr, nullptr, 2 },
        { "aiff s8", true, Sample::aiffS8, 0, 0, 8, "AIFF", nullptr, 1 },
        { "aiff s16", true, Sample::int16, 0, 0, 16, "AIFF", nullptr, 2 },
        { "aiff s24", true, Sample::int24, 0, 0, 24, "AIFF", nullptr, 2 },
        { "aiff s32", true, Sample::int32, 0, 0, 32, "AIFF", nullptr, 1 },
        { "aiff 12 bits in 2 bytes", true, Sample::int16, 0, 0, 12, "AIFF", nullptr, 1 },
        { "aifc none", true, Sample::int16, 0, 0, 16, "AIFC", "NONE", 2 },
        { "aifc FL32", true, Sample::float32, 0, 0, 32, "AIFC", "FL32", 2 },
        { "aifc fl32", true, Sample::float32, 0, 0, 32, "AIFC", "fl32", 1 },
    };

    for (const auto& f : cases)
    {
        SCOPED_TRACE (f.name);
        // An odd frame count makes the mono 8-bit data 301 bytes long, so the odd chunk length is
        // covered too.
        const int frames = 301;
        const Content content = makeContent (f.sample, f.channels, frames, f.aiff);
        const Bytes image = buildImage (f, content, frames, 48000);

        // Fresh records for each format, so nothing left by an earlier case can satisfy the
        // checks.
        AudioFile fromMemory, fromFile;
        ASSERT_EQ (readBoth (image, fromMemory, fromFile), audioFileOk);
        const Expected e { (uint32_t)frames, 48000, (f.tag == 0xFFFE ? 0x3Fu : 0u), (uint16_t)f.bits,
                           (uint16_t)f.channels };
        expectRecord (fromMemory, e, content.expected);
        expectRecord (fromFile, e, content.expected);
    }
}

// Pins the ends of each integer range. The most negative code gives exactly -1.0, while the most
// positive one stays one step below 1.0, because the divisor is a power of two such as 32768.
TEST (AudioFileReader, ExtremeSampleValues)
{
    struct Case
    {
        const char* name;
        Bytes image;
        std::vector<float> expected;
    };
    Bytes s16, u8, s24, a8, a24;
    // The frames are (0x8000, 0x4000), (0x7FFF, 0) and (0xFFFF, 0xC000). Channel-major order
    // therefore lists the left values -1, 0.99997 and -1/32768 before the right values 0.5, 0 and
    // -0.5.
    s16.le16 (0x8000).le16 (0x4000).le16 (0x7FFF).le16 (0).le16 (0xFFFF).le16 (0xC000); // 3 stereo frames
    // 8-bit WAV samples are unsigned around 128: (0 - 128) / 128 is -1 and (255 - 128) / 128 is
    // 127/128.
    u8.u8 (128).u8 (0).u8 (255);
    // Little-endian 0x800000 and 0x7FFFFF, the two ends of the 24-bit range. The AIFF bytes below
    // hold the same values with the high byte first.
    s24.u8 (0).u8 (0).u8 (0x80).u8 (0xFF).u8 (0xFF).u8 (0x7F);
    // 8-bit AIFF samples are signed, so 0x80 is -1 here, whereas the same byte in a WAV file is
    // silence.
    a8.u8 (0x80).u8 (0x7F).u8 (0);
    a24.u8 (0x80).u8 (0).u8 (0).u8 (0x7F).u8 (0xFF).u8 (0xFF);

    const Case cases[] = {
        { "16-bit stereo, channel-major",
          riff ({ chunk ("fmt ", fmtBody (1, 2, 44100, 16), false), chunk ("data", s16, false) }),
          { -1.0f, 0.9999695f, -3.0517578e-05f, 0.5f, 0.0f, -0.5f } },
        { "8-bit wav",
          riff ({ chunk ("fmt ", fmtBody (1, 1, 44100, 8), false), chunk ("data", u8, false) }),
          { 0.0f, -1.0f, 127.0f / 128.0f } },
        { "24-bit wav",
          riff ({ chunk ("fmt ", fmtBody (1, 1, 44100, 24), false), chunk ("data", s24, false) }),
          { -1.0f, 8388607.0f / 8388608.0f } },
        { "8-bit aiff",
          form ("AIFF", { chunk ("COMM", commBody (1, 3, 8, 44100), true), chunk ("SSND", ssndBody (a8.v), true) }),
          { -1.0f, 127.0f / 128.0f, 0.0f } },
        { "24-bit aiff",
          form ("AIFF", { chunk ("COMM", commBody (1, 2, 24, 44100), true), chunk ("SSND", ssndBody (a24.v), true) }),
          { -1.0f, 8388607.0f / 8388608.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioFile a, b;
        ASSERT_EQ (readBoth (c.image, a, b), audioFileOk);
        ASSERT_EQ ((size_t)a.frames * a.channels, c.expected.size());
        EXPECT_EQ (a.sampleRate, 44100u);
        // EXPECT_FLOAT_EQ allows for the decimal rounding of literals such as 0.9999695f.
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_FLOAT_EQ (a.samples[k], c.expected[k]) << k;
    }
}

// The reader has to find its chunks whatever their order, skip unknown ones and step over the pad
// byte that follows a chunk of odd length. Missing that byte would shift the next chunk id by one.
TEST (AudioFileReader, ChunkLayouts)
{
    const Content content = makeContent (Sample::int16, 2, 50, false);
    Bytes data;
    data.append (content.bytes);
    const Bytes fmt = fmtBody (1, 2, 22050, 16);
    Bytes odd, even, oneFrame;
    odd.id ("abc").u8 ('d').u8 ('e'); // 5 bytes: padded
    even.le32 (7).le32 (9);
    oneFrame.le16 (0x4000).le16 (0xC000);
    // A stereo 16-bit frame takes 4 bytes, so 5 / 4 gives one frame and the stray byte is dropped
    // rather than refused.
    const Bytes oddData = [&]
    {
        Bytes b;
        b.append (oneFrame).u8 (0x12);
        return b;
    }(); // 5 bytes: 1 frame and a stray byte

    struct Case
    {
        const char* name;
        Bytes image;
        uint32_t frames;
    };
    const Case cases[] = {
        { "unknown chunk before fmt, odd one before data",
          riff ({ chunk ("LIST", even, false), chunk ("fmt ", fmt, false), chunk ("junk", odd, false),
                  chunk ("data", data, false) }),
          50 },
        { "data before fmt", riff ({ chunk ("data", data, false), chunk ("fmt ", fmt, false) }), 50 },
        { "odd data chunk then more chunks",
          riff ({ chunk ("fmt ", fmt, false), chunk ("data", oddData, false), chunk ("cue ", even, false) }), 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioFile a, b;
        ASSERT_EQ (readBoth (c.image, a, b), audioFileOk);
        EXPECT_EQ (a.frames, c.frames);
        EXPECT_EQ (a.sampleRate, 22050u);
        // The one-frame case holds other samples than content, so for it the frame count and the
        // rate are the whole check.
        if (c.frames == 50)
            expectRecord (a, { 50, 22050, 0, 16, 2 }, content.expected);
    }

    // AIFF with chunks around SSND and a sample offset.
    const Content big = makeContent (Sample::int16, 1, 40, true);
    // SSND comes before COMM here, so the samples can be decoded only after a later chunk has
    // given their format. The offset of 3 also puts the first sample at an odd place.
    const Bytes aiff = form ("AIFF", { chunk ("NAME", odd, true), chunk ("SSND", ssndBody (big.bytes, 3), true),
                                       chunk ("COMM", commBody (1, 40, 16, 44100), true), chunk ("ANNO", even, true) });
    AudioFile a, b;
    ASSERT_EQ (readBoth (aiff, a, b), audioFileOk);
    expectRecord (a, { 40, 44100, 0, 16, 1 }, big.expected);
}

// One AudioFile is reused for all reads, which also shows that each successful read replaces the
// record of the one before.
TEST (AudioFileReader, FrameLimitAndHeaderOnly)
{
    KorvelTest::TemporaryFolder folder ("audiofile");
    const Content content = makeContent (Sample::int16, 2, 1000, false);
    Bytes data;
    data.append (content.bytes);
    const std::string path = folder.write (
        "long.wav", riff ({ chunk ("fmt ", fmtBody (1, 2, 44100, 16), false), chunk ("data", data, false) }).v);
    const Content aiffContent = makeContent (Sample::int24, 1, 50, true);
    const std::string aiffPath =
        folder.write ("short.aif", form ("AIFF", { chunk ("COMM", commBody (1, 50, 24, 96000), true),
                                                   chunk ("SSND", ssndBody (aiffContent.bytes), true) })
                                       .v);

    AudioFile a;
    ASSERT_EQ (readAudioFile (a, path.c_str(), 100, false), audioFileOk);
    EXPECT_EQ (a.frames, 100u);
    // The expected list holds 1000 frames per channel, so its right channel starts at 1000. In the
    // limited read it starts at 100, which means channels are packed by the frames kept and not by
    // the length of the file.
    EXPECT_EQ (a.samples[100], content.expected[1000]); // right channel starts at index frames

    // A limit above the file's length changes nothing: 50 frames stay 50, with no padding.
    ASSERT_EQ (readAudioFile (a, aiffPath.c_str(), 100, false), audioFileOk);
    expectRecord (a, { 50, 96000, 0, 24, 1 }, aiffContent.expected);

    for (const std::string& p : { path, aiffPath })
    {
        // A header-only read fills in the format fields but leaves no samples. Since the record
        // held samples from the previous read, this also shows that they are let go.
        ASSERT_EQ (readAudioFile (a, p.c_str(), 0, true), audioFileOk);
        EXPECT_EQ (a.samples, nullptr);
        EXPECT_FALSE (a.ready.load());
        EXPECT_GT (a.frames, 0u);
        EXPECT_GT (a.sampleRate, 0u);
        EXPECT_GT (a.channels, 0u);
    }
    // The AIFF file was the last one read, so its 50 frames remain in the record.
    EXPECT_EQ (a.frames, 50u);
}

// Separates two refusals. audioFileUnsupported means the container was recognised but its sample
// format is not handled, and audioFileUnknownType means the leading ids do not name a WAVE or AIFF
// file.
TEST (AudioFileReader, UnsupportedFormats)
{
    // Sixteen zero bytes, so the data chunk is present and the refusal must come from the format
    // itself.
    const Bytes eight = []
    {
        Bytes b;
        for (int i = 0; i < 16; ++i)
            b.u8 (0);
        return b;
    }();
    struct Case
    {
        const char* name;
        Bytes image;
        int code;
    };
    // In the block align case two 16-bit channels need 4 bytes per frame while the header says 2.
    // Trusting either number alone would give a wrong frame count or wrong sample positions.
    const Case cases[] = {
        { "64-bit float", riff ({ chunk ("fmt ", fmtBody (3, 1, 44100, 64), false), chunk ("data", eight, false) }),
          audioFileUnsupported },
        { "ADPCM tag 2", riff ({ chunk ("fmt ", fmtBody (2, 1, 44100, 16), false), chunk ("data", eight, false) }),
          audioFileUnsupported },
        { "extensible sub-format 2",
          riff ({ chunk ("fmt ", extensibleFmtBody (2, 1, 44100, 16, 4), false), chunk ("data", eight, false) }),
          audioFileUnsupported },
        { "block align mismatch",
          riff ({ chunk ("fmt ", fmtBody (1, 2, 44100, 16, 2), false), chunk ("data", eight, false) }),
          audioFileUnsupported },
        { "40-bit pcm", riff ({ chunk ("fmt ", fmtBody (1, 1, 44100, 40), false), chunk ("data", eight, false) }),
          audioFileUnsupported },
        { "aifc sowt",
          form ("AIFC",
                { chunk ("COMM", commBody (1, 4, 16, 44100, "sowt"), true), chunk ("SSND", ssndBody (eight.v), true) }),
          audioFileUnsupported },
        { "aiff 48 bits",
          form ("AIFF", { chunk ("COMM", commBody (1, 1, 48, 44100), true), chunk ("SSND", ssndBody (eight.v), true) }),
          audioFileUnsupported },
        { "not a wave",
          []
          {
              Bytes b;
              b.id ("RIFF").le32 (4).id ("AVI ");
              return b;
          }(),
          audioFileUnknownType },
        { "not an aiff",
          []
          {
              Bytes b;
              b.id ("FORM").be32 (4).id ("8SVX");
              return b;
          }(),
          audioFileUnknownType },
        { "neither riff nor form",
          []
          {
              Bytes b;
              b.id ("OggS").le32 (0);
              return b;
          }(),
          audioFileUnknownType },
        { "three bytes",
          []
          {
              Bytes b;
              // Too short for even a four-byte id, and still reported as an unknown type, not as a
              // bad chunk.
              b.u8 ('R').u8 ('I').u8 ('F');
              return b;
          }(),
          audioFileUnknownType },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (readImage (c.image), c.code);
    }
}

// Sizes, counts and offsets in these images contradict the bytes that are present. The reader has
// to compare them with the real length before it multiplies, divides or allocates.
TEST (AudioFileReader, HostileAndTruncatedFiles)
{
    const Content content = makeContent (Sample::int16, 1, 64, false);
    Bytes data;
    data.append (content.bytes);
    const Bytes fmt = fmtBody (1, 1, 44100, 16);
    // 64 big-endian samples, or 128 bytes, which match a COMM chunk of 64 mono 16-bit frames. The
    // failing cases then differ from a valid file in the one field under test.
    const Bytes aiffSamples = []
    {
        Bytes b;
        for (int i = 0; i < 64; ++i)
            b.be16 (0x1234);
        return b;
    }();

    struct Case
    {
        const char* name;
        Bytes image;
        int code;
    };
    // Several values are chosen to wrap in 32 bits. A chunk size of 0xFFFFFFFF plus its pad byte
    // becomes 0, and 0xFFFFFFFF stereo 16-bit frames need 17179869180 bytes, which would shrink to
    // 0xFFFFFFFC. Zero channels or zero bits would leave a frame size of 0 to divide by.
    const Case cases[] = {
        { "data size near 4 GB", riff ({ chunk ("fmt ", fmt, false), chunk ("data", data, false, 0xFFFFFFF0) }),
          audioFileBadChunk },
        { "data longer than the file", riff ({ chunk ("fmt ", fmt, false), chunk ("data", data, false, 1000) }),
          audioFileBadChunk },
        { "zero channels", riff ({ chunk ("fmt ", fmtBody (1, 0, 44100, 16, 0), false), chunk ("data", data, false) }),
          audioFileBadChunk },
        { "zero bits", riff ({ chunk ("fmt ", fmtBody (1, 1, 44100, 0, 1), false), chunk ("data", data, false) }),
          audioFileBadChunk },
        { "chunk before fmt runs past the end",
          riff ({ chunk ("LIST", data, false, 0x7FFFFFFF), chunk ("fmt ", fmt, false) }), audioFileBadChunk },
        { "chunk size 0xFFFFFFFF", riff ({ chunk ("LIST", data, false, 0xFFFFFFFF), chunk ("fmt ", fmt, false) }),
          audioFileBadChunk },
        { "no data chunk", riff ({ chunk ("fmt ", fmt, false) }), audioFileBadChunk },
        { "no fmt chunk", riff ({ chunk ("data", data, false) }), audioFileBadChunk },
        { "fmt cut short",
          []
          {
              Bytes b;
              // The fmt chunk announces 16 bytes but the image ends after 4 of them.
              b.id ("RIFF").le32 (20).id ("WAVE").id ("fmt ").le32 (16).le16 (1).le16 (1);
              return b;
          }(),
          audioFileBadChunk },
        { "aiff frames near 4 G",
          form ("AIFF", { chunk ("COMM", commBody (2, 0xFFFFFFFF, 16, 44100), true),
                          chunk ("SSND", ssndBody (aiffSamples.v), true) }),
          audioFileBadChunk },
        { "aiff offset past the end",
          form ("AIFF", { chunk ("COMM", commBody (1, 64, 16, 44100), true),
                          [&]
                          {
                              Bytes b;
                              // An SSND body starts with a 4-byte offset and a 4-byte block size.
                              // This offset points far beyond the 128 sample bytes that follow.
                              b.be32 (0xFFFFFF00).be32 (0).append (aiffSamples);
                              return chunk ("SSND", b, true);
                          }() }),
          audioFileBadChunk },
        { "aiff without SSND", form ("AIFF", { chunk ("COMM", commBody (1, 64, 16, 44100), true) }),
          audioFileBadChunk },
        { "aiff zero channels",
          form ("AIFF",
                { chunk ("COMM", commBody (0, 64, 16, 44100), true), chunk ("SSND", ssndBody (aiffSamples.v), true) }),
          audioFileBadChunk },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The counter belongs to SampleMemory as a whole, so it is compared with its value just
        // before the read and not with zero.
        const long long attempts = SampleMemory::allocationAttempts();
        EXPECT_EQ (readImage (c.image), c.code);
        EXPECT_EQ (SampleMemory::allocationAttempts(), attempts); // refused before any allocation
    }
}

// Cuts two valid images at each possible length. The leading LIST chunk has 3 bytes and the SSND
// chunk carries an offset, so cuts also fall on a pad byte and inside skipped bytes.
TEST (AudioFileReader, EveryTruncationFailsCleanly)
{
    const Content wavContent = makeContent (Sample::int24, 2, 20, false);
    const Content aiffContent = makeContent (Sample::int16, 2, 20, true);
    Bytes data;
    data.append (wavContent.bytes);
    Bytes odd;
    odd.u8 (1).u8 (2).u8 (3);
    const Bytes images[] = {
        riff ({ chunk ("LIST", odd, false), chunk ("fmt ", extensibleFmtBody (1, 2, 44100, 24, 3), false),
                chunk ("data", data, false) }),
        form ("AIFC", { chunk ("COMM", commBody (2, 20, 16, 44100, "NONE"), true),
                        chunk ("SSND", ssndBody (aiffContent.bytes, 2), true) }),
    };

    // The samples take 120 and 80 bytes, both even, so no pad byte ends the image and even the
    // longest prefix lacks sample data.
    for (const Bytes& full : images)
    {
        ASSERT_EQ (readImage (full), audioFileOk);
        // Starts at 1 because a length of 0 gives a different code, audioFileCannotOpen.
        for (size_t length = 1; length < full.size(); ++length)
        {
            AudioFile a;
            const int code = readAudioFileFromMemory (a, full.v.data(), (uint32_t)length);
            // Both codes are valid, since a cut may fall within the type ids at the front or
            // within a later chunk.
            ASSERT_TRUE (code == audioFileBadChunk || code == audioFileUnknownType) << length << " gave " << code;
            EXPECT_EQ (a.samples, nullptr);
        }
    }
}

TEST (AudioFileReader, SampleRateFromExtendedValue)
{
    const Bytes samples = []
    {
        Bytes b;
        b.be16 (1);
        return b;
    }();
    // AIFF stores its rate as an 80-bit float, and the record keeps the nearest whole number:
    // 22050.4 becomes 22050 and 22050.6 becomes 22051.
    for (double rate : { 8000.0, 11025.0, 44100.0, 48000.0, 96000.0, 192000.0, 22050.4, 22050.6 })
    {
        AudioFile a, b;
        ASSERT_EQ (readBoth (form ("AIFF", { chunk ("COMM", commBody (1, 1, 16, rate), true),
                                             chunk ("SSND", ssndBody (samples.v), true) }),
                             a, b),
                   audioFileOk);
        EXPECT_EQ (a.sampleRate, (uint32_t)(rate + 0.5)) << rate;
    }

    // An infinite or negative rate is not a rate: 0, not undefined behaviour.
    for (unsigned signAndExponent : { 0x7FFFu, 0xC00Eu, 0x4040u })
    {
        Bytes comm;
        comm.be16 (1).be32 (1).be16 (16).be16 (signAndExponent).be32 (0xAC440000).be32 (0);
        AudioFile a, b;
        ASSERT_EQ (
            readBoth (form ("AIFF", { chunk ("COMM", comm, true), chunk ("SSND", ssndBody (samples.v), true) }), a, b),
            audioFileOk);
        EXPECT_EQ (a.sampleRate, 0u) << std::hex << signAndExponent;
    }
}

TEST (AudioFileReader, OpeningFailures)
{
    KorvelTest::TemporaryFolder folder ("audiofile");
    AudioFile a;
    EXPECT_EQ (readAudioFile (a, nullptr, 0, false), audioFileCannotOpen);
    EXPECT_EQ (readAudioFile (a, "", 0, false), audioFileCannotOpen);
    EXPECT_EQ (readAudioFile (a, (folder / "missing.wav").c_str(), 0, false), audioFileCannotOpen);
    // A folder can be opened as a stream on some platforms, so it has to be refused explicitly as
    // something that cannot be opened.
    EXPECT_EQ (readAudioFile (a, folder.path().c_str(), 0, false), audioFileCannotOpen);

    // A first byte of zero counts as no image at all, so this gives audioFileCannotOpen, while
    // other unknown leading bytes give audioFileUnknownType.
    const uint8_t zero[] = { 0, 'I', 'F', 'F' };
    const uint8_t ogg[] = { 'O', 'g', 'g', 'S', 0, 0, 0, 0 };
    EXPECT_EQ (readAudioFileFromMemory (a, nullptr, 10), audioFileCannotOpen);
    EXPECT_EQ (readAudioFileFromMemory (a, zero, 4), audioFileCannotOpen);
    EXPECT_EQ (readAudioFileFromMemory (a, ogg, 0), audioFileCannotOpen);
    EXPECT_EQ (readAudioFileFromMemory (a, ogg, sizeof (ogg)), audioFileUnknownType);
    // An empty file on disk does open, so it fails at the type check, unlike a zero length passed
    // to the memory reader.
    EXPECT_EQ (readAudioFile (a, folder.write ("empty.wav", std::string()).c_str(), 0, false), audioFileUnknownType);
}

// A read makes two allocations, one for the raw bytes and then one for the floats. The old samples
// survive any failure up to and including the first, but are released before the second, so a
// failure there leaves an empty record.
TEST (AudioFileReader, FailuresKeepOrReleaseThePreviousContent)
{
    const Content content = makeContent (Sample::int16, 1, 32, false);
    Bytes data;
    data.append (content.bytes);
    const Bytes good = riff ({ chunk ("fmt ", fmtBody (1, 1, 44100, 16), false), chunk ("data", data, false) });
    // Drops the last 6 of the 64 data bytes while the chunk header still announces 64.
    const Bytes cut (Bytes { std::vector<uint8_t> (good.v.begin(), good.v.end() - 6) });

    AudioFile a;
    ASSERT_EQ (readAudioFileFromMemory (a, good.v.data(), (uint32_t)good.size()), audioFileOk);
    const float* first = a.samples;

    // A file cut short and a raw-byte allocation failure leave the previous content in place.
    EXPECT_EQ (readAudioFileFromMemory (a, cut.v.data(), (uint32_t)cut.size()), audioFileBadChunk);
    SampleMemory::failNextAllocations (1);
    EXPECT_EQ (readAudioFileFromMemory (a, good.v.data(), (uint32_t)good.size()), audioFileNoMemoryForRaw);
    // The same address as before, so the old buffer was kept and not rebuilt with equal content.
    EXPECT_EQ (a.samples, first);
    EXPECT_TRUE (a.ready.load());
    expectRecord (a, { 32, 44100, 0, 16, 1 }, content.expected);

    // No memory for the floats: the old samples are gone and the record is empty.
    SampleMemory::failNextAllocations (1, 1);
    // The raw bytes get their memory this time and the request for floats is refused, as the
    // different result code shows.
    EXPECT_EQ (readAudioFileFromMemory (a, good.v.data(), (uint32_t)good.size()), audioFileNoMemoryForSamples);
    SampleMemory::failNextAllocations (0);
    EXPECT_EQ (a.frames, 0u);
    EXPECT_EQ (a.samples, nullptr);
    EXPECT_FALSE (a.ready.load());
    // With no samples ready, acquireSamples refuses, so a user gets no pointer and owes no
    // release.
    EXPECT_FALSE (a.acquireSamples());

    // A record emptied by a failure can be loaded again without any reset.
    ASSERT_EQ (readAudioFileFromMemory (a, good.v.data(), (uint32_t)good.size()), audioFileOk);
    expectRecord (a, { 32, 44100, 0, 16, 1 }, content.expected);
}
