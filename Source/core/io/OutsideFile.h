#pragma once

#include <cstdint>
#include <vector>

#include "core/io/File.h"
#include "core/text/Result.h"
#include "core/text/String.h"

namespace Tavrin
{

// Files anyone may have put in place: a FIFO, a link to a device, a file far larger than its
// kind. Every reader of such files opens them here: the open never waits (O_NONBLOCK), the
// opened descriptor is checked (fstat, so no race with a swapped path) and only a regular file
// is read, and the cap bounds the bytes actually read, whatever st_size says.
namespace OutsideFile
{
// A descriptor open for reading on a regular file (blocking reads again), or -1 with the
// reason in `why` and errno that of the failed open (0 when something else was there).
int openForReading (const char* path, Result& why);

// Reads the whole file, refusing one of more than maxBytes. The texts name the file.
Result read (const File& file, int64_t maxBytes, std::vector<char>& bytes);
Result read (const char* path, int64_t maxBytes, std::vector<char>& bytes);

// The file's text; a file holding a 0 byte is refused, as it is not text.
Result readText (const File& file, int64_t maxBytes, String& text);

// Reads at most maxBytes more from an open descriptor; false (with the reason) on a read
// error or when there is more.
Result readDescriptor (int descriptor, const char* name, int64_t maxBytes, std::vector<char>& bytes);
} // namespace OutsideFile

} // namespace Tavrin
