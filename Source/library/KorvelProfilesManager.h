#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "core/Singleton.h"
#include "core/containers/Array.h"
#include "core/containers/OwnedPointersArray.h"
#include "core/io/File.h"
#include "core/text/CSVReader.h"
#include "core/text/Result.h"
#include "core/text/String.h"
#include "core/threads/CriticalSection.h"
#include "core/threads/Thread.h"
#include "framework/programs/Program.h"
#include "framework/programs/ProgramBank.h"
#include "framework/programs/ProgramBankAggregator.h"
#include "framework/properties/ApplicationDescriptor.h"

namespace Korvel
{

// The pack library: the profile packs of the Traces folder (a "kvt" bank, a "kvp" picture, a
// "kvi" info text and an optional "kvidx" index table sharing one name), scanned once, loaded on
// demand on one thread per pack, their indexes read on one more thread. Pictures are for the
// window only: one is decoded, on a thread of its own, when the window first asks for it, never
// while a processor is built.
//
// Threads: records are made by the constructor and never added or removed. Loading threads
// write a record's states (atomics the pages poll without blocking) and publish its index rows
// before the state that announces them. Banks are built aside and published under a lock into
// storage that never moves, so a bank reference from getPackBank stays valid for the manager's
// life. A synchronous getPackBank waits for a load of the same pack that is under way instead of
// loading it twice. Nothing here may run on the audio thread.
class KorvelProfilesManager
{
public:
    // The tracer application that pack banks are written for.
    class ApplicationDescriptor : public Tavrin::ApplicationDescriptor, public Tavrin::Singleton<ApplicationDescriptor>
    {
    private:
        friend class Tavrin::Singleton<ApplicationDescriptor>;
        ApplicationDescriptor();
    };

    enum LoadingState
    {
        notLoaded = 0,
        loading = 1,
        loaded = 2,
        packUnreadable = 3,
        packInvalid = 4,
        needsNewerVersion = 5
    };

    enum IndexState
    {
        indexNotRead = 0,
        indexReading = 1,
        indexRead = 2,
        indexFailed = 4
    };

    enum PictureState
    {
        pictureNotRead = 0,
        pictureReading = 1,
        pictureRead = 2,
        pictureFailed = 4
    };

    class ProgramBankReference
    {
    public:
        ProgramBankReference() = default;
        ProgramBankReference (const ProgramBankReference& other);
        ProgramBankReference& operator= (const ProgramBankReference& other);
        // Records are one per pack name.
        bool operator== (const ProgramBankReference& other) const { return name == other.name; }

        Tavrin::String name { "Unknown" };
        Tavrin::String artist { "TBA" };
        std::atomic<int32_t> loadingState { notLoaded };
        int32_t isArtist = 1;
        // Read only once pictureState is pictureRead: written before that state is published.
        juce::Image picture;
        std::atomic<int32_t> pictureState { pictureNotRead };
        std::atomic<bool> pictureWanted { false };
        std::atomic<int32_t> indexState { indexNotRead };
        // Read only once indexState is indexRead: written before that state is published.
        Tavrin::CSVReader index { ';' };
    };

    class ProfilePackLoadTask : public Tavrin::Runnable
    {
    public:
        ProfilePackLoadTask (KorvelProfilesManager& owner, int pack) : manager (owner), packIndex (pack) {}
        void run() override;

    private:
        KorvelProfilesManager& manager;
        int packIndex;
    };

    class ProfilePackPicturesLoadTask : public Tavrin::Runnable
    {
    public:
        explicit ProfilePackPicturesLoadTask (KorvelProfilesManager& owner) : manager (owner) {}
        void run() override;

    private:
        KorvelProfilesManager& manager;
    };

    class ProfilePackIndexesLoadTask : public Tavrin::Runnable
    {
    public:
        explicit ProfilePackIndexesLoadTask (KorvelProfilesManager& owner) : manager (owner) {}
        void run() override;
        bool isDone() const noexcept { return done.load (std::memory_order_acquire); }

    private:
        KorvelProfilesManager& manager;
        std::atomic<bool> done { false };
    };

    // The library over the installed Traces folder, shared by whoever holds it: made for the first
    // holder, it goes with the last (its banks, pictures and threads with it, on that holder's
    // thread), and the next is made again from the same folder. Any thread but the audio thread.
    static std::shared_ptr<KorvelProfilesManager> share();
    // Whether a shared library lives.
    static bool isShared();

    // A library over any folder; pluginVersionNumber decides which bank versions load.
    KorvelProfilesManager (const Tavrin::File& tracesFolder, int32_t pluginVersionNumber,
                           const Tavrin::String& packExtension = "kvt", const Tavrin::String& pictureExtension = "kvp",
                           const Tavrin::String& infoExtension = "kvi");
    virtual ~KorvelProfilesManager();

    KorvelProfilesManager (const KorvelProfilesManager&) = delete;
    KorvelProfilesManager& operator= (const KorvelProfilesManager&) = delete;

    Tavrin::Result scanProfilesFolder();

    // Loads one pack on the calling thread ("OK" or "KO"; the cause is in loadingState).
    Tavrin::Result loadPack (int packIndex);
    // Starts the pack's own thread when the pack is neither loaded nor failed.
    void startPackLoading (int packIndex);
    // The pack's bank (loaded first when needed, waiting for a load under way), or an empty bank.
    const Tavrin::ProgramBank& getPackBank (int packIndex);

    void startIndexesLoading();

    // Asks for the pack's picture: decoded on the pictures thread, then pictureState says how it
    // went. Asking again while it is not read is harmless (the window asks on every tick).
    void requestPicture (int packIndex);
    Tavrin::Result readPackIndexes();

    int getNumPacks() const noexcept { return references.size(); }
    const ProgramBankReference& getReference (int packIndex) const noexcept { return references[packIndex]; }
    const Tavrin::Result& getScanResult() const noexcept { return scanResult; }
    int32_t getIndexesState() const noexcept { return indexesState.load (std::memory_order_acquire); }
    const Tavrin::Program& getSchema() const noexcept { return schema; }
    const Tavrin::Thread& getLoadThread (int packIndex) const noexcept { return *loadThreads[packIndex]; }
    // The number of banks the loads have added (banks of one name count once).
    int getNumLoadedBanks() const;

    // Caps on what a pack can make us read: a bank is JSON text, an index a small table. A
    // preset of the schema is about 6 KB of bank text, 45 KB of read tree and 80 KB of loaded
    // program, so the caps leave an honest pack of maxPackPrograms presets room to spare and
    // keep what any pack costs (text, tree and bank) near 256 MB, whatever its shape.
    static constexpr int maxPackPrograms = 1024;
    static constexpr int64_t maxPackFileSize = int64_t (32) << 20; // the file, and the text a zip holds
    static constexpr int64_t maxPackTreeBytes = int64_t (96) << 20;
    static constexpr int64_t maxIndexFileSize = int64_t (32) << 20;
    static constexpr int64_t maxPictureFileSize = int64_t (32) << 20;

private:
    bool isValidIndex (int packIndex) const noexcept { return packIndex >= 0 && packIndex < references.size(); }
    Tavrin::File packSibling (const Tavrin::String& packName, const Tavrin::String& extension) const;
    Tavrin::Result loadPackLocked (int packIndex);
    const Tavrin::ProgramBank* findPublishedBank (const Tavrin::String& name) const;
    // Decodes every wanted picture not read yet, until none is left.
    void readWantedPictures();

    Tavrin::Program schema;
    Tavrin::ProgramBankAggregator aggregator; // under bankLock
    Tavrin::Array<ProgramBankReference> references { 16 };
    Tavrin::OwnedPointersArray<ProfilePackLoadTask> loadTasks;
    Tavrin::OwnedPointersArray<Tavrin::Thread> loadThreads;
    Tavrin::OwnedPointersArray<Tavrin::CriticalSection> packLocks; // starting a pack's thread
    std::vector<std::unique_ptr<std::mutex>> loadLocks;            // one load of a pack at a time
    std::unique_ptr<ProfilePackIndexesLoadTask> indexesTask;
    std::unique_ptr<Tavrin::Thread> indexesThread;
    std::unique_ptr<Tavrin::CriticalSection> indexesLock;
    std::unique_ptr<ProfilePackPicturesLoadTask> picturesTask;
    std::unique_ptr<Tavrin::Thread> picturesThread;
    std::unique_ptr<Tavrin::CriticalSection> picturesLock;
    Tavrin::File tracesFolder;
    Tavrin::String packExtension, pictureExtension, infoExtension;
    Tavrin::Result scanResult;
    std::atomic<int32_t> indexesState { 0 };
    Tavrin::ProgramBank defaultBank;
    int32_t pluginVersionNumber;

    // Published banks: never moved or freed before the manager; the newest of a name wins.
    mutable std::mutex bankLock;
    std::vector<std::unique_ptr<Tavrin::ProgramBank>> publishedBanks;
};

} // namespace Korvel
