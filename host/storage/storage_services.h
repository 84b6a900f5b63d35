#pragma once
// The host services around the profile store, as this stand-in provides them:
// - SettingsStringEncryptor (ISettingsStringEncryptor) and SensitiveDataEncryptor
//   (ISensitiveDataEncryptor): AES-256-GCM. The key is a setting of each service: a fresh random
//   key by default, or the key given with SetKey (so that two instances can read each other's
//   ciphertext). Ciphertext is the envelope of storage/secret_envelope.h: a 4-byte mark, a
//   12-byte nonce, the ciphertext and the 16-byte tag; IsEncrypted answers 0 only for bytes whose
//   tag verifies under the current key. A decryption that fails answers eAccessDenied for an
//   envelope that does not open (another key, damaged bytes) and eInvalidArgument for bytes that
//   are no envelope.
// - PersistentData (IPersistentData): entries in memory.
// - UiDataProtector: the UI's protection, AES-256-GCM under a key of its own; TransformString
//   turns text into hexadecimal ciphertext (the same envelope, written in hexadecimal) and back.
// - WimAgreementProvider and WimServicesConfirmation: a fixed agreement and a record of what
//   was confirmed.
// - TaskManagerProvider: hands out a task manager that the test owns.
// - PolicyTaskManager: a task manager in front of the Tessel stand-in that keeps the active
//   policies by component type (a record node read or written without a profile name) and
//   passes everything else on. A profile record written without a profile name whose data
//   mask carries kRemovePolicyMask removes the policy of the record's component type (the
//   facade's DeletePolicyProfile and the rollback of a save that created a policy write one);
//   of a type that has no policy it answers 0x8000004C.
// Every service can be made to fail with a given result. The services the module calls are safe
// to call from several threads at once (their counts, injected failures and entries are atomic
// or guarded); setting a key is set-up, done before the module runs.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/tessel/records.h"
#include "bridge/tessel/task_manager.h"
#include "host/tessel/forwarding_task_manager.h"
#include "host/ref_counted.h"
#include "host_contract/host_services.h"

namespace host::storage {

// AES-256-GCM sealing with a key that is a setting of its owner.
class AeadKey {
public:
    static constexpr std::size_t kKeyBytes = 32;
    using Key = std::array<std::uint8_t, kKeyBytes>;

    AeadKey();  // a random key
    ~AeadKey();
    void Set(const Key& key) { m_key = key; }
    const Key& Get() const { return m_key; }

    // aad binds the ciphertext to its use.
    bool Seal(const std::uint8_t* plain, std::size_t n, const std::uint8_t* aad, std::size_t aadBytes,
              std::vector<std::uint8_t>& out) const;
    bool Open(const std::uint8_t* sealed, std::size_t n, const std::uint8_t* aad, std::size_t aadBytes,
              std::vector<std::uint8_t>& out) const;

private:
    Key m_key;
};

class SettingsStringEncryptor final : public RefCounted<ISettingsStringEncryptor> {
public:
    zul::result_t Encrypt(zul::blob_t& data, const product::cryptoutils::SensitiveStringParams* params) override;
    zul::result_t Decrypt(zul::blob_t& data, const product::cryptoutils::SensitiveStringParams* params) override;
    zul::result_t IsEncrypted(const zul::blob_t& data) override;

    void SetKey(const AeadKey::Key& key) { m_key.Set(key); }
    const AeadKey::Key& GetKey() const { return m_key.Get(); }
    void FailEncrypt(zul::result_t rc) { m_failEncrypt = rc; }
    void FailDecrypt(zul::result_t rc) { m_failDecrypt = rc; }
    std::uint32_t EncryptCalls() const { return m_encryptCalls; }
    std::uint32_t DecryptCalls() const { return m_decryptCalls; }
    // The parameter block of the last call.
    product::cryptoutils::SensitiveStringParams LastParams() const {
        std::lock_guard lock(m_lastParamsMutex);
        return m_lastParams;
    }

private:
    void KeepParams(const product::cryptoutils::SensitiveStringParams& params) {
        std::lock_guard lock(m_lastParamsMutex);
        m_lastParams = params;
    }

    AeadKey m_key;
    std::atomic<zul::result_t> m_failEncrypt{0};
    std::atomic<zul::result_t> m_failDecrypt{0};
    std::atomic<std::uint32_t> m_encryptCalls{0};
    std::atomic<std::uint32_t> m_decryptCalls{0};
    mutable std::mutex m_lastParamsMutex;
    product::cryptoutils::SensitiveStringParams m_lastParams{};
};

class SensitiveDataEncryptor final : public RefCounted<ISensitiveDataEncryptor> {
public:
    zul::result_t EncryptData(const zul::blob_t& plain, zul::blob_t& out) override;
    zul::result_t DecryptData(const std::uint8_t* first, const std::uint8_t* end, zul::blob_t& out) override;

    void SetKey(const AeadKey::Key& key) { m_key.Set(key); }
    void FailEncrypt(zul::result_t rc) { m_failEncrypt = rc; }
    void FailDecrypt(zul::result_t rc) { m_failDecrypt = rc; }
    // The plaintext bytes of a blob this service made (for tests), empty when it does not open.
    std::vector<std::uint8_t> Reveal(const zul::blob_t& sealed) const;

private:
    AeadKey m_key;
    std::atomic<zul::result_t> m_failEncrypt{0};
    std::atomic<zul::result_t> m_failDecrypt{0};
};

class PersistentData final : public RefCounted<IPersistentData> {
public:
    zul::result_t Get(const char* key, zul::types::variant_t& out) override;
    zul::result_t Set(const char* key, const zul::types::variant_t& value) override;

    bool Has(const std::string& key) const {
        std::lock_guard lock(m_mutex);
        return m_entries.count(key) != 0;
    }
    // Not guarded beyond the lookup: for a test that reads while no other thread sets the key.
    const zul::types::variant_t* Find(const std::string& key) const;
    void Put(const std::string& key, const zul::types::variant_t& value) {
        std::lock_guard lock(m_mutex);
        m_entries[key] = value;
    }
    // Get or Set of this key answers rc (0 turns it off).
    void FailGet(const std::string& key, zul::result_t rc) {
        std::lock_guard lock(m_mutex);
        m_failGet[key] = rc;
    }
    void FailSet(const std::string& key, zul::result_t rc) {
        std::lock_guard lock(m_mutex);
        m_failSet[key] = rc;
    }

private:
    mutable std::mutex m_mutex;  // guards the three maps
    std::map<std::string, zul::types::variant_t> m_entries;
    std::map<std::string, zul::result_t> m_failGet;
    std::map<std::string, zul::result_t> m_failSet;
};

class UiDataProtector final : public RefCounted<IUiDataProtector> {
public:
    zul::result_t ProtectText(const std::uint8_t* first, const std::uint8_t* end, zul::blob_t& out) override;
    zul::result_t UnprotectText(const std::uint8_t* first, const std::uint8_t* end, zul::string16_t& out) override;
    zul::result_t TransformString(zul::string16_t& text, std::uint32_t decrypt) override;

    // The stored form of a text as TransformString (text, 0) makes it.
    zul::string16_t StoredForm(const std::u16string& text);
    void SetKey(const AeadKey::Key& key) { m_key.Set(key); }
    void FailProtect(zul::result_t rc) { m_failProtect = rc; }
    void FailUnprotect(zul::result_t rc) { m_failUnprotect = rc; }
    void FailTransform(zul::result_t rc) { m_failTransform = rc; }

private:
    AeadKey m_key;
    std::atomic<zul::result_t> m_failProtect{0};
    std::atomic<zul::result_t> m_failUnprotect{0};
    std::atomic<zul::result_t> m_failTransform{0};
};

class WimAgreementProvider final : public RefCounted<IWimAgreementProvider> {
public:
    zul::result_t GetCurrentWimAgreement(product::wim::WimAgreement& out) override;
    void SetText(std::size_t index, const std::u16string& text) { m_texts.at(index) = text; }
    void Fail(zul::result_t rc) { m_fail = rc; }

private:
    std::array<std::u16string, 5> m_texts{u"a1", u"a2", u"a3", u"a4", u"a5"};
    std::atomic<zul::result_t> m_fail{0};
};

class WimServicesConfirmation final : public RefCounted<IWimServicesConfirmation> {
public:
    struct Confirmed {
        std::uint8_t kind;
        std::u16string agreement;
        std::uint32_t flag;
    };
    zul::result_t ConfirmWimServices(
        const zul::types::vector_t<product::wim::WimServiceConfirmation>& confirmations) override;
    // Not guarded: for a test that reads it once the calls are done.
    const std::vector<std::vector<Confirmed>>& Calls() const { return m_calls; }
    void Fail(zul::result_t rc) { m_fail = rc; }

private:
    std::mutex m_callsMutex;  // guards m_calls while calls come in
    std::vector<std::vector<Confirmed>> m_calls;
    std::atomic<zul::result_t> m_fail{0};
};

class TaskManagerProvider final : public RefCounted<ITaskManagerProvider> {
public:
    explicit TaskManagerProvider(tessel::cTaskManager* tm) : m_tm(tm) {}
    zul::result_t GetTaskManager(tessel::cTaskManager** out) override;
    void Fail(zul::result_t rc) { m_fail = rc; }

private:
    tessel::cTaskManager* m_tm;
    std::atomic<zul::result_t> m_fail{0};
};

// Profile configurations that carry out a container's enabled-state request: the operation
// they hand back asks the completion object for the state, sets the container to it and
// reports the result (0, or the injected failure) to the completion object. Every other update
// goes to the task manager's own configurations.
class ContainerConfigurations final : public tessel::cProfileConfigurations {
public:
    class Configuration;
    explicit ContainerConfigurations(tessel::cTaskManager& tm);
    ~ContainerConfigurations();
    tERROR GetProfileConfiguration(const char* profileName, tessel::cProfileConfiguration** out) override;

    void FailStateRequests(zul::result_t rc) { m_fail = rc; }
    // Container states requested through the configurations: (name, 1 enable / 0 disable).
    // Not guarded: for a test that reads it once the calls are done.
    const std::vector<std::pair<std::string, std::uint8_t>>& StateRequests() const { return m_requests; }
    void NoteRequest(const std::string& name, std::uint8_t state);

private:
    friend class Configuration;
    tessel::cTaskManager& m_tm;
    std::mutex m_mutex;  // guards the configurations and the requests while calls come in
    std::map<std::string, std::unique_ptr<Configuration>> m_configurations;
    std::vector<std::pair<std::string, std::uint8_t>> m_requests;
    std::atomic<zul::result_t> m_fail{0};
};

// Policies by component type in front of another task manager.
class PolicyTaskManager final : public ForwardingTaskManager {
public:
    // The bit of a nameless profile record's data mask that asks for its type's policy to go.
    static constexpr std::uint32_t kRemovePolicyMask = 0x200000;

    explicit PolicyTaskManager(tessel::cTaskManager& inner) : ForwardingTaskManager(inner), m_inner(inner) {}
    ~PolicyTaskManager();
    PolicyTaskManager(const PolicyTaskManager&) = delete;
    PolicyTaskManager& operator=(const PolicyTaskManager&) = delete;

    tERROR GetProfileInfo(const char* profileName, zul::SerializableObject* record) override;
    tERROR SetProfileInfo(const char* profileName, const zul::SerializableObject* record, std::uint32_t reserved,
                          std::uint32_t flags) override;
    tERROR GetProfileConfigurations(tessel::cProfileConfigurations** out) override;

    // The policy stored for a component type, or null.
    const cTmRecordNode* Policy(const std::string& componentType) const;
    tERROR SetPolicy(const std::string& componentType, const cTmRecordNode& node);
    // Takes a loaded policy record over instead of copying it (a store's policies can be large);
    // the record given holds what was there before, if anything.
    void TakePolicy(const std::string& componentType, cSerObj& record);
    // Writes and removals of policies so far.
    std::uint32_t PolicyWrites() const { return m_policyWrites; }
    ContainerConfigurations& Containers() { return m_containers; }

    // The calls this task manager answers itself (policy reads, writes and removals): how many
    // so far, and the k-th from now on (1-based) answers rc, 0 turns it off. The calls it
    // passes on are counted and failed by the task manager behind it.
    std::uint64_t PolicyCalls() const {
        std::lock_guard lock(m_mutex);
        return m_policyCalls;
    }
    void FailPolicyCallNumber(std::uint64_t k, tERROR rc);

private:
    // Counts one policy call; true when it is the one to fail (rc is then its answer).
    bool PolicyCallFails(tERROR& rc);

    tessel::cTaskManager& m_inner;
    ContainerConfigurations m_containers{m_inner};
    mutable std::mutex m_mutex;  // guards the policies: each is copied in and out under it
    std::map<std::string, cSerObj> m_policies;
    std::atomic<std::uint32_t> m_policyWrites{0};
    std::uint64_t m_policyCalls = 0;  // guarded by m_mutex, as the two below
    std::uint64_t m_failPolicyCallAt = 0;
    tERROR m_failPolicyCallResult = 0;
};

}  // namespace host::storage
