#pragma once
// The host stand-in's cryptographic primitives, from the system's own provider: OpenSSL's
// libcrypto on Linux, BCrypt on Windows. Not part of the library: only the host links it.
#include <cstddef>
#include <cstdint>

namespace platform::crypto {

inline constexpr std::size_t kAes256KeyBytes = 32;
inline constexpr std::size_t kGcmNonceBytes = 12;
inline constexpr std::size_t kGcmTagBytes = 16;
inline constexpr std::size_t kSha256Bytes = 32;

// Fills n bytes from the system's cryptographic random source; false when it cannot.
bool RandomBytes(std::uint8_t* out, std::size_t n);

// AES-256-GCM over n bytes of plain with aadBytes of additional data: n bytes of cipher text
// into body and the tag into tag. False on any failure of the provider.
bool AesGcmSeal(const std::uint8_t* key, const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aadBytes,
                const std::uint8_t* plain, std::size_t n, std::uint8_t* body, std::uint8_t* tag);

// The reverse: true only when the tag matches the key, nonce, additional data and body.
bool AesGcmOpen(const std::uint8_t* key, const std::uint8_t* nonce, const std::uint8_t* aad, std::size_t aadBytes,
                const std::uint8_t* body, std::size_t n, const std::uint8_t* tag, std::uint8_t* plain);

// HMAC-SHA256 of data under key into out (kSha256Bytes).
bool HmacSha256(const std::uint8_t* key, std::size_t keyBytes, const std::uint8_t* data, std::size_t dataBytes,
                std::uint8_t* out);

}  // namespace platform::crypto
