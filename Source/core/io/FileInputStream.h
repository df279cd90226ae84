#pragma once

#include "core/Uncopyable.h"
#include "core/io/File.h"
#include "core/io/InputStream.h"
#include "core/text/Result.h"

namespace Tavrin
{

// Unbuffered reading of a regular file: each read is one system call. Anything else (a FIFO,
// a device) fails to open.
class FileInputStream : public InputStream, private Uncopyable
{
public:
    explicit FileInputStream (const File& file);
    ~FileInputStream() override;

    int64_t read (void* buffer, int64_t count) override;
    int64_t getPosition() override { return position; }
    [[nodiscard]] bool setPosition (int64_t newPosition) override;
    bool isExhausted() override { return position >= getTotalLength(); }

    // The size of the file that was opened (0 when none is open), so that a file
    // replaced meanwhile does not mix two lengths.
    int64_t getTotalLength() override;

    const Result& getStatus() const noexcept { return status; }
    const File& getFile() const noexcept { return file; }
    bool openedOk() const noexcept { return descriptor >= 0; }

private:
    File file;
    int descriptor = -1;
    int64_t position = 0;
    bool needsSeek = true;
    Result status;
};

} // namespace Tavrin
