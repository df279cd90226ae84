#include "sharing/PluginVersionChecker.h"

#include "framework/properties/PluginProperties.h"
#include "sharing/SwapnelAddresses.h"
#include "sharing/SwapnelHttp.h"
#include "sharing/SwapnelReply.h"

namespace Korvel
{

namespace
{
juce::String toJuce (const Tavrin::String& text) { return juce::String::fromUTF8 (text.toRawUTF8()); }

} // namespace

PluginVersionChecker& PluginVersionChecker::getInstance()
{
    static PluginVersionChecker checker;
    return checker;
}

PluginVersionChecker::PluginVersionChecker()
    : installedVersion (toJuce (PluginProperties::getInstance().getText (Tavrin::ApplicationDescriptor::versionText)))
{
    asyncRefresh();
}

PluginVersionChecker::~PluginVersionChecker()
{
    {
        const juce::ScopedLock sl (lock);
        listeners.clear();
    }
    (void)checkThread.stopThread (connectionTimeoutMs + 1000);
}

void PluginVersionChecker::asyncRefresh()
{
    if (refreshing.exchange (true))
        return;
    // A check that has cleared the flag is returning from its thread: only that wait is left.
    (void)checkThread.waitForThreadToExit (-1);
    checkThread.startThread();
}

bool PluginVersionChecker::isCheckThreadRunning() const { return checkThread.isThreadRunning(); }

void PluginVersionChecker::addListener (juce::AsyncUpdater* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
}

void PluginVersionChecker::removeListener (juce::AsyncUpdater* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.removeAllInstancesOf (listener);
}

juce::String PluginVersionChecker::getLatestVersion() const
{
    const juce::ScopedLock sl (lock);
    return latestVersion;
}

PluginVersionChecker::UpdateState PluginVersionChecker::compareVersions() const
{
    return compareVersions (installedVersion, getLatestVersion());
}

PluginVersionChecker::UpdateState PluginVersionChecker::compareVersions (const juce::String& installed,
                                                                         const juce::String& latest)
{
    if (latest.isEmpty())
        return ConnectionError;
    const int order = installed.compareNatural (latest, false);
    return order == 0 ? UpToDate : order < 0 ? UpdateAvailable : BetaVersion;
}

bool PluginVersionChecker::isPlausibleVersion (const juce::String& version)
{
    // 1 to 4 groups of 1 to 6 digits, then optionally a separator and a word of 1 to 12
    // letters and digits ("2.1.0", "2.1.0-beta2", "2.1.0 rc1"). A word needs its separator:
    // "1.0e308" is a number as JUCE writes a huge one, no version.
    const auto* p = version.getCharPointer().getAddress();
    const auto* const end = p + version.getNumBytesAsUTF8();
    int groups = 0;
    while (p < end)
    {
        int digits = 0;
        while (p < end && *p >= '0' && *p <= '9' && digits <= 6)
            ++p, ++digits;
        if (digits == 0 || digits > 6)
            return false;
        ++groups;
        if (p < end && *p == '.' && groups < 4)
        {
            ++p;
            continue;
        }
        break;
    }
    if (groups == 0)
        return false;
    if (p == end)
        return true;
    if (*p != '-' && *p != ' ' && *p != '_')
        return false;
    ++p;
    int word = 0;
    while (p < end && juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) (unsigned char)*p)
           && (unsigned char)*p < 128)
        ++p, ++word;
    return p == end && word >= 1 && word <= 12;
}

juce::String PluginVersionChecker::versionFromReply (int statusCode, const juce::String& body)
{
    return versionOf (statusCode, body.toRawUTF8(), body.getNumBytesAsUTF8());
}

juce::String PluginVersionChecker::versionOf (int statusCode, const void* body, std::size_t size)
{
    if (statusCode != 200)
        return {};
    juce::var root;
    if (SwapnelReply::parse (body, size, root).failed() || ! root.isObject())
        return {};
    const juce::var version = root.getProperty ("version", juce::var());
    if (! (version.isString() || version.isInt() || version.isInt64() || version.isDouble()))
        return {};
    const juce::String text = version.toString();
    return isPlausibleVersion (text) ? text : juce::String();
}

juce::String PluginVersionChecker::checkAddress (const juce::String& updateHost, const juce::String& build)
{
    const int number = build.initialSectionContainingOnly ("0123456789").getIntValue();
    return updateHost + versionPath + juce::String (number);
}

juce::String PluginVersionChecker::installerAddress (const juce::String& version, Platform platform,
                                                     const juce::String& updateHost, const juce::String& productPage)
{
    if (! isPlausibleVersion (version))
        return {};
    const juce::String v = juce::URL::addEscapeChars (version.replaceCharacter (' ', '_'), false);
    juce::String address;
    switch (platform)
    {
        case Platform::macOS:
            address = updateHost + "/downloads/Korvel_Pell_Universal_Mac_Installer_v" + v + ".pkg";
            break;
        case Platform::windows: address = updateHost + "/downloads/Korvel_Pell_PC_Installer_v" + v + ".exe"; break;
        case Platform::other: address = productPage; break;
    }
    address = address.replace (" ", "+");
    return SwapnelAddress::isAllowed (address) ? address : juce::String();
}

PluginVersionChecker::Platform PluginVersionChecker::currentPlatform() noexcept
{
#if JUCE_MAC
    return Platform::macOS;
#elif JUCE_WINDOWS
    return Platform::windows;
#else
    return Platform::other;
#endif
}

juce::String PluginVersionChecker::fetchLatestVersion (const juce::String& address)
{
    if (! SwapnelAddress::isAllowed (address) || SwapnelAddress::namesNoHost (address))
        return {};
    // No redirects (the next hop could be an address we would not ask), and the whole check
    // within its time-out, so the destructor's wait covers it.
    SwapnelHttp::Reply reply;
    if (SwapnelHttp::send (address, "GET", {}, { "Content-Type: application/json" },
                           { connectionTimeoutMs, connectionTimeoutMs }, maxReplyBytes, reply)
        != SwapnelHttp::Outcome::answered)
        return {};
    return versionOf (reply.status, reply.body.getData(), reply.body.getSize());
}

void PluginVersionChecker::refresh()
{
    const juce::String build = toJuce (PluginProperties::getInstance().getBuild());
    const juce::String updateUrl = SwapnelAddresses::read().updateUrl;
    updateAddressSet = ! SwapnelAddress::namesNoHost (updateUrl);
    const juce::String version = fetchLatestVersion (checkAddress (updateUrl, build));

    {
        const juce::ScopedLock sl (lock);
        latestVersion = version;
        for (auto* listener : listeners)
            listener->triggerAsyncUpdate();
    }
    refreshing = false;
}

} // namespace Korvel
