#pragma once

#include "core/containers/HeapBlock.h"
#include "core/text/Result.h"
#include "core/text/String.h"
#include "core/text/Variant.h"

#include <cstdint>

namespace Korvel
{

// The key of trace payloads and encrypted program files until a setting gives another. It
// only keeps casual readers from the model data inside presets: anyone holding the plug-in
// holds the key, so this is obfuscation, not security.
inline constexpr const char* defaultPayloadKey = "KorvelPell/Trace";

// The largest program text a payload or program file may hold once inflated.
inline constexpr int64_t maximumProgramTextBytes = 64 * 1024 * 1024;

// A trace program as it travels inside a preset's metadata: Base64 of a 16-byte random
// initialisation vector followed by the AES-128-CBC ciphertext (PKCS#7) of a zlib stream
// (level 9) of the program's JSON text. The key is the first 16 bytes of the key text.
struct TracePayload
{
    static Tavrin::Result encode (const Tavrin::String& programText, const Tavrin::String& key,
                                  Tavrin::String& payload);
    // The same with a given vector, for known-answer checks.
    static Tavrin::Result encode (const Tavrin::String& programText, const Tavrin::String& key,
                                  const unsigned char* initialVector, Tavrin::String& payload);
    // The program JSON object the payload holds; fails (with a null program) for an empty
    // payload or key, damaged or truncated data, a wrong key, a text over the size limit,
    // or a text that is not a JSON object.
    static Tavrin::Result decode (const Tavrin::String& payload, const Tavrin::String& key, Tavrin::Variant& program);
};

// Exported program files: the plain JSON text, or with encryption a 16-byte random
// initialisation vector followed by the AES-128-CBC ciphertext (PKCS#7) of that text.
struct ProgramFileCipher
{
    // Encryption needs a key; a write without one fails and writes nothing.
    static Tavrin::Result write (const Tavrin::String& programText, bool encrypt, const Tavrin::String& key,
                                 Tavrin::HeapBlock<unsigned char>& file);
    // Told by content, whatever the reader's own setting: a file that is one whole JSON object
    // with nothing after it is a plain file; otherwise the bytes must decrypt with valid
    // padding to such a text.
    static Tavrin::Result read (const unsigned char* data, int64_t size, const Tavrin::String& key,
                                Tavrin::String& programText);
};

} // namespace Korvel
