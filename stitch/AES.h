#pragma once
// The block cipher of the lens-parameter texts: AES-128 in ECB mode over whole 16-byte blocks.
// An object is immutable after construction, so separate objects may live on separate threads.
#include <cstdint>
#include <memory>
#include <string>

class AES {
public:
    // keyText: the first 16 bytes are the key; null selects the configured default key
    // (paramCipherKey(), stitch/StitchSettings.h).
    explicit AES(const char* keyText);
    virtual ~AES();

    // Enciphers ceil(length / 16) blocks in place. A length of 0 means the buffer's
    // zero-terminated length plus one; a negative length does nothing. The caller guarantees
    // that the buffer holds whole blocks.
    uint8_t* encrypt(uint8_t* buffer, int32_t length) const;
    // Deciphers ceil(length / 16) blocks in place; a length of 0 or less does nothing.
    // The caller guarantees that the buffer holds whole blocks.
    uint8_t* decrypt(uint8_t* buffer, int32_t length) const;

private:
    void encryptBlock(uint8_t* block) const;
    void decryptBlock(uint8_t* block) const;
    void expandKey(const uint8_t* key);

    uint8_t mSbox[256];
    uint8_t mInvSbox[256];
    uint8_t mRoundKeys[11][16];
};

std::unique_ptr<AES> createAes(const char* keyText);

// The stored form of a plain text: the text, 1 to 16 zero bytes up to whole blocks, enciphered,
// written as two upper-case hexadecimal digits per byte.
std::string encryptToHex(const AES& aes, const char* plain);
