// The host stand-in's encryptors of sensitive fields: an authenticated cipher whose key is a
// setting of each service.
#include "host/storage/storage_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_contract/secret_envelope.h"

namespace {

using host::storage::SensitiveDataEncryptor;
using host::storage::SettingsStringEncryptor;
using product::cryptoutils::SensitiveStringParams;

// Encryption and decryption must be given equal parameters: ciphertext made with these does not
// open under others, as the first test shows by changing the second field.
constexpr SensitiveStringParams kParams{1, product::cryptoutils::kSensitiveStringPurpose, 0};

zul::blob_t Blob(const std::vector<std::uint8_t>& bytes) {
    zul::blob_t b;
    b.append(bytes.data(), bytes.data() + bytes.size());
    return b;
}
// The braces choose the vector's range constructor, since two pointers cannot be elements of a
// byte list.
std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return {b.data(), b.data() + b.size()}; }

TEST(SettingsStringEncryptorTest, RoundTripsAndRecognisesOnlyItsOwnCiphertext) {
    host::Ref<SettingsStringEncryptor> enc{new SettingsStringEncryptor};
    const std::vector<std::uint8_t> plain{'s', 'e', 'c', 'r', 'e', 't'};
    zul::blob_t data = Blob(plain);
    // Encrypt works in place: the blob holds the plain bytes before the call and the longer
    // ciphertext after it.
    ASSERT_EQ(enc->Encrypt(data, &kParams), 0);
    EXPECT_NE(Bytes(data), plain);
    EXPECT_GT(data.size(), plain.size());
    // The answer reads like a status code, not a truth value: 0 means the bytes are this
    // instance's ciphertext, 1 means they are not.
    EXPECT_EQ(enc->IsEncrypted(data), 0);

    // Another instance keeps a key of its own unless it is given the same one.
    host::Ref<SettingsStringEncryptor> other{new SettingsStringEncryptor};
    EXPECT_EQ(other->IsEncrypted(data), 1);
    // Decrypt also works on the blob it is given, so the attempts that should fail get copies and
    // the original stays usable for the last round trip.
    zul::blob_t copy = data;
    EXPECT_TRUE(zul::Failed(other->Decrypt(copy, &kParams)));
    other->SetKey(enc->GetKey());
    EXPECT_EQ(other->IsEncrypted(data), 0);

    // A changed byte, other parameters or plain bytes are not its ciphertext.
    zul::blob_t tampered = data;
    // Flipping one bit of the last byte leaves the start intact, so a check that only looked at
    // the beginning would still accept the blob.
    tampered.data()[tampered.size() - 1] ^= 1;
    EXPECT_EQ(enc->IsEncrypted(tampered), 1);
    EXPECT_EQ(enc->IsEncrypted(Blob(plain)), 1);
    zul::blob_t wrongParams = data;
    const SensitiveStringParams other_params{1, 7, 0};
    EXPECT_TRUE(zul::Failed(enc->Decrypt(wrongParams, &other_params)));

    ASSERT_EQ(enc->Decrypt(data, &kParams), 0);
    EXPECT_EQ(Bytes(data), plain);
}

// Every protection of this host writes the library's one envelope; a decryption that fails
// tells an envelope that does not open from bytes that are no envelope.
TEST(SettingsStringEncryptorTest, WritesTheSecretEnvelopeAndTellsItsDecryptionFailuresApart) {
    namespace cu = product::cryptoutils;
    host::Ref<SettingsStringEncryptor> enc{new SettingsStringEncryptor};
    zul::blob_t data = Blob({'p', 'w'});
    ASSERT_EQ(enc->Encrypt(data, &kParams), 0);
    // Two plain bytes add exactly two to the fixed overhead, so the ciphertext is as long as its
    // plain text, without padding.
    EXPECT_EQ(data.size(), cu::kSecretEnvelopeOverhead + 2);
    EXPECT_TRUE(cu::LooksLikeSecretEnvelope(data.data(), data.size()));

    host::Ref<SettingsStringEncryptor> other{new SettingsStringEncryptor};
    zul::blob_t foreign = data;
    // The envelope is well formed but was made under another instance's key, hence access denied.
    // The blob must stay unchanged on this failure, which the next check compares.
    EXPECT_EQ(other->Decrypt(foreign, &kParams), zul::eAccessDenied);
    EXPECT_EQ(Bytes(foreign), Bytes(data));
    zul::blob_t plain = Blob({'p', 'w'});
    EXPECT_EQ(enc->Decrypt(plain, &kParams), zul::eInvalidArgument);

    host::Ref<SensitiveDataEncryptor> data2{new SensitiveDataEncryptor};
    host::Ref<SensitiveDataEncryptor> otherData{new SensitiveDataEncryptor};
    zul::blob_t sealed;
    // Unlike Encrypt, EncryptData leaves its input alone and writes the result to a second blob.
    ASSERT_EQ(data2->EncryptData(Blob({'a', 0}), sealed), 0);
    EXPECT_TRUE(cu::LooksLikeSecretEnvelope(sealed.data(), sealed.size()));
    zul::blob_t back;
    EXPECT_EQ(otherData->DecryptData(sealed.data(), sealed.data() + sealed.size(), back), zul::eAccessDenied);

    // The UI's stored form is the same envelope, written in hexadecimal.
    host::Ref<host::storage::UiDataProtector> ui{new host::storage::UiDataProtector};
    const zul::string16_t hex = ui->StoredForm(u"mail");
    // Eight hexadecimal digits spell the first four bytes of the envelope; the length is asserted
    // first because the next line reads eight characters.
    ASSERT_GE(hex.size(), 8u);
    EXPECT_EQ(std::u16string(hex.data(), 8), u"53474331");
}

TEST(SettingsStringEncryptorTest, EncryptingTheSameTextTwiceGivesDifferentCiphertext) {
    host::Ref<SettingsStringEncryptor> enc{new SettingsStringEncryptor};
    // The same instance, and so the same key, encrypts both, so the difference comes from
    // something new in each call. Stored ciphertexts therefore cannot be compared to tell whether
    // two texts are equal.
    zul::blob_t a = Blob({'p', 'w'});
    zul::blob_t b = Blob({'p', 'w'});
    ASSERT_EQ(enc->Encrypt(a, &kParams), 0);
    ASSERT_EQ(enc->Encrypt(b, &kParams), 0);
    EXPECT_NE(Bytes(a), Bytes(b));
}

TEST(SensitiveDataEncryptorTest, RoundTripsAndRefusesForeignBlobs) {
    host::Ref<SensitiveDataEncryptor> enc{new SensitiveDataEncryptor};
    const zul::blob_t plain = Blob({'a', 0, 0, 0});
    zul::blob_t sealed;
    ASSERT_EQ(enc->EncryptData(plain, sealed), 0);
    zul::blob_t back;
    ASSERT_EQ(enc->DecryptData(sealed.data(), sealed.data() + sealed.size(), back), 0);
    EXPECT_EQ(Bytes(back), Bytes(plain));
    const zul::blob_t junk = Blob({1, 2, 3});
    EXPECT_TRUE(zul::Failed(enc->DecryptData(junk.data(), junk.data() + junk.size(), back)));
    // Makes EncryptData report the given code. It is set after the round trip, which needs a
    // working encryption.
    enc->FailEncrypt(0x80000041);
    EXPECT_EQ(enc->EncryptData(plain, sealed), static_cast<zul::result_t>(0x80000041));
}

}  // namespace
