/*
 * Runs each primitive through Windows CNG and reports one bool. The GCM functions open a Provider,
 * give it a key with GcmKey, describe nonce, additional data and tag with GcmInfo, and make a
 * single encrypt or decrypt call; HmacSha256 uses the Provider only for its algorithm handle.
 * Provider's destructor releases its handles on early returns too.
 */
#include <windows.h>
#include <bcrypt.h>

#include <climits>

#include "platform/crypto/crypto.h"

namespace platform::crypto {

namespace {

// Warning and error statuses have the top bit set and so are negative; success and informational
// ones are not.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// ULONG has 32 bits on Windows, so 4294967295 bytes is the most one call can be given.
bool FitsUlong(std::size_t n) { return n <= ULONG_MAX; }

// An algorithm provider and one key over it, closed when done.
class Provider {
public:
    // A failed open leaves the handle null, which GcmKey and HmacSha256 test before use.
    explicit Provider(const wchar_t* algorithm, ULONG flags = 0) {
        if (!Succeeded(BCryptOpenAlgorithmProvider(&m_algorithm, algorithm, nullptr, flags))) m_algorithm = nullptr;
    }
    ~Provider() {
        // The key goes before the algorithm it was made from.
        if (m_key) BCryptDestroyKey(m_key);
        if (m_algorithm) BCryptCloseAlgorithmProvider(m_algorithm, 0);
    }
    // A copy would release the same handles twice.
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    // Call it once per Provider: a second key would replace m_key without the first being
    // destroyed. The chaining mode is set first because the key takes it over when generated.
    bool GcmKey(const std::uint8_t* key) {
        if (!m_algorithm) return false;
        const wchar_t* mode = BCRYPT_CHAIN_MODE_GCM;
        // sizeof on the literal counts its bytes with the terminator, 16 characters of 2 bytes or
        // 32; sizeof(mode) would give a pointer's size.
        if (!Succeeded(BCryptSetProperty(m_algorithm, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)),
                                         sizeof(BCRYPT_CHAIN_MODE_GCM), 0)))
            return false;
        return Succeeded(BCryptGenerateSymmetricKey(m_algorithm, &m_key, nullptr, 0, const_cast<PUCHAR>(key),
                                                    static_cast<ULONG>(kAes256KeyBytes), 0));
    }

    BCRYPT_ALG_HANDLE algorithm() const { return m_algorithm; }
    BCRYPT_KEY_HANDLE key() const { return m_key; }

private:
    BCRYPT_ALG_HANDLE m_algorithm = nullptr;
    BCRYPT_KEY_HANDLE m_key = nullptr;
};

// The structure only points at nonce, aad and tag, so they must outlive the cipher call.
// Encryption writes the tag through pbTag, decryption reads it.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO GcmInfo(const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aadBytes,
                                              std::uint8_t* tag) {
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = const_cast<PUCHAR>(nonce);
    info.cbNonce = static_cast<ULONG>(kGcmNonceBytes);
    info.pbAuthData = aadBytes ? const_cast<PUCHAR>(aad) : nullptr;
    info.cbAuthData = static_cast<ULONG>(aadBytes);
    info.pbTag = tag;
    info.cbTag = static_cast<ULONG>(kGcmTagBytes);
    return info;
}

}  // namespace

bool RandomBytes(std::uint8_t* out, std::size_t n) {
    return FitsUlong(n) &&
           Succeeded(BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool AesGcmSeal(const std::uint8_t* key, const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aadBytes,
                const std::uint8_t* plain, std::size_t n, std::uint8_t* body, std::uint8_t* tag) {
    if (!FitsUlong(n) || !FitsUlong(aadBytes)) return false;
    Provider aes(BCRYPT_AES_ALGORITHM);
    if (!aes.GcmKey(key)) return false;
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = GcmInfo(nonce, aad, aadBytes, tag);
    ULONG written = 0;
    // The IV arguments stay empty because the nonce travels in info. No padding is used, so
    // written must equal n.
    return Succeeded(BCryptEncrypt(aes.key(), n ? const_cast<PUCHAR>(plain) : nullptr, static_cast<ULONG>(n), &info,
                                   nullptr, 0, n ? body : nullptr, static_cast<ULONG>(n), &written, 0)) &&
           written == n;
}

bool AesGcmOpen(const std::uint8_t* key, const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aadBytes,
                const std::uint8_t* body, std::size_t n, const std::uint8_t* tag, std::uint8_t* plain) {
    if (!FitsUlong(n) || !FitsUlong(aadBytes)) return false;
    Provider aes(BCRYPT_AES_ALGORITHM);
    if (!aes.GcmKey(key)) return false;
    std::uint8_t expected[kGcmTagBytes];
    for (std::size_t i = 0; i < kGcmTagBytes; ++i) expected[i] = tag[i];
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = GcmInfo(nonce, aad, aadBytes, expected);
    ULONG written = 0;
    // A tag that does not match gives a failure status, and plain must then not be used.
    return Succeeded(BCryptDecrypt(aes.key(), n ? const_cast<PUCHAR>(body) : nullptr, static_cast<ULONG>(n), &info,
                                   nullptr, 0, n ? plain : nullptr, static_cast<ULONG>(n), &written, 0)) &&
           written == n;
}

bool HmacSha256(const std::uint8_t* key, std::size_t keyBytes, const std::uint8_t* data, std::size_t dataBytes,
                std::uint8_t* out) {
    if (!FitsUlong(keyBytes) || !FitsUlong(dataBytes)) return false;
    // The flag lets BCryptCreateHash take a key.
    Provider sha(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (!sha.algorithm()) return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!Succeeded(BCryptCreateHash(sha.algorithm(), &hash, nullptr, 0, const_cast<PUCHAR>(key),
                                    static_cast<ULONG>(keyBytes), 0)))
        return false;
    // The result is held so that the hash is destroyed on both outcomes, before sha closes its
    // provider.
    const bool ok = Succeeded(BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(dataBytes), 0)) &&
                    Succeeded(BCryptFinishHash(hash, out, static_cast<ULONG>(kSha256Bytes), 0));
    BCryptDestroyHash(hash);
    return ok;
}

}  // namespace platform::crypto
