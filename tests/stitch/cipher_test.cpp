// The parameter cipher against FIPS-197 and against openssl, the stored hex form, and the key
// setting.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "base/PreferencesUtil.h"
#include "stitch/AES.h"
#include "stitch/StitchSettings.h"
#include "tests/support/TestSupport.h"

namespace {

// Accepts either letter case. A trailing odd digit is dropped, and a pair that starts with a
// non-hex character makes std::stoi throw.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

std::string toHex(const uint8_t* data, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // High nibble first, in lower case, because the results are compared as text with
        // lower-case literals.
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

TEST(ParamCipher, MatchesFips197AppendixC1) {
    const auto key = fromHex("000102030405060708090a0b0c0d0e0f");
    AES aes(reinterpret_cast<const char*>(key.data()));
    auto block = fromHex("00112233445566778899aabbccddeeff");
    // The cipher works in place, so the same buffer then goes through decrypt and must return to
    // the plaintext.
    aes.encrypt(block.data(), 16);
    EXPECT_EQ(toHex(block.data(), 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
    aes.decrypt(block.data(), 16);
    EXPECT_EQ(toHex(block.data(), 16), "00112233445566778899aabbccddeeff");
}

TEST(ParamCipher, RandomBlocksMatchOpenssl) {
    if (orvex::test::run("command -v openssl").exitCode != 0) GTEST_SKIP() << "openssl not installed";
    // A fixed seed repeats the same keys and data on each run, so a failing trial can be
    // reproduced.
    std::mt19937 rng(20261221);
    for (int trial = 0; trial < 4; ++trial) {
        uint8_t key[16];
        // Whole blocks only: 16, 64, 112 and 160 bytes over the four trials.
        std::vector<uint8_t> data(16 * (1 + trial * 3));
        for (auto& b : key) b = static_cast<uint8_t>(rng());
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        const auto in = orvex::test::tempDir() / ("plain" + std::to_string(trial));
        const auto out = orvex::test::tempDir() / ("cipher" + std::to_string(trial));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // openssl reads it.
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
        // Without -nopad openssl would append a full padding block to these whole-block inputs,
        // and the lengths would differ. ECB enciphers each block on its own, with no IV to agree
        // on.
        const auto r = orvex::test::run("openssl enc -aes-128-ecb -nopad -K " + toHex(key, 16) + " -in " +
                                        in.string() + " -out " + out.string());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::ifstream f(out, std::ios::binary);
        std::vector<uint8_t> expected((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());

        // The random key may contain zero bytes, so it is 16 raw bytes and not a terminated
        // string, despite the pointer type.
        AES aes(reinterpret_cast<const char*>(key));
        std::vector<uint8_t> mine = data;
        aes.encrypt(mine.data(), static_cast<int32_t>(mine.size()));
        EXPECT_EQ(mine, expected) << "trial " << trial;
        aes.decrypt(mine.data(), static_cast<int32_t>(mine.size()));
        EXPECT_EQ(mine, data);
    }
}

// Padding is added even when the text already fills its blocks, so the size is (length / 16 + 1) x
// 16 bytes, with two hex digits per byte. Length 15 gives 16 bytes and 32 digits; length 16 gives
// 32 bytes and 64 digits.
TEST(ParamCipher, StoredFormPadsWithOneToSixteenZeroBytes) {
    const auto aes = createAes(nullptr);
    struct Case {
        size_t length;
        size_t digits;
    } cases[] = {{0, 32}, {1, 32}, {15, 32}, {16, 64}, {31, 64}, {32, 96}, {47, 96}};
    for (const Case& c : cases) {
        const std::string plain(c.length, 'x');
        const std::string hex = encryptToHex(*aes, plain.c_str());
        EXPECT_EQ(hex.size(), c.digits) << c.length;
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;

        auto bytes = fromHex(hex);
        aes->decrypt(bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), c.length), plain);
        // At least one zero byte follows the text, so the decrypted buffer can be read as a C
        // string.
        for (size_t i = c.length; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;
    }
}

TEST(ParamCipher, LengthZeroMeansTextLengthPlusOne) {
    const auto aes = createAes(nullptr);
    uint8_t a[32] = "seventeen chars!";  // 16 characters and the terminator: two blocks
    uint8_t b[32];
    std::memcpy(b, a, sizeof a);
    aes->encrypt(a, 0);
    // 17 bytes are rounded up to two blocks, so 32 bytes are written and the buffer must have room
    // for them.
    aes->encrypt(b, 17);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
    uint8_t untouched[16] = {1, 2, 3};
    // A negative length to encrypt and a zero length to decrypt both leave the buffer alone; zero
    // has the text-length meaning only for encrypt.
    aes->encrypt(untouched, -1);
    aes->decrypt(untouched, 0);
    EXPECT_EQ(untouched[0], 1);
    EXPECT_EQ(untouched[3], 0);
}

TEST(ParamCipherKey, DefaultIsTheProjectKeyAndTheSettingChangesIt) {
    // The key setting is shared by the whole process, so the test starts from a reset and ends
    // with one.
    resetParamCipherKey();
    const auto key = paramCipherKey();
    EXPECT_EQ(0, std::memcmp(key.data(), kDefaultParamCipherKey, 16));

    uint8_t block[16] = {};
    // A null key selects the configured key, which after the reset is the default; equal
    // ciphertexts prove it.
    AES(nullptr).encrypt(block, 16);
    uint8_t viaText[16] = {};
    AES(kDefaultParamCipherKey).encrypt(viaText, 16);
    EXPECT_EQ(0, std::memcmp(block, viaText, 16));

    EXPECT_TRUE(setParamCipherKeyText("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(paramCipherKey()[15], 0x0f);
    // Length decides how a text is read: 32 characters are hex digits for 16 bytes, while 16
    // characters are the key bytes themselves. This text is all hex digits, yet its first key byte
    // is the character '0' (0x30), not 0x01.
    EXPECT_TRUE(setParamCipherKeyText("0123456789abcdef"));
    EXPECT_EQ(paramCipherKey()[0], '0');
    // Refused texts leave the key as it was.
    for (const char* bad : {"short", "", "000102030405060708090a0b0c0d0eZZ", "seventeen chars!!"}) {
        // The refused texts cover a wrong length (5, 0 and 17 characters) and a right length with
        // digits that are not hex.
        EXPECT_FALSE(setParamCipherKeyText(bad)) << bad;
        EXPECT_EQ(paramCipherKey()[0], '0');
    }
    EXPECT_FALSE(setParamCipherKeyText(nullptr));
    resetParamCipherKey();
    EXPECT_EQ(paramCipherKey(), key);
}

TEST(ParamCipherKey, ComesFromTheApplicationPreference) {
    resetParamCipherKey();
    gAppPreferences.init("");
    // With no folder to hold preferences, the test is skipped.
    if (gAppPreferences.path().empty()) GTEST_SKIP() << "no per-user data folder";
    gAppPreferences.setString(kParamCipherKeyPreference, "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(paramCipherKey()[1], 0x01);
    // A key set directly wins over the preference.
    ASSERT_TRUE(setParamCipherKeyText(kDefaultParamCipherKey));
    EXPECT_EQ(paramCipherKey()[1], kDefaultParamCipherKey[1]);
    // Drops the directly set key; otherwise it would keep hiding the preference and the fallback
    // would not be reached.
    resetParamCipherKey();
    // A preference that holds no valid key falls back to the default.
    gAppPreferences.setString(kParamCipherKeyPreference, "not a key");
    EXPECT_EQ(paramCipherKey()[1], kDefaultParamCipherKey[1]);
    // An empty preference counts as no key, and leaving it empty keeps the test value from later
    // readers.
    gAppPreferences.setString(kParamCipherKeyPreference, "");
    EXPECT_EQ(paramCipherKey()[1], kDefaultParamCipherKey[1]);
}

}  // namespace
