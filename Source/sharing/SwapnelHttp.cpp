#include "sharing/SwapnelHttp.h"

#include <curl/curl.h>

#include <mutex>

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
        t.reply->headers.set (name, before.isEmpty() ? value : before + "," + value);
    }
    return bytes;
}
} // namespace

Outcome send (const juce::String& address, const juce::String& method, const juce::MemoryBlock& body,
              const juce::StringArray& headerLines, int timeoutMs, juce::int64 maxBytes, Reply& reply)
{
    static std::once_flag initialised;
    std::call_once (initialised, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });

    reply = {};
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return Outcome::noConnection;

    Transfer transfer { maxBytes, false, &reply };
    curl_slist* headers = nullptr;
    for (const auto& line : headerLines)
        if (line.isNotEmpty())
            headers = curl_slist_append (headers, line.toRawUTF8());
    // The body goes at once: waiting for "100 Continue" only costs a second.
    headers = curl_slist_append (headers, "Expect:");

    const juce::String verb = method.isEmpty() ? juce::String ("GET") : method.toUpperCase();
    const auto seconds = static_cast<long> ((timeoutMs + 999) / 1000);
    curl_easy_setopt (curl, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_PROXY, ""); // nothing from the environment
    curl_easy_setopt (curl, CURLOPT_USERAGENT, "Zelv Korvel Pell");
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt (curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt (curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (timeoutMs));
    curl_easy_setopt (curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt (curl, CURLOPT_LOW_SPEED_TIME, seconds);
    static const char nothing[1] = {};
    if (verb == "GET")
        curl_easy_setopt (curl, CURLOPT_HTTPGET, 1L);
    else if (verb == "POST" || ! body.isEmpty())
    {
        // POSTFIELDS with another verb sends the body under that verb (PUT).
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS,
                          body.isEmpty() ? nothing : static_cast<const char*> (body.getData()));
        curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (body.getSize()));
    }
    if (verb != "GET" && verb != "POST")
        curl_easy_setopt (curl, CURLOPT_CUSTOMREQUEST, verb.toRawUTF8());

    const CURLcode code = curl_easy_perform (curl);
    long status = 0;
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup (curl);
    curl_slist_free_all (headers);

    reply.status = static_cast<int> (status);
    if (transfer.tooLarge)
    {
        reply.body.reset();
        return Outcome::tooLarge;
    }
    if (code != CURLE_OK || status == 0)
        return Outcome::noConnection;
    return Outcome::answered;
}
} // namespace SwapnelHttp
