#include "core/crypto/AES128.h"
#include "core/text/JSON.h"
#include "processor/TracePayload.h"
#include "support/TestMarks.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

KORVEL_ONE_THREAD_FILE();

namespace
{
using Korvel::ProgramFileCipher;
using Korvel::TracePayload;
using Tavrin::AES128;
using Tavrin::HeapBlock;
using Tavrin::String;
using Tavrin::Variant;
using Bytes = std::vector<unsigned char>;

const String key ("0123456789abcdefIGNORED");
const String programText (
    R"({"Model":"WaveNet","Name":"Trace","Attributes":{},"Parameters":[],"Metadata":{"Weights":[0.25,-0.5]}})");

Bytes hex (const char* text)
{
    Bytes out;
    for (; text[0] != 0 && text[1] != 0; text += 2)
        out.push_back ((unsigned char)std::stoi (std::string (text, 2), nullptr, 16));
    return out;
}

Bytes deflate9 (const std::string& text)
{
    uLongf size = compressBound ((uLong)text.size());
    Bytes out (size);
    EXPECT_EQ (compress2 (out.data(), &size, (const Bytef*)text.data(), (uLong)text.size(), 9), Z_OK);
    out.resize (size);
    return out;
}

std::string inflateAll (const Bytes& data)
{
    z_stream z {};
    inflateInit (&z);
    z.next_in = const_cast<Bytef*> (data.data());
    z.avail_in = (uInt)data.size();
    std::string out;
    char chunk[4096];
    int r = Z_OK;
    while (r == Z_OK)
    {
        z.next_out = (Bytef*)chunk;
        z.avail_out = sizeof (chunk);
        r = inflate (&z, Z_NO_FLUSH);
        out.append (chunk, sizeof (chunk) - z.avail_out);
    }
    inflateEnd (&z);
    EXPECT_EQ (r, Z_STREAM_END);
    return out;
}

Bytes fromBase64 (const String& text)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text.toStdString()));
    const auto* p = static_cast<const unsigned char*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

String toBase64 (const Bytes& bytes)
{
    return String (juce::Base64::toBase64 (bytes.data(), bytes.size()).toStdString());
}

Bytes encrypt (const Bytes& plain, const Bytes& iv, const char* keyText = "0123456789abcdef")
{
    HeapBlock<unsigned char> k ((const unsigned char*)keyText, 16), cipher;
    EXPECT_TRUE (AES128::encryptCBC (plain.data(), (int64_t)plain.size(), cipher, k, iv.data(), 16).wasOk());
    Bytes out (iv);
    out.insert (out.end(), cipher.getData(), cipher.getData() + cipher.getSize());
    return out;
}

Bytes decrypt (const Bytes& ivAndCipher, const char* keyText = "0123456789abcdef")
{
    HeapBlock<unsigned char> plain;
    EXPECT_TRUE (AES128::decryptCBC (ivAndCipher.data() + 16, (int64_t)ivAndCipher.size() - 16, plain,
                                     (const unsigned char*)keyText, 16, ivAndCipher.data(), 16)
                     .wasOk());
    return Bytes (plain.getData(), plain.getData() + plain.getSize());
}

Variant decoded (const String& payload, const String& withKey = key)
{
    Variant program;
    (void)TracePayload::decode (payload, withKey, program); // callers test the program
    return program;
}

// The cipher the codec rests on, against the published CBC vectors.
TEST (TracePayload, TheCipherMatchesTheKnownAnswers)
{
    const auto k = hex ("2b7e151628aed2a6abf7158809cf4f3c");
    const auto iv = hex ("000102030405060708090a0b0c0d0e0f");
    const auto plain = hex ("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    HeapBlock<unsigned char> key16 (k.data(), 16), cipher;
    ASSERT_TRUE (AES128::encryptCBC (plain.data(), 32, cipher, key16, iv.data(), 16).wasOk());
    ASSERT_EQ (cipher.getSize(), 48);
    EXPECT_EQ (Bytes (cipher.getData(), cipher.getData() + 32),
               hex ("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"));
}

TEST (TracePayload, LayersMatchAnIndependentCodec)
{
    const auto iv = hex ("f0e1d2c3b4a5968778695a4b3c2d1e0f");
    String payload;
    ASSERT_TRUE (TracePayload::encode (programText, key, iv.data(), payload).wasOk());

    const auto bytes = fromBase64 (payload);
    ASSERT_GE (bytes.size(), 32u);
    EXPECT_EQ (Bytes (bytes.begin(), bytes.begin() + 16), iv);
    const auto compressed = decrypt (bytes);
    // Level 9, 15-bit window, default memory level and strategy: the bytes zlib itself writes.
    EXPECT_EQ (compressed, deflate9 (programText.toStdString()));
    EXPECT_EQ (inflateAll (compressed), programText.toStdString());

    const auto z = compressed.size();
    EXPECT_EQ (bytes.size(), 16 + 16 * (z / 16 + 1));
    EXPECT_EQ ((size_t)payload.getNumBytesAsUTF8(), 4 * ((bytes.size() + 2) / 3));

    // And the other way: a payload built outside decodes to the program.
    const auto outside = toBase64 (encrypt (deflate9 (programText.toStdString()), iv));
    const auto program = decoded (outside);
    ASSERT_TRUE (program.isObject());
    EXPECT_EQ (Tavrin::JSON::toString (program).toStdString(),
               Tavrin::JSON::toString (decoded (payload)).toStdString());
}

TEST (TracePayload, EveryEncodingDrawsAFreshVector)
{
    String a, b;
    ASSERT_TRUE (TracePayload::encode (programText, key, a).wasOk());
    ASSERT_TRUE (TracePayload::encode (programText, key, b).wasOk());
    EXPECT_NE (a.toStdString(), b.toStdString());
    EXPECT_NE (fromBase64 (a), fromBase64 (b));
    EXPECT_EQ (Tavrin::JSON::toString (decoded (a)).toStdString(), Tavrin::JSON::toString (decoded (b)).toStdString());
    EXPECT_TRUE (decoded (a).isObject());
}

TEST (TracePayload, DamagedOrForeignPayloadsDecodeToNothing)
{
    const auto iv = hex ("00112233445566778899aabbccddeeff");
    String good;
    ASSERT_TRUE (TracePayload::encode (programText, key, iv.data(), good).wasOk());
    auto damaged = fromBase64 (good);
    damaged.back() ^= 0x5a;
    auto truncated = fromBase64 (good);
    truncated.resize (truncated.size() - 16);

    const struct
    {
        const char* what;
        String payload;
    } cases[] = {
        { "empty", String ("") },
        { "vector only", toBase64 (Bytes (16, 7)) },
        { "40 bytes", toBase64 (Bytes (40, 7)) },
        { "not Base64", String ("@@@@") },
        { "a JSON array", toBase64 (encrypt (deflate9 ("[1,2,3]"), iv)) },
        { "not JSON", toBase64 (encrypt (deflate9 ("{not json"), iv)) },
        { "not zlib", toBase64 (encrypt (Bytes (40, 'x'), iv)) },
        { "another key", toBase64 (encrypt (deflate9 (programText.toStdString()), iv, "fedcba9876543210")) },
        { "last block damaged", toBase64 (damaged) },
        { "truncated", toBase64 (truncated) },
    };
    for (const auto& c : cases)
    {
        Variant program (1.0);
        EXPECT_TRUE (TracePayload::decode (c.payload, key, program).failed()) << c.what;
        EXPECT_TRUE (program.isNull()) << c.what;
    }
}

TEST (TracePayload, AnEmptyKeyIsRefused)
{
    String payload;
    EXPECT_TRUE (TracePayload::encode (programText, String (""), payload).failed());
    ASSERT_TRUE (TracePayload::encode (programText, key, payload).wasOk());
    EXPECT_TRUE (decoded (payload, String ("")).isNull());
}

TEST (TracePayload, AnInflatedTextOverTheLimitIsRefused)
{
    // Over the limit, and far under it but a thousand times its compressed size.
    for (const size_t size : { size_t (Korvel::maximumProgramTextBytes) + 1, size_t (16) << 20 })
    {
        SCOPED_TRACE (size);
        std::string huge (size, ' ');
        huge.front() = '{';
        huge.back() = '}';
        const auto payload = toBase64 (encrypt (deflate9 (huge), Bytes (16, 3)));
        Variant program;
        const auto r = TracePayload::decode (payload, key, program);
        EXPECT_TRUE (r.failed());
        EXPECT_EQ (r.getMessage().toStdString(), "The trace is larger than a trace can be");
        EXPECT_TRUE (program.isNull());
    }
}

TEST (ProgramFileCipher, PlainAndEncryptedFilesAreToldByContent)
{
    HeapBlock<unsigned char> plain, first, second;
    ASSERT_TRUE (ProgramFileCipher::write (programText, false, key, plain).wasOk());
    EXPECT_EQ (std::string ((const char*)plain.getData(), (size_t)plain.getSize()), programText.toStdString());

    ASSERT_TRUE (ProgramFileCipher::write (programText, true, key, first).wasOk());
    ASSERT_TRUE (ProgramFileCipher::write (programText, true, key, second).wasOk());
    const auto size = (int64_t)programText.getNumBytesAsUTF8();
    EXPECT_EQ (first.getSize(), 16 + 16 * (size / 16 + 1));
    EXPECT_NE (Bytes (first.getData(), first.getData() + 16), Bytes (second.getData(), second.getData() + 16));
    // The file is the vector and the ciphertext of the text itself, nothing else.
    EXPECT_EQ (decrypt (Bytes (first.getData(), first.getData() + first.getSize())),
               Bytes (plain.getData(), plain.getData() + plain.getSize()));

    String text;
    ASSERT_TRUE (ProgramFileCipher::read (plain.getData(), plain.getSize(), String (""), text).wasOk());
    EXPECT_EQ (text.toStdString(), programText.toStdString());
    ASSERT_TRUE (ProgramFileCipher::read (first.getData(), first.getSize(), key, text).wasOk());
    EXPECT_EQ (text.toStdString(), programText.toStdString());

    // A vector that happens to start with "{" is still read as encrypted.
    auto braced = encrypt (
        Bytes ((const unsigned char*)programText.toRawUTF8(), (const unsigned char*)programText.toRawUTF8() + size),
        hex ("7b00000000000000000000000000000f"));
    ASSERT_TRUE (ProgramFileCipher::read (braced.data(), (int64_t)braced.size(), key, text).wasOk());
    EXPECT_EQ (text.toStdString(), programText.toStdString());

    // One in 65,536 vectors starts with a whole object, "{}": the bytes after it tell it apart.
    for (const char* vector : { "7b7d00000000000000000000000000ff", "7b7d2020202020202020202020202020" })
    {
        SCOPED_TRACE (vector);
        const auto plainLooking = encrypt (
            Bytes ((const unsigned char*)programText.toRawUTF8(), (const unsigned char*)programText.toRawUTF8() + size),
            hex (vector));
        ASSERT_TRUE (ProgramFileCipher::read (plainLooking.data(), (int64_t)plainLooking.size(), key, text).wasOk());
        EXPECT_EQ (text.toStdString(), programText.toStdString());
    }

    // A plain file is one whole object: text after it is no program.
    const std::string trailing = programText.toStdString() + "}}]]xyz";
    EXPECT_TRUE (
        ProgramFileCipher::read ((const unsigned char*)trailing.data(), (int64_t)trailing.size(), key, text).failed());
}

TEST (ProgramFileCipher, UnreadableFilesFail)
{
    HeapBlock<unsigned char> file, none;
    ASSERT_TRUE (ProgramFileCipher::write (programText, true, key, file).wasOk());
    EXPECT_TRUE (ProgramFileCipher::write (programText, true, String (""), none).failed());
    EXPECT_EQ (none.getSize(), 0);

    const Bytes bytes (file.getData(), file.getData() + file.getSize());
    const Bytes truncated (bytes.begin(), bytes.end() - 5);
    const std::string notJson = "{ this is not a program";
    String text;
    EXPECT_TRUE (ProgramFileCipher::read (bytes.data(), (int64_t)bytes.size(), String (""), text).failed());
    EXPECT_TRUE (
        ProgramFileCipher::read (bytes.data(), (int64_t)bytes.size(), String ("another key 1234"), text).failed());
    EXPECT_TRUE (ProgramFileCipher::read (truncated.data(), (int64_t)truncated.size(), key, text).failed());
    EXPECT_TRUE (
        ProgramFileCipher::read ((const unsigned char*)notJson.data(), (int64_t)notJson.size(), key, text).failed());
    EXPECT_TRUE (ProgramFileCipher::read (nullptr, 0, key, text).failed());
}
} // namespace
