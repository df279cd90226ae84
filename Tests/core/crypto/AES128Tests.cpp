/*
 * Checks AES-128 from single blocks up to the stored file layout. Published vectors fix the key
 * schedule, the block functions and CBC mode, and round trips then cover the padding at different
 * lengths. The remaining tests deal with odd key lengths, refused input and the form in which the
 * initial vector leads the encrypted bytes. Keys and results travel in HeapBlocks whose capacity
 * is taken as their exact length, which is why the helpers here convert between such blocks and
 * byte vectors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/crypto/AES128.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using Tavrin::AES128;
using Bytes = std::vector<unsigned char>;

namespace
{
// Reads two digits at a time, so "2b7e" gives 0x2b and 0x7e. An odd last digit is dropped. Writing
// the test as i + 1 < size keeps an empty text from wrapping below zero.
Bytes hex (const std::string& text)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back (static_cast<unsigned char> (std::stoi (text.substr (i, 2), nullptr, 16)));
    return bytes;
}

Bytes bytesOf (const Tavrin::HeapBlock<unsigned char>& block)
{
    return Bytes (block.data, block.data + block.capacity);
}

// Sizes the block to exactly the given bytes, since encryptCBC gets no separate key length and has
// to go by the capacity. The copy is skipped for no bytes, where both pointers may be null.
void fill (Tavrin::HeapBlock<unsigned char>& block, const Bytes& bytes)
{
    block.reallocate (static_cast<int64_t> (bytes.size()));
    if (! bytes.empty())
        std::memcpy (block.data, bytes.data(), bytes.size());
}

const Bytes sp80038aKey = hex ("2b7e151628aed2a6abf7158809cf4f3c");
const Bytes sp80038aIv = hex ("000102030405060708090a0b0c0d0e0f");
const Bytes sp80038aPlain = hex ("6bc1bee22e409f96e93d7e117393172a"
                                 "ae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52ef"
                                 "f69f2445df4f9b17ad2b417be66c3710");
const Bytes sp80038aCipher = hex ("7649abac8119b246cee98e9b12e9197d"
                                  "5086cb9b507219ee95db113a917678b2"
                                  "73bed6b8e3c1743b7116e69e22229516"
                                  "3ff1caa1681fac09120eca307586e1a7");
} // namespace

TEST (AES128, Fips197BlockVectors)
{
    struct Case
    {
        const char *key, *plain, *cipher;
    };
    const Case cases[] = {
        { "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
          "69c4e0d86a7b0430d8cdb78070b4c55a" }, // C.1
        { "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
          "3925841d02dc09fbdc118597196a0b32" }, // B
    };
    for (const auto& c : cases)
    {
        unsigned char schedule[AES128::scheduleSize];
        // The vector made by hex lives until the end of this statement, so its pointer is good for
        // the call but must not be kept.
        AES128::expandKey (hex (c.key).data(), schedule);
        unsigned char out[16];
        AES128::encryptBlock (hex (c.plain).data(), schedule, out);
        EXPECT_EQ (Bytes (out, out + 16), hex (c.cipher));
        // Decrypts with the same schedule that encrypted; one expansion serves both directions.
        unsigned char back[16];
        AES128::decryptBlock (out, schedule, back);
        EXPECT_EQ (Bytes (back, back + 16), hex (c.plain));
    }
}

TEST (AES128, KeyExpansionLastRoundKey)
{
    // The schedule holds eleven round keys of 16 bytes. The last begins at 10 * 16 = 160, which is
    // word 40 of 4 bytes each.
    unsigned char schedule[AES128::scheduleSize];
    AES128::expandKey (sp80038aKey.data(), schedule);
    // FIPS-197 A.1: w[40..43].
    EXPECT_EQ (Bytes (schedule + 160, schedule + 176), hex ("d014f9a8c9ee2589e13f0cc8b6630ca6"));
}

TEST (AES128, Sp80038aCbcVectors)
{
    Tavrin::HeapBlock<unsigned char> key;
    fill (key, sp80038aKey);
    Tavrin::HeapBlock<unsigned char> out;
    // F.2.1: the four blocks, followed by one block of padding.
    ASSERT_TRUE (AES128::encryptCBC (sp80038aPlain.data(), 64, out, key, sp80038aIv.data(), 16).success);
    // 64 bytes fill four blocks exactly, and padding still adds a whole one: 80. This is an ASSERT
    // because the next line reads 64 bytes from the block.
    ASSERT_EQ (out.capacity, 80);
    EXPECT_EQ (Bytes (out.data, out.data + 64), sp80038aCipher);

    // F.2.2: the raw blocks decrypt to the plain text.
    unsigned char schedule[AES128::scheduleSize];
    AES128::expandKey (sp80038aKey.data(), schedule);
    // CBC mixes each plain block with the cipher block before it, and the first with the initial
    // vector. The loop undoes this by hand: decrypt, XOR with chain, then let chain point to the
    // cipher block just used.
    const unsigned char* chain = sp80038aIv.data();
    for (int b = 0; b < 4; ++b)
    {
        unsigned char block[16];
        AES128::decryptBlock (sp80038aCipher.data() + b * 16, schedule, block);
        for (int i = 0; i < 16; ++i)
            block[i] ^= chain[i];
        EXPECT_EQ (Bytes (block, block + 16),
                   Bytes (sp80038aPlain.begin() + b * 16, sp80038aPlain.begin() + b * 16 + 16));
        chain = sp80038aCipher.data() + b * 16;
    }

    Tavrin::HeapBlock<unsigned char> plain;
    // Decryption strips the padding block, so the result has to be 64 bytes long again and not 80.
    ASSERT_TRUE (AES128::decryptCBC (out, plain, sp80038aKey.data(), 16, sp80038aIv.data(), 16).success);
    EXPECT_EQ (bytesOf (plain), sp80038aPlain);
}

TEST (AES128, RoundTripsEveryLength)
{
    Tavrin::HeapBlock<unsigned char> key;
    fill (key, sp80038aKey);
    // Runs over the block limits at 16, 32, 48 and 64, where the padding changes from one byte to
    // a full block.
    for (int length = 0; length <= 64; ++length)
    {
        Bytes plain (static_cast<size_t> (length));
        for (int i = 0; i < length; ++i)
            plain[static_cast<size_t> (i)] = static_cast<unsigned char> (i * 7 + 1);
        Tavrin::HeapBlock<unsigned char> cipher, back;
        ASSERT_TRUE (AES128::encryptCBC (plain.data(), length, cipher, key, sp80038aIv.data(), 16).success);
        // At least one byte of padding is added: 15 bytes give (0 + 1) * 16 = 16, while 16 bytes
        // give (1 + 1) * 16 = 32.
        EXPECT_EQ (cipher.capacity, (length / 16 + 1) * 16) << length;
        ASSERT_TRUE (AES128::decryptCBC (cipher, back, key.data, key.capacity, sp80038aIv.data(), 16).success)
            << length;
        EXPECT_EQ (bytesOf (back), plain) << length;
    }
}

TEST (AES128, EmptyInputGivesOnePaddingBlock)
{
    Tavrin::HeapBlock<unsigned char> key (16), out;
    ASSERT_TRUE (AES128::encryptCBC (nullptr, 0, out, key, sp80038aIv.data(), 16).success);
    ASSERT_EQ (out.capacity, 16);
    unsigned char schedule[AES128::scheduleSize], block[16];
    AES128::expandKey (key.data, schedule);
    AES128::decryptBlock (out.data, schedule, block);
    // With no input the block is padding alone, sixteen bytes that each hold their number, 0x10.
    // The raw block function leaves the CBC step undone, hence the XOR with the initial vector.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (block[i] ^ sp80038aIv[static_cast<size_t> (i)], 0x10);
}

TEST (AES128, KeyLengthsArePaddedOrCut)
{
    const Bytes plain = hex ("00112233445566778899aabbccddeeff0011");
    const auto encryptWith = [&] (const Bytes& keyBytes)
    {
        Tavrin::HeapBlock<unsigned char> key, out;
        fill (key, keyBytes);
        // An EXPECT, because ASSERT macros return without a value and cannot be used in a lambda
        // that returns one. The 18 bytes make two blocks, so the key is tried on more than a
        // single block.
        EXPECT_TRUE (AES128::encryptCBC (plain.data(), 18, out, key, sp80038aIv.data(), 16).success);
        return bytesOf (out);
    };
    // Of a key of 20 bytes only the first 16 count. One of 8 bytes acts as if followed by eight
    // zeros, and the last check shows that those missing bytes do make a difference.
    Bytes twenty = sp80038aKey;
    twenty.insert (twenty.end(), { 1, 2, 3, 4 });
    EXPECT_EQ (encryptWith (twenty), encryptWith (sp80038aKey));
    const Bytes eight (sp80038aKey.begin(), sp80038aKey.begin() + 8);
    Bytes padded = eight;
    padded.resize (16, 0);
    EXPECT_EQ (encryptWith (eight), encryptWith (padded));
    EXPECT_NE (encryptWith (eight), encryptWith (sp80038aKey));
}

TEST (AES128, DecryptionReportsBadInput)
{
    Tavrin::HeapBlock<unsigned char> key, cipher, out;
    fill (key, sp80038aKey);
    const Bytes plain = hex ("0102030405");
    ASSERT_TRUE (AES128::encryptCBC (plain.data(), 5, cipher, key, sp80038aIv.data(), 16).success);

    // Wrong keys: the padding check catches all but a small share of them.
    int caught = 0;
    for (int k = 0; k < 64; ++k)
    {
        Bytes wrong = sp80038aKey;
        // k + 1 runs from 1 to 64, so the XOR changes the first byte in each round and the right
        // key is not tried by accident. Key, vector and text are fixed, which makes the number
        // caught the same on each run.
        wrong[0] = static_cast<unsigned char> (wrong[0] ^ (k + 1));
        if (! AES128::decryptCBC (cipher, out, wrong.data(), 16, sp80038aIv.data(), 16).success)
        {
            ++caught;
            // A failed decryption must leave the output empty, not filled with wrongly decrypted
            // bytes.
            EXPECT_EQ (out.capacity, 0);
        }
    }
    EXPECT_GE (caught, 56);

    // A plain copy of the 16 cipher bytes, so that the calls below can state lengths of their own:
    // 15 is no whole block, 0 is no block at all, and a vector of 8 bytes is too short.
    const Bytes blocks (cipher.data, cipher.data + cipher.capacity);
    EXPECT_FALSE (AES128::decryptCBC (blocks.data(), 15, out, key.data, 16, sp80038aIv.data(), 16).success);
    EXPECT_FALSE (AES128::decryptCBC (blocks.data(), 0, out, key.data, 16, sp80038aIv.data(), 16).success);
    EXPECT_FALSE (AES128::decryptCBC (blocks.data(), 16, out, key.data, 16, sp80038aIv.data(), 8).success);
    EXPECT_EQ (out.capacity, 0);
    Tavrin::HeapBlock<unsigned char> encrypted;
    EXPECT_FALSE (AES128::encryptCBC (plain.data(), 5, encrypted, key, sp80038aIv.data(), 15).success);

    // A block whose padding bytes disagree is refused even when the last byte is plausible.
    unsigned char schedule[AES128::scheduleSize];
    AES128::expandKey (sp80038aKey.data(), schedule);
    unsigned char forged[16] = { 0 };
    // The last byte claims three bytes of padding. Byte 14 agrees, but byte 13 holds 9 instead of
    // 3, so looking at the last byte alone would let the block through.
    forged[15] = 3;
    forged[14] = 3;
    forged[13] = 9;
    // Applies the CBC step in advance. Decryption XORs the vector in again and so sees exactly the
    // bytes set above.
    for (int i = 0; i < 16; ++i)
        forged[i] ^= sp80038aIv[static_cast<size_t> (i)];
    unsigned char forgedCipher[16];
    AES128::encryptBlock (forged, schedule, forgedCipher);
    EXPECT_FALSE (AES128::decryptCBC (forgedCipher, 16, out, key.data, 16, sp80038aIv.data(), 16).success);
}

TEST (AES128, FreshVectorsAndFileLayout)
{
    unsigned char a[16], b[16];
    ASSERT_TRUE (AES128::makeInitialVector (a).success);
    ASSERT_TRUE (AES128::makeInitialVector (b).success);
    // Two vectors made one after the other must differ; with a repeated one, equal texts under one
    // key would encrypt to equal bytes.
    EXPECT_NE (std::memcmp (a, b, 16), 0);

    Tavrin::HeapBlock<unsigned char> key, file, back;
    fill (key, sp80038aKey);
    const std::string text = "{ \"Name\" : \"Clean\" }";
    ASSERT_TRUE (AES128::encryptWithNewVector (reinterpret_cast<const unsigned char*> (text.data()),
                                               static_cast<int64_t> (text.size()), file, key)
                     .success);
    // The vector takes 16 bytes, and the 20 characters of text are padded to 32.
    EXPECT_EQ (file.capacity, 16 + 32);
    ASSERT_TRUE (AES128::decryptWithLeadingVector (file.data, file.capacity, back, key.data, 16).success);
    // The bytes carry no terminating zero, so the length has to come from the capacity.
    EXPECT_EQ (std::string (reinterpret_cast<char*> (back.data), static_cast<size_t> (back.capacity)), text);
    // 16 bytes are the vector alone with no cipher block behind it, which is refused.
    EXPECT_FALSE (AES128::decryptWithLeadingVector (file.data, 16, back, key.data, 16).success);

    // Working in place would release the input before reading it: refused, the block kept.
    const Bytes before (file.data, file.data + file.capacity);
    EXPECT_FALSE (AES128::decryptWithLeadingVector (file.data, file.capacity, file, key.data, 16).success);
    EXPECT_FALSE (AES128::encryptWithNewVector (file.data, file.capacity, file, key).success);
    EXPECT_FALSE (AES128::encryptCBC (file.data, file.capacity, file, key, sp80038aIv.data(), 16).success);
    EXPECT_EQ (Bytes (file.data, file.data + file.capacity), before);
}
