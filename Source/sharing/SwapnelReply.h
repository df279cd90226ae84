#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace Korvel
{

// The one reader of what the sharing service, its storage and the update host answer. A reply
// is outside input: it is read up to a cap and handed to JUCE's parser, which recurses once per
// level, only when its nesting is shallow enough for any thread's stack. Any thread.
namespace SwapnelReply
{
// A reply of the service is read up to this size.
inline constexpr juce::int64 maxBytes = 8 * 1024 * 1024;
// Deeper than any record of the service; far below what a worker's stack survives.
inline constexpr int maxNesting = 64;

inline constexpr const char* tooLargeText = "The reply is too large.";
inline constexpr const char* notJsonText = "The reply is no JSON text.";
inline constexpr const char* tooDeepText = "The reply is nested too deeply.";
inline constexpr const char* tooLongNumberText = "The reply holds a number too long to read.";

// Appends the stream's bytes to `body` until it ends; fails (and empties `body`) once it would
// hold more than `limit` bytes, without reading much past it.
juce::Result readCapped (juce::InputStream& stream, juce::int64 limit, juce::MemoryBlock& body);

// Whether bytes may go to a JSON parser: not empty, at most `limit` bytes, shortest-form UTF-8
// (no overlong form, surrogate, value past U+10FFFF or cut-short sequence) without a NUL, no
// object or array nested deeper than maxNesting (brackets inside strings do not count), none
// closed that was not opened, no integer part over 18 digits or exponent over 9.
juce::Result check (const void* data, std::size_t size, juce::int64 limit = maxBytes);

// The bytes as an object or array after check; `parsed` is void after any failure.
juce::Result parse (const void* data, std::size_t size, juce::var& parsed);
juce::Result parse (const juce::MemoryBlock& body, juce::var& parsed);
juce::Result parse (const juce::String& text, juce::var& parsed);

// The "detail" text of a refusal, or empty when the body is no JSON object with one.
juce::String detailOf (const juce::var& parsed);
} // namespace SwapnelReply

} // namespace Korvel
