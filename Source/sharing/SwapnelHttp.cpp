/*
 * Runs one blocking HTTP exchange per call on a libcurl handle of its own. The two public
 * functions differ only in the body they attach: both hand a lambda to a shared routine that sets
 * the options, performs the transfer, frees everything and turns the result into an Outcome. While
 * the transfer runs, callbacks fill the caller's Reply and, for form files, read straight from the
 * caller's memory. The only state shared between calls is libcurl's one-time initialisation.
 */
#include "sharing/SwapnelHttp.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace Korvel
{

namespace SwapnelHttp
{
namespace
{
struct Transfer
{
    juce::int64 maxBytes = 0;
    bool tooLarge = false;
    Reply* reply = nullptr;
};

// libcurl delivers the body in pieces. The cap is tested before a piece is appended, so the body
// never grows past it: with a cap of 10 and 8 bytes held, 2 more are taken, while 3 more set
// tooLarge and end the transfer.
size_t onBody (char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*> (user);
    const size_t bytes = size * count;
    if (static_cast<juce::int64> (t.reply->body.getSize() + bytes) > t.maxBytes)
    {
        t.tooLarge = true;
        return 0; // ends the transfer
    }
    t.reply->body.append (data, bytes);
    return bytes;
}

size_t onHeader (char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*> (user);
    const size_t bytes = size * count;
    const juce::String line = juce::String::fromUTF8 (data, static_cast<int> (bytes)).trimEnd();
    // Each answer (a "100 Continue" included) starts again with its status line.
    if (line.startsWithIgnoreCase ("HTTP/"))
        t.reply->headers.clear();
    else if (const int colon = line.indexOfChar (':'); colon > 0)
    {
        const juce::String name = line.substring (0, colon).trim();
        const juce::String value = line.substring (colon + 1).trim();
        const juce::String before = t.reply->headers.getValue (name, {});
        // A repeated header is joined in order of arrival: "a" and then "b" under one name read as
        // "a,b".
        t.reply->headers.set (name, before.isEmpty() ? value : before + "," + value);
    }
    return bytes;
}
} // namespace

namespace
{
// Read position in one file part. libcurl keeps a pointer to it, so it must stay at its address
// until the transfer is over.
struct FileReader
{
    const juce::MemoryBlock* data = nullptr;
    std::size_t position = 0;
};

size_t readFile (char* buffer, size_t size, size_t count, void* user)
{
    auto& r = *static_cast<FileReader*> (user);
    // The last piece is cut to what is left; after it n is 0, which tells libcurl that the part
    // has ended.
    const std::size_t n = std::min (size * count, r.data->getSize() - r.position);
    std::memcpy (buffer, static_cast<const char*> (r.data->getData()) + r.position, n);
    r.position += n;
    return n;
}

int seekFile (void* user, curl_off_t offset, int origin)
{
    auto& r = *static_cast<FileReader*> (user);
    // libcurl seeks when it has to send the part again, for instance on a fresh connection. Only
    // offsets from the start are taken; one equal to the size is valid and means the end.
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t> (offset) > r.data->getSize())
        return CURL_SEEKFUNC_FAIL;
    r.position = static_cast<std::size_t> (offset);
    return CURL_SEEKFUNC_OK;
}

// Sets what every exchange shares, runs it and tidies up; `prepare` adds the body.
template <typename Prepare>
Outcome perform (const juce::String& address, const juce::String& method, const juce::StringArray& headerLines,
                 Limits limits, juce::int64 maxBytes, Reply& reply, Prepare&& prepare)
{
    static std::once_flag initialised;
    // Must be complete before the first handle is made; call_once makes other threads wait for it.
    std::call_once (initialised, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });

    reply = {};
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return Outcome::noConnection;

    Transfer transfer { maxBytes, false, &reply };
    curl_slist* headers = nullptr;
    // libcurl copies each line into the list, but not the list itself, which is therefore freed
    // only after the transfer.
    for (const auto& line : headerLines)
        if (line.isNotEmpty())
            headers = curl_slist_append (headers, line.toRawUTF8());
    // The body goes at once: waiting for "100 Continue" only costs a second.
    headers = curl_slist_append (headers, "Expect:");

    const juce::String verb = method.isEmpty() ? juce::String ("GET") : method.toUpperCase();
    // The stall test counts whole seconds, so the limit is rounded up: 1500 ms gives 2 s, 10000 ms
    // gives 10 s.
    const auto seconds = static_cast<long> ((limits.stallMs + 999) / 1000);
    curl_easy_setopt (curl, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which would not work with requests on
    // several threads.
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_PROXY, ""); // nothing from the environment
    curl_easy_setopt (curl, CURLOPT_USERAGENT, "Zelv Korvel Pell");
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt (curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt (curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (limits.stallMs));
    curl_easy_setopt (curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt (curl, CURLOPT_LOW_SPEED_TIME, seconds);
    // A byte a second passes the stall test for ever.
    curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, static_cast<long> (limits.deadlineMs));
    // The body is attached last, and the returned function frees what it needed. It may run only
    // after the handle is cleaned up, since the handle refers to that body until then.
    auto cleanup = prepare (curl, verb);
    // GET and POST follow from the body options; another verb such as DELETE or PUT only replaces
    // the method name in the request line.
    if (verb != "GET" && verb != "POST")
        curl_easy_setopt (curl, CURLOPT_CUSTOMREQUEST, verb.toRawUTF8());

    const CURLcode code = curl_easy_perform (curl);
    long status = 0;
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup (curl);
    curl_slist_free_all (headers);
    cleanup();

    reply.status = static_cast<int> (status);
    // Tested before `code`: stopping in onBody also makes libcurl report an error, which would
    // otherwise be told as noConnection.
    if (transfer.tooLarge)
    {
        reply.body.reset();
        return Outcome::tooLarge;
    }
    // A transfer that breaks off midway ends here even if a status was read. The reply may then
    // hold that status and part of the body, so callers go by the outcome first.
    if (code != CURLE_OK || status == 0)
        return Outcome::noConnection;
    return Outcome::answered;
}
} // namespace

Outcome send (const juce::String& address, const juce::String& method, const juce::MemoryBlock& body,
              const juce::StringArray& headerLines, Limits limits, juce::int64 maxBytes, Reply& reply)
{
    return perform (address, method, headerLines, limits, maxBytes, reply,
                    [&] (CURL* curl, const juce::String& verb)
                    {
                        // An empty POST needs a pointer that is not null, since libcurl would
                        // otherwise look for the body in its read callback. It is static because
                        // libcurl keeps the pointer without copying the data.
                        static const char nothing[1] = {};
                        if (verb == "GET")
                            curl_easy_setopt (curl, CURLOPT_HTTPGET, 1L);
                        else if (verb == "POST" || ! body.isEmpty())
                        {
                            // POSTFIELDS with another verb sends the body under that verb (PUT).
                            curl_easy_setopt (curl, CURLOPT_POSTFIELDS,
                                              body.isEmpty() ? nothing : static_cast<const char*> (body.getData()));
                            // The size is given explicitly because the body may contain zero
                            // bytes, at which libcurl would otherwise stop counting.
                            curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                              static_cast<curl_off_t> (body.getSize()));
                        }
                        return [] {};
                    });
}

Outcome sendForm (const juce::String& address, const juce::String& method, const std::vector<FormPart>& parts,
                  const juce::StringArray& headerLines, Limits limits, juce::int64 maxBytes, Reply& reply)
{
    // Sized once, before any address is handed out: growing the vector later would move readers
    // that libcurl points to.
    std::vector<FileReader> readers (parts.size());
    return perform (address, method, headerLines, limits, maxBytes, reply,
                    [&] (CURL* curl, const juce::String&)
                    {
                        curl_mime* form = curl_mime_init (curl);
                        for (std::size_t i = 0; i < parts.size(); ++i)
                        {
                            const auto& p = parts[i];
                            curl_mimepart* part = curl_mime_addpart (form);
                            curl_mime_name (part, p.name.toRawUTF8());
                            if (p.data == nullptr)
                            {
                                // Field values are copied by libcurl, unlike the files below.
                                curl_mime_data (part, p.value.toRawUTF8(), CURL_ZERO_TERMINATED);
                                continue;
                            }
                            readers[i].data = p.data;
                            curl_mime_filename (part, p.fileName.toRawUTF8());
                            curl_mime_type (part, p.mimeType.toRawUTF8());
                            // The null argument is the free callback: the block belongs to the
                            // caller, so nothing is released here.
                            curl_mime_data_cb (part, static_cast<curl_off_t> (p.data->getSize()), readFile, seekFile,
                                               nullptr, &readers[i]);
                        }
                        curl_easy_setopt (curl, CURLOPT_MIMEPOST, form);
                        return [form] { curl_mime_free (form); };
                    });
}
} // namespace SwapnelHttp

} // namespace Korvel
