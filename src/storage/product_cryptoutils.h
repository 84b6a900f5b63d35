#pragma once
// The sensitive-data transforms: the profile store decrypts the protected fields of a profile
// right after loading it and encrypts them right before saving it. The cryptography is the
// host's (ISettingsStringEncryptor, ISensitiveDataEncryptor); this code walks the records,
// moves the fields between their stored and readable forms and wipes every plaintext copy.
//
// A stored secret is never lost without the caller asking: the store hands a
// PreservedSensitiveData per profile to both directions. A field whose stored text does not
// decrypt on load is emptied for the converters, but its stored text is kept; when the field is
// still empty at save (nobody changed it), the stored text is written back instead of an empty
// value. A field that fails to encrypt on save keeps the text it was loaded with. The syslog
// password of a record that the load did not transform (its profile is not decrypted on load)
// keeps its stored text when the save cannot read its host form, or when the host form is
// empty and unchanged since the load.
//
// The sandbox server's client key-store password, the client certificate passwords of the
// connector and telemetry records and the light agent's password are byte vectors: each is
// stored as the host encryptor's ciphertext bytes, made readable on load and protected again on
// save, with the same rules for a failed decryption or encryption. A task's account password is a
// string in the stored text form, as the proxy passwords are. The e-mail notification password is
// stored in the UI data protection's form by the "Product" profile's hooks: the walk only opens
// the stored text form that an earlier version kept it in (Decrypt) and wipes it (Clear).
//
// Protected text is recognised by its envelope (secret_envelope.h): text or bytes that carry it
// but do not open under this host's key fail decryption (the field reads empty and its stored
// form is kept) and are never protected a second time; anything without it is clear text an
// older save left, readable as it is and protected by the next save.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "bridge/tessel/records.h"
#include "host_contract/host_services.h"
#include "host_contract/secret_envelope.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace product::cryptoutils {

enum class TransformType : std::uint32_t { Encrypt = 0, Decrypt = 1, Clear = 2 };

// "Encrypt", "Decrypt", "Clear", "Unknown".
const char* TransformTypeName(std::uint32_t type);

// Acts on one string; a negative result is a failure.
using TransformFunction = std::function<zul::result_t(cStringObj&)>;
// The strings a transform function has processed, wiped when the handler ends.
using WipeList = std::vector<cStringObj*>;

// Sensitive fields that the store keeps track of across load and save.
enum class SensitiveField : std::uint32_t {
    ProxyPassword,
    UserDefinedProxyPassword,
    SyslogClientPassword,
    MailPassword,
    SandboxClientPKSPassword,
    ConnectorClientCertificatePassword,
    TelemetryClientCertificatePassword,
    NdrClientPksPassword,
    PlavoPassword,
    TaskAccountPassword
};

class PreservedSensitiveData {
public:
    struct Entry {
        zul::string8_t storedText;  // the stored (protected) text, on the zeroing allocator
        bool failedOnLoad = false;
        zul::blob_t hostForm;  // the syslog password's host form as the load left it
    };

    PreservedSensitiveData() = default;
    PreservedSensitiveData(const PreservedSensitiveData&) = delete;
    PreservedSensitiveData& operator=(const PreservedSensitiveData&) = delete;
    ~PreservedSensitiveData();

    void Keep(SensitiveField field, const std::uint8_t* text, std::size_t length, bool failedOnLoad,
              const zul::blob_t* hostForm = nullptr);
    // Replaces the host form of a kept entry; nothing when the field has none.
    void UpdateHostForm(SensitiveField field, const zul::blob_t& hostForm);
    const Entry* Find(SensitiveField field) const;
    void Forget(SensitiveField field);
    bool empty() const { return m_entries.empty(); }

private:
    std::map<SensitiveField, Entry> m_entries;
};

// The stored text form: base64 with the standard alphabet and no padding.
zul::string8_t EncodeStoredForm(const std::uint8_t* bytes, std::size_t count);
// "=" reads as "A"; any other character outside the alphabet, or a length that leaves 1 when
// divided by 4, fails (false). Leftover bits are dropped.
bool DecodeStoredForm(const std::uint8_t* text, std::size_t length, zul::blob_t& out);

zul::result_t DecryptStrictSensitiveData(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                         ISettingsStringEncryptor* encryptor,
                                         PreservedSensitiveData* preserved = nullptr);
zul::result_t EncryptStrictSensitiveData(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                         ISettingsStringEncryptor* encryptor,
                                         PreservedSensitiveData* preserved = nullptr);
// Remembers, for a loaded profile (or settings record) that the load did not transform, the
// syslog password's stored text and host form, so that a save can tell an unchanged password
// from a changed or cleared one. Only stored (protected) text is remembered; nothing when the
// profile's entry exists already.
void NoteLoadedSensitiveData(zul::SerializableObject& record, ISettingsStringEncryptor* encryptor,
                             PreservedSensitiveData& preserved) noexcept;

// 0: ciphertext of the encryptor; 1: not; negative: failure.
zul::result_t IsSensitiveStringEncrypted(const cStringObj& text, ISettingsStringEncryptor* encryptor);

// What a decryption answers for protected text or bytes that the host cannot open.
inline constexpr zul::result_t kUnreadableSecret = zul::eAccessDenied;

// The state of a string field in its stored text form, or of a byte field (secret_envelope.h):
// readable ciphertext of the encryptor, an envelope it cannot open, or clear text. Text that
// is not base64 is clear text. A negative result is a failure and leaves state alone.
zul::result_t ClassifyStoredSecret(const cStringObj& text, ISettingsStringEncryptor* encryptor, SecretState& state);
zul::result_t ClassifySecretBlob(const zul::blob_t& bytes, ISettingsStringEncryptor* encryptor, SecretState& state);

// The host-encrypted blob form; neither throws.
zul::result_t EncryptSensitiveString(const cStringObj& text, zul::IServiceLocator* serviceLocator, zul::blob_t& out);
zul::result_t DecryptSensitiveString(const zul::blob_t& data, zul::IServiceLocator* serviceLocator, cStringObj& out);

zul::result_t ApplyTransform(cStringObj& field, const TransformFunction& function, WipeList& list);
void WipeStrings(WipeList& list) noexcept;

namespace detail {

TransformFunction MakeEncryptFunction(ISettingsStringEncryptor* encryptor);
TransformFunction MakeDecryptFunction(ISettingsStringEncryptor* encryptor);
TransformFunction MakeClearFunction();

// encryptor serves the fields kept as bytes (the sandbox password); without one they are only
// cleared by TransformType::Clear and left as they are otherwise.
zul::result_t TransformRecord(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record, TransformType type,
                              const TransformFunction& function, PreservedSensitiveData* preserved = nullptr,
                              ISettingsStringEncryptor* encryptor = nullptr);
// The sandbox server settings (0xD96ACDD3) held by record, or the record itself; other records
// are left alone.
zul::result_t TransformSandboxServerSettings(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                             TransformType type, ISettingsStringEncryptor* encryptor,
                                             PreservedSensitiveData* preserved = nullptr);
// The client certificate password of a connector (0xF8E2B0AD) or telemetry (0x50B38B4B)
// record; other records are left alone.
zul::result_t TransformConnectorSettings(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                         TransformType type, ISettingsStringEncryptor* encryptor,
                                         PreservedSensitiveData* preserved = nullptr);
// The e-mail notification password of the product settings (0x220100); other records are
// left alone. The walk runs it to open the stored text form an earlier version kept it in, and
// to wipe it; the "Product" profile's hooks store it in the UI data protection's form.
zul::result_t TransformMailPassword(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                   TransformType type, const TransformFunction& function,
                                   PreservedSensitiveData* preserved = nullptr);
// The password of the account a task runs under (the profile data's account record), kept in
// the stored text form as the proxy passwords are.
zul::result_t TransformTaskAccount(zul::IServiceLocator* serviceLocator, cTmProfileData& data, TransformType type,
                                   const TransformFunction& function, PreservedSensitiveData* preserved = nullptr);
// The light agent's integration server password (ProductPlavoSettings), kept as ciphertext
// bytes as the connectors' passwords are; other records are left alone.
zul::result_t TransformPlavoSettings(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                     TransformType type, ISettingsStringEncryptor* encryptor,
                                     PreservedSensitiveData* preserved = nullptr);
zul::result_t TransformProxySettings(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                     TransformType type, const TransformFunction& function,
                                     PreservedSensitiveData* preserved = nullptr);
zul::result_t TransformProductSyslogReportingSettings(zul::IServiceLocator* serviceLocator,
                                                      zul::SerializableObject& record, TransformType type,
                                                      const TransformFunction& function,
                                                      PreservedSensitiveData* preserved = nullptr);

// Counts the failure with its date in the host's persistent data and, for a failed decryption,
// tells the task manager. Never fails its caller.
void ProcessDataTransformationFail(zul::IServiceLocator* serviceLocator, TransformType type) noexcept;

}  // namespace detail

}  // namespace product::cryptoutils
