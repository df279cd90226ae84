#pragma once

// Whether a newer release exists: one checker per process asks the update host (the
// "SwapnelUpdateUrl" setting) for the latest version on its own thread and wakes its listeners
// on the message thread. Only https, or http to this computer, is asked; a reply is taken only
// when its version looks like one (digits and dots, at most a short pre-release word). The
// check's thread runs only while a check does: a host that keeps us loaded after our last
// window has closed runs no thread of ours.

#include <atomic>
#include <cstddef>

#include <juce_events/juce_events.h>

namespace Korvel
{

class PluginVersionChecker
{
public:
    enum UpdateState
    {
        UpToDate = 0,
        UpdateAvailable = 1,
        BetaVersion = 2,
        ConnectionError = 3
    };

    enum class Platform
    {
        macOS,
        windows,
        other
    };

    static constexpr const char* versionPath = "/license_service/api/version/";
    static constexpr int connectionTimeoutMs = 5000;
    // A version reply is a few bytes; anything longer is refused unread.
    static constexpr juce::int64 maxReplyBytes = 64 * 1024;

    static PluginVersionChecker& getInstance();
    ~PluginVersionChecker();

    // Queues a check unless one is queued or running (that one wakes every listener).
    void asyncRefresh();
    void addListener (juce::AsyncUpdater* listener);
    void removeListener (juce::AsyncUpdater* listener);
    bool isRefreshing() const noexcept { return refreshing.load(); }
    // False once a check found no update address in the settings (a placeholder), so that a
    // failed check can say so rather than blame the connection.
    bool hasUpdateAddress() const noexcept { return updateAddressSet.load(); }
    // Whether the check's thread exists, which it does only from a refresh to its end.
    bool isCheckThreadRunning() const;

    UpdateState compareVersions() const;
    static UpdateState compareVersions (const juce::String& installed, const juce::String& latest);
    juce::String getLatestVersion() const;
    const juce::String& getInstalledVersion() const noexcept { return installedVersion; }

    // The version of a reply body with its status, empty when the reply is no JSON object with
    // a plausible "version" (a number counts, written as text).
    static juce::String versionFromReply (int statusCode, const juce::String& body);
    // Asks the address (no redirect followed) and gives the version of the reply, empty after
    // any failure: a refused address, no connection, no whole reply within connectionTimeoutMs,
    // a reply over maxReplyBytes or no version.
    static juce::String fetchLatestVersion (const juce::String& address);
    static bool isPlausibleVersion (const juce::String& version);
    // The address of the check for a build identifier ("198"): host, path, leading digits.
    static juce::String checkAddress (const juce::String& updateHost, const juce::String& build);
    // Where "Download" or "Downgrade" goes: the installer of a version on macOS and Windows,
    // the product page elsewhere. Empty for an implausible version or a refused address.
    static juce::String installerAddress (const juce::String& version, Platform platform,
                                          const juce::String& updateHost, const juce::String& productPage);
    static Platform currentPlatform() noexcept;

private:
    PluginVersionChecker();
    void refresh();
    static juce::String versionOf (int statusCode, const void* body, std::size_t size);

    struct CheckThread : juce::Thread
    {
        explicit CheckThread (PluginVersionChecker& owner) : juce::Thread ("Version Check"), checker (owner) {}
        void run() override { checker.refresh(); }
        PluginVersionChecker& checker;
    };

    CheckThread checkThread { *this };
    juce::String latestVersion { "2.0.1" };
    const juce::String installedVersion;
    std::atomic<bool> refreshing { false };
    std::atomic<bool> updateAddressSet { true };
    juce::CriticalSection lock;
    juce::Array<juce::AsyncUpdater*> listeners;
};

} // namespace Korvel
