/*
 * Encrypts and decrypts byte buffers with AES-128 in CBC mode, using look-up tables that the
 * compiler computes from the field arithmetic below. A call cuts or pads the key to 16 bytes,
 * expands it into 11 round keys and runs the blocks in order, XORing in the vector or the previous
 * ciphertext block. The two methods that carry the vector wrap this by keeping its 16 bytes in
 * front of the ciphertext. The tables are constant, so calls share no mutable state. Inputs must
 * not lie in the output block, because that block is released before they are read.
 */
#include "core/crypto/AES128.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace Tavrin
{

namespace
{
// GF(2^8) with the FIPS-197 polynomial x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t xtime (uint8_t a) noexcept
{
    // Doubling shifts left and, when bit 7 falls out, folds it back with 0x1B: 0x57 gives 0xAE,
    // and 0xAE gives 0x5C ^ 0x1B = 0x47.
    return static_cast<uint8_t> ((a << 1) ^ ((a & 0x80) != 0 ? 0x1B : 0x00));
}

constexpr uint8_t multiply (uint8_t a, uint8_t b) noexcept
{
    // Shift-and-add without carries: a is doubled for each bit of b and XORed in where the bit is
    // set. With a = 0x57 and b = 3 the result is 0x57 ^ 0xAE = 0xF9.
    uint8_t product = 0;
    while (b != 0)
    {
        if ((b & 1) != 0)
            product ^= a;
        a = xtime (a);
        b >>= 1;
    }
    return product;
}

constexpr uint8_t inverse (uint8_t a) noexcept
{
    // Zero has no inverse; the S-box is defined with 0 standing in for it, which gives sbox[0] =
    // 0x63.
    if (a == 0)
        return 0;
    // a^254 = a^-1 in GF(2^8).
    uint8_t result = 1;
    uint8_t base = a;
    // Square-and-multiply: 254 is 11111110 in binary, so the loop skips a itself and multiplies
    // a^2, a^4 and so on up to a^128, whose exponents add up to 254.
    for (int exponent = 254; exponent != 0; exponent >>= 1)
    {
        if ((exponent & 1) != 0)
            result = multiply (result, base);
        base = multiply (base, base);
    }
    return result;
}

constexpr uint8_t rotateLeft (uint8_t value, int shift) noexcept
{
    // The operands are promoted to int, so the cast has to drop the bits above the eighth: 0x81 by
    // 1 is 0x102 | 0x01, cut to 0x03. Shift must stay within 0 to 8.
    return static_cast<uint8_t> ((value << shift) | (value >> (8 - shift)));
}

struct Tables
{
    std::array<uint8_t, 256> sbox {};
    std::array<uint8_t, 256> inverseSbox {};
    std::array<uint8_t, 256> mul2 {}, mul3 {}, mul9 {}, mul11 {}, mul13 {}, mul14 {};
};

constexpr Tables makeTables() noexcept
{
    Tables t;
    for (int i = 0; i < 256; ++i)
    {
        // The S-box entry is the field inverse put through the affine step. For i = 1 the inverse
        // is 1, the rotations XOR to 0x1F, and 0x1F ^ 0x63 = 0x7C.
        const uint8_t b = inverse (static_cast<uint8_t> (i));
        const uint8_t s = static_cast<uint8_t> (b ^ rotateLeft (b, 1) ^ rotateLeft (b, 2) ^ rotateLeft (b, 3)
                                                ^ rotateLeft (b, 4) ^ 0x63);
        t.sbox[static_cast<size_t> (i)] = s;
        // The S-box is a permutation, so the 256 passes fill every entry of the inverse table
        // exactly once.
        t.inverseSbox[s] = static_cast<uint8_t> (i);
        const auto x = static_cast<uint8_t> (i);
        t.mul2[static_cast<size_t> (i)] = multiply (x, 2);
        t.mul3[static_cast<size_t> (i)] = multiply (x, 3);
        t.mul9[static_cast<size_t> (i)] = multiply (x, 9);
        t.mul11[static_cast<size_t> (i)] = multiply (x, 11);
        t.mul13[static_cast<size_t> (i)] = multiply (x, 13);
        t.mul14[static_cast<size_t> (i)] = multiply (x, 14);
    }
    return t;
}

constexpr Tables tables = makeTables();
// Spot checks at compile time: a mistake in the arithmetic above stops the build instead of
// producing unreadable files.
static_assert (tables.sbox[0x00] == 0x63 && tables.sbox[0x53] == 0xED && tables.inverseSbox[0x63] == 0x00);

// One round of SubBytes and MixColumns as table look-ups: round[r][x] is what the byte x in
// row r gives the four bytes of its column (byte k of the word is row k), after S-box.
struct RoundTables
{
    std::array<std::array<uint32_t, 256>, 4> round {};
};

constexpr uint32_t columnWord (uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) noexcept
{
    // Built with shifts, not by copying memory, so row 0 is the low byte on any host; encryptBlock
    // unpacks in the same order.
    return uint32_t (b0) | (uint32_t (b1) << 8) | (uint32_t (b2) << 16) | (uint32_t (b3) << 24);
}

constexpr RoundTables makeRoundTables() noexcept
{
    RoundTables t;
    for (size_t i = 0; i < 256; ++i)
    {
        // The multiples are looked up by the substituted byte, not by i, because SubBytes comes
        // before MixColumns. For i = 0 they are 0x63, 0xC6 and 0xA5, so round[0][0] is 0xA56363C6.
        const uint8_t s1 = tables.sbox[i], s2 = tables.mul2[s1], s3 = tables.mul3[s1];
        t.round[0][i] = columnWord (s2, s1, s1, s3);
        t.round[1][i] = columnWord (s3, s2, s1, s1);
        t.round[2][i] = columnWord (s1, s3, s2, s1);
        t.round[3][i] = columnWord (s1, s1, s3, s2);
    }
    return t;
}

constexpr RoundTables roundTables = makeRoundTables();

void addRoundKey (uint8_t state[16], const uint8_t* roundKey) noexcept
{
    // XOR undoes itself, so encryption and decryption share this step.
    for (int i = 0; i < 16; ++i)
        state[i] ^= roundKey[i];
}

void subBytes (uint8_t state[16], const std::array<uint8_t, 256>& box) noexcept
{
    for (int i = 0; i < 16; ++i)
        state[i] = box[state[i]];
}

// Byte i of the state is row i % 4, column i / 4; row r moves r columns left (right when inverse).
void shiftRows (uint8_t state[16], bool inverseShift) noexcept
{
    // Rows are rotated within the same 16 bytes, so the source has to be a copy; otherwise later
    // columns would read bytes already replaced.
    uint8_t copy[16];
    std::memcpy (copy, state, 16);
    for (int column = 0; column < 4; ++column)
        for (int row = 1; row < 4; ++row)
        {
            // Adding 4 keeps the left side of % from going negative: for the inverse shift, column
            // 0 of row 1 comes from column (0 - 1 + 4) % 4 = 3.
            const int from = inverseShift ? (column - row + 4) % 4 : (column + row) % 4;
            state[column * 4 + row] = copy[from * 4 + row];
        }
}

void inverseMixColumns (uint8_t state[16]) noexcept
{
    const auto& m9 = tables.mul9;
    const auto& m11 = tables.mul11;
    const auto& m13 = tables.mul13;
    const auto& m14 = tables.mul14;
    for (int c = 0; c < 4; ++c)
    {
        uint8_t* s = state + c * 4;
        // All four bytes are saved first, since each result depends on the whole column and s is
        // overwritten in place.
        const uint8_t a0 = s[0], a1 = s[1], a2 = s[2], a3 = s[3];
        s[0] = static_cast<uint8_t> (m14[a0] ^ m11[a1] ^ m13[a2] ^ m9[a3]);
        s[1] = static_cast<uint8_t> (m9[a0] ^ m14[a1] ^ m11[a2] ^ m13[a3]);
        s[2] = static_cast<uint8_t> (m13[a0] ^ m9[a1] ^ m14[a2] ^ m11[a3]);
        s[3] = static_cast<uint8_t> (m11[a0] ^ m13[a1] ^ m9[a2] ^ m14[a3]);
    }
}

// The key as the cipher uses it: the first 16 bytes, zero-padded.
void normaliseKey (const unsigned char* key, int64_t keyLength, unsigned char out[AES128::keySize]) noexcept
{
    // A 5-byte key is followed by 11 zero bytes, and a 20-byte key loses its last 4. A null key
    // skips the copy.
    std::memset (out, 0, AES128::keySize);
    if (key != nullptr && keyLength > 0)
        std::memcpy (out, key, static_cast<size_t> (std::min<int64_t> (keyLength, AES128::keySize)));
}

void wipe (void* bytes, size_t n) noexcept
{
    // Writes through a volatile pointer must be carried out; a plain memset on a buffer that is
    // about to go out of scope may be optimised away.
    volatile auto* p = static_cast<volatile unsigned char*> (bytes);
    while (n-- > 0)
        *p++ = 0;
}

void clearBlock (HeapBlock<unsigned char>& block) { block.reallocate (0); }

// Whether p points into the block's storage, which the call releases before it reads p.
bool pointsInto (const void* p, const HeapBlock<unsigned char>& block) noexcept
{
    // Compared as integers, because ordering pointers into unrelated storage is unspecified. The
    // subtraction runs after address >= start, so it cannot wrap. With start 1000 and capacity 32,
    // 1031 is inside and 1032 is not.
    const auto address = reinterpret_cast<uintptr_t> (p);
    const auto start = reinterpret_cast<uintptr_t> (block.data);
    return block.data != nullptr && address >= start && address - start < static_cast<uintptr_t> (block.capacity);
}

Result invalidOutputBlock() { return Result::fail (String ("Invalid output block.")); }
} // namespace

void AES128::expandKey (const unsigned char key[keySize], unsigned char schedule[scheduleSize]) noexcept
{
    // The schedule is 44 words of 4 bytes, that is 11 round keys of 16. The key is the first four
    // words, and each later word is the one four places back XORed with a value made from its
    // predecessor.
    std::memcpy (schedule, key, keySize);
    uint8_t roundConstant = 0x01;
    for (int i = 4; i < 44; ++i)
    {
        uint8_t word[4];
        std::memcpy (word, schedule + (i - 1) * 4, 4);
        if (i % 4 == 0)
        {
            // Saved because word[0] is replaced before the rotation needs it for word[3].
            const uint8_t first = word[0];
            word[0] = static_cast<uint8_t> (tables.sbox[word[1]] ^ roundConstant);
            word[1] = tables.sbox[word[2]];
            word[2] = tables.sbox[word[3]];
            word[3] = tables.sbox[first];
            // Ten words take a constant, i = 4 to 40. It doubles in the field, so after 0x80 come
            // 0x1B and 0x36.
            roundConstant = xtime (roundConstant);
        }
        for (int b = 0; b < 4; ++b)
            schedule[i * 4 + b] = static_cast<uint8_t> (schedule[(i - 4) * 4 + b] ^ word[b]);
    }
}

void AES128::encryptBlock (const unsigned char input[blockSize], const unsigned char schedule[scheduleSize],
                           unsigned char output[blockSize]) noexcept
{
    // Column c holds bytes 4c to 4c + 3; ShiftRows takes row r of column c from column c + r.
    uint8_t state[16];
    // Working on a copy lets input and output be the same block, which encryptCBC relies on.
    std::memcpy (state, input, 16);
    addRoundKey (state, schedule);
    const auto& t = roundTables.round;
    for (int round = 1; round < 10; ++round)
    {
        const uint8_t* key = schedule + round * 16;
        uint32_t columns[4];
        // All four new columns are finished before state changes, as each one reads bytes from all
        // four old columns. For c = 3, row 1 comes from column (3 + 1) & 3 = 0, that is state[1].
        for (int c = 0; c < 4; ++c)
            columns[c] = t[0][state[4 * c]] ^ t[1][state[4 * ((c + 1) & 3) + 1]] ^ t[2][state[4 * ((c + 2) & 3) + 2]]
                         ^ t[3][state[4 * ((c + 3) & 3) + 3]]
                         ^ columnWord (key[4 * c], key[4 * c + 1], key[4 * c + 2], key[4 * c + 3]);
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                state[4 * c + k] = static_cast<uint8_t> (columns[c] >> (8 * k));
    }
    // The tenth round has no MixColumns, so it uses the plain S-box and cannot go through the
    // round tables.
    const uint8_t* key = schedule + 160;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            output[4 * c + r] = static_cast<uint8_t> (tables.sbox[state[4 * ((c + r) & 3) + r]] ^ key[4 * c + r]);
}

void AES128::decryptBlock (const unsigned char input[blockSize], const unsigned char schedule[scheduleSize],
                           unsigned char output[blockSize]) noexcept
{
    uint8_t state[16];
    std::memcpy (state, input, 16);
    // Undoes encryptBlock from its end: the last round key comes off first, and the schedule is
    // read backwards.
    addRoundKey (state, schedule + 160);
    for (int round = 9; round > 0; --round)
    {
        shiftRows (state, true);
        subBytes (state, tables.inverseSbox);
        // The key must come off before inverseMixColumns, because the schedule holds the
        // encryption round keys without any transformation. Swapping the two steps would need a
        // different schedule.
        addRoundKey (state, schedule + round * 16);
        inverseMixColumns (state);
    }
    shiftRows (state, true);
    subBytes (state, tables.inverseSbox);
    addRoundKey (state, schedule);
    std::memcpy (output, state, 16);
}

Result AES128::encryptCBC (const unsigned char* plain, int64_t plainLength, HeapBlock<unsigned char>& output,
                           const HeapBlock<unsigned char>& key, const unsigned char* initialVector,
                           int64_t vectorLength)
{
    // Must run before clearBlock, which would release the storage that plain, the vector or the
    // key still point to. On this failure the output keeps its contents.
    if (pointsInto (plain, output) || pointsInto (initialVector, output) || &key == &output)
        return invalidOutputBlock();
    // Emptied before the other checks, so that their failures leave no old data behind.
    clearBlock (output);
    if (initialVector == nullptr || vectorLength < blockSize)
        return Result::fail (String ("Initialisation vector too short."));
    // A null plain pointer is accepted with length 0; the result is then one block made of
    // padding.
    if (plainLength < 0 || (plainLength > 0 && plain == nullptr))
        return Result::fail (String ("Invalid input length."));

    // Padding is 1 to 16 bytes and never 0, so that decryption can always read a count: 20 bytes
    // get 12 and become 32, while 16 bytes get a full block and also become 32.
    const int64_t padding = blockSize - (plainLength % blockSize);
    const int64_t total = plainLength + padding;
    if (! output.reallocate (total))
        return Result::fail (String ("Out of memory."));
    if (plainLength > 0)
        std::memcpy (output.data, plain, static_cast<size_t> (plainLength));
    std::memset (output.data + plainLength, static_cast<int> (padding), static_cast<size_t> (padding));

    unsigned char keyBytes[keySize];
    unsigned char schedule[scheduleSize];
    normaliseKey (key.data, key.capacity, keyBytes);
    expandKey (keyBytes, schedule);

    // The first block is chained to the vector and later ones to the ciphertext block just
    // written, which stays in output and needs no copy.
    const unsigned char* chain = initialVector;
    for (int64_t offset = 0; offset < total; offset += blockSize)
    {
        unsigned char* block = output.data + offset;
        for (int i = 0; i < blockSize; ++i)
            block[i] ^= chain[i];
        encryptBlock (block, schedule, block);
        chain = block;
    }
    wipe (keyBytes, sizeof (keyBytes));
    wipe (schedule, sizeof (schedule));
    return Result::ok();
}

Result AES128::decryptCBC (const HeapBlock<unsigned char>& input, HeapBlock<unsigned char>& output,
                           const unsigned char* key, int64_t keyLength, const unsigned char* initialVector,
                           int64_t vectorLength)
{
    // Passing the same block as input and output is refused by the overload below, since
    // input.data then lies in output.
    return decryptCBC (input.data, input.capacity, output, key, keyLength, initialVector, vectorLength);
}

Result AES128::decryptCBC (const unsigned char* input, int64_t inputLength, HeapBlock<unsigned char>& output,
                           const unsigned char* key, int64_t keyLength, const unsigned char* initialVector,
                           int64_t vectorLength)
{
    if (pointsInto (input, output) || pointsInto (initialVector, output) || pointsInto (key, output))
        return invalidOutputBlock();
    clearBlock (output);
    if (initialVector == nullptr || vectorLength < blockSize)
        return Result::fail (String ("Initialisation vector too short."));
    // Encrypted data holds at least one block because of the padding, so empty input counts as
    // damaged.
    if (input == nullptr || inputLength <= 0 || inputLength % blockSize != 0)
        return Result::fail (String ("Encrypted data length not valid."));

    if (! output.reallocate (inputLength))
        return Result::fail (String ("Out of memory."));

    unsigned char keyBytes[keySize];
    unsigned char schedule[scheduleSize];
    normaliseKey (key, keyLength, keyBytes);
    expandKey (keyBytes, schedule);

    // Chains on the ciphertext, read again from input after its block is decrypted; this is why
    // the input must stay intact and apart from output.
    const unsigned char* chain = initialVector;
    for (int64_t offset = 0; offset < inputLength; offset += blockSize)
    {
        unsigned char* block = output.data + offset;
        decryptBlock (input + offset, schedule, block);
        for (int i = 0; i < blockSize; ++i)
            block[i] ^= chain[i];
        chain = input + offset;
    }
    wipe (keyBytes, sizeof (keyBytes));
    wipe (schedule, sizeof (schedule));

    // PKCS#7: 1 to 16 bytes, all of the padding's own value.
    const unsigned padding = output.data[inputLength - 1];
    // Problems are collected in bad instead of returning at the first one, so the different kinds
    // of wrong padding end in the same failure.
    unsigned bad = (padding == 0 || padding > blockSize) ? 1u : 0u;
    // The bound of 16 keeps the reads in the last block even if the final byte is, say, 200. A
    // final byte of 3 requires the last three bytes to be 3.
    for (unsigned i = 1; i <= blockSize; ++i)
        if (i <= padding)
            bad |= static_cast<unsigned> (output.data[inputLength - i] ^ padding);
    if (bad != 0)
    {
        // Wiped before the release, so that the bytes of a failed decryption do not stay in freed
        // memory.
        wipe (output.data, static_cast<size_t> (inputLength));
        clearBlock (output);
        return Result::fail (String ("Decryption failed: wrong key or damaged data."));
    }
    // 32 bytes with padding 12 leave 20; a single block of pure padding leaves 0, which is a
    // success with an empty output.
    output.reallocate (inputLength - padding);
    return Result::ok();
}

Result AES128::makeInitialVector (unsigned char vector[blockSize])
{
    // Calls read(buffer, count) until the vector is full, retrying interrupted calls.
    const auto fill = [vector] (auto read)
    {
        // A read may deliver fewer bytes than asked for, so the loop continues after those already
        // stored. A result of 0 counts as failure; retrying it could loop forever.
        size_t filled = 0;
        while (filled < blockSize)
        {
            const ssize_t n = read (vector + filled, blockSize - filled);
            if (n > 0)
                filled += static_cast<size_t> (n);
            else if (! (n < 0 && errno == EINTR))
                return false;
        }
        return true;
    };
    if (fill ([] (unsigned char* buffer, size_t count) { return getrandom (buffer, count, 0); }))
        return Result::ok();

    // Kernels without getrandom: the random device.
    const int fd = ::open ("/dev/urandom", O_RDONLY | O_CLOEXEC);
    // This call starts again at byte 0 and overwrites whatever the first attempt stored.
    const bool filled =
        fd >= 0 && fill ([fd] (unsigned char* buffer, size_t count) { return ::read (fd, buffer, count); });
    if (fd >= 0)
        ::close (fd);
    return filled ? Result::ok() : Result::fail (String ("No source of random numbers."));
}

Result AES128::encryptWithNewVector (const unsigned char* plain, int64_t plainLength, HeapBlock<unsigned char>& output,
                                     const HeapBlock<unsigned char>& key)
{
    if (pointsInto (plain, output) || &key == &output)
        return invalidOutputBlock();
    clearBlock (output);
    unsigned char vector[blockSize];
    Result result = makeInitialVector (vector);
    if (! result.success)
        return result;
    // The ciphertext needs its own block, because encryptCBC writes from the start of its output
    // and the vector has to come first there.
    HeapBlock<unsigned char> cipher;
    result = encryptCBC (plain, plainLength, cipher, key, vector, blockSize);
    if (! result.success)
        return result;
    // 20 plain bytes give 32 of ciphertext and 48 in all.
    if (! output.reallocate (blockSize + cipher.capacity))
        return Result::fail (String ("Out of memory."));
    std::memcpy (output.data, vector, blockSize);
    std::memcpy (output.data + blockSize, cipher.data, static_cast<size_t> (cipher.capacity));
    return result;
}

Result AES128::decryptWithLeadingVector (const unsigned char* input, int64_t inputLength,
                                         HeapBlock<unsigned char>& output, const unsigned char* key, int64_t keyLength)
{
    // The smallest valid input is 32 bytes: the vector and one padded block. Longer input that is
    // not whole blocks is refused by decryptCBC.
    if (input == nullptr || inputLength < 2 * blockSize)
    {
        clearBlock (output);
        return Result::fail (String ("Encrypted data length not valid."));
    }
    return decryptCBC (input + blockSize, inputLength - blockSize, output, key, keyLength, input, blockSize);
}

} // namespace Tavrin
