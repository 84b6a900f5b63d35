/*
 * Provides in-memory host services for encryption, persistent data, agreements and task policies,
 * each with results that can be injected as failures. The encrypting services go through AeadKey,
 * whose Seal and Open write and read one envelope, and replace the caller's buffer only after that
 * step succeeded. ContainerConfigurations turns an enabled-state request into an operation object
 * that does its work when Run is called. PolicyTaskManager sits in front of another task manager:
 * it answers nameless policy records from its own map, hands out the container configurations and
 * forwards other profile calls.
 */
#include "host/storage/storage_services.h"

#include <cstring>
#include <utility>

#include "host/tessel/tessel_text.h"
#include "platform/crypto/crypto.h"
#include "platform/secure_zero.h"
#include "host_contract/container_profile_state.h"
#include "host_contract/secret_envelope.h"

namespace host::storage {

namespace {

// Every protection of this host writes the one envelope the library recognises.
namespace cu = product::cryptoutils;
// A reference to the array and not a pointer, so that sizeof kMark below is the mark's 4 bytes.
constexpr const std::uint8_t (&kMark)[4] = cu::kSecretEnvelopeMark;
constexpr std::size_t kNonce = cu::kSecretEnvelopeNonceBytes;
constexpr std::size_t kTag = cu::kSecretEnvelopeTagBytes;
constexpr std::size_t kOverhead = cu::kSecretEnvelopeOverhead;
// Seal and Open find the parts by adding these sizes up, so the total has to be exactly their sum:
// 4 + 12 + 16 = 32 bytes.
static_assert(kOverhead == sizeof kMark + kNonce + kTag);
static_assert(kNonce == platform::crypto::kGcmNonceBytes && kTag == platform::crypto::kGcmTagBytes);

// Bytes that are no envelope at all, and an envelope that does not open (another key, damaged).
zul::result_t OpenFailure(const std::uint8_t* sealed, std::size_t n) {
    return cu::LooksLikeSecretEnvelope(sealed, n) ? zul::eAccessDenied : zul::eInvalidArgument;
}

// Builds the new contents first, so out keeps its old bytes if that throws. The wipe covers the
// capacity and not just the size, because a longer earlier value may have left bytes past the end.
void Assign(zul::blob_t& out, const std::vector<std::uint8_t>& bytes) {
    zul::blob_t fresh(out.get_allocator());
    fresh.reserve(bytes.size());
    fresh.append(bytes.data(), bytes.data() + bytes.size());
    // The old bytes may be plaintext: clear them before they go.
    platform::SecureZeroMemory(out.data(), out.capacity());
    out.swap(fresh);
}

// Wipes before clear, while the buffer is still the vector's, and over the whole capacity. Bytes
// in a buffer the vector gave up earlier by growing are out of reach here.
void Cleanse(std::vector<std::uint8_t>& v) {
    platform::SecureZeroMemory(v.data(), v.capacity());
    v.clear();
}

// Uses the block's raw bytes as associated data, so a string opens only when Decrypt gets a block
// with the same bytes as Encrypt did.
std::vector<std::uint8_t> ParamsAad(const product::cryptoutils::SensitiveStringParams& p) {
    std::vector<std::uint8_t> aad(sizeof p);
    std::memcpy(aad.data(), &p, sizeof p);
    return aad;
}

}  // namespace

// AEAD.

AeadKey::AeadKey() {
    if (!platform::crypto::RandomBytes(m_key.data(), m_key.size())) {
        // Without a random source the stand-in cannot protect anything: refuse to build a key.
        throw std::runtime_error("no random key for the host encryptor");
    }
}

AeadKey::~AeadKey() { platform::SecureZeroMemory(m_key.data(), m_key.size()); }

bool AeadKey::Seal(const std::uint8_t* plain, std::size_t n, const std::uint8_t* aad, std::size_t aadBytes,
                   std::vector<std::uint8_t>& out) const {
    // The envelope is mark, nonce, ciphertext, tag, and the ciphertext is as long as the
    // plaintext. For 5 bytes of text that makes 37: nonce at 4, body at 16, tag at 21. The
    // contents of out count only when the result is true.
    out.assign(kOverhead + n, 0);
    std::memcpy(out.data(), kMark, sizeof kMark);
    std::uint8_t* nonce = out.data() + sizeof kMark;
    // A new nonce for each call: GCM loses its protection when a nonce repeats under the same key.
    if (!platform::crypto::RandomBytes(nonce, kNonce)) return false;
    std::uint8_t* body = nonce + kNonce;
    const bool ok = platform::crypto::AesGcmSeal(m_key.data(), nonce, aad, aadBytes, plain, n, body, body + n);
    if (!ok) out.clear();
    return ok;
}

bool AeadKey::Open(const std::uint8_t* sealed, std::size_t n, const std::uint8_t* aad, std::size_t aadBytes,
                   std::vector<std::uint8_t>& out) const {
    // Emptied up front, so every failing return leaves out empty. It follows that sealed must not
    // point into out.
    Cleanse(out);
    // The length check has to come before the memcmp and the subtraction below, which would
    // otherwise read past the input or wrap around. Exactly 32 bytes pass as the envelope of an
    // empty text.
    if (!sealed || n < kOverhead || std::memcmp(sealed, kMark, sizeof kMark) != 0) return false;
    const std::uint8_t* nonce = sealed + sizeof kMark;
    const std::uint8_t* body = nonce + kNonce;
    const std::size_t bodyBytes = n - kOverhead;
    std::vector<std::uint8_t> tag(body + bodyBytes, body + bodyBytes + kTag);
    out.assign(bodyBytes, 0);
    const bool ok =
        platform::crypto::AesGcmOpen(m_key.data(), nonce, aad, aadBytes, body, bodyBytes, tag.data(), out.data());
    // Bytes written to out before the tag was rejected are unauthenticated and must not reach the
    // caller.
    if (!ok) Cleanse(out);
    return ok;
}

// Settings strings.

zul::result_t SettingsStringEncryptor::Encrypt(zul::blob_t& data,
                                               const product::cryptoutils::SensitiveStringParams* params) {
    // Counted before anything can fail, so calls with an injected failure or null parameters are
    // included. The parameters are kept only for calls that get past both.
    ++m_encryptCalls;
    // Loaded once into a local, so the value tested is the value returned even if another thread
    // changes it in between.
    if (const zul::result_t failure = m_failEncrypt.load()) return failure;
    if (!params) return zul::eInvalidArgument;
    KeepParams(*params);
    const std::vector<std::uint8_t> aad = ParamsAad(*params);
    std::vector<std::uint8_t> sealed;
    // Until Assign runs, data still holds the plaintext, so a failed call leaves it unchanged.
    if (!m_key.Seal(data.data(), data.size(), aad.data(), aad.size(), sealed)) return zul::eUnexpected;
    Assign(data, sealed);
    return zul::sOk;
}

zul::result_t SettingsStringEncryptor::Decrypt(zul::blob_t& data,
                                               const product::cryptoutils::SensitiveStringParams* params) {
    ++m_decryptCalls;
    if (const zul::result_t failure = m_failDecrypt.load()) return failure;
    if (!params) return zul::eInvalidArgument;
    KeepParams(*params);
    const std::vector<std::uint8_t> aad = ParamsAad(*params);
    std::vector<std::uint8_t> plain;
    // A failed open has not touched data, so OpenFailure can still look at the original bytes to
    // choose between the two results.
    if (!m_key.Open(data.data(), data.size(), aad.data(), aad.size(), plain))
        return OpenFailure(data.data(), data.size());
    Assign(data, plain);
    Cleanse(plain);
    return zul::sOk;
}

// Zero means yes. The answer comes from a full decryption, so an envelope sealed under another key
// or with other parameters gives 1. Neither the call count nor an injected decrypt failure plays a
// part.
zul::result_t SettingsStringEncryptor::IsEncrypted(const zul::blob_t& data) {
    // Encrypt binds its parameters; the library always passes the same block.
    const product::cryptoutils::SensitiveStringParams params{1, product::cryptoutils::kSensitiveStringPurpose, 0};
    const std::vector<std::uint8_t> aad = ParamsAad(params);
    std::vector<std::uint8_t> plain;
    const bool ok = m_key.Open(data.data(), data.size(), aad.data(), aad.size(), plain);
    Cleanse(plain);
    return ok ? 0 : 1;
}

// Host-form blobs.

zul::result_t SensitiveDataEncryptor::EncryptData(const zul::blob_t& plain, zul::blob_t& out) {
    if (const zul::result_t failure = m_failEncrypt.load()) return failure;
    std::vector<std::uint8_t> sealed;
    // Sealed without associated data, and DecryptData passes none either. A settings string's
    // envelope therefore does not open here, even under the same key.
    if (!m_key.Seal(plain.data(), plain.size(), nullptr, 0, sealed)) return zul::eUnexpected;
    Assign(out, sealed);
    return zul::sOk;
}

zul::result_t SensitiveDataEncryptor::DecryptData(const std::uint8_t* first, const std::uint8_t* end,
                                                  zul::blob_t& out) {
    if (const zul::result_t failure = m_failDecrypt.load()) return failure;
    // An empty range is a success with an empty result, not a damaged envelope. Assign still wipes
    // what out held before.
    if (first == end) {
        Assign(out, {});
        return zul::sOk;
    }
    std::vector<std::uint8_t> plain;
    if (!m_key.Open(first, static_cast<std::size_t>(end - first), nullptr, 0, plain))
        return OpenFailure(first, static_cast<std::size_t>(end - first));
    Assign(out, plain);
    Cleanse(plain);
    return zul::sOk;
}

// Open leaves plain empty on failure, so its result needs no check; a sealed empty text looks the
// same to the caller. Injected failures do not apply, and wiping the returned plaintext is up to
// the caller.
std::vector<std::uint8_t> SensitiveDataEncryptor::Reveal(const zul::blob_t& sealed) const {
    std::vector<std::uint8_t> plain;
    m_key.Open(sealed.data(), sealed.size(), nullptr, 0, plain);
    return plain;
}

// Persistent data.

zul::result_t PersistentData::Get(const char* key, zul::types::variant_t& out) {
    // Must come before the searches, which build a std::string from key; doing that from null is
    // undefined.
    if (!key) return zul::eInvalidArgument;
    std::lock_guard lock(m_mutex);
    const auto f = m_failGet.find(key);
    // Turning a failure off stores 0 under the key and does not erase it, so the value has to be
    // tested as well as the presence.
    if (f != m_failGet.end() && f->second) return f->second;
    const auto it = m_entries.find(key);
    if (it == m_entries.end()) return zul::eNotFound;
    out = it->second;
    return zul::sOk;
}

zul::result_t PersistentData::Set(const char* key, const zul::types::variant_t& value) {
    if (!key) return zul::eInvalidArgument;
    std::lock_guard lock(m_mutex);
    const auto f = m_failSet.find(key);
    if (f != m_failSet.end() && f->second) return f->second;
    m_entries[key] = value;
    return zul::sOk;
}

// Map nodes stay in place, so the pointer survives the insertion of other keys, while a later Set
// of this key changes the value it points to.
const zul::types::variant_t* PersistentData::Find(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
}

// UI data protection.

namespace {

// Both uses share one key, and the differing associated data keeps them apart: what ProtectText
// sealed does not open in TransformString, nor the other way round.
constexpr std::uint8_t kUiAad[] = {'u', 'i'};
constexpr std::uint8_t kStoredAad[] = {'m', 'a', 'i', 'l'};

}  // namespace

zul::result_t UiDataProtector::ProtectText(const std::uint8_t* first, const std::uint8_t* end, zul::blob_t& out) {
    if (const zul::result_t failure = m_failProtect.load()) return failure;
    std::vector<std::uint8_t> sealed;
    // The bytes are sealed as given. UnprotectText reads them as 16-bit units, low byte first, so
    // text comes back intact only if it was passed in that form.
    if (!m_key.Seal(first, static_cast<std::size_t>(end - first), kUiAad, sizeof kUiAad, sealed))
        return zul::eUnexpected;
    Assign(out, sealed);
    return zul::sOk;
}

zul::result_t UiDataProtector::UnprotectText(const std::uint8_t* first, const std::uint8_t* end, zul::string16_t& out) {
    if (const zul::result_t failure = m_failUnprotect.load()) return failure;
    std::vector<std::uint8_t> plain;
    if (!m_key.Open(first, static_cast<std::size_t>(end - first), kUiAad, sizeof kUiAad, plain))
        return zul::eInvalidArgument;
    zul::string16_t text(out.get_allocator());
    // Bytes 0x41 0x00 give u'A'. The bound i + 1 keeps the second read inside the buffer, so of 5
    // bytes the last is left out.
    for (std::size_t i = 0; i + 1 < plain.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(plain[i] | (plain[i + 1] << 8));
        text.append(&c, 1);
    }
    Cleanse(plain);
    // The extra unit covers the terminator's place. The wipe comes before the assignment, after
    // which the old buffer may no longer be reachable through out.
    platform::SecureZeroMemory(out.data(), (out.capacity() + 1) * sizeof(char16_t));
    out = std::move(text);
    return zul::sOk;
}

// Nonzero decrypt turns hexadecimal into text, zero does the reverse, and text is replaced only on
// success. One character becomes 2 plain bytes, 34 with the envelope, and so 68 digits.
zul::result_t UiDataProtector::TransformString(zul::string16_t& text, std::uint32_t decrypt) {
    if (const zul::result_t failure = m_failTransform.load()) return failure;
    static const char16_t kHex[] = u"0123456789abcdef";
    if (decrypt) {
        // An even length keeps the read of the second digit in range. An empty text passes here
        // and is turned down by Open as too short.
        if (text.size() % 2) return zul::eInvalidArgument;
        std::vector<std::uint8_t> sealed;
        for (std::size_t i = 0; i < text.size(); i += 2) {
            // Takes lowercase digits only, the form that the encrypting branch writes; an
            // uppercase digit gives -1 and ends the call as invalid.
            auto v = [](char16_t c) -> int {
                if (c >= u'0' && c <= u'9') return c - u'0';
                if (c >= u'a' && c <= u'f') return c - u'a' + 10;
                return -1;
            };
            const int hi = v(text.data()[i]);
            const int lo = v(text.data()[i + 1]);
            if (hi < 0 || lo < 0) return zul::eInvalidArgument;
            sealed.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        std::vector<std::uint8_t> plain;
        if (!m_key.Open(sealed.data(), sealed.size(), kStoredAad, sizeof kStoredAad, plain))
            return zul::eInvalidArgument;
        zul::string16_t result(text.get_allocator());
        for (std::size_t i = 0; i + 1 < plain.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(plain[i] | (plain[i + 1] << 8));
            result.append(&c, 1);
        }
        Cleanse(plain);
        // The text replaced here is ciphertext, so it is not wiped first as the plaintext in the
        // other direction is.
        text = std::move(result);
        return zul::sOk;
    }
    std::vector<std::uint8_t> plain;
    // One block for the whole text: a grown vector would leave copies of it behind uncleansed.
    plain.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Low byte first, the order the decrypting branch puts together again: 0x0416 is stored as
        // 0x16, 0x04.
        plain.push_back(static_cast<std::uint8_t>(text.data()[i] & 0xff));
        plain.push_back(static_cast<std::uint8_t>(text.data()[i] >> 8));
    }
    std::vector<std::uint8_t> sealed;
    const bool ok = m_key.Seal(plain.data(), plain.size(), kStoredAad, sizeof kStoredAad, sealed);
    // Wiped before ok is looked at, so the plaintext copy is cleared on the failing path too.
    Cleanse(plain);
    if (!ok) return zul::eUnexpected;
    zul::string16_t result(text.get_allocator());
    for (std::uint8_t b : sealed) {
        // High digit first, to match hi * 16 + lo above: 0xa5 becomes "a5".
        const char16_t pair[2] = {kHex[b >> 4], kHex[b & 15]};
        result.append(pair, 2);
    }
    platform::SecureZeroMemory(text.data(), (text.capacity() + 1) * sizeof(char16_t));
    text = std::move(result);
    return zul::sOk;
}

zul::string16_t UiDataProtector::StoredForm(const std::u16string& text) {
    zul::string16_t s(text.data(), text.data() + text.size());
    // Sets an injected failure aside for the call and puts it back afterwards. In between,
    // TransformString on another thread would not see it, and a FailTransform made then would be
    // overwritten.
    const zul::result_t saved = m_failTransform.exchange(0);
    TransformString(s, 0);
    m_failTransform = saved;
    return s;
}

// Cloud-reputation services.

zul::result_t WimAgreementProvider::GetCurrentWimAgreement(product::wim::WimAgreement& out) {
    if (const zul::result_t failure = m_fail.load()) return failure;
    for (std::size_t i = 0; i < 5; ++i)
        out.texts[i] = zul::string16_t(m_texts[i].data(), m_texts[i].data() + m_texts[i].size());
    return zul::sOk;
}

zul::result_t WimServicesConfirmation::ConfirmWimServices(
    const zul::types::vector_t<product::wim::WimServiceConfirmation>& confirmations) {
    if (const zul::result_t failure = m_fail.load()) return failure;
    // Built before the lock is taken, so only the append is guarded. The agreement texts are
    // copied, which lets the record outlive the argument, and a call with no confirmations still
    // adds an empty entry.
    std::vector<Confirmed> call;
    for (const auto& c : confirmations)
        call.push_back({c.kind, std::u16string(c.agreement.data(), c.agreement.size()), c.confirmed});
    std::lock_guard lock(m_callsMutex);
    m_calls.push_back(std::move(call));
    return zul::sOk;
}

zul::result_t TaskManagerProvider::GetTaskManager(tessel::cTaskManager** out) {
    // On either failing path *out is left as it was. On success the pointer goes out as held, with
    // no reference taken here.
    if (!out) return zul::eInvalidArgument;
    if (const zul::result_t failure = m_fail.load()) return failure;
    *out = m_tm;
    return zul::sOk;
}

// Policies.

namespace {

// Gives the key under which policies are kept, or an empty string for a record that is no record
// node; the callers below check for that first.
std::string TypeOf(const zul::SerializableObject* record) {
    const cTmRecordNode* node = tessel::RecordCast<cTmRecordNode>(record);
    return node ? host::tessel_text::ToUtf8(node->m_componentType) : std::string();
}

}  // namespace

namespace {

using trunel_common::container_profile_helpers::IConfigurationOperation;
using trunel_common::container_profile_helpers::IProfileStateCompletion;

// Carries out one enabled-state request when Run is called. It starts with one reference, which
// belongs to whoever receives it, and deletes itself at the last Release. It holds a reference on
// the completion object but only plain references to the owner and the task manager, so both must
// outlive it. The injected failure is the one in force at creation.
class StateOperation final : public IConfigurationOperation {
public:
    StateOperation(ContainerConfigurations& owner, tessel::cTaskManager& tm, std::string name,
                   IProfileStateCompletion* completion, zul::result_t fail)
        : m_owner(owner), m_tm(tm), m_name(std::move(name)), m_completion(completion), m_fail(fail) {
        m_completion->AddRef();
    }
    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override {
        // The count is kept in a local because m_refs is gone once the object has deleted itself.
        const std::uint32_t left = --m_refs;
        if (left == 0) {
            m_completion->Release();
            delete this;
        }
        return left;
    }
    std::uint32_t QueryInterface(std::uint32_t, void**) override { return zul::eNoInterface; }
    std::uint32_t Run() override {
        // Starts at 0, so a completion object that writes nothing is taken as asking to disable.
        std::uint8_t state = 0;
        m_completion->GetRequestedState(&state);
        // Noted before the failure is looked at, so StateRequests includes the requests that were
        // made to fail.
        m_owner.NoteRequest(m_name, state);
        // An injected failure goes to the completion object in place of a result, and the
        // container's state is not changed.
        if (m_fail) return m_completion->Complete(static_cast<std::uint32_t>(m_fail), 0);
        const tERROR e = m_tm.SetProfileEnabled(m_name.c_str(), state, nullptr, nullptr);
        return m_completion->Complete(e, 0);
    }

private:
    std::atomic<std::uint32_t> m_refs{1};
    ContainerConfigurations& m_owner;
    tessel::cTaskManager& m_tm;
    std::string m_name;
    IProfileStateCompletion* m_completion;
    zul::result_t m_fail;
};

}  // namespace

class ContainerConfigurations::Configuration final : public tessel::cProfileConfiguration {
public:
    Configuration(ContainerConfigurations& owner, std::string name, tessel::cProfileConfiguration* inner)
        : m_owner(owner), m_name(std::move(name)), m_inner(inner) {}
    tERROR UpdateConfiguration(const tessel::tConfigurationRequest* request, std::uint32_t kind, tessel::cObject* data,
                               tessel::cObject** operation) override {
        using namespace trunel_common::container_profile_helpers;
        // Only this exact pair of request kind and value, with both pointers present, is handled
        // here. The pair is also what justifies the unchecked cast of data to the completion
        // interface below.
        if (request && request->kind == kContainerRequestKind && kind == kContainerRequestValue && data && operation) {
            // The inner configuration gets the request too, but without a place for an operation,
            // and its result is not used: the outcome reaches the completion object through
            // StateOperation.
            if (m_inner) m_inner->UpdateConfiguration(request, kind, data, nullptr);
            *operation = new StateOperation(m_owner, m_owner.m_tm, m_name, static_cast<IProfileStateCompletion*>(data),
                                            m_owner.m_fail.load());
            return tessel::errOK;
        }
        if (!m_inner) return tessel::errNOT_FOUND;
        return m_inner->UpdateConfiguration(request, kind, data, operation);
    }

private:
    ContainerConfigurations& m_owner;
    std::string m_name;
    tessel::cProfileConfiguration* m_inner;
};

ContainerConfigurations::ContainerConfigurations(tessel::cTaskManager& tm) : m_tm(tm) {}
ContainerConfigurations::~ContainerConfigurations() = default;

tERROR ContainerConfigurations::GetProfileConfiguration(const char* profileName, tessel::cProfileConfiguration** out) {
    if (!profileName || !out) return tessel::errPARAMETER_INVALID;
    std::lock_guard lock(m_mutex);
    // Created at the first request for a name and kept, so later calls return the same pointer.
    // This object owns it, so the pointer is good for as long as this object lives, and the inner
    // lookup happens once per name.
    auto& slot = m_configurations[profileName];
    if (!slot) {
        tessel::cProfileConfigurations* inner = nullptr;
        tessel::cProfileConfiguration* innerConfiguration = nullptr;
        // Finding no inner configuration is no error: the wrapper still handles state requests and
        // answers errNOT_FOUND to other updates.
        if (tessel::Succeeded(m_tm.GetProfileConfigurations(&inner)) && inner)
            inner->GetProfileConfiguration(profileName, &innerConfiguration);
        slot = std::make_unique<Configuration>(*this, profileName, innerConfiguration);
    }
    *out = slot.get();
    return tessel::errOK;
}

// Takes the mutex itself, and a std::mutex cannot be locked twice by one thread, so it must not be
// called with m_mutex held. StateOperation::Run calls it without the lock.
void ContainerConfigurations::NoteRequest(const std::string& name, std::uint8_t state) {
    std::lock_guard lock(m_mutex);
    m_requests.emplace_back(name, state);
}

PolicyTaskManager::~PolicyTaskManager() = default;

tERROR PolicyTaskManager::GetProfileConfigurations(tessel::cProfileConfigurations** out) {
    tessel::cProfileConfigurations* inner = nullptr;
    // Asked first so that a failure of the inner manager reaches the caller. On success its object
    // is dropped, since m_containers fetches the inner configurations itself when needed.
    const tERROR e = m_inner.GetProfileConfigurations(&inner);
    if (tessel::Failed(e)) return e;
    if (!out) return tessel::errPARAMETER_INVALID;
    *out = &m_containers;
    return tessel::errOK;
}

void PolicyTaskManager::FailPolicyCallNumber(std::uint64_t k, tERROR rc) {
    std::lock_guard lock(m_mutex);
    m_failPolicyCallAt = k;
    m_failPolicyCallResult = rc;
}

// The caller must hold m_mutex. With 3 set, two calls return false while the count drops to 1, and
// the third reaches 0 and fails. When the result is false because no failure was due, rc is not
// written.
bool PolicyTaskManager::PolicyCallFails(tERROR& rc) {
    ++m_policyCalls;
    if (m_failPolicyCallAt == 0 || --m_failPolicyCallAt != 0) return false;
    rc = m_failPolicyCallResult;
    return rc != 0;
}

namespace {

// A nameless profile record (not a policy node) that asks for its type's policy to go.
const cTmProfile* PolicyRemoval(const char* profileName, const zul::SerializableObject* record) {
    // Record nodes are ruled out because they are policies to store, not requests to remove one.
    // Other bits in the mask do not matter.
    if (profileName || !record || record->isBasedOn(cTmRecordNode::kSerId)) return nullptr;
    const cTmProfile* profile = tessel::RecordCast<cTmProfile>(record);
    return profile && (profile->m_data.m_mask & PolicyTaskManager::kRemovePolicyMask) ? profile : nullptr;
}

}  // namespace

tERROR PolicyTaskManager::GetProfileInfo(const char* profileName, zul::SerializableObject* record) {
    // A named profile, a null record or a record that is no node goes to the inner manager and is
    // not counted as a policy call.
    if (profileName || !record || !record->isBasedOn(cTmRecordNode::kSerId))
        return m_inner.GetProfileInfo(profileName, record);
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (PolicyCallFails(rc)) return rc;
    const auto it = m_policies.find(TypeOf(record));
    // An entry can exist and be empty, for example after TakePolicy swapped in an empty record,
    // and then counts as no policy.
    if (it == m_policies.end() || !it->second) return tessel::errNOT_FOUND;
    return record->Assign(*it->second.get(), false, false);
}

tERROR PolicyTaskManager::SetProfileInfo(const char* profileName, const zul::SerializableObject* record,
                                         std::uint32_t reserved, std::uint32_t flags) {
    // Has to be tested first: a removal record is no record node, so the check further down would
    // pass it to the inner manager.
    if (const cTmProfile* removal = PolicyRemoval(profileName, record)) {
        std::lock_guard lock(m_mutex);
        tERROR rc;
        if (PolicyCallFails(rc)) return rc;
        const auto it = m_policies.find(host::tessel_text::ToUtf8(removal->m_base.m_componentType));
        if (it == m_policies.end() || !it->second) return tessel::errNOT_FOUND;
        m_policies.erase(it);
        ++m_policyWrites;
        return tessel::errOK;
    }
    if (profileName || !record || !record->isBasedOn(cTmRecordNode::kSerId))
        return m_inner.SetProfileInfo(profileName, record, reserved, flags);
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (PolicyCallFails(rc)) return rc;
    // Counted before the copy, so a failing assign is included, while a call ended by an injected
    // failure is not.
    ++m_policyWrites;
    return m_policies[TypeOf(record)].assign(*record);
}

// The pointer is used after the lock is released, so it holds only until this type's policy is
// next written, removed or taken over.
const cTmRecordNode* PolicyTaskManager::Policy(const std::string& componentType) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_policies.find(componentType);
    return it == m_policies.end() ? nullptr : tessel::RecordCast<cTmRecordNode>(it->second.get());
}

// Goes straight to the map: it counts neither as a policy call nor as a write, and injected
// failures do not reach it.
tERROR PolicyTaskManager::SetPolicy(const std::string& componentType, const cTmRecordNode& node) {
    std::lock_guard lock(m_mutex);
    return m_policies[componentType].assign(*node.object());
}

void PolicyTaskManager::TakePolicy(const std::string& componentType, cSerObj& record) {
    std::lock_guard lock(m_mutex);
    // Indexing creates an empty entry for a new type, so the swap always has two sides. Each
    // object keeps exactly one owner, and the caller's record ends up empty if there was no policy
    // before.
    std::swap(*m_policies[componentType].slot(), *record.slot());
}

}  // namespace host::storage
