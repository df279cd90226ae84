#include "framework/programs/ProgramBankFiles.h"

#include <iostream>
#include <set>
#include <string>

#include "core/io/DirectoryIterator.h"
#include "core/io/OutsideFile.h"
#include "core/io/FileOutputStream.h"
#include "core/text/JSON.h"
#include "framework/programs/ProgramKeys.h"

namespace Tavrin
{

namespace
{

const String& defaultName()
{
    static const String n ("Default");
    return n;
}

// Sorts a bank's programs by name, keeping the same program selected.
void sortKeepingSelection (ProgramBank& bank)
{
    const Program* current = bank.getCurrentProgram();
    bank.sortPrograms (0, bank.getNumPrograms() - 1);
    int index = -1;
    for (int i = 0; i < bank.getNumPrograms(); ++i)
        if (&bank.getProgram (i) == current)
            index = i;
    bank.setCurrentProgramIndex (index);
}

bool folderExists (const File& folder) { return ! folder.getFullPathName().isEmpty() && folder.exists(); }

void addDefaultBank (ProgramBankAggregator& banks, const Program& schema)
{
    banks.addProgramBank (ProgramBank (defaultName(), schema, banks.getDescriptor()), true);
}

void selectDefaultBank (ProgramBankAggregator& banks, const String& defaultBankName, const Program& schema)
{
    if (! defaultBankName.isEmpty())
    {
        const int index = banks.findBankIndex (defaultBankName);
        if (index >= 0)
        {
            banks.setCurrentBankIndex (index);
            return;
        }
    }
    addDefaultBank (banks, schema);
}

std::string lowerKey (const String& name) { return name.toLowerCase().toStdString(); }

// A name not yet taken (ignoring case): the base, then the base with " 2", " 3" ...
// taken tells whether a candidate is in use.
template <class Taken>
String distinctName (const String& base, Taken&& taken)
{
    if (! taken (base))
        return base;
    for (int n = 2;; ++n)
    {
        const String candidate = base + " " + String::formatSigned (n, "%i");
        if (! taken (candidate))
            return candidate;
    }
}

} // namespace

//==============================================================================
String ProgramBankFiles::createLegalFileName (const String& name)
{
    std::string bytes;
    for (const char c : name.toStdString())
        if (std::string ("\"#@,;:<>*^|?\\/").find (c) == std::string::npos)
            bytes += c;

    String s (bytes);
    constexpr int64_t maximumLength = 128;
    const int64_t length = s.length();
    if (length > maximumLength)
    {
        const int64_t lastDot = s.lastIndexOf (".");
        if (lastDot > std::max<int64_t> (0, length - 12))
            s = s.substring (0, maximumLength - (length - lastDot)) + s.substring (lastDot);
        else
            s = s.substring (0, maximumLength);
    }
    return s;
}

String ProgramBankFiles::makeFileName (const String& name, bool forBank)
{
    if (name == defaultName())
        return String (forBank ? "User Presets 1" : "User Preset 1");

    std::string text = name.toStdString();
    const char* blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of (blanks);
    text = first == std::string::npos ? std::string() : text.substr (first, text.find_last_not_of (blanks) - first + 1);

    std::string legal = createLegalFileName (String (text)).toStdString();
    legal.erase (0, legal.find_first_not_of ('.') == std::string::npos ? legal.size() : legal.find_first_not_of ('.'));
    return String (legal);
}

Array<File> ProgramBankFiles::listSorted (const File& folder)
{
    Array<File> entries;
    DirectoryIterator iterator (folder);
    while (iterator.hasNext())
        entries.add (iterator.next());
    if (entries.size() > 1)
        entries.sort (File::CaseInsensitiveTypeAndNameComparator::getInstance(), 0, entries.size() - 1, true);
    return entries;
}

bool ProgramBankFiles::hasExtension (const File& file, const String& extension)
{
    return file.getFileExtension (extension.startsWith (".")) == extension;
}

bool ProgramBankFiles::readJSON (const File& file, Variant& json, int64_t maxTreeBytes)
{
    String text;
    return readText (file, text) && JSON::parseDocument (text, json, maxTreeBytes).wasOk();
}

bool ProgramBankFiles::readBankJSON (const File& file, Variant& json)
{
    if (! readJSON (file, json, maxBankTreeBytes))
        return false;
    // Every program of a bank costs a whole schema once loaded, however short its text.
    const auto* programs = json.getProperty (ProgramKeys::programs()).getArray();
    return programs == nullptr || programs->size() <= maxBankPrograms;
}

bool ProgramBankFiles::readText (const File& file, String& text)
{
    return OutsideFile::readText (file, maxFileBytes, text).wasOk();
}

//==============================================================================
void ProgramBankFiles::loadProgramBanks (ProgramBankAggregator& banks, const File& folder, const String& extension,
                                         const String& defaultBankName, const Program& schema,
                                         Program::UnmatchedEntryHandler* handler)
{
    if (! folderExists (folder))
    {
        addDefaultBank (banks, schema);
        return;
    }

    const Array<File> entries = listSorted (folder);
    for (const File& entry : entries)
    {
        if (! hasExtension (entry, extension))
            continue;
        ProgramBank bank (defaultName(), schema, banks.getDescriptor());
        Variant json;
        if (! readBankJSON (entry, json) || bank.fromJSON (json, handler).failed())
            continue;
        sortKeepingSelection (bank);
        banks.addProgramBank (bank, false);
    }

    selectDefaultBank (banks, defaultBankName, schema);
}

void ProgramBankFiles::loadProgramFiles (ProgramBankAggregator& banks, const File& folder, const String& extension,
                                         const String& defaultBankName, const Program& schema,
                                         Program::UnmatchedEntryHandler* handler)
{
    if (! folderExists (folder))
    {
        addDefaultBank (banks, schema);
        return;
    }

    const Array<File> folders = listSorted (folder);
    for (const File& bankFolder : folders)
    {
        const String bankName = bankFolder.getFileName (true);
        if (! bankFolder.isDirectory() || bankName.startsWith ("."))
            continue;

        ProgramBank bank (bankName, schema, banks.getDescriptor());
        const Array<File> files = listSorted (bankFolder);
        for (const File& file : files)
        {
            if (! hasExtension (file, extension))
                continue;
            Program program (schema);
            Variant json;
            if (! readJSON (file, json, maxProgramTreeBytes) || program.fromJSON (json, handler).failed())
                continue;

            const String fileName = file.getFileName (false);
            if (! (program.getName() == fileName))
            {
                std::cout << "Loaded program file '" << fileName.toRawUTF8() << "' with mismatched name '"
                          << program.getName().toRawUTF8() << "'. Correcting... " << std::endl;
                program.setName (fileName);
            }
            if (! (program.getBank() == bankName))
            {
                std::cout << "Loaded program file from folder '" << bankName.toRawUTF8()
                          << "' with mismatched bank name '" << program.getBank().toRawUTF8() << "'. Correcting... "
                          << std::endl;
                program.setBank (bankName);
            }

            program.setSourceFile (file.getFullPathName());
            bank.addProgram (program, false);
            const int stored = bank.findProgramIndex (program.getName());
            if (stored >= 0)
            {
                bank.getProgram (stored).setBank (program.getBank());
                bank.getProgram (stored).setVersion (program.getVersion());
            }
        }
        sortKeepingSelection (bank);

        // Adding stamps the bank's version on every program; each keeps its own.
        std::vector<int32_t> versions;
        for (int i = 0; i < bank.getNumPrograms(); ++i)
            versions.push_back (bank.getProgram (i).getVersion());
        banks.addProgramBank (bank, false);
        const int added = banks.findBankIndex (bankName);
        if (added >= 0)
        {
            auto& stored = banks.getBank (added);
            for (int i = 0; i < stored.getNumPrograms() && i < static_cast<int> (versions.size()); ++i)
                stored.getProgram (i).setVersion (versions[static_cast<size_t> (i)]);
        }
    }

    selectDefaultBank (banks, defaultBankName, schema);
}

bool ProgramBankFiles::createProgramFiles (const File& banksFolder, const String& bankExtension,
                                           const File& targetFolder, const String& programExtension,
                                           const Program& schema, const ApplicationDescriptor* descriptor,
                                           Program::UnmatchedEntryHandler* handler)
{
    if (! folderExists (banksFolder))
        return true;

    std::set<std::string> bankFoldersMade;
    DirectoryIterator iterator (banksFolder);
    while (iterator.hasNext())
    {
        const File entry = iterator.next();
        if (! hasExtension (entry, bankExtension))
            continue;

        ProgramBank bank (defaultName(), schema, descriptor);
        Variant json;
        if (! readBankJSON (entry, json) || bank.fromJSON (json, handler).failed())
            continue;

        // Banks whose names clean up alike get folders of their own.
        String base = makeFileName (bank.getName(), true);
        if (base.isEmpty())
            base = "User Presets";
        const String folderName =
            distinctName (base, [&] (const String& n) { return bankFoldersMade.count (lowerKey (n)) > 0; });
        bankFoldersMade.insert (lowerKey (folderName));
        const File bankFolder = targetFolder.getChildFile (folderName);
        (void)bankFolder.createDirectory(); // a folder that cannot be made fails the files written into it

        // Names already on disk count as taken, ignoring case as the loader does.
        std::set<std::string> filesMade;
        const Array<File> existing = listSorted (bankFolder);
        for (const File& file : existing)
            if (hasExtension (file, programExtension))
                filesMade.insert (lowerKey (file.getFileName (false)));

        for (int i = 0; i < bank.getNumPrograms(); ++i)
        {
            Program copy (bank.getProgram (i));
            String fileBase = makeFileName (copy.getName(), false);
            if (fileBase.isEmpty())
                fileBase = "User Preset";

            // Never replace a program file: one written here, or one already there.
            const String fileName =
                distinctName (fileBase,
                              [&] (const String& n) {
                                  return filesMade.count (lowerKey (n)) > 0
                                         || bankFolder.getChildFile (n + "." + programExtension).exists();
                              });
            filesMade.insert (lowerKey (fileName));

            copy.setBank (folderName);
            if (! copy.isReadOnly())
                copy.setName (fileName);

            Variant object = Variant::newObject();
            copy.toJSON (object);
            const File file = bankFolder.getChildFile (fileName + "." + programExtension);

            bool written = false;
            {
                FileOutputStream stream (file, 16384);
                written = stream.writeText (JSON::toString (object), false, false);
                if (written)
                    written = stream.close().wasOk();
                else
                    stream.discard();
            }

            if (! written)
            {
                std::cout << "Error creating program file '" << file.getFullPathName().toRawUTF8()
                          << "' - quitting process." << std::endl;
                return false;
            }
            std::cout << "Created program file: " << file.getFullPathName().toRawUTF8() << std::endl;
        }
    }
    return true;
}

} // namespace Tavrin
