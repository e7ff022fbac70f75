/*
 * Implements AES-128 on single bytes, with a helper that turns text into enciphered hexadecimal.
 * The constructor fills both substitution tables first, because deriving the eleven round keys
 * already needs the forward one. The buffer methods then walk their input in 16-byte blocks, in
 * place, and decryptBlock undoes the steps of encryptBlock in reverse order.
 */
#include "stitch/AES.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "stitch/StitchSettings.h"

namespace {

// Doubles x in GF(2^8): a bit shifted out at the top is folded back in as 0x1B, so 0x80 becomes
// 0x1B.
uint8_t xtime(uint8_t x) {
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add multiplication with XOR as the addition: gmul(2, 3) combines 2 and 4 into 6.
uint8_t gmul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    while (b) {
        if (b & 1) p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

uint8_t rotl8(uint8_t x, int s) {
    return static_cast<uint8_t>((x << s) | (x >> (8 - s)));
}

}  // namespace

AES::AES(const char* keyText) {
    // The S-box is generated from its definition (multiplicative inverse in GF(2^8) followed
    // by the affine map) instead of being typed in, so a typo cannot creep into the table.
    uint8_t p = 1, q = 1;
    // Each turn multiplies p by 3 and divides q by 3, so q stays the inverse of p. The first turn
    // gives p = 3, q = 0xF6 and mSbox[3] = 0x7B. The powers of 3 pass through all 255 non-zero
    // values before p is 1 again.
    do {
        p = static_cast<uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0));
        q ^= static_cast<uint8_t>(q << 1);
        q ^= static_cast<uint8_t>(q << 2);
        q ^= static_cast<uint8_t>(q << 4);
        if (q & 0x80) q ^= 0x09;
        const uint8_t s =
            static_cast<uint8_t>(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63);
        mSbox[p] = s;
    } while (p != 1);
    // Zero has no inverse and the loop does not reach it. It must be set before the inverse table
    // is filled from mSbox.
    mSbox[0] = 0x63;
    for (int i = 0; i < 256; ++i) mInvSbox[mSbox[i]] = static_cast<uint8_t>(i);

    uint8_t key[16];
    if (keyText) {
        // Copies 16 bytes without looking for a terminator, so keyText must have that many
        // readable.
        std::memcpy(key, keyText, 16);
    } else {
        const auto k = paramCipherKey();
        std::memcpy(key, k.data(), 16);
    }
    expandKey(key);
}

AES::~AES() = default;

void AES::expandKey(const uint8_t* key) {
    static const uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};
    uint8_t* w = &mRoundKeys[0][0];
    std::memcpy(w, key, 16);
    for (int i = 4; i < 44; ++i) {
        uint8_t t[4] = {w[4 * (i - 1)], w[4 * (i - 1) + 1], w[4 * (i - 1) + 2], w[4 * (i - 1) + 3]};
        // The first word of each round key is rotated by one byte, substituted and mixed with a
        // round constant: i = 4 takes kRcon[0], i = 40 takes kRcon[9]. The old t[0] is kept aside
        // because t[3] needs it after it is overwritten.
        if (i % 4 == 0) {
            const uint8_t first = t[0];
            t[0] = static_cast<uint8_t>(mSbox[t[1]] ^ kRcon[i / 4 - 1]);
            t[1] = mSbox[t[2]];
            t[2] = mSbox[t[3]];
            t[3] = mSbox[first];
        }
        for (int j = 0; j < 4; ++j) w[4 * i + j] = static_cast<uint8_t>(w[4 * (i - 4) + j] ^ t[j]);
    }
}

// State byte r + 4c is row r, column c: the 16 input bytes fill the state column by column.
void AES::encryptBlock(uint8_t* s) const {
    for (int i = 0; i < 16; ++i) s[i] ^= mRoundKeys[0][i];
    for (int round = 1; round <= 10; ++round) {
        for (int i = 0; i < 16; ++i) s[i] = mSbox[s[i]];
        uint8_t t[16];
        // Row r rotates left by r columns, so t[13] (row 1, column 3) comes from s[1].
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) t[r + 4 * c] = s[r + 4 * ((c + r) % 4)];
        if (round != 10) {
            // Mixes each column, with 3a formed as xtime(a) ^ a: the column (1, 0, 0, 0) becomes
            // (2, 1, 1, 3).
            for (int c = 0; c < 4; ++c) {
                const uint8_t* a = &t[4 * c];
                uint8_t* o = &s[4 * c];
                o[0] = static_cast<uint8_t>(xtime(a[0]) ^ xtime(a[1]) ^ a[1] ^ a[2] ^ a[3]);
                o[1] = static_cast<uint8_t>(a[0] ^ xtime(a[1]) ^ xtime(a[2]) ^ a[2] ^ a[3]);
                o[2] = static_cast<uint8_t>(a[0] ^ a[1] ^ xtime(a[2]) ^ xtime(a[3]) ^ a[3]);
                o[3] = static_cast<uint8_t>(xtime(a[0]) ^ a[0] ^ a[1] ^ a[2] ^ xtime(a[3]));
            }
        } else {
            std::memcpy(s, t, 16);
        }
        for (int i = 0; i < 16; ++i) s[i] ^= mRoundKeys[round][i];
    }
}

void AES::decryptBlock(uint8_t* s) const {
    for (int i = 0; i < 16; ++i) s[i] ^= mRoundKeys[10][i];
    for (int round = 9; round >= 0; --round) {
        uint8_t t[16];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) t[r + 4 * ((c + r) % 4)] = s[r + 4 * c];
        for (int i = 0; i < 16; ++i) s[i] = static_cast<uint8_t>(mInvSbox[t[i]] ^ mRoundKeys[round][i]);
        // Round key 0 was added before any mixing, so the last turn has no mix to undo.
        if (round != 0) {
            for (int c = 0; c < 4; ++c) {
                uint8_t a[4];
                std::memcpy(a, &s[4 * c], 4);
                uint8_t* o = &s[4 * c];
                o[0] = static_cast<uint8_t>(gmul(a[0], 14) ^ gmul(a[1], 11) ^ gmul(a[2], 13) ^ gmul(a[3], 9));
                o[1] = static_cast<uint8_t>(gmul(a[0], 9) ^ gmul(a[1], 14) ^ gmul(a[2], 11) ^ gmul(a[3], 13));
                o[2] = static_cast<uint8_t>(gmul(a[0], 13) ^ gmul(a[1], 9) ^ gmul(a[2], 14) ^ gmul(a[3], 11));
                o[3] = static_cast<uint8_t>(gmul(a[0], 11) ^ gmul(a[1], 13) ^ gmul(a[2], 9) ^ gmul(a[3], 14));
            }
        }
    }
}

uint8_t* AES::encrypt(uint8_t* buffer, int32_t length) const {
    if (length < 0) return buffer;
    // The terminator is enciphered too: a text of 16 characters counts as 17 bytes and needs a
    // 32-byte buffer.
    if (length == 0) length = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(buffer))) + 1;
    const int32_t blocks = (length + 15) / 16;
    for (int32_t b = 0; b < blocks; ++b) encryptBlock(buffer + 16 * b);
    return buffer;
}

uint8_t* AES::decrypt(uint8_t* buffer, int32_t length) const {
    if (length <= 0) return buffer;
    const int32_t blocks = (length + 15) / 16;
    for (int32_t b = 0; b < blocks; ++b) decryptBlock(buffer + 16 * b);
    return buffer;
}

std::unique_ptr<AES> createAes(const char* keyText) {
    return std::make_unique<AES>(keyText);
}

std::string encryptToHex(const AES& aes, const char* plain) {
    const size_t length = plain ? std::strlen(plain) : 0;
    // Leaves at least one zero byte after the text: 5 characters give 16 bytes, 16 give 32, and
    // null gives 16 zero bytes. As n is at least 16, encrypt does not measure the buffer itself.
    const size_t n = 16 * (length / 16 + 1);
    std::vector<uint8_t> buffer(n, 0);
    if (length) std::memcpy(buffer.data(), plain, length);
    aes.encrypt(buffer.data(), static_cast<int32_t>(n));
    std::string hex(2 * n, '0');
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        hex[2 * i] = kDigits[buffer[i] >> 4];
        hex[2 * i + 1] = kDigits[buffer[i] & 15];
    }
    return hex;
}
