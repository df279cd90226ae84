#include "sharing/SwapnelTokenStore.h"

#include "core/io/OutsideFile.h"
#include "sharing/SwapnelAddresses.h"
#include "sharing/SwapnelReply.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvel
{

namespace
{
constexpr juce::int64 maxSessionFileBytes = 64 * 1024;

// Base64 of either alphabet ("+/" or "-_"), padded to whole groups of four; nothing for a
// character outside both or padding where no valid text has it.
std::optional<juce::MemoryBlock> decodeBase64 (juce::String text)
{
    while (text.length() % 4 != 0)
        text << "=";
    const auto utf8 = text.toStdString();
    const int padAt = text.indexOfChar ('=');
    if (padAt >= 0 && (padAt < static_cast<int> (utf8.size()) - 2 || ! text.substring (padAt).containsOnly ("=")))
        return std::nullopt;

    auto valueOf = [] (char c) -> int
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+' || c == '-')
            return 62;
        if (c == '/' || c == '_')
            return 63;
        if (c == '=')
            return 64;
        return -1;
    };
    juce::MemoryBlock bytes;
    for (std::size_t i = 0; i < utf8.size(); i += 4)
    {
        int v[4];
        for (int k = 0; k < 4; ++k)
            if ((v[k] = valueOf (utf8[i + static_cast<std::size_t> (k)])) < 0)
                return std::nullopt;
        if (v[0] == 64 || v[1] == 64)
            return std::nullopt;
        const uint32_t group =
            (uint32_t (v[0]) << 18) | (uint32_t (v[1]) << 12) | (uint32_t (v[2] & 63) << 6) | uint32_t (v[3] & 63);
        const char out[3] = { char (group >> 16), char ((group >> 8) & 0xff), char (group & 0xff) };
        bytes.append (out, v[2] == 64 ? 1u : v[3] == 64 ? 2u : 3u);
    }
    return bytes;
}

// The token text of a session file that is ours alone, else nothing.
std::optional<juce::String> readSessionFile (const char* path)
{
    const int fd = ::open (path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info
    {
    };
    std::optional<juce::String> text;
    std::vector<char> bytes;
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0
        && Tavrin::OutsideFile::readDescriptor (fd, path, maxSessionFileBytes, bytes).wasOk()
        && juce::CharPointer_UTF8::isValidString (bytes.data(), static_cast<int> (bytes.size())))
        text = juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())).trim();
    ::close (fd);
    return text;
}

juce::Result writeSessionFile (const Tavrin::File& file, const juce::String& token)
{
    const juce::String path = juce::String::fromUTF8 (file.getFullPathName().toRawUTF8());
    const auto why = [] (const char* what)
    { return juce::Result::fail (juce::String ("The sign-in could not be kept: ") + what + "."); };

    if (token.isEmpty())
    {
        if (::unlink (path.toRawUTF8()) != 0 && errno != ENOENT)
            return why ("its file could not be removed");
        return juce::Result::ok();
    }
    if (file.getParentDirectory().createDirectory().failed())
        return why ("the user folder could not be made");
    std::string temporary = (path.upToLastOccurrenceOf ("/", true, false) + ".Swapnel Session.XXXXXX").toStdString();
    const int fd = ::mkstemp (temporary.data()); // made 0600
    if (fd < 0)
        return why ("its file could not be written");
    const std::string bytes = token.toStdString() + "\n";
    bool written = ::fchmod (fd, 0600) == 0;
    for (std::size_t done = 0; written && done < bytes.size();)
    {
        const ssize_t n = ::write (fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += n > 0 ? static_cast<std::size_t> (n) : 0;
    }
    written = written && ::fsync (fd) == 0;
    written = ::close (fd) == 0 && written;
    // The rename replaces whatever stood there, a link or a file of another owner included.
    if (! written || ::rename (temporary.c_str(), path.toRawUTF8()) != 0)
    {
        ::unlink (temporary.c_str());
        return why ("its file could not be written");
    }
    return juce::Result::ok();
}
} // namespace

SwapnelTokenStore& SwapnelTokenStore::getInstance()
{
    static SwapnelTokenStore store;
    return store;
}

SwapnelTokenStore::SwapnelTokenStore() { reload(); }

Tavrin::File SwapnelTokenStore::getSessionFile()
{
    return SwapnelAddresses::getSettingsFile().getParentDirectory().getChildFile ("Swapnel Session");
}

void SwapnelTokenStore::reload()
{
    const juce::ScopedLock sl (lock);
    session = {};
    if (const auto token = readSessionFile (getSessionFile().getFullPathName().toRawUTF8()))
        if (const auto decoded = decodeToken (*token))
            session = *decoded;
}

SwapnelTokenStore::Session SwapnelTokenStore::getSession() const
{
    const juce::ScopedLock sl (lock);
    return session;
}

juce::String SwapnelTokenStore::getToken() const
{
    const juce::ScopedLock sl (lock);
    return session.token;
}

juce::Result SwapnelTokenStore::setSession (const Session& newSession)
{
    // Writers write in the order they stored, and the file ends with the last one's session.
    const juce::ScopedLock writing (writeLock);
    juce::String token;
    {
        const juce::ScopedLock sl (lock);
        session = newSession.isEmpty() ? Session() : newSession;
        token = session.token;
    }
    return writeSessionFile (getSessionFile(), token);
}

std::optional<SwapnelTokenStore::Session> SwapnelTokenStore::decodeToken (const juce::String& token)
{
    if (token.isEmpty() || token.length() > 16384)
        return std::nullopt;
    // Three pieces, empty ones counted: the claims are the middle one.
    const int first = token.indexOfChar ('.');
    const int second = first < 0 ? -1 : token.indexOfChar (first + 1, '.');
    if (second < 0 || token.indexOfChar (second + 1, '.') >= 0)
        return std::nullopt;
    const auto bytes = decodeBase64 (token.substring (first + 1, second));
    if (! bytes)
        return std::nullopt;
    const auto* data = static_cast<const char*> (bytes->getData());
    const auto size = static_cast<int> (std::find (data, data + bytes->getSize(), '\0') - data);
    juce::var claims;
    if (SwapnelReply::parse (data, static_cast<std::size_t> (size), claims).failed())
        return std::nullopt;
    const auto* object = claims.getDynamicObject();
    if (object == nullptr || claims.isArray())
        return std::nullopt;
    const juce::var& sub = object->getProperty ("sub");
    const juce::var& exp = object->getProperty ("exp");
    // An "exp" with a fraction or an exponent is read as a double and refused, like a numeric "sub".
    if (! sub.isString() || ! (exp.isInt() || exp.isInt64()))
        return std::nullopt;
    const auto seconds = static_cast<juce::int64> (exp);
    if (seconds > std::numeric_limits<juce::int64>::max() / 1000
        || seconds < std::numeric_limits<juce::int64>::min() / 1000)
        return std::nullopt;
    return Session { token, sub.toString(), seconds * 1000 };
}

} // namespace Korvel
