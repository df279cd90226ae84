#pragma once

#include <cstdint>
#include <vector>

#include "core/io/File.h"
#include "core/text/Result.h"
#include "core/text/String.h"

// Whole-file reads and writes of the library's small files, with a cap on what a file in the
// Traces or settings folders can make us allocate.
namespace LibraryFiles
{
// False when the file cannot be opened or read, or is larger than maxBytes.
bool readWholeFile (const Tavrin::File& file, int64_t maxBytes, std::vector<char>& bytes);

// The file's text (a NUL byte ends it), or an empty text when it cannot be read.
Tavrin::String readText (const Tavrin::File& file, int64_t maxBytes);

// Replaces the file by the text through a temporary file and a rename.
Tavrin::Result writeText (const Tavrin::File& file, const Tavrin::String& text);
} // namespace LibraryFiles
