/*
 * Pads the text with zeros, encrypts it in one chain of OpenSSL calls that stops at the first
 * failure, and spells the bytes out in hexadecimal. On failure the caller's string keeps its old
 * content.
 */
#include "ParamCipher.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <openssl/evp.h>

namespace synthcam {

bool encipherParamText(const std::string& plain, const uint8_t key[16], std::string& hex) {
    // The extra block guarantees at least one zero byte: 15 characters take 16 bytes, but 16 take
    // 32.
    std::vector<uint8_t> blocks(16 * (plain.size() / 16 + 1), 0);
    std::copy(plain.begin(), plain.end(), blocks.begin());
    // One spare block, because an EVP update may in general write up to a block more than its
    // input.
    std::vector<uint8_t> cipher(blocks.size() + 16);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    int written = 0, last = 0;
    // The zero bytes are the only padding: OpenSSL's own block padding stays off.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), cipher.data(), &written, blocks.data(),
                                      static_cast<int>(blocks.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), cipher.data() + written, &last) == 1 &&
                    static_cast<size_t>(written + last) == blocks.size();
    if (!ok) {
        std::fprintf(stderr, "synthcam: cannot encipher the parameter text\n");
        return false;
    }
    hex.clear();
    // Two digits and the terminating null.
    char digits[3];
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02X", cipher[i]);
        hex += digits;
    }
    return true;
}

}  // namespace synthcam
