#pragma once

#include <cstdint>

#include "core/containers/HeapBlock.h"
#include "core/text/Result.h"

namespace Tavrin
{

// AES-128 (FIPS-197) in cipher block chaining mode with PKCS#7 padding: the
// format of encrypted program files. Keys shorter than 16 bytes are padded with
// zero bytes, longer ones cut to their first 16 bytes.
//
// CBC gives no integrity: decryption checks the padding and reports failure,
// but callers must still check the content they decrypt.
class AES128
{
public:
    static constexpr int blockSize = 16;
    static constexpr int keySize = 16;
    static constexpr int scheduleSize = 176;

    static void expandKey (const unsigned char key[keySize], unsigned char schedule[scheduleSize]) noexcept;
    static void encryptBlock (const unsigned char input[blockSize], const unsigned char schedule[scheduleSize],
                              unsigned char output[blockSize]) noexcept;
    static void decryptBlock (const unsigned char input[blockSize], const unsigned char schedule[scheduleSize],
                              unsigned char output[blockSize]) noexcept;

    // output = ciphertext of the padded plain bytes (plainLength + 1..16 bytes).
    // Fails, with an empty output, for a vector shorter than 16 bytes.
    static Result encryptCBC (const unsigned char* plain, int64_t plainLength, HeapBlock<unsigned char>& output,
                              const HeapBlock<unsigned char>& key, const unsigned char* initialVector,
                              int64_t vectorLength);

    // output = plain bytes with the padding removed. Fails, with an empty output,
    // for input that is empty or not whole blocks, a short vector, or padding
    // that is not PKCS#7 (the usual sign of a wrong key or damaged input).
    static Result decryptCBC (const HeapBlock<unsigned char>& input, HeapBlock<unsigned char>& output,
                              const unsigned char* key, int64_t keyLength, const unsigned char* initialVector,
                              int64_t vectorLength);
    static Result decryptCBC (const unsigned char* input, int64_t inputLength, HeapBlock<unsigned char>& output,
                              const unsigned char* key, int64_t keyLength, const unsigned char* initialVector,
                              int64_t vectorLength);

    // A fresh initialisation vector from the operating system's random source.
    static Result makeInitialVector (unsigned char vector[blockSize]);

    // Exported file layout: a fresh 16-byte vector followed by the ciphertext.
    static Result encryptWithNewVector (const unsigned char* plain, int64_t plainLength,
                                        HeapBlock<unsigned char>& output, const HeapBlock<unsigned char>& key);
    static Result decryptWithLeadingVector (const unsigned char* input, int64_t inputLength,
                                            HeapBlock<unsigned char>& output, const unsigned char* key,
                                            int64_t keyLength);
};

} // namespace Tavrin
