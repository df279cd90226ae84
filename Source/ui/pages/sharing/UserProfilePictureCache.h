#pragma once

// The profile pictures of the sharing service's users: fetched and decoded on a few worker
// threads of their own, never on the message thread, and kept on disk in the signed-in
// system user's own "img_cache" folder, one file per picture address. A download is written
// to a temporary file and renamed into the cache only after a 2xx reply that decodes as a
// picture, so a failed, refused or poisoned download leaves no file behind. Decoded pictures
// are capped at maxSide before anything resamples them.

#include <atomic>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

class SwapnelClient;

class UserProfilePictureCache
{
public:
    // Largest side of a decoded picture; larger ones are resampled down to it.
    static constexpr int maxSide = 1024;
    // A picture file (downloaded or cached) is read up to this size.
    static constexpr juce::int64 maxFileBytes = juce::int64 (16) << 20;
    static constexpr int numWorkers = 4;

    // "Zelv/Zelv Korvel Pell/img_cache" in the user's documents folder.
    static juce::File getFolder();
    // The cache file of a picture address: a hash of the address, so any address maps to one
    // plain file name inside the folder.
    static juce::File fileFor (const juce::String& imageUrl);

    // A PNG, JPEG or GIF picture, capped at maxSide unless told otherwise, as ARGB; null when
    // the bytes are no picture we read (damaged, truncated, another format, or larger than the
    // decoders accept).
    static juce::Image decode (const void* data, size_t size, bool capAtMaxSide = true);
    // The file's picture as decode gives it; null when it cannot be read.
    static juce::Image readFile (const juce::File& file);
    // The picture resampled to fit maxSide (kept when it fits already).
    static juce::Image capped (const juce::Image& image);
    // The centred square of a picture: side min (w, h), from ((w - side) / 2, (h - side) / 2).
    static juce::Rectangle<int> centredSquare (int width, int height) noexcept;

    // One fetch under way. Cancelling drops its result; a transfer already running ends on its
    // own on the worker, bounded by the client's time-out.
    class Fetch
    {
    public:
        void cancel() noexcept { cancelled.store (true); }
        bool isCancelled() const noexcept { return cancelled.load(); }

    private:
        std::atomic<bool> cancelled { false };
    };

    // On a worker: the cached file when there is one (no request at all), otherwise a GET of
    // the address under the client's storage-address rules. `done` runs on the message thread
    // with the picture (null on any failure) unless the fetch was cancelled first. Message
    // thread.
    static std::shared_ptr<Fetch> fetch (std::shared_ptr<const SwapnelClient> client, const juce::String& imageUrl,
                                         std::function<void (juce::Image)> done);

    // Runs work on a picture worker (decoding a chosen file, say). Any thread.
    static void runOnWorker (std::function<void()> work);

    // Jobs queued or running; for tests and benchmarks.
    static int getNumPending();
    static bool waitUntilIdle (int timeoutMs);
};

} // namespace Korvel
