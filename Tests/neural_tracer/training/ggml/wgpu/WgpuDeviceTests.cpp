// Set-up without a library or with the Null backend, the log layer, mirrors with their
// chunks, and read-back of a chunked range.

#include "WgpuTestSupport.h"

#include "support/TemporaryFolder.h"

#include <numeric>

#include <unistd.h>

namespace
{

// Checks device creation, the library lookup, log output and the table of mirrors that ties host
// memory to device buffers. The set-up tests need no working device: they expect a null result, a
// path or a text. The mirror tests share a fixture that makes a device without kernels and a block
// of numbered words; ranges of that block are registered, then uploaded, downloaded or read back.
// To prove that data came from the device, they overwrite the host copy with zeros between sending
// and fetching.
TEST (WgpuSetUp, MissingLibraryOrNullBackendGivesNoDevice)
{
    prepare_runtime();
    ggml_wgpu_options missing;
    missing.library_path = "/nonexistent/libwebgpu_wrapper.so";
    EXPECT_EQ (ggml_wgpu_device_init (missing), nullptr);
    // The check above needs no runtime and so comes first; the Null backend below can be tried
    // once the real library is there.
    if (! runtime_installed())
        KORVEL_WGPU_NO_DEVICE ("no runtime folder");
    ggml_wgpu_options null_backend;
    null_backend.backend_type = kWgpuBackendTypeNull;
    null_backend.compile_kernels = false;
    EXPECT_EQ (ggml_wgpu_device_init (null_backend), nullptr);
}

// A bundle carries the library beside its binary; the loader takes it from there only.
TEST (WgpuSetUp, TheLibraryBesideTheBinaryIsFoundThere)
{
    const KorvelTest::TemporaryFolder folder;
    ASSERT_TRUE (folder.isValid());
    const std::string bundled = folder.write ("with/libwebgpu_wrapper.so", "library");
    folder.write ("without/other.so", "library");
    folder.write ("unreadable/libwebgpu_wrapper.so", "library");
    // A library that exists but can't be opened for reading must count as not found.
    fs::permissions (folder.path ("unreadable/libwebgpu_wrapper.so"), fs::perms::none);
    // Root may read a file whatever its permission bits say, so the expected result is chosen by
    // what this process can really do.
    const bool root = ::access ((folder / "unreadable/libwebgpu_wrapper.so").c_str(), R_OK) == 0;
    // The binaries named here are not created, so the lookup has to work from the path alone. The
    // folder "without" holds a library under another name, which must not be accepted.
    const struct
    {
        std::string binary, found;
    } cases[] = {
        { folder / "with/Korvel Pell.so", bundled },
        { folder / "without/Korvel Pell.so", "" },
        { folder / "missing/Korvel Pell.so", "" },
        { "Korvel Pell.so", "" }, // no folder to look in
        { folder / "unreadable/Korvel Pell.so", root ? folder / "unreadable/libwebgpu_wrapper.so" : "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ggml_wgpu_library_beside (c.binary), c.found) << c.binary;
}

TEST (WgpuSetUp, LogLevelsAreNamed)
{
    EXPECT_STREQ (ggml_wgpu_log_level_name (1), "error");
    EXPECT_STREQ (ggml_wgpu_log_level_name (2), "warn");
    EXPECT_STREQ (ggml_wgpu_log_level_name (5), "trace");
    // Numbers on either side of the named range, 0 and 6, must give a fixed text and not read
    // outside the names.
    EXPECT_STREQ (ggml_wgpu_log_level_name (0), "unknown_level");
    EXPECT_STREQ (ggml_wgpu_log_level_name (6), "unknown_level");
    testing::internal::CaptureStderr();
    ggml_wgpu_log_callback (2, "hello");
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "[wgpu] [warn] hello\n");
}

// A device of its own, without kernels, so the mirror table starts empty.
class WgpuMirrors : public ::testing::Test
{
protected:
    // Word i of the block holds the value i, so a misplaced copy shows up as a wrong number. The
    // block is sized once here and not resized later, because registered mirrors keep addresses
    // inside it.
    void SetUp() override
    {
        prepare_runtime();
        ggml_wgpu_options options;
        options.compile_kernels = false;
        std::string why;
        dev_ = ggml_wgpu_device_init (options, &why);
        if (! dev_)
            KORVEL_WGPU_NO_DEVICE (why);
        memory_.resize (64 * 1024);
        std::iota (memory_.begin(), memory_.end(), 0);
    }
    void TearDown() override { ggml_wgpu_device_free (dev_); }
    // Offsets are in bytes while memory_ counts 4-byte words, so at (256) is the address of
    // memory_[64].
    uint8_t* at (size_t offset) { return reinterpret_cast<uint8_t*> (memory_.data()) + offset; }

    ggml_wgpu_device* dev_ = nullptr;
    std::vector<uint32_t> memory_;
};

TEST_F (WgpuMirrors, RegistrationRules)
{
    // Registering a null range succeeds but takes no place in the table.
    EXPECT_TRUE (ggml_wgpu_add_buffer (dev_, "null", nullptr, 100, 0));
    EXPECT_EQ (dev_->n_buffers, 0);
    ASSERT_TRUE (ggml_wgpu_add_buffer (dev_, "a", at (0), 1000, 0));
    EXPECT_EQ (dev_->buffers[0].size, 1000);
    // The first entry covers bytes 0 to 999. A range that starts at 999 shares one byte with it
    // and is refused; one that starts at 1000 merely touches it and is accepted.
    EXPECT_FALSE (ggml_wgpu_add_buffer (dev_, "inside", at (999), 100, 0));
    EXPECT_TRUE (ggml_wgpu_add_buffer (dev_, "after", at (1000), 100, 0));
    // Two entries exist already, so starting at 2 fills the table to exactly
    // GGML_WGPU_MAX_BUFFERS. The next range is clear of the others and can fail only for lack of
    // room.
    for (int i = 2; i < GGML_WGPU_MAX_BUFFERS; ++i)
        EXPECT_TRUE (ggml_wgpu_add_buffer (dev_, "more", at (2048 + 256 * i), 64, 0));
    EXPECT_FALSE (ggml_wgpu_add_buffer (dev_, "seventeenth", at (60000), 64, 0));

    uint64_t offset = 0;
    EXPECT_NE (ggml_wgpu_find_mirror (dev_, at (996), 4, &offset), nullptr);
    EXPECT_EQ (offset, 996u);
    // Bytes 996 to 1003 are all registered, but across two neighbouring entries. A lookup needs
    // one entry that holds the whole range.
    EXPECT_EQ (ggml_wgpu_find_mirror (dev_, at (996), 8, &offset), nullptr); // runs past the entry
}

// With a device limit of 4096 bytes, 10,000 bytes become overlapping chunks, each tensor of
// up to max_size bytes lies whole in one, and read-back restores every chunk.
TEST_F (WgpuMirrors, LargeRangesAreChunkedAndReadBackChunkByChunk)
{
    // Lowered on the host side after the device was made, so that small ranges already have to be
    // split.
    dev_->limits.maxBufferSize = 4096;
    ASSERT_TRUE (ggml_wgpu_add_buffer (dev_, "exact", at (0), 4096, 0));
    EXPECT_EQ (dev_->n_buffers, 1);
    ASSERT_TRUE (ggml_wgpu_add_buffer (dev_, "net", at (8192), 10000, 1000));
    ASSERT_EQ (dev_->n_buffers, 5);
    // With max_size 1000 neighbours overlap by 1280 bytes, so chunks start 4096 - 1280 = 2816
    // apart: at 0, 2816, 5632 and 8448. The third ends at 9728, short of 10,000, which is why a
    // fourth is needed. Entry 0 is "exact", hence the i - 1.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ (dev_->buffers[i].data, at (8192) + (i - 1) * (4096 - 1280));
    EXPECT_EQ (dev_->buffers[4].data + dev_->buffers[4].size, at (8192) + 10000);
    for (size_t start = 0; start + 1000 <= 10000; start += 4)
        ASSERT_NE (ggml_wgpu_find_mirror (dev_, at (8192 + start), 1000, nullptr), nullptr) << start;

    // Byte 8192 is word 2048, and 10,000 bytes are 2500 words. Nothing is uploaded before the
    // read-back, so the values must have reached the device at registration.
    std::vector<uint32_t> want (memory_.begin() + 2048, memory_.begin() + 2048 + 2500);
    std::fill (memory_.begin() + 2048, memory_.begin() + 2048 + 2500, 0u);
    ASSERT_TRUE (ggml_wgpu_read_back_buffer (dev_, "net")) << dev_->first_error;
    EXPECT_TRUE (std::equal (want.begin(), want.end(), memory_.begin() + 2048));

    // A tensor in the overlap of chunks 1 and 2 lives in chunk 1; chunk 2's stale copy of
    // those bytes must not win in the read-back.
    const size_t overlap_word = (8192 + 2 * (4096 - 1280) + 64) / 4;
    // Counting from 0, chunk 2 is buffers[3], since "exact" holds entry 0. The tensor lies 5696
    // bytes into "net", inside chunk 1 (2816 to 6911) and chunk 2 (5632 to 9727).
    ASSERT_NE (ggml_wgpu_find_mirror (dev_, &memory_[overlap_word], 64, nullptr), &dev_->buffers[3]);
    for (size_t i = 0; i < 16; ++i)
        memory_[overlap_word + i] = 0xC0FFEE00u + static_cast<uint32_t> (i);
    // The upload goes to the mirror the lookup finds, so chunk 2 keeps the old values of these 64
    // bytes.
    ASSERT_TRUE (ggml_wgpu_upload (dev_, &memory_[overlap_word], 64));
    want.assign (memory_.begin() + 2048, memory_.begin() + 2048 + 2500);
    std::fill (memory_.begin() + 2048, memory_.begin() + 2048 + 2500, 0u);
    ASSERT_TRUE (ggml_wgpu_read_back_buffer (dev_, "net")) << dev_->first_error;
    EXPECT_TRUE (std::equal (want.begin(), want.end(), memory_.begin() + 2048));

    // An unknown name must both return false and leave an error to be taken.
    EXPECT_FALSE (ggml_wgpu_read_back_buffer (dev_, "nobody"));
    EXPECT_TRUE (ggml_wgpu_take_error (dev_));

    // One byte more than the limit splits the range; with max_size 0 chunks overlap by 256.
    ASSERT_TRUE (ggml_wgpu_add_buffer (dev_, "split", at (20480), 4097, 0));
    ASSERT_EQ (dev_->n_buffers, 7);
    EXPECT_EQ (dev_->buffers[6].data - dev_->buffers[5].data, 4096 - 256);
}

TEST_F (WgpuMirrors, UploadsReachTheDeviceAndDownloadsComeBack)
{
    ASSERT_TRUE (ggml_wgpu_add_buffer (dev_, "fixed", at (0), 4096, 0));
    std::vector<uint32_t> fresh (64);
    std::iota (fresh.begin(), fresh.end(), 7000u);
    std::copy (fresh.begin(), fresh.end(), memory_.begin() + 64);
    ASSERT_TRUE (ggml_wgpu_upload (dev_, at (256), 256));
    // Clears the host copy, so the comparison can succeed only with values fetched from the
    // device.
    std::fill (memory_.begin() + 64, memory_.begin() + 128, 0u);
    ASSERT_TRUE (ggml_wgpu_download (dev_, at (256), 256));
    EXPECT_TRUE (std::equal (fresh.begin(), fresh.end(), memory_.begin() + 64));
    // Byte 8000 lies past the 4096 registered ones, so there is no mirror to write to.
    EXPECT_FALSE (ggml_wgpu_upload (dev_, at (8000), 16));
    EXPECT_TRUE (ggml_wgpu_take_error (dev_));
}

} // namespace
