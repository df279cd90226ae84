#include "processor/TracePayload.h"

#include "core/crypto/AES128.h"
#include "core/text/Base64.h"
#include "core/text/JSON.h"
#include "framework/programs/ProgramBankFiles.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace Korvel
{

namespace
{
using Tavrin::AES128;
using Tavrin::HeapBlock;
using Tavrin::Result;
using Tavrin::String;
using Tavrin::Variant;

Result assign (HeapBlock<unsigned char>& block, const unsigned char* bytes, int64_t n)
{
    if (! block.reallocate (n))
        return Result::fail ("Out of memory");
    if (n > 0)
        std::memcpy (block.getData(), bytes, (size_t)n);
    return Result::ok();
}

Result keyBytes (const String& key, HeapBlock<unsigned char>& bytes)
{
    if (key.getNumBytesAsUTF8() == 0)
        return Result::fail ("No encryption key is set");
    const auto n = std::min<int64_t> (key.getNumBytesAsUTF8(), AES128::keySize);
    return assign (bytes, reinterpret_cast<const unsigned char*> (key.toRawUTF8()), n);
}

bool isCipherLength (int64_t size) { return size >= 2 * AES128::blockSize && size % AES128::blockSize == 0; }

// The text without a leading byte-order mark, when it is a JSON object.
Result parseProgramText (const char* text, int64_t size, String& programText, Variant* program)
{
    if (size >= 3 && std::memcmp (text, "\xEF\xBB\xBF", 3) == 0)
    {
        text += 3;
        size -= 3;
    }
    // One whole JSON object and nothing after it: no 0 byte (it would end the text early) and
    // no trailing bytes, so ciphertext that happens to begin like a program is not taken for one.
    if (size == 0 || text[0] != '{' || std::memchr (text, 0, static_cast<size_t> (size)) != nullptr)
        return Result::fail ("The program data is not a program");
    programText = String (text, size);
    Variant parsed;
    if (const auto r = Tavrin::JSON::parseDocument (programText, parsed, Tavrin::ProgramBankFiles::maxProgramTreeBytes);
        r.failed() || ! parsed.isObject())
        return Result::fail ("The program data is not a program");
    if (program != nullptr)
        *program = parsed;
    return Result::ok();
}

Result decryptLeadingVector (const unsigned char* data, int64_t size, const String& key,
                             HeapBlock<unsigned char>& plain)
{
    HeapBlock<unsigned char> k;
    if (const auto r = keyBytes (key, k); r.failed())
        return r;
    if (! isCipherLength (size))
        return Result::fail ("The encrypted data is truncated");
    if (AES128::decryptCBC (data + AES128::blockSize, size - AES128::blockSize, plain, k.getData(), k.getSize(), data,
                            AES128::blockSize)
            .failed())
        return Result::fail ("The encrypted data does not decrypt with this key");
    return Result::ok();
}
} // namespace

Result TracePayload::encode (const String& programText, const String& key, String& payload)
{
    unsigned char vector[AES128::blockSize];
    if (const auto r = AES128::makeInitialVector (vector); r.failed())
        return r;
    return encode (programText, key, vector, payload);
}

Result TracePayload::encode (const String& programText, const String& key, const unsigned char* initialVector,
                             String& payload)
{
    HeapBlock<unsigned char> k;
    if (const auto r = keyBytes (key, k); r.failed())
        return r;

    juce::MemoryOutputStream compressed;
    {
        // windowBits 0: zlib framing with a 15-bit window.
        juce::GZIPCompressorOutputStream zip (compressed, 9, 0);
        zip.write (programText.toRawUTF8(), (size_t)programText.getNumBytesAsUTF8());
        zip.flush();
    }

    HeapBlock<unsigned char> cipher;
    if (const auto r =
            AES128::encryptCBC (static_cast<const unsigned char*> (compressed.getData()),
                                (int64_t)compressed.getDataSize(), cipher, k, initialVector, AES128::blockSize);
        r.failed())
        return r;

    juce::MemoryBlock bytes (initialVector, (size_t)AES128::blockSize);
    bytes.append (cipher.getData(), (size_t)cipher.getSize());
    payload = String (juce::Base64::toBase64 (bytes.getData(), bytes.getSize()).toStdString());
    return Result::ok();
}

Result TracePayload::decode (const String& payload, const String& key, Variant& program)
{
    program = Variant();
    if (payload.getNumBytesAsUTF8() == 0)
        return Result::fail ("The trace is empty");

    juce::MemoryOutputStream text;
    {
        // Decoding stops at the first character outside the alphabet; what came before is used.
        unsigned char* decoded = nullptr;
        int64_t decodedLength = 0;
        (void)Tavrin::base64Decode (&decoded, payload.toRawUTF8(), payload.getNumBytesAsUTF8(), decodedLength);
        const HeapBlock<unsigned char> bytes (decoded, decoded != nullptr ? decodedLength : 0);
        std::free (decoded);

        HeapBlock<unsigned char> compressed;
        if (const auto r = decryptLeadingVector (bytes.getData(), bytes.getSize(), key, compressed); r.failed())
            return r;

        auto* source = new juce::MemoryInputStream (compressed.getData(), (size_t)compressed.getSize(), false);
        juce::GZIPDecompressorInputStream unzip (source, true, juce::GZIPDecompressorInputStream::zlibFormat);
        // A program's text compresses a few dozen times at most: far more is no program.
        const int64_t allowed = std::min<int64_t> (maximumProgramTextBytes, 64 * compressed.getSize() + (1 << 20));
        char chunk[16384];
        for (;;)
        {
            const int n = unzip.read (chunk, (int)sizeof (chunk));
            if (n <= 0)
                break;
            if ((int64_t)text.getDataSize() + n > allowed)
                return Result::fail ("The trace is larger than a trace can be");
            text.write (chunk, (size_t)n);
        }
    } // the encoded and compressed bytes go before the text is read
    if (text.getDataSize() == 0)
        return Result::fail ("The trace data is damaged");

    String programText;
    return parseProgramText (static_cast<const char*> (text.getData()), (int64_t)text.getDataSize(), programText,
                             &program);
}

Result ProgramFileCipher::write (const String& programText, bool encrypt, const String& key,
                                 HeapBlock<unsigned char>& file)
{
    const auto* text = reinterpret_cast<const unsigned char*> (programText.toRawUTF8());
    const auto size = programText.getNumBytesAsUTF8();
    if (! encrypt)
    {
        return assign (file, text, size);
    }
    HeapBlock<unsigned char> k;
    if (const auto r = keyBytes (key, k); r.failed())
        return r;
    return AES128::encryptWithNewVector (text, size, file, k);
}

Result ProgramFileCipher::read (const unsigned char* data, int64_t size, const String& key, String& programText)
{
    if (data == nullptr || size <= 0)
        return Result::fail ("The program file is empty");
    if (size > maximumProgramTextBytes + 2 * AES128::blockSize)
        return Result::fail ("The program file is larger than a program can be");

    // A vector may start with "{" by chance, so a plain reading that fails falls through.
    if (parseProgramText (reinterpret_cast<const char*> (data), size, programText, nullptr).wasOk())
        return Result::ok();

    HeapBlock<unsigned char> plain;
    if (const auto r = decryptLeadingVector (data, size, key, plain); r.failed())
        return r;
    return parseProgramText (reinterpret_cast<const char*> (plain.getData()), plain.getSize(), programText, nullptr);
}

} // namespace Korvel
