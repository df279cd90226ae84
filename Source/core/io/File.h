#pragma once

#include "core/text/Result.h"
#include "core/text/String.h"

namespace Tavrin
{

// An absolute path. Built from a text that may begin with a folder variable
// ("${documents}/..."), "~" or "~user", or be relative to the working folder;
// kept without a trailing separator. "." and ".." inside absolute paths are kept.
class File
{
public:
    enum SpecialLocationType
    {
        userHomeDirectory = 0,          // "${home}": from the password database
        userDocumentsDirectory,         // "${documents}": ~/Documents
        userDesktopDirectory,           // "${desktop}": ~/Desktop
        userMusicDirectory,             // "${music}": ~/Music
        userMoviesDirectory,            // "${videos}": ~/Videos
        userPicturesDirectory,          // "${pictures}": ~/Pictures
        userApplicationDataDirectory,   // "${user_application_data}": ~/.config
        commonApplicationDataDirectory, // "${common_application_data}": the data installed beside the plug-in
        commonDocumentsDirectory,       // (no variable): /opt
        globalApplicationsDirectory,    // "${programs}": /usr
        tempDirectory,                  // "${temp}": ~/.cache/<executable name>, created on request
        currentExecutableFile,          // "${current_executable_file}": the binary holding this code
        currentApplicationFile,         // "${current_application_file}": its bundle, when it is in one
        currentWorkingDirectory,        // "${current_working_directory}"
        invokedExecutableFile,          // "${invoked_executable_file}": as currentExecutableFile
        hostApplicationPath             // "${host_application_path}": the process's executable
    };

    File() noexcept = default; // no file: a null path
    File (const String& text);
    File (const char* text);

    static const String separator; // "/"
    static const File nonexistent;

    const String& getFullPathName() const noexcept { return path; }

    static String expandPathVariables (const String& text);
    static String normalisePath (const String& text);

    static File getSpecialLocation (SpecialLocationType kind);
    static File getCurrentExecutableFile();

    // Points one location at another folder until cleared; tests use this to keep
    // every location inside a temporary tree.
    static void setSpecialLocationOverride (SpecialLocationType kind, const File& location);
    // Overrides the folder locations below root: home is root/home (so documents,
    // desktop ... follow it), root/common_application_data, root/common_documents
    // and root/programs.
    static void setSpecialLocationRoot (const File& root);
    static void clearSpecialLocationOverrides();

    File getChildFile (const String& relativePath) const;
    File getParentDirectory() const;
    String addTrailingSeparator() const;
    bool endsWithSeparator() const;

    String getFileName (bool withExtension = true) const;
    String getFileExtension (bool includeDot = true) const;

    bool exists() const;
    bool isDirectory() const;
    bool existsAsFile() const;

    // The path with every link in it followed (realpath); no file when something on the way
    // is missing or a link leads nowhere.
    File resolved() const;
    // True when the path lies below folder, compared as the texts stand (resolve both first
    // to compare where links lead).
    bool isBelow (const File& folder) const;

    // Makes an empty file, creating the missing parent folders first.
    Result create() const;
    // Makes the folder and its missing parents.
    Result createDirectory() const;

    bool operator== (const File& other) const noexcept { return path == other.path; }
    bool operator!= (const File& other) const noexcept { return ! (path == other.path); }

    // Folders first, then everything else; within each group by name, ignoring
    // case. A path that is not an existing folder counts as a file, so the order
    // is the same whichever pair is compared.
    class CaseInsensitiveTypeAndNameComparator;
    class CaseInsensitiveTypeAndNameWithoutExtensionComparator;

private:
    Result createParentDirectory() const;

    String path;
};

} // namespace Tavrin

#include "core/io/FileComparators.h"
