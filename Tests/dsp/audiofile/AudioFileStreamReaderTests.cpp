/*
 * Checks AudioFileStreamReader, which opens a file and delivers its samples block by block,
 * against the content the images were built from. Images are written to a temporary folder,
 * opened, and read through readInBlocks, which joins the blocks into the channel-major layout of
 * AudioFile. Some tests also run the whole-file reader on the same path, so both readers must
 * agree on sample values and on which files are cut short.
 */
#include "dsp/audiofile/AudioFile.h"
#include "dsp/audiofile/AudioFileStreamReader.h"

#include "AudioFileBuilder.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace Tavrin;
using namespace audiofile_test;

namespace
{
// Writes at most length bytes of the image, which is how the truncation test makes short files.
// The path is opened for output without append, so reusing a name replaces the earlier file.
std::string writeImage (const KorvelTest::TemporaryFolder& folder, const std::string& name, const Bytes& image,
                        size_t length)
{
    const std::string path = folder.path (name).string();
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (image.v.data()), (std::streamsize)std::min (length, image.size()));
    return path;
}

std::string writeImage (const KorvelTest::TemporaryFolder& folder, const std::string& name, const Bytes& image)
{
    return writeImage (folder, name, image, image.size());
}

// Reads the whole file in blocks of `block` frames, channel-major like AudioFile.
std::vector<float> readInBlocks (AudioFileStreamReader& reader, uint32_t block)
{
    const uint32_t frames = reader.getFrames();
    std::vector<float> all ((size_t)frames * reader.getChannels());
    // Each channel gets its own stretch of block floats, so channel c starts at c * block.
    std::vector<float> scratch ((size_t)block * reader.getChannels());
    std::vector<float*> pointers (reader.getChannels());
    for (uint32_t done = 0; done < frames;)
    {
        // The last block may be shorter: 9000 frames in blocks of 4097 are read as 4097, 4097 and
        // 806.
        const uint32_t n = std::min (block, reader.getFramesLeft());
        for (size_t c = 0; c < pointers.size(); ++c)
            pointers[c] = scratch.data() + c * block;
        EXPECT_EQ (reader.read (pointers.data(), n), audioFileOk);
        for (size_t c = 0; c < pointers.size(); ++c)
            std::copy_n (pointers[c], n, all.data() + c * frames + done);
        done += n;
    }
    return all;
}
} // namespace

TEST (AudioFileStreamReader, BlocksGiveTheSameSamplesAsAWholeRead)
{
    KorvelTest::TemporaryFolder folder;
    const Content stereo24 = makeContent (Sample::int24, 2, 9000, false);
    const Content monoAiff = makeContent (Sample::int16, 1, 5000, true);
    const Content floats = makeContent (Sample::float32, 2, 700, false);
    const Bytes images[] = {
        riff ({ chunk ("LIST", Bytes().id ("INFO"), false), chunk ("fmt ", fmtBody (1, 2, 48000, 24), false),
                chunk ("data", Bytes().append (stereo24.bytes), false) }),
        form ("AIFF",
              { chunk ("COMM", commBody (1, 5000, 16, 44100), true), chunk ("SSND", ssndBody (monoAiff.bytes), true) }),
        riff (
            { chunk ("fmt ", fmtBody (3, 2, 96000, 32), false), chunk ("data", Bytes().append (floats.bytes), false) }),
    };
    const std::vector<float>* expected[] = { &stereo24.expected, &monoAiff.expected, &floats.expected };
    for (size_t k = 0; k < std::size (images); ++k)
        for (uint32_t block : { 1u, 256u, 4097u, 20000u })
        {
            const auto path = writeImage (folder, "f" + std::to_string (k) + ".bin", images[k]);
            AudioFileStreamReader reader;
            ASSERT_EQ (reader.open (path.c_str()), audioFileOk);
            EXPECT_EQ (readInBlocks (reader, block), *expected[k]) << k << " in blocks of " << block;
            EXPECT_EQ (reader.getFramesLeft(), 0u);
            // Two null pointers are enough for mono and stereo. The read has to be refused before
            // it writes through them.
            float* none[2] = { nullptr, nullptr };
            EXPECT_NE (reader.read (none, 1), audioFileOk); // nothing past the end
        }
}

TEST (AudioFileStreamReader, TwelveBitSamplesUseTheBlockAlignment)
{
    // 12-bit samples sit left-justified in 2-byte containers: 100 frames are 200 bytes.
    KorvelTest::TemporaryFolder folder;
    Bytes data;
    std::vector<float> expected;
    for (int i = 0; i < 100; ++i)
    {
        // Values run from -2048 to 2047, and multiplying by 16 moves them to the top 12 bits. For
        // i = 1 the value is -2011, stored as -32176, and both -32176 / 32768 and -2011 / 2048
        // give the same float.
        const int value = (i * 37) % 4096 - 2048;
        data.le16 ((unsigned)(uint16_t)(value * 16));
        expected.push_back ((float)value / 2048.0f);
    }
    const Bytes image = riff ({ chunk ("fmt ", fmtBody (1, 1, 44100, 12), false), chunk ("data", data, false) });
    const auto path = writeImage (folder, "twelve.wav", image);

    AudioFileStreamReader reader;
    ASSERT_EQ (reader.open (path.c_str()), audioFileOk);
    // Counting by declared bits would give 200 * 8 / 12 = 133 frames, so the count has to come
    // from the 2-byte block size.
    EXPECT_EQ (reader.getFrames(), 100u);
    EXPECT_EQ (reader.getBitsPerSample(), 12);
    EXPECT_EQ (readInBlocks (reader, 64), expected);

    AudioFile whole;
    ASSERT_EQ (readAudioFile (whole, path.c_str(), 0, false), audioFileOk);
    EXPECT_EQ (whole.frames, 100u);
    EXPECT_EQ (std::vector<float> (whole.samples, whole.samples + 100), expected);
}

TEST (AudioFileStreamReader, TruncationIsFoundWhateverComesBeforeTheData)
{
    // A large chunk before "data" must not hide missing samples, and a file short by a
    // few bytes is as truncated as one short by many.
    KorvelTest::TemporaryFolder folder;
    // With this filler, a file short by a few bytes is still much longer than the 12000 bytes its
    // data chunk announces. Comparing that size with the whole file length would miss the cut, so
    // the position of the data has to be counted in.
    Bytes filler;
    for (int i = 0; i < 10000; ++i)
        filler.u8 (0);
    const Content content = makeContent (Sample::int16, 2, 3000, false);
    const Bytes image = riff ({ chunk ("fmt ", fmtBody (1, 2, 48000, 16), false), chunk ("JUNK", filler, false),
                                chunk ("data", Bytes().append (content.bytes), false) });
    // A cut of 1 splits a sample and 2 splits a frame. A plain WAV header takes 44 bytes, so 44
    // and 45 lie on either side of an allowance of that size, and 11000 leaves 1000 bytes of
    // samples.
    for (size_t cut : { (size_t)1, (size_t)2, (size_t)44, (size_t)45, (size_t)11000 })
    {
        const auto path = writeImage (folder, "cut.wav", image, image.size() - cut);
        AudioFileStreamReader reader;
        EXPECT_EQ (reader.open (path.c_str()), audioFileBadChunk) << "short by " << cut;
        AudioFile whole;
        EXPECT_EQ (readAudioFile (whole, path.c_str(), 0, false), audioFileBadChunk) << "short by " << cut;
    }
    AudioFileStreamReader reader;
    EXPECT_EQ (reader.open (folder.path ("missing.wav").string().c_str()), audioFileCannotOpen);
    EXPECT_EQ (reader.open (folder.path().string().c_str()), audioFileCannotOpen); // a folder
}
