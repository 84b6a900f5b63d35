#pragma once
// The one recognisable form of a protected secret, for every secret field the store keeps
// (string fields in their base64 stored form, byte fields as they are, the UI's hexadecimal
// form): the host's protection writes a 4-byte mark, then a 12-byte nonce, the ciphertext and a
// 16-byte tag. The host's encryptors write this envelope and the library recognises it, so that
// three states can be told apart:
// - Readable: the host's encryptor says the bytes are its own ciphertext (IsEncrypted 0);
// - Unreadable: the bytes carry the envelope but the host cannot open them (another key,
//   damaged bytes); such a secret is never handed out and never protected a second time;
// - Plain: anything else, which is what an older save left in clear.
//
// Example:
//   if (product::cryptoutils::LooksLikeSecretEnvelope(bytes.data(), bytes.size())) ...
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace product::cryptoutils {

inline constexpr std::uint8_t kSecretEnvelopeMark[4] = {'S', 'G', 'C', '1'};
inline constexpr std::size_t kSecretEnvelopeNonceBytes = 12;
inline constexpr std::size_t kSecretEnvelopeTagBytes = 16;
// Mark, nonce and tag: an envelope holds at least this many bytes (an empty secret).
inline constexpr std::size_t kSecretEnvelopeOverhead =
    sizeof kSecretEnvelopeMark + kSecretEnvelopeNonceBytes + kSecretEnvelopeTagBytes;

enum class SecretState : std::uint32_t { Readable, Unreadable, Plain };

// Whether bytes have the envelope's shape (mark and room for nonce and tag); says nothing about
// whether they open.
inline bool LooksLikeSecretEnvelope(const std::uint8_t* bytes, std::size_t count) noexcept {
    return bytes && count >= kSecretEnvelopeOverhead &&
           std::memcmp(bytes, kSecretEnvelopeMark, sizeof kSecretEnvelopeMark) == 0;
}

// The state of bytes given the host's answer to IsEncrypted (0: its own ciphertext).
inline SecretState ClassifySecretBytes(const std::uint8_t* bytes, std::size_t count,
                                       std::uint32_t isEncryptedAnswer) noexcept {
    if (isEncryptedAnswer == 0) return SecretState::Readable;
    return LooksLikeSecretEnvelope(bytes, count) ? SecretState::Unreadable : SecretState::Plain;
}

}  // namespace product::cryptoutils
