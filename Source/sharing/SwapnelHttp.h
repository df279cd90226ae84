#pragma once

#include <juce_core/juce_core.h>

namespace Korvel
{

// One HTTP exchange through libcurl, with nothing of the client's rules: no redirect is
// followed (the caller decides), only http and https are spoken, no proxy is taken from the
// environment, and the reply is read up to a cap. JUCE's own streams drop the first header
// line of every reply on Linux, so the client reads headers here. Any thread.
namespace SwapnelHttp
{
struct Reply
{
    int status = 0;
    juce::StringPairArray headers; // names compared ignoring case; repeated ones joined by ","
    juce::MemoryBlock body;
};

enum class Outcome
{
    answered,
    noConnection, // refused, name not found, time-out, dropped before an answer
    tooLarge      // the body passed the cap; `body` is empty
};

// How long an exchange may take: a connection or a transfer stalled for `stallMs` (no byte)
// ends it, and so does the whole exchange passing `deadlineMs`, however steadily its bytes
// trickle in. Either is a time-out, told as noConnection.
struct Limits
{
    int stallMs;
    int deadlineMs;
};

// `method` "GET", "POST", "PUT", "DELETE" ...; a body is sent with any method but GET.
Outcome send (const juce::String& address, const juce::String& method, const juce::MemoryBlock& body,
              const juce::StringArray& headerLines, Limits limits, juce::int64 maxBytes, Reply& reply);

// One part of a multipart form: a field (`value`), or a file when `data` is set. A file's
// bytes are read from `data` as they are sent, never copied, so it must outlive the request.
struct FormPart
{
    juce::String name;
    juce::String value;
    juce::String fileName;
    juce::String mimeType = "application/octet-stream";
    const juce::MemoryBlock* data = nullptr;

    static FormPart field (const juce::String& name, const juce::String& value)
    {
        FormPart p;
        p.name = name;
        p.value = value;
        return p;
    }
    static FormPart file (const juce::String& name, const juce::String& fileName, const juce::MemoryBlock& data,
                          const juce::String& mimeType = "application/octet-stream")
    {
        FormPart p;
        p.name = name;
        p.fileName = fileName;
        p.mimeType = mimeType;
        p.data = &data;
        return p;
    }
};

// The same with a multipart/form-data body of the parts, in their order; the content type
// with its boundary is libcurl's.
Outcome sendForm (const juce::String& address, const juce::String& method, const std::vector<FormPart>& parts,
                  const juce::StringArray& headerLines, Limits limits, juce::int64 maxBytes, Reply& reply);
} // namespace SwapnelHttp

} // namespace Korvel
