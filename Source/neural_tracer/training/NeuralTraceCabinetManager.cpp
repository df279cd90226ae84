#include "neural_tracer/training/NeuralTraceCabinetManager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/containers/HeapBlock.h"
#include "core/io/DirectoryIterator.h"
#include "core/io/OutsideFile.h"
#include "core/zip/ZipFile.h"

namespace Tavrin
{

namespace
{
bool isPlainName (const std::string& name)
{
    return ! name.empty() && name != "." && name != ".." && name.find ('/') == std::string::npos
           && name.find ('\\') == std::string::npos && name.find ('\0') == std::string::npos;
}

// The whole file, or false when it cannot be read, is empty or is larger than the limit.
bool readWholeFile (const File& file, HeapBlock<char>& bytes, int64_t limit)
{
    std::vector<char> read;
    if (OutsideFile::read (file, limit, read).failed() || read.empty()
        || ! bytes.reallocate (static_cast<int64_t> (read.size())))
        return false;
    std::memcpy (bytes.getData(), read.data(), read.size());
    return true;
}
} // namespace

File NeuralTraceCabinetManager::getDefaultCabinetsFolder()
{
    return File::getSpecialLocation (File::commonApplicationDataDirectory)
        .getChildFile ("Zelv/Korvel Pell/Resources/Cabinets");
}

NeuralTraceCabinetManager::NeuralTraceCabinetManager() : NeuralTraceCabinetManager (getDefaultCabinetsFolder()) {}

NeuralTraceCabinetManager::NeuralTraceCabinetManager (const File& folder) : cabinetsFolder (folder)
{
    scanCabinetsFolder();
}

NeuralTraceCabinetManager::~NeuralTraceCabinetManager()
{
    {
        std::lock_guard<std::mutex> guard (queueLock);
        quit = true;
        queue.clear();
    }
    queueChanged.notify_all();
    if (worker.joinable())
        worker.join();
    for (auto& slot : selected)
        slot.store (nullptr, std::memory_order_release);
    std::lock_guard<std::mutex> guard (lock);
    entries.clear();
    cabinets.clear();
}

void NeuralTraceCabinetManager::scanCabinetsFolder()
{
    std::string suffix (1, '.');
    suffix += packExtension.toStdString();
    std::vector<std::string> found;
    for (DirectoryIterator it (cabinetsFolder); it.hasNext();)
    {
        const File file = it.next();
        const std::string fileName = file.getFileName().toStdString();
        if (fileName.size() > suffix.size()
            && fileName.compare (fileName.size() - suffix.size(), suffix.size(), suffix) == 0 && file.existsAsFile())
            found.push_back (fileName.substr (0, fileName.size() - suffix.size()));
    }
    std::sort (found.begin(), found.end());
    for (const auto& name : found)
        addCabinetName (String (name));
}

bool NeuralTraceCabinetManager::addCabinetName (const String& name)
{
    if (! isPlainName (name.toStdString()))
        return false;
    std::lock_guard<std::mutex> guard (lock);
    if (findEntry (name) != nullptr)
        return false;
    entries.push_back (CabinetEntry { name, LoadState::NotLoaded, -1 });
    return true;
}

std::vector<String> NeuralTraceCabinetManager::getCabinetNames() const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<String> names;
    for (const auto& e : entries)
        names.push_back (e.name);
    return names;
}

NeuralTraceCabinetManager::LoadState NeuralTraceCabinetManager::getLoadState (const String& name) const
{
    std::lock_guard<std::mutex> guard (lock);
    const CabinetEntry* e = findEntry (name);
    return e != nullptr ? e->state : LoadState::Failed;
}

NeuralTraceCabinetManager::CabinetEntry* NeuralTraceCabinetManager::findEntry (const String& name)
{
    for (auto& e : entries)
        if (e.name.equals (name))
            return &e;
    return nullptr;
}

const NeuralTraceCabinetManager::CabinetEntry* NeuralTraceCabinetManager::findEntry (const String& name) const
{
    return const_cast<NeuralTraceCabinetManager*> (this)->findEntry (name);
}

const NeuralTraceCabinetManager::Grid* NeuralTraceCabinetManager::getCabinet (const String& name)
{
    return shareCabinet (name).get(); // the manager keeps its own reference
}

std::shared_ptr<const NeuralTraceCabinetManager::Grid> NeuralTraceCabinetManager::shareCabinet (const String& name)
{
    std::lock_guard<std::mutex> guard (lock);
    CabinetEntry* entry = findEntry (name);
    if (entry == nullptr)
        return nullptr;

    if (entry->state == LoadState::NotLoaded)
    {
        const File path = cabinetsFolder.getChildFile (name + "." + packExtension);
        HeapBlock<char> bytes;
        if (path.getFullPathName().isEmpty() || ! path.existsAsFile())
            entry->state = LoadState::Failed;
        else if (! readWholeFile (path, bytes, largestPack))
            entry->state = LoadState::Unreadable;
        else
        {
            auto cabinet = std::make_shared<KorvelCabinetV2>();
            {
                ZipFile pack (bytes);
                (void)cabinet->loadPack (pack); // the same outcome is read from getStatus below
            }
            if (cabinet->getStatus().wasOk())
            {
                cabinets.push_back (std::move (cabinet));
                entry->state = LoadState::Loaded;
                entry->index = static_cast<int32_t> (cabinets.size() - 1);
            }
            else
                entry->state = LoadState::Failed;
        }
    }

    if (entry->state != LoadState::Loaded)
        return nullptr;
    const auto& cabinet = cabinets[static_cast<std::size_t> (entry->index)];
    return std::shared_ptr<const Grid> (cabinet, cabinet->getIRHandler());
}

void NeuralTraceCabinetManager::requestCabinet (int slot, const String& name, ReadyCallback onReady)
{
    if (slot < 0 || slot >= numSlots)
        return;
    std::lock_guard<std::mutex> guard (queueLock);
    if (quit)
        return;
    queue.push_back (Request { slot, name, std::move (onReady) });
    if (! worker.joinable())
        worker = std::thread ([this] { runWorker(); });
    queueChanged.notify_all();
}

const NeuralTraceCabinetManager::Grid* NeuralTraceCabinetManager::getSelectedCabinet (int slot) const noexcept
{
    return slot >= 0 && slot < numSlots ? selected[slot].load (std::memory_order_acquire) : nullptr;
}

void NeuralTraceCabinetManager::waitForRequests()
{
    std::unique_lock<std::mutex> guard (queueLock);
    queueChanged.wait (guard, [this] { return quit || (queue.empty() && busy == 0); });
}

void NeuralTraceCabinetManager::runWorker()
{
    std::unique_lock<std::mutex> guard (queueLock);
    for (;;)
    {
        queueChanged.wait (guard, [this] { return quit || ! queue.empty(); });
        if (quit)
            return;
        Request request = std::move (queue.front());
        queue.pop_front();
        ++busy;
        guard.unlock();

        std::shared_ptr<const Grid> grid = shareCabinet (request.name);
        // The grid is complete before it is published; it lives as long as the manager.
        selected[request.slot].store (grid.get(), std::memory_order_release);
        if (request.onReady)
            request.onReady (request.slot, std::move (grid));

        guard.lock();
        --busy;
        queueChanged.notify_all();
    }
}

} // namespace Tavrin
