#pragma once

#include "core/io/File.h"
#include "core/text/Result.h"
#include "core/text/String.h"

// Whole-file writes of the library's small files (reads go through Tavrin::OutsideFile).
namespace LibraryFiles
{
// Replaces the file by the text through a temporary file and a rename.
Tavrin::Result writeText (const Tavrin::File& file, const Tavrin::String& text);
} // namespace LibraryFiles
