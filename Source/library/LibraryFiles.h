#pragma once

#include "core/io/File.h"
#include "core/text/Result.h"
#include "core/text/String.h"

// Whole-file writes of the library's small files (reads go through Tavrin::OutsideFile).
namespace LibraryFiles
{
// Replaces the file by the text through a temporary file and a rename.
Tavrin::Result writeText (const Tavrin::File& file, const Tavrin::String& text);
// Where an unreadable file is kept aside: the first free of "<name>.bad", "<name>.bad 2" ...
// "<name>.bad 999". When all are taken the oldest goes, so the newest backups are kept.
Tavrin::File backupNameFor (const Tavrin::File& file);
} // namespace LibraryFiles
