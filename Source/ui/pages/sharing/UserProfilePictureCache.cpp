#include "ui/pages/sharing/UserProfilePictureCache.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/io/File.h"
#include "core/io/OutsideFile.h"
#include "library/PictureDecoder.h"
#include "sharing/SwapnelClient.h"
#include "ui/editor/widgets/CachedResampledImage.h"

namespace Korvel
{

namespace
{
// A small fixed pool, so fifty rows of a list queue fifty jobs, not fifty threads. Workers own
// nothing of the views: a job holds copies and shared pointers only. At exit the pool waits a
// little for a transfer under way, then leaves it to end on its own.
class PictureWorkers
{
public:
    PictureWorkers()
    {
        for (int i = 0; i < UserProfilePictureCache::numWorkers; ++i)
            threads.emplace_back ([this] { runLoop(); });
    }
    ~PictureWorkers()
    {
        bool allEnded = false;
        {
            std::unique_lock<std::mutex> lock (mutex);
            stopping = true;
            queue.clear();
            pending = running;
            wake.notify_all();
            allEnded = idle.wait_for (lock, std::chrono::milliseconds (2000), [this] { return running == 0; });
        }
        for (auto& t : threads)
        {
            if (allEnded)
                t.join();
            else
                t.detach();
        }
    }

    void add (std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (stopping)
            return;
        queue.push_back (std::move (job));
        ++pending;
        wake.notify_one();
    }
    int numPending()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return pending;
    }
    bool waitUntilIdle (int timeoutMs)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return idle.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return pending == 0; });
    }

private:
    void runLoop()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this] { return stopping || ! queue.empty(); });
            if (stopping)
                return;
            auto job = std::move (queue.front());
            queue.pop_front();
            ++running;
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            --running;
            --pending;
            idle.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> threads;
    int pending = 0;
    int running = 0;
    bool stopping = false;
};

PictureWorkers& workers()
{
    static PictureWorkers pool;
    return pool;
}

juce::uint64 fnv1a (const juce::String& text, juce::uint64 hash) noexcept
{
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
        hash = (hash ^ (juce::uint8)*p) * 0x100000001b3ull;
    return hash;
}

// The size of a GIF's first picture, read before JUCE's loader allocates it: that loader takes
// the descriptor's 16-bit sides as they stand. False when no descriptor is found.
bool gifPictureSize (const juce::uint8* data, size_t size, int& width, int& height)
{
    if (size < 13 || memcmp (data, "GIF", 3) != 0)
        return false;
    size_t at = 13;
    if ((data[10] & 0x80) != 0)
        at += 3u * (2u << (data[10] & 7));
    while (at < size)
    {
        const juce::uint8 kind = data[at++];
        if (kind == ',')
        {
            if (at + 9 > size)
                return false;
            width = data[at + 4] | (data[at + 5] << 8);
            height = data[at + 6] | (data[at + 7] << 8);
            return true;
        }
        if (kind != '!' || at >= size)
            return false;
        ++at; // the extension's label, then its sub-blocks
        while (at < size && data[at] != 0)
            at += 1u + data[at];
        ++at;
    }
    return false;
}
} // namespace

juce::File UserProfilePictureCache::getFolder()
{
    const auto documents = Tavrin::File::getSpecialLocation (Tavrin::File::userDocumentsDirectory);
    return juce::File (juce::String::fromUTF8 (documents.getFullPathName().toRawUTF8()))
        .getChildFile ("Zelv")
        .getChildFile ("Zelv Korvel Pell")
        .getChildFile ("img_cache");
}

juce::File UserProfilePictureCache::fileFor (const juce::String& imageUrl)
{
    const auto first = fnv1a (imageUrl, 0xcbf29ce484222325ull);
    const auto second = fnv1a (imageUrl, first ^ 0x9e3779b97f4a7c15ull);
    return getFolder().getChildFile (juce::String::toHexString ((juce::int64)first).paddedLeft ('0', 16)
                                     + juce::String::toHexString ((juce::int64)second).paddedLeft ('0', 16));
}

juce::Image UserProfilePictureCache::decode (const void* data, size_t size, bool capAtMaxSide)
{
    if (data == nullptr || size == 0)
        return {};
    const auto* bytes = static_cast<const juce::uint8*> (data);
    juce::Image image;
    if (size >= 6 && (memcmp (bytes, "GIF87a", 6) == 0 || memcmp (bytes, "GIF89a", 6) == 0))
    {
        int width = 0, height = 0;
        if (! gifPictureSize (bytes, size, width, height) || width <= 0 || height <= 0
            || width > PictureDecoder::maxSide || height > PictureDecoder::maxSide
            || (juce::int64)width * height > PictureDecoder::maxPixels)
            return {};
        juce::MemoryInputStream in (data, size, false);
        juce::GIFImageFormat gif;
        image = gif.decodeImage (in);
        if (image.isValid())
            image = image.convertedToFormat (juce::Image::ARGB);
    }
    else
    {
        juce::String why;
        image = PictureDecoder::decode (data, size, why);
    }
    if (! image.isValid())
        return {};
    return capAtMaxSide ? capped (image) : image;
}

juce::Image UserProfilePictureCache::readFile (const juce::File& file)
{
    std::vector<char> bytes;
    if (Tavrin::OutsideFile::read (file.getFullPathName().toRawUTF8(), maxFileBytes, bytes).failed())
        return {};
    return decode (bytes.data(), bytes.size());
}

juce::Image UserProfilePictureCache::capped (const juce::Image& image)
{
    if (! image.isValid() || (image.getWidth() <= maxSide && image.getHeight() <= maxSide))
        return image;
    const bool wide = image.getWidth() >= image.getHeight();
    auto resampler = CachedResampledImage::create (image);
    return resampler->getResampled (image.getBounds(), wide ? maxSide : 0, wide ? 0 : maxSide);
}

juce::Rectangle<int> UserProfilePictureCache::centredSquare (int width, int height) noexcept
{
    const int side = juce::jmin (width, height);
    return { (width - side) / 2, (height - side) / 2, side, side };
}

std::shared_ptr<UserProfilePictureCache::Fetch>
UserProfilePictureCache::fetch (std::shared_ptr<const SwapnelClient> client, const juce::String& imageUrl,
                                std::function<void (juce::Image)> done)
{
    auto handle = std::make_shared<Fetch>();
    workers().add (
        [handle, client = std::move (client), imageUrl, done = std::move (done)]() mutable
        {
            if (handle->isCancelled())
                return;
            const juce::File target = fileFor (imageUrl);
            juce::Image image;
            if (target.existsAsFile())
                image = readFile (target);
            else if (client != nullptr && ! handle->isCancelled())
            {
                juce::MemoryBlock bytes;
                if (client->getFromStorage (imageUrl, bytes, maxFileBytes).wasOk())
                {
                    image = decode (bytes.getData(), bytes.getSize());
                    if (image.isValid() && getFolder().createDirectory().wasOk())
                    {
                        const auto temporary = target.getSiblingFile (".download-" + juce::Uuid().toString());
                        if (! temporary.replaceWithData (bytes.getData(), bytes.getSize())
                            || ! temporary.moveFileTo (target))
                            temporary.deleteFile();
                    }
                }
            }
            if (handle->isCancelled())
                return;
            juce::MessageManager::callAsync (
                [handle, image, done = std::move (done)]
                {
                    if (! handle->isCancelled())
                        done (image);
                });
        });
    return handle;
}

void UserProfilePictureCache::runOnWorker (std::function<void()> work) { workers().add (std::move (work)); }

int UserProfilePictureCache::getNumPending() { return workers().numPending(); }

bool UserProfilePictureCache::waitUntilIdle (int timeoutMs) { return workers().waitUntilIdle (timeoutMs); }

} // namespace Korvel
