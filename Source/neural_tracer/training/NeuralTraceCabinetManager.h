#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/io/File.h"
#include "core/text/String.h"
#include "neural_tracer/training/KorvelCabinetV2.h"

namespace Tavrin
{

// The internal cabinets of traced amps: the cabinet packs (".kvc") of the installed Cabinets
// folder, each loaded the first time it is asked for and kept until the manager goes, so a
// grid handed out stays valid for the manager's lifetime.
//
// Loading reads and decodes a whole pack, so it never runs on the audio thread: either call
// getCabinet from a setting thread, or requestCabinet, which loads on the manager's own
// worker and publishes the grid in a slot that the audio thread reads without waiting.
class NeuralTraceCabinetManager
{
public:
    using Grid = RadialIR4DCabinetProcessor::IRHandler;

    enum class LoadState : int32_t
    {
        NotLoaded = 0,
        Loaded = 1,
        Unreadable = 2, // the file exists but could not be read
        Failed = 3      // no file, or the pack did not load
    };

    struct CabinetEntry
    {
        String name; // also the pack file's base name
        LoadState state = LoadState::NotLoaded;
        int32_t index = -1; // into the loaded cabinets, when Loaded
    };

    static constexpr int numSlots = 2;
    // Larger files are not read.
    static constexpr int64_t largestPack = int64_t (1) << 30;

    // <common application data>/Zelv/Korvel Pell/Resources/Cabinets
    static File getDefaultCabinetsFolder();

    // The installed Cabinets folder, scanned.
    NeuralTraceCabinetManager();
    // Another folder (tests, tools), scanned.
    explicit NeuralTraceCabinetManager (const File& cabinetsFolder);
    virtual ~NeuralTraceCabinetManager();

    NeuralTraceCabinetManager (const NeuralTraceCabinetManager&) = delete;
    NeuralTraceCabinetManager& operator= (const NeuralTraceCabinetManager&) = delete;

    // Adds the base names of the folder's ".kvc" files not listed yet, in name order.
    void scanCabinetsFolder();
    // False for a name already listed or one that could leave the folder.
    bool addCabinetName (const String& name);
    std::vector<String> getCabinetNames() const;
    LoadState getLoadState (const String& name) const;
    const File& getCabinetsFolder() const noexcept { return cabinetsFolder; }

    // Not on the audio thread. The named cabinet's grid, loading its pack on first use on
    // the calling thread; null when the name is not listed or its pack did not load, and a
    // name that failed is not tried again.
    const Grid* getCabinet (const String& name);
    // The same grid sharing its cabinet's ownership: it stays valid for as long as a holder
    // keeps it, the manager gone or not, so rebuild threads may read it until they let go.
    std::shared_ptr<const Grid> shareCabinet (const String& name);

    // Not on the audio thread; returns at once. The worker loads the cabinet and then
    // publishes its grid (null: the transparent cabinet) in the slot and calls onReady on
    // the worker thread with a shared grid. Requests are served in order, so the last one wins.
    using ReadyCallback = std::function<void (int slot, std::shared_ptr<const Grid> grid)>;
    void requestCabinet (int slot, const String& name, ReadyCallback onReady = {});
    // Audio thread: the grid last published in the slot, or null.
    const Grid* getSelectedCabinet (int slot) const noexcept;
    // Blocks until every request made so far has been served.
    void waitForRequests();

private:
    struct Request
    {
        int slot;
        String name;
        ReadyCallback onReady;
    };
    void runWorker();
    CabinetEntry* findEntry (const String& name);
    const CabinetEntry* findEntry (const String& name) const;

    const File cabinetsFolder;
    const String packExtension { "kvc" };

    mutable std::mutex lock; // entries and cabinets; never taken on the audio thread
    std::vector<CabinetEntry> entries;
    std::vector<std::shared_ptr<KorvelCabinetV2>> cabinets; // never shrinks

    std::atomic<const Grid*> selected[numSlots] {};

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<Request> queue;
    int busy = 0; // requests taken by the worker and not yet served
    bool quit = false;
    std::thread worker; // started by the first request
};

} // namespace Tavrin
