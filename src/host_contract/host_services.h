#pragma once
// Host services that the profile store and the sensitive-data transforms call, as the library
// sees them: the two encryptors of sensitive fields, the persistent data store, the UI's data
// protection, the cloud-reputation agreement services, the task-manager provider, and the
// task-schedule modifier handed to the task manager's profile configuration.
#include <cstdint>

#include "bridge/tessel/task_manager.h"
#include "zul/host_interfaces.h"
#include "zul/result.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace zul::types {

// A tagged value of the persistent data store: type code 9 holds an unsigned 32-bit value, type
// code 15 a 16-bit string; other codes hold nothing the library reads.
class variant_t {
public:
    static constexpr std::uint32_t kEmpty = 0;
    static constexpr std::uint32_t kUInt32 = 9;
    static constexpr std::uint32_t kString16 = 15;

    variant_t() = default;
    explicit variant_t(std::uint32_t value) : m_type(kUInt32), m_u32(value) {}
    explicit variant_t(const string16_t& text) : m_type(kString16), m_text(text) {}

    std::uint32_t get_type() const { return m_type; }
    std::uint32_t as_u32() const { return m_u32; }
    const string16_t& as_string16() const { return m_text; }

    void set_u32(std::uint32_t value) {
        m_text = string16_t();
        m_type = kUInt32;
        m_u32 = value;
    }
    void set_string16(const string16_t& text) {
        m_text = text;
        m_type = kString16;
        m_u32 = 0;
    }
    // A value of another kind with raw 32-bit storage (how a foreign store may answer).
    void set_raw(std::uint32_t type, std::uint32_t bits) {
        m_text = string16_t();
        m_type = type;
        m_u32 = bits;
    }

private:
    std::uint32_t m_type = kEmpty;
    std::uint32_t m_u32 = 0;
    string16_t m_text;
};

}  // namespace zul::types

namespace product::cryptoutils {

// Passed unchanged with every call of the settings-string encryptor.
struct SensitiveStringParams {
    std::uint32_t version;
    std::uint32_t purpose;
    std::uint64_t reserved;
};
static_assert(sizeof(SensitiveStringParams) == 16);

// The purpose value agreed with the host's settings-string encryptor (not a secret: it tells
// the host which of its keys protects settings strings).
inline constexpr std::uint32_t kSensitiveStringPurpose = 0x53455453u;

}  // namespace product::cryptoutils

namespace compat_storage::iid {
inline constexpr std::uint32_t ISettingsStringEncryptor = 0xBF813AB3u;
inline constexpr std::uint32_t ISensitiveDataEncryptor = 0x009EAFABu;
inline constexpr std::uint32_t IPersistentData = 0xB4D8464Fu;
inline constexpr std::uint32_t IUiDataProtector = 0x11fd027eu;
inline constexpr std::uint32_t IWimAgreementProvider = 0xaf06100cu;
inline constexpr std::uint32_t IWimServicesConfirmation = 0x77381d49u;
inline constexpr std::uint32_t ITaskManagerProvider = 0x4B789BEEu;
}  // namespace compat_storage::iid

// Bytes to ciphertext and back, in place; IsEncrypted answers 0 exactly for its own ciphertext.
class ISettingsStringEncryptor : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = compat_storage::iid::ISettingsStringEncryptor;
    virtual zul::result_t Encrypt(zul::blob_t& data, const product::cryptoutils::SensitiveStringParams* params) = 0;
    virtual zul::result_t Decrypt(zul::blob_t& data, const product::cryptoutils::SensitiveStringParams* params) = 0;
    virtual zul::result_t IsEncrypted(const zul::blob_t& data) = 0;

protected:
    ~ISettingsStringEncryptor() = default;
};

// Text (UTF-16LE with its terminating zero) to a host-encrypted blob and back.
class ISensitiveDataEncryptor : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = compat_storage::iid::ISensitiveDataEncryptor;
    // Slots 3 to 9: not called by the library.
    virtual zul::result_t Reserved3() { return zul::eNotImplemented; }
    virtual zul::result_t Reserved4() { return zul::eNotImplemented; }
    virtual zul::result_t Reserved5() { return zul::eNotImplemented; }
    virtual zul::result_t Reserved6() { return zul::eNotImplemented; }
    virtual zul::result_t Reserved7() { return zul::eNotImplemented; }
    virtual zul::result_t Reserved8() { return zul::eNotImplemented; }
    virtual zul::result_t Reserved9() { return zul::eNotImplemented; }
    // 10
    virtual zul::result_t EncryptData(const zul::blob_t& plain, zul::blob_t& out) = 0;
    // 11: the blob's byte range {first, end}.
    virtual zul::result_t DecryptData(const std::uint8_t* first, const std::uint8_t* end, zul::blob_t& out) = 0;

protected:
    ~ISensitiveDataEncryptor() = default;
};

class IPersistentData : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = compat_storage::iid::IPersistentData;
    virtual zul::result_t Get(const char* key, zul::types::variant_t& out) = 0;
    virtual zul::result_t Set(const char* key, const zul::types::variant_t& value) = 0;

protected:
    ~IPersistentData() = default;
};

// The UI's protection of texts that it shows and takes back.
class IUiDataProtector : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = compat_storage::iid::IUiDataProtector;
    // The bytes of a 16-bit string (no terminator) into protected bytes.
    virtual zul::result_t ProtectText(const std::uint8_t* first, const std::uint8_t* end, zul::blob_t& out) = 0;
    virtual zul::result_t UnprotectText(const std::uint8_t* first, const std::uint8_t* end, zul::string16_t& out) = 0;
    // In place: decrypt 1 turns stored text readable, 0 protects it for storing.
    virtual zul::result_t TransformString(zul::string16_t& text, std::uint32_t decrypt) = 0;

protected:
    ~IUiDataProtector() = default;
};

namespace product::wim {

struct WimAgreement {
    zul::string16_t texts[5];
};

struct WimServiceConfirmation {
    std::uint8_t kind = 0;
    zul::string16_t agreement;
    std::uint32_t confirmed = 0;
};

}  // namespace product::wim

class IWimAgreementProvider : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = compat_storage::iid::IWimAgreementProvider;
    virtual zul::result_t GetCurrentWimAgreement(product::wim::WimAgreement& out) = 0;

protected:
    ~IWimAgreementProvider() = default;
};

class IWimServicesConfirmation : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = compat_storage::iid::IWimServicesConfirmation;
    virtual zul::result_t ConfirmWimServices(
        const zul::types::vector_t<product::wim::WimServiceConfirmation>& confirmations) = 0;

protected:
    ~IWimServicesConfirmation() = default;
};

class ITaskManagerProvider : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = compat_storage::iid::ITaskManagerProvider;
    virtual zul::result_t GetTaskManager(tessel::cTaskManager** out) = 0;

protected:
    ~ITaskManagerProvider() = default;
};

namespace pex_settings_compatibility {

// A task-schedule modifier: a reference-counted object of the task-schedule conversion that the
// task manager's profile configuration calls back; the store only keeps and hands it over.
class IConfigurationModifier : public tessel::cObject {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IConfigurationModifier() = default;
};

}  // namespace pex_settings_compatibility
