/*
 * Exercises the hand-over of samples between a thread that loads files into an AudioFile and a
 * thread that uses them. The user brackets its access with acquireSamples and releaseSamples, and
 * a new read has to wait for that release before it replaces the buffer. One test fixes the order
 * with a held buffer, another lets both sides race over files that can be told apart. The rest
 * checks channel pointers and the in-memory stream, first through its cursor and then through a
 * FILE.
 */
#include "dsp/audiofile/AudioFile.h"

#include "AudioFileBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace Tavrin;
using namespace audiofile_test;

namespace
{
// A mono 16-bit file whose every sample is level / 8.
Bytes constantFile (int level, int frames)
{
    // A level of 1 is stored as 4096, and 4096 / 32768 gives 0.125. Levels 1 to 4 convert exactly,
    // so the tests can compare floats with ==.
    Bytes data;
    for (int i = 0; i < frames; ++i)
        data.le16 ((unsigned)(level * 4096));
    return riff ({ chunk ("fmt ", fmtBody (1, 1, 44100, 16), false), chunk ("data", data, false) });
}

int read (AudioFile& a, const Bytes& image)
{
    return readAudioFileFromMemory (a, image.v.data(), (uint32_t)image.size());
}
} // namespace

TEST (AudioFileHandOver, ReaderWaitsWhileTheSamplesAreInUse)
{
    AudioFile a;
    const Bytes first = constantFile (1, 256), second = constantFile (2, 512);
    ASSERT_EQ (read (a, first), audioFileOk);

    ASSERT_TRUE (a.acquireSamples());
    const float* held = a.samples;

    std::atomic<bool> done { false };
    std::thread reader (
        [&]
        {
            EXPECT_EQ (read (a, second), audioFileOk);
            done = true;
        });

    // Gives the reader time to reach its wait. A slow start cannot fail the test, since done is
    // then still false.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (done.load());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (held[i], 0.125f); // still whole while held
    a.releaseSamples();
    reader.join();

    EXPECT_TRUE (done.load());
    ASSERT_TRUE (a.acquireSamples());
    EXPECT_EQ (a.frames, 512u);
    EXPECT_EQ (a.samples[511], 0.25f);
    a.releaseSamples();
}

TEST (AudioFileHandOver, ConsumerNeverSeesAFreedOrHalfBuiltBuffer)
{
    AudioFile a;
    Bytes files[4];
    // Frame counts are 64, 161, 258 and 355 with levels 0.125 to 0.5, so a length paired with
    // another file's samples shows up.
    for (int k = 0; k < 4; ++k)
        files[k] = constantFile (k + 1, 64 + 97 * k);

    std::atomic<bool> stop { false };
    std::atomic<long> uses { 0 };
    std::thread consumer (
        [&]
        {
            while (! stop.load())
            {
                if (! a.acquireSamples())
                    continue;
                // Frames and samples belong to one file: every value is that file's level.
                const uint32_t frames = a.frames;
                const float level = a.samples[0];
                // Turns the level back into the file index: 0.375 * 8 - 1 is 2, whose length must
                // be 258.
                const int k = (int)(level * 8.0f) - 1;
                bool whole = k >= 0 && k < 4 && frames == (uint32_t)(64 + 97 * k);
                for (uint32_t i = 0; whole && i < frames; ++i)
                    whole = a.samples[i] == level;
                // Released before the assertion, because a failing ASSERT_TRUE leaves the lambda
                // and a buffer still held would block the reads.
                a.releaseSamples();
                ASSERT_TRUE (whole);
                ++uses;
            }
        });

    for (int round = 0; round < 400; ++round)
        ASSERT_EQ (read (a, files[round % 4]), audioFileOk);
    // Make sure the consumer got its turns before stopping it.
    while (uses.load() < 100)
        ASSERT_EQ (read (a, files[0]), audioFileOk);
    stop = true;
    consumer.join();
}

TEST (AudioFileHandOver, ChannelAccess)
{
    AudioFile a;
    Bytes data;
    // Interleaved, these are the frames (0.125, 0.25) and (0.375, 0.5), so channel 0 holds 0.125
    // and 0.375.
    data.le16 (0x1000).le16 (0x2000).le16 (0x3000).le16 (0x4000);
    const Bytes image = riff ({ chunk ("fmt ", fmtBody (1, 2, 44100, 16), false), chunk ("data", data, false) });
    ASSERT_EQ (read (a, image), audioFileOk);
    ASSERT_NE (a.getChannel (1), nullptr);
    EXPECT_EQ (a.getChannel (0)[1], 0.375f);
    EXPECT_EQ (a.getChannel (1)[0], 0.25f);
    EXPECT_EQ (a.getChannel (2), nullptr);
    EXPECT_EQ (a.getChannel (-1), nullptr);
}

TEST (MemoryStream, CursorSeekRules)
{
    const unsigned char bytes[10] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    MemoryStreamCursor c { 0, 10, bytes };

    EXPECT_EQ (c.seek (-5, SEEK_SET), 0);
    EXPECT_EQ (c.seek (4, SEEK_SET), 4);
    // From position 4 this lands on -5 and is clamped to 0, whereas going before the start with
    // SEEK_END fails.
    EXPECT_EQ (c.seek (-9, SEEK_CUR), 0);
    EXPECT_EQ (c.seek (3, SEEK_CUR), 3);
    EXPECT_EQ (c.seek (-2, SEEK_END), 8);
    EXPECT_EQ (c.seek (0, SEEK_END), 10);
    EXPECT_EQ (c.seek (-11, SEEK_END), -1);
    EXPECT_EQ (c.seek (11, SEEK_SET), -1);
    EXPECT_EQ (c.seek (1, SEEK_END), -1);
    // The position is 10 here, so a plain 64-bit sum would overflow.
    EXPECT_EQ (c.seek (INT64_MAX, SEEK_CUR), -1);
    EXPECT_EQ (c.seek (0, 17), -1);
    EXPECT_EQ (c.position, 10); // failures leave the position alone

    c.seek (7, SEEK_SET);
    unsigned char out[8] = {};
    // From position 7 three bytes remain, so a request for eight is cut to three and the next one
    // returns 0.
    EXPECT_EQ (c.read (out, 8), 3);
    EXPECT_EQ (out[0], 7);
    EXPECT_EQ (out[2], 9);
    EXPECT_EQ (c.read (out, 8), 0);

    FILE* stream = openMemoryStream (bytes, sizeof (bytes));
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (std::fseek (stream, 6, SEEK_SET), 0);
    EXPECT_EQ (std::fgetc (stream), 6);
    EXPECT_NE (std::fseek (stream, 50, SEEK_SET), 0);
    EXPECT_EQ (std::fclose (stream), 0);
}
