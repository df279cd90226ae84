/*
 * Finds the packs in one folder and loads their banks, indexes and pictures, mostly on threads of
 * its own. The constructor scans the folder once; after that a pack is known by its position in
 * references, and the task, thread and lock lists use the same position. The records carry atomic
 * states: a worker fills in the data and then stores the state with release order, and a reader
 * loads the state with acquire order before it uses the data. Finished banks go into
 * publishedBanks under bankLock, where getPackBank finds them by name. share gives its callers one
 * common manager for as long as one of them holds it.
 */
#include "library/KorvelProfilesManager.h"

#include <algorithm>
#include <cstdio>

#include "core/io/DirectoryIterator.h"
#include "core/io/FileComparators.h"
#include "core/io/MemoryOutputStream.h"
#include "core/text/JSON.h"
#include "core/text/Variant.h"
#include "core/zip/ZipFile.h"
#include "framework/properties/PluginProperties.h"
#include "core/io/OutsideFile.h"
#include "library/PictureDecoder.h"
#include "library/LibraryFiles.h"
#include "library/ProfileSchema.h"

using Tavrin::File;
using Tavrin::Result;
using Tavrin::String;

namespace Korvel
{

namespace
{

constexpr const char* corePackName = "Korvel Pell Core";

String withoutDot (const String& extension) { return extension.startsWith (".") ? extension.substring (1) : extension; }

// Field 1 of an info text is the artist, field 2 the kind ("amp" for an amp pack). Fields are
// cut at ";;", after runs of ";;" at both ends are removed.
void readInfoText (const String& text, KorvelProfilesManager::ProgramBankReference& record)
{
    // "Name;;amp;;x" gives the artist "Name". cut is 4 and next is 9, so the kind is the 9 - 4 - 2
    // = 3 characters "amp" and isArtist becomes 0. Without a second field the kind stays empty and
    // isArtist is 1.
    const std::string all = text.toStdString();
    size_t start = 0, end = all.size();
    while (end - start >= 2 && all.compare (start, 2, ";;") == 0)
        start += 2;
    while (end - start >= 2 && all.compare (end - 2, 2, ";;") == 0)
        end -= 2;
    // An empty text, or separators alone such as ";;;;", has no field to cut; the raw text then
    // stands as the artist.
    if (start >= end)
    {
        record.artist = text;
        record.isArtist = 1;
        return;
    }
    const std::string body = all.substr (start, end - start);
    const size_t cut = body.find (";;");
    record.artist = String (body.substr (0, cut).c_str());
    std::string kind;
    if (cut != std::string::npos)
    {
        const size_t next = body.find (";;", cut + 2);
        kind = body.substr (cut + 2, next == std::string::npos ? std::string::npos : next - cut - 2);
    }
    record.isArtist = String (kind.c_str()).equalsIgnoreCase ("amp") ? 0 : 1;
}

// A "kvt" holds the bank JSON itself, or a zip with exactly one entry holding it.
bool takePackContent (std::vector<char>& bytes)
{
    Tavrin::ZipFile zip (bytes.data(), static_cast<int64_t> (bytes.size()));
    // Plain JSON, or a zip with another number of entries, passes unchanged; the first-byte test
    // in loadPackLocked then decides.
    if (zip.getNumEntries() != 1)
        return true;
    // The declared size is tested before anything is extracted. A pack of 100000 bytes may unpack
    // to 64 * 100000 + 1048576 = 7448576 bytes, unless maxPackFileSize is lower.
    const Tavrin::ZipFile::Entry* entry = zip.getEntry (0);
    // A bank's text compresses well, but not beyond what this allows.
    if (entry == nullptr || entry->uncompressedSize > KorvelProfilesManager::maxPackFileSize
        || entry->uncompressedSize > 64 * static_cast<int64_t> (bytes.size()) + (1 << 20))
        return false;
    Tavrin::HeapBlock<char> block;
    Tavrin::MemoryOutputStream out (block);
    if (zip.extractEntry (entry, out).failed())
        return true; // an entry that cannot be opened leaves the file's bytes
    std::vector<char> content (block.data, block.data + out.getPosition());
    bytes.swap (content);
    return true;
}

} // namespace

KorvelProfilesManager::ApplicationDescriptor::ApplicationDescriptor() : Tavrin::ApplicationDescriptor (false)
{
    setName ("Korvel - Tracer");
    setDescription ("Korvel - Tracer");
    setMaker ("Zelvane");
    setVersion ("2.0.1");
    setParameterCount (profileSchemaParameterCount);
}

// Written by hand because atomic members cannot be copied. They are loaded one at a time, so a
// copy made while a worker writes is not one consistent snapshot; the scan copies its records
// before the threads exist. A new field must be added both here and in operator=.
KorvelProfilesManager::ProgramBankReference::ProgramBankReference (const ProgramBankReference& other)
    : name (other.name)
    , artist (other.artist)
    , loadingState (other.loadingState.load())
    , isArtist (other.isArtist)
    , picture (other.picture)
    , pictureState (other.pictureState.load())
    , pictureWanted (other.pictureWanted.load())
    , indexState (other.indexState.load())
    , index (other.index)
{
}

KorvelProfilesManager::ProgramBankReference&
KorvelProfilesManager::ProgramBankReference::operator= (const ProgramBankReference& other)
{
    if (this != &other)
    {
        name = other.name;
        artist = other.artist;
        loadingState.store (other.loadingState.load());
        isArtist = other.isArtist;
        picture = other.picture;
        pictureState.store (other.pictureState.load());
        pictureWanted.store (other.pictureWanted.load());
        indexState.store (other.indexState.load());
        index = other.index;
    }
    return *this;
}

void KorvelProfilesManager::ProfilePackLoadTask::run() { (void)manager.loadPack (packIndex); }

void KorvelProfilesManager::ProfilePackPicturesLoadTask::run() { manager.readWantedPictures(); }

void KorvelProfilesManager::ProfilePackIndexesLoadTask::run()
{
    manager.indexesState.store (1, std::memory_order_release);
    const Result result = manager.readPackIndexes();
    manager.indexesState.store (result.wasOk() ? 2 : 4, std::memory_order_release);
    // Set last, and after a failure too, so startIndexesLoading does not start the thread again.
    done.store (true, std::memory_order_release);
}

namespace
{
// The library the processors share while one lives.
struct SharedLibrary
{
    std::mutex lock;
    // Weak, so that the manager goes away with its last user. The next share call then builds a
    // new one, which scans the folder again.
    std::weak_ptr<KorvelProfilesManager> living;
};

SharedLibrary& sharedLibrary()
{
    // The descriptor and the folder statics are made first, so that they outlive every manager.
    (void)PluginProperties::getInstance();
    (void)PluginProperties::getTracesFolder();
    (void)KorvelProfilesManager::ApplicationDescriptor::getInstance();
    static SharedLibrary shared;
    return shared;
}
} // namespace

std::shared_ptr<KorvelProfilesManager> KorvelProfilesManager::share()
{
    auto& shared = sharedLibrary();
    // Held while the manager is built, so two first callers cannot each make one; the second waits
    // and gets the same object.
    const std::lock_guard<std::mutex> guard (shared.lock);
    if (auto manager = shared.living.lock())
        return manager;
    auto manager = std::make_shared<KorvelProfilesManager> (PluginProperties::getTracesFolder(),
                                                            PluginProperties::getInstance().getVersionNumber());
    shared.living = manager;
    return manager;
}

bool KorvelProfilesManager::isShared()
{
    auto& shared = sharedLibrary();
    const std::lock_guard<std::mutex> guard (shared.lock);
    return ! shared.living.expired();
}

KorvelProfilesManager::KorvelProfilesManager (const File& folder, int32_t pluginVersion, const String& packExt,
                                              const String& pictureExt, const String& infoExt)
    : schema (profileSchema())
    , aggregator (&ApplicationDescriptor::getInstance())
    , tracesFolder (folder)
    , packExtension (packExt)
    , pictureExtension (pictureExt)
    , infoExtension (infoExt)
    , scanResult (Result::fail ("Not initialized"))
    , defaultBank ("Default", schema, &ApplicationDescriptor::getInstance())
    , pluginVersionNumber (pluginVersion)
{
    // A new bank holds the schema as its first program; the default bank holds none.
    defaultBank = Tavrin::ProgramBank ("Default", schema, &ApplicationDescriptor::getInstance());
    // The default bank is filled from JSON with an empty program list, so getPackBank can return
    // it for a pack that is not available and callers that loop over programs find none.
    Tavrin::Variant empty = Tavrin::Variant::newObject();
    Tavrin::Variant application = Tavrin::Variant::newObject();
    application.setProperty ("Name", ApplicationDescriptor::getInstance().getName());
    empty.setProperty ("Name", Tavrin::Variant ("Default"));
    empty.setProperty ("Application", application);
    empty.setProperty ("Programs", Tavrin::Variant::newArray());
    (void)defaultBank.fromJSON (empty, nullptr);

    // The scan fixes the number of packs, and the loop below gives each one a task, a thread and
    // two locks at the same index. packLocks guards the starting of a thread, loadLocks the load
    // itself.
    scanResult = scanProfilesFolder();

    for (int i = 0; i < references.size(); ++i)
    {
        loadTasks.add (new ProfilePackLoadTask (*this, i));
        char threadName[48];
        std::snprintf (threadName, sizeof (threadName), "Pack Loading Thread %i", i);
        loadThreads.add (new Tavrin::Thread (threadName, loadTasks[i]));
        packLocks.add (new Tavrin::CriticalSection());
        loadLocks.push_back (std::make_unique<std::mutex>());
    }
    indexesTask = std::make_unique<ProfilePackIndexesLoadTask> (*this);
    indexesThread = std::make_unique<Tavrin::Thread> ("Pack Indexes Loading Thread ", indexesTask.get());
    indexesLock = std::make_unique<Tavrin::CriticalSection>();
    picturesTask = std::make_unique<ProfilePackPicturesLoadTask> (*this);
    picturesThread = std::make_unique<Tavrin::Thread> ("Pack Pictures Loading Thread", picturesTask.get());
    picturesLock = std::make_unique<Tavrin::CriticalSection>();
    // Comes last because the new thread reads references and needs its task and lock in place.
    // Packs and pictures wait until they are asked for.
    startIndexesLoading();
}

KorvelProfilesManager::~KorvelProfilesManager()
{
    // Loads check the exit flag between their steps; stopping waits for them to return.
    for (int i = 0; i < loadThreads.size(); ++i)
        if (loadThreads[i]->isThreadRunning())
            (void)loadThreads[i]->stopThread (5000); // the thread object waits for it anyway
    if (indexesThread != nullptr && indexesThread->isThreadRunning())
        (void)indexesThread->stopThread (5000);
    if (picturesThread != nullptr && picturesThread->isThreadRunning())
        (void)picturesThread->stopThread (5000);
}

File KorvelProfilesManager::packSibling (const String& packName, const String& extension) const
{
    return tracesFolder.getChildFile (packName + "." + withoutDot (extension));
}

Result KorvelProfilesManager::scanProfilesFolder()
{
    if (tracesFolder.getFullPathName().isEmpty() || ! tracesFolder.exists() || ! tracesFolder.isDirectory())
        return Result::fail ("Profiles folder does not exist");

    Tavrin::Array<File> packFiles;
    File corePack;
    bool hasCorePack = false;
    const String wantedExtension = packExtension.startsWith (".") ? packExtension : "." + packExtension;
    for (Tavrin::DirectoryIterator it (tracesFolder); it.hasNext();)
    {
        const File entry = it.next();
        if (! entry.exists() || entry.isDirectory())
            continue;
        if (! (entry.getFileExtension (true) == wantedExtension))
            continue;
        // Set aside so that the sort cannot move it; it is put in at index 0 afterwards.
        if (entry.getFileName (false).equalsIgnoreCase (corePackName))
        {
            corePack = entry;
            hasCorePack = true;
        }
        else
            packFiles.add (entry);
    }
    if (packFiles.size() > 1)
        packFiles.sort (Tavrin::File::CaseInsensitiveTypeAndNameWithoutExtensionComparator::getInstance(), 0,
                        packFiles.size() - 1, true);
    if (hasCorePack)
        packFiles.insert (0, corePack);

    // A pack needs both its picture file and its info file. One that lacks either is skipped, so a
    // pack index counts the packs accepted here and not the pack files in the folder.
    for (const File& packFile : packFiles)
    {
        ProgramBankReference record;
        record.name = packFile.getFileName (false);

        const File pictureFile = packSibling (record.name, pictureExtension);
        const File infoFile = packSibling (record.name, infoExtension);
        if (! pictureFile.existsAsFile() || ! infoFile.existsAsFile())
            continue;

        std::vector<char> infoBytes;
        (void)Tavrin::OutsideFile::read (infoFile, maxIndexFileSize, infoBytes);
        infoBytes.push_back (0); // a NUL byte ends the text
        readInfoText (String (infoBytes.data()), record);
        if (record.name == "SLDANO SL100")
            record.isArtist = 0;

        references.add (record);
    }
    return Result::ok();
}

Result KorvelProfilesManager::loadPack (int packIndex)
{
    if (! isValidIndex (packIndex))
        return Result::fail();
    // Failures are final: a pack in a state from packUnreadable up is not tried again. The
    // comparison relies on the failure states being numbered from there and on loaded being below
    // it.
    const int32_t state = references[packIndex].loadingState.load (std::memory_order_acquire);
    if (state >= packUnreadable)
        return Result::fail();

    // One load of a pack at a time: a second caller waits here, then finds the outcome.
    std::lock_guard<std::mutex> hold (*loadLocks[static_cast<size_t> (packIndex)]);
    return loadPackLocked (packIndex);
}

// The caller holds the pack's entry in loadLocks. The state is tested again because another thread
// may have finished the load while this one waited.
Result KorvelProfilesManager::loadPackLocked (int packIndex)
{
    ProgramBankReference& record = references[packIndex];
    const int32_t state = record.loadingState.load (std::memory_order_acquire);
    if (state == loaded)
        return Result::ok();
    if (state >= packUnreadable)
        return Result::fail();

    // Every return after the state becomes loading goes through finish, so the record is not left
    // there. The release store makes the work done before it visible to a thread that loads the
    // state with acquire order.
    auto finish = [&record] (int32_t newState)
    {
        record.loadingState.store (newState, std::memory_order_release);
        return newState == loaded ? Result::ok() : Result::fail();
    };
    record.loadingState.store (loading, std::memory_order_release);

    std::vector<char> content;
    if (! Tavrin::OutsideFile::read (packSibling (record.name, packExtension), maxPackFileSize, content))
        return finish (packUnreadable);
    // Being told to exit says nothing about the pack, so it goes back to notLoaded and a later
    // call can load it.
    if (Tavrin::Thread::currentThreadShouldExit())
        return finish (notLoaded);
    if (! takePackContent (content))
        return finish (packInvalid);

    const ApplicationDescriptor& descriptor = ApplicationDescriptor::getInstance();
    auto bank = std::make_unique<Tavrin::ProgramBank> ("Default", schema, &descriptor);
    // The text must start with the brace itself, with no space before it. An ordinary zip that
    // takePackContent left as it was begins with other bytes and stops here.
    if (content.empty() || content[0] != '{')
        return finish (packInvalid);
    Tavrin::Variant json;
    if (Tavrin::JSON::parseDocument (content.data(), static_cast<int64_t> (content.size()), json, maxPackTreeBytes)
            .failed())
        return finish (packInvalid);
    // Swapping with an empty vector frees the buffer at once; clear would keep its capacity while
    // the bank is built.
    std::vector<char>().swap (content); // the tree holds what the bank needs
    // Every program of a bank costs a whole schema, however short its text.
    if (const auto* programs = json.getProperty ("Programs").getArray();
        programs != nullptr && programs->size() > maxPackPrograms)
        return finish (packInvalid);
    if (bank->fromJSON (json, nullptr).failed())
        return finish (packInvalid);
    if (Tavrin::Thread::currentThreadShouldExit())
        return finish (notLoaded);

    // Tested before the bank is published. With pluginVersionNumber 1199 a bank of version 911 is
    // refused and one of 910 accepted; from 1200 on both pass.
    if (bank->getVersion() >= 911 && pluginVersionNumber <= 1199)
        return finish (needsNewerVersion);

    if (bank->getNumPrograms() >= 2)
    {
        // Sorting changes positions, so the current program is remembered by address and its new
        // index is looked up afterwards: if it was at 2 and sorts to 0, the index becomes 0. This
        // relies on sortPrograms keeping each program at its address. An index out of range gives
        // null, which matches no program.
        const int current = bank->getCurrentProgramIndex();
        const Tavrin::Program* currentProgram =
            current >= 0 && current < bank->getNumPrograms() ? &bank->getProgram (current) : nullptr;
        bank->sortPrograms (0, bank->getNumPrograms() - 1);
        for (int i = 0; i < bank->getNumPrograms(); ++i)
            if (&bank->getProgram (i) == currentProgram)
                bank->setCurrentProgramIndex (i);
    }

    {
        // The aggregator and the list change under one lock, so getNumLoadedBanks and
        // findPublishedBank see them in step. The aggregator is given the bank by reference;
        // moving the unique_ptr afterwards does not change the bank's address.
        std::lock_guard<std::mutex> hold (bankLock);
        aggregator.addProgramBank (*bank, false);
        publishedBanks.push_back (std::move (bank));
    }
    return finish (loaded);
}

void KorvelProfilesManager::startPackLoading (int packIndex)
{
    if (! isValidIndex (packIndex))
        return;
    // Covers loaded and the failure states numbered above it. It is tested once without the lock,
    // as a quick way out, and again under it, since the load may have finished in between.
    auto isSettled = [this, packIndex]
    { return references[packIndex].loadingState.load (std::memory_order_acquire) >= loaded; };
    if (isSettled() || loadThreads[packIndex]->isThreadRunning())
        return;
    Tavrin::ScopedLock hold (*packLocks[packIndex]);
    if (! isSettled())
        loadThreads[packIndex]->startThread();
}

const Tavrin::ProgramBank* KorvelProfilesManager::findPublishedBank (const String& name) const
{
    if (name.isEmpty())
        return nullptr;
    // The pointer returned stays valid after the lock is released when more banks are added: a
    // growing vector moves its unique_ptrs, not the banks they own.
    std::lock_guard<std::mutex> hold (bankLock);
    // The newest bank of a name is the one the aggregator holds.
    for (auto it = publishedBanks.rbegin(); it != publishedBanks.rend(); ++it)
        if ((*it)->getName().equalsIgnoreCase (name))
            return it->get();
    return nullptr;
}

const Tavrin::ProgramBank& KorvelProfilesManager::getPackBank (int packIndex)
{
    if (! isValidIndex (packIndex))
        return defaultBank;
    // A pack that is not loaded yet is loaded here on the calling thread, which waits while the
    // file is read and parsed. startPackLoading does the same work in the background.
    if (references[packIndex].loadingState.load (std::memory_order_acquire) != loaded && loadPack (packIndex).failed())
        return defaultBank;
    // Matches the bank's own name against the pack's file name, ignoring case. If none matches,
    // the default bank stands in, so the caller gets a valid reference either way.
    const Tavrin::ProgramBank* bank = findPublishedBank (references[packIndex].name);
    return bank != nullptr ? *bank : defaultBank;
}

int KorvelProfilesManager::getNumLoadedBanks() const
{
    std::lock_guard<std::mutex> hold (bankLock);
    return aggregator.getNumBanks();
}

void KorvelProfilesManager::startIndexesLoading()
{
    if (indexesThread == nullptr || indexesThread->isThreadRunning() || indexesTask->isDone())
        return;
    Tavrin::ScopedLock hold (*indexesLock);
    if (! indexesTask->isDone())
        indexesThread->startThread();
}

void KorvelProfilesManager::requestPicture (int packIndex)
{
    if (! isValidIndex (packIndex) || picturesThread == nullptr)
        return;
    ProgramBankReference& record = references[packIndex];
    // A picture that is being read, is read or has failed is left alone, so a damaged file is not
    // decoded again on each request.
    if (record.pictureState.load (std::memory_order_acquire) != pictureNotRead)
        return;
    record.pictureWanted.store (true, std::memory_order_release);
    // A thread on its way out may miss this request: the next request starts it again.
    Tavrin::ScopedLock hold (*picturesLock);
    if (! picturesThread->isThreadRunning())
        picturesThread->startThread();
}

void KorvelProfilesManager::readWantedPictures()
{
    // Passes repeat until one finds nothing to do, so a request made during a pass for a pack
    // already gone by is met in the next one.
    for (bool found = true; found && ! Tavrin::Thread::currentThreadShouldExit();)
    {
        found = false;
        for (int i = 0; i < references.size() && ! Tavrin::Thread::currentThreadShouldExit(); ++i)
        {
            ProgramBankReference& record = references[i];
            if (! record.pictureWanted.load (std::memory_order_acquire)
                || record.pictureState.load (std::memory_order_acquire) != pictureNotRead)
                continue;
            found = true;
            // Leaving pictureNotRead is what lets the loop end: the next pass skips this record,
            // and requestPicture returns early for it.
            record.pictureState.store (pictureReading, std::memory_order_release);
            std::vector<char> bytes;
            juce::Image image;
            if (Tavrin::OutsideFile::read (packSibling (record.name, pictureExtension), maxPictureFileSize, bytes)
                && ! bytes.empty())
            {
                juce::String why; // a damaged picture leaves the pack without one
                image = PictureDecoder::decode (bytes.data(), bytes.size(), why);
            }
            // The picture is complete before the state that lets the window read it.
            record.picture = image;
            record.pictureState.store (image.isValid() ? pictureRead : pictureFailed, std::memory_order_release);
        }
    }
}

Result KorvelProfilesManager::readPackIndexes()
{
    // A bad or missing index file marks just its own pack and the loop goes on, so the result is
    // ok even then, and also when the thread is told to exit early.
    for (int i = 0; i < references.size(); ++i)
    {
        if (Tavrin::Thread::currentThreadShouldExit())
            break;
        ProgramBankReference& record = references[i];
        if (record.loadingState.load (std::memory_order_acquire) >= packUnreadable
            || record.indexState.load (std::memory_order_acquire) == indexFailed)
            continue;
        record.indexState.store (indexReading, std::memory_order_release);

        std::vector<char> bytes;
        if (! Tavrin::OutsideFile::read (packSibling (record.name, "kvidx"), maxIndexFileSize, bytes))
        {
            record.indexState.store (indexFailed, std::memory_order_release);
            continue;
        }
        Tavrin::CSVReader reader (';');
        if (reader.parse (bytes.data(), static_cast<int64_t> (bytes.size())).failed())
        {
            record.indexState.store (indexFailed, std::memory_order_release);
            continue;
        }
        // The rows are complete before the state that lets the pages read them.
        record.index = reader;
        record.indexState.store (indexRead, std::memory_order_release);
    }
    return Result::ok();
}

} // namespace Korvel
