#pragma once

#include "core/Uncopyable.h"
#include "core/containers/HeapBlock.h"
#include "core/io/File.h"
#include "core/io/OutputStream.h"

namespace Tavrin
{

// Buffered output to a file that is replaced atomically.
//
// The bytes go to a temporary file in the target's folder; close() (or the
// destructor) writes out the buffer, syncs the temporary and renames it over the
// target, so readers see either the old content or the whole new content, never
// a part. After any failure (open, write, sync) the temporary is removed and the
// target is left as it was; close() then returns the failure.
//
// Mode replace (the default) starts from an empty file at position 0. Mode append
// starts from a copy of the existing content, positioned at its end;
// setPosition (0) followed by truncate() then replaces the content as well.
// A stream that neither wrote nor truncated leaves an existing target untouched.
// A symbolic link to a file in the link's folder or below is followed: its target gets the
// content and the link stays. A link that leads out of the folder (or nowhere) is replaced
// by the new file, and what it pointed at is left alone.
class FileOutputStream : public OutputStream, private Uncopyable
{
public:
    enum class Mode
    {
        replace,
        append
    };

    FileOutputStream (const File& file, int64_t bufferSize = 16384, Mode mode = Mode::replace);
    ~FileOutputStream() override;

    using OutputStream::write;
    [[nodiscard]] bool write (const void* data, int64_t count) override;
    [[nodiscard]] bool write (const char* text) override;
    void flush() override;
    int64_t getPosition() override { return position; }
    [[nodiscard]] bool setPosition (int64_t newPosition) override;

    // Writes out, syncs and puts the new content in place; the final status.
    Result close() override;

    // Drops everything written; the target stays as it was.
    void discard();

    // Cuts the content at the current position.
    Result truncate();

    const File& getFile() const noexcept { return file; }
    bool isOpen() const noexcept { return descriptor >= 0; }

private:
    [[nodiscard]] bool openTemporary (Mode mode);
    bool copyExistingContent();
    int64_t writeToFile (const void* data, int64_t count);
    bool writeOutBuffer();
    void sync();
    void removeTemporary();

    File file;
    File target;         // file, or what it links to
    int descriptor = -1; // the temporary file, -1 when none is open
    HeapBlock<char> buffer;
    int64_t bufferSize;
    int64_t position = 0;
    int64_t bytesInBuffer = 0;
    String temporaryPath;
    bool targetExisted = false;
    bool changed = false;
};

} // namespace Tavrin
