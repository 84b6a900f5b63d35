/*
 * Runs each primitive through OpenSSL and reduces its outcome to one bool. The two GCM functions
 * take the same path: check lengths, make a context, set key and nonce, feed the additional data,
 * then the text, and finish. A step runs only while ok holds, so the context is freed in one place
 * whatever failed.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>

#include "platform/crypto/crypto.h"

namespace platform::crypto {

namespace {

// The EVP calls take int lengths; a size above INT_MAX would change value in the cast.
bool FitsInt(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX); }

}  // namespace

bool RandomBytes(std::uint8_t* out, std::size_t n) {
    return FitsInt(n) && RAND_bytes(out, static_cast<int>(n)) == 1;
}

bool AesGcmSeal(const std::uint8_t* key, const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aadBytes,
                const std::uint8_t* plain, std::size_t n, std::uint8_t* body, std::uint8_t* tag) {
    if (!FitsInt(n) || !FitsInt(aadBytes)) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    int len = 0;
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1;
    // A null output marks these bytes as additional data, which GCM needs before the text.
    if (ok && aadBytes) ok = EVP_EncryptUpdate(ctx, nullptr, &len, aad, static_cast<int>(aadBytes)) == 1;
    if (ok && n) ok = EVP_EncryptUpdate(ctx, body, &len, plain, static_cast<int>(n)) == 1;
    if (ok) ok = EVP_EncryptFinal_ex(ctx, body + n, &len) == 1;
    // The tag can be read only once Final has run.
    if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

bool AesGcmOpen(const std::uint8_t* key, const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aadBytes,
                const std::uint8_t* body, std::size_t n, const std::uint8_t* tag, std::uint8_t* plain) {
    if (!FitsInt(n) || !FitsInt(aadBytes)) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    int len = 0;
    std::uint8_t expected[kGcmTagBytes];
    for (std::size_t i = 0; i < kGcmTagBytes; ++i) expected[i] = tag[i];
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1;
    if (ok && aadBytes) ok = EVP_DecryptUpdate(ctx, nullptr, &len, aad, static_cast<int>(aadBytes)) == 1;
    if (ok && n) ok = EVP_DecryptUpdate(ctx, plain, &len, body, static_cast<int>(n)) == 1;
    // The expected tag must be set before Final, which does the comparison. By then plain is
    // already written, so it counts only when the result is true.
    if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, expected) == 1;
    if (ok) ok = EVP_DecryptFinal_ex(ctx, plain + n, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

bool HmacSha256(const std::uint8_t* key, std::size_t keyBytes, const std::uint8_t* data, std::size_t dataBytes,
                std::uint8_t* out) {
    // HMAC takes the data length as size_t, so only the key length needs the check.
    if (!FitsInt(keyBytes)) return false;
    unsigned int length = 0;
    return HMAC(EVP_sha256(), key, static_cast<int>(keyBytes), data, dataBytes, out, &length) != nullptr &&
           length == kSha256Bytes;
}

}  // namespace platform::crypto
