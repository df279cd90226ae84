#pragma once

#include "core/io/File.h"
#include "core/text/String.h"
#include "framework/programs/ProgramBankAggregator.h"

namespace Tavrin
{

// Program banks on disk, in two layouts: one bank file per bank (older), and one
// folder per bank holding one program file per program (current). The loaders never
// fail: unreadable files are skipped and a current bank is always left.
class ProgramBankFiles
{
public:
    // Bank files with the extension in folder; the bank of defaultBankName is made
    // current, else a new bank "Default" built from the schema.
    static void loadProgramBanks (ProgramBankAggregator& banks, const File& folder, const String& extension,
                                  const String& defaultBankName, const Program& schema,
                                  Program::UnmatchedEntryHandler* handler = nullptr);

    // Every sub-folder of folder is a bank of that name; every file in it with the
    // extension is a program named as the file. Name mismatches are reported on
    // standard output and corrected in memory.
    static void loadProgramFiles (ProgramBankAggregator& banks, const File& folder, const String& extension,
                                  const String& defaultBankName, const Program& schema,
                                  Program::UnmatchedEntryHandler* handler = nullptr);

    // Converts the bank files of banksFolder into bank folders of program files in
    // targetFolder. False as soon as a program file cannot be written. Names that
    // collide, or that have nothing legal left, get a distinct name, so that no
    // program file takes the place of another.
    static bool createProgramFiles (const File& banksFolder, const String& bankExtension, const File& targetFolder,
                                    const String& programExtension, const Program& schema,
                                    const ApplicationDescriptor* descriptor,
                                    Program::UnmatchedEntryHandler* handler = nullptr);

    // The name less the characters "#@,;:<>*^|?\/ and a double quote, shortened to
    // 128 characters (keeping a short extension).
    static String createLegalFileName (const String& name);

    // "Default" becomes "User Presets 1" (bank) or "User Preset 1" (program); other
    // names are trimmed, made legal and lose their leading dots. May be empty.
    static String makeFileName (const String& name, bool forBank);

    // The entries of a folder sorted folders first, then by name ignoring case.
    static Array<File> listSorted (const File& folder);
    // Whether the file's extension is the wanted one (with its dot when it has one).
    static bool hasExtension (const File& file, const String& extension);
    // The whole content of a file as text; false when it cannot be opened.
    static bool readText (const File& file, String& text);
    // The file's JSON: false unless it is read whole and is one JSON text with nothing after it,
    // whose tree costs no more than the bound.
    static bool readJSON (const File& file, Variant& json, int64_t maxTreeBytes);
    // The same for a bank file, under the bank's bounds.
    static bool readBankJSON (const File& file, Variant& json);

    // What one file may make us read. An honest program is a few kilobytes of text, a tree of
    // about 45 KB and 80 KB once loaded; its trace payloads are long texts, costing in the tree
    // about what they take in the file. So a program's tree is its longest text and room to
    // spare; a bank's, every program of a large bank besides.
    static constexpr int64_t maxFileBytes = int64_t (64) << 20;
    static constexpr int64_t maxProgramTreeBytes = int64_t (96) << 20;
    static constexpr int64_t maxBankTreeBytes = int64_t (128) << 20;
    static constexpr int maxBankPrograms = 1024;
};

} // namespace Tavrin
