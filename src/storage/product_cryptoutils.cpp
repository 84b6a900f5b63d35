/*
 * Decrypts the passwords in settings records on load and protects them again on save. The two
 * strict entry points build a transform function and hand it to TransformRecord, which walks
 * profiles, nodes and nested settings and picks a handler by record type. Text passwords go
 * through that function, byte passwords through the encryptor directly. PreservedSensitiveData
 * links load and save: decryption puts stored text there, and a save falls back on it when a value
 * never became readable or cannot be protected. A password that fails is traced, counted and
 * emptied or restored without stopping the walk.
 */
#include "storage/product_cryptoutils.h"

#include <cstring>
#include <stdexcept>

#include "platform/system_time.h"
#include "product/detection/connector_records.h"
#include "product/detection/platform_link_records.h"
#include "product/detection/plavo_records.h"
#include "product/tessel/storage_records.h"
#include "product/threat/sandbox_records.h"
#include "zul/text/base64.h"
#include "storage/file_time_text.h"
#include "storage/secure_memory.h"
#include "storage/storage_trace.h"
#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/object.h"

namespace product::cryptoutils {

namespace {

constexpr char kFile[] = "product_crypto_keyring_helper/product_cryptoutils";

// Passed to both Encrypt and Decrypt, for text and byte passwords alike, so that what a save
// protects is opened with the same parameters at the next load.
constexpr SensitiveStringParams kParams{1, kSensitiveStringPurpose, 0};

constexpr char kProxyPrefix[] = "cryptoutils\t[ product::cryptoutils::detail::TransformProxySettings ] : ";
constexpr char kSandboxPrefix[] =
    "cryptoutils\t[ product::cryptoutils::detail::TransformSandboxServerSettings ] : ";
constexpr char kConnectorPrefix[] = "cryptoutils\t[ product::cryptoutils::detail::TransformConnectorSettings ] : ";
constexpr char kTelemetryPrefix[] = "cryptoutils\t[ product::cryptoutils::detail::TransformTelemetrySettings ] : ";
constexpr char kNdrConnectorPrefix[] = "cryptoutils\t[ product::cryptoutils::detail::TransformNdrConnectorSettings ] : ";
constexpr char kMailPrefix[] = "cryptoutils\t[ product::cryptoutils::detail::TransformMailPassword ] : ";
constexpr char kAccountPrefix[] = "cryptoutils\t[ product::cryptoutils::detail::TransformTaskAccount ] : ";
constexpr char kPlavoPrefix[] = "cryptoutils\t[ product::cryptoutils::detail::TransformPlavoSettings ] : ";
constexpr char kSyslogPrefix[] =
    "cryptoutils\t[ product::cryptoutils::detail::TransformProductSyslogReportingSettings ] : ";

// The profiles the walk visits by name, then the settings serid it visits wherever it is.
constexpr const char* kWalkProfiles[] = {"AVService", "ProcMon", "Product", "SystemIntegrityMonitor",
                                         "SystemIntegrityMonitorOnAccessTask"};
constexpr std::uint32_t kWalkSettingsSerId = 0x2FCBF43E;

// Tracing is optional: a null locator or a failed lookup gives a null tracer. The returned pointer
// is borrowed from holder, so the caller has to keep holder alive for as long as it traces.
zul::ITracer* TracerOf(zul::IServiceLocator* sl, zul::interface_ptr_t<zul::ITracer>& holder) noexcept {
    if (!sl) return nullptr;
    try {
        zul::GetInterface(sl, holder);
        return holder.get();
    } catch (...) {
        return nullptr;
    }
}

// Two empty blobs are equal, and memcmp is not called for them because their data pointers may be
// null. The load uses this to see whether a transform changed a field, the syslog save to see
// whether the host form is the kept one.
bool SameBytes(const zul::blob_t& a, const zul::blob_t& b) {
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Puts a kept stored text back into a field (it is protected text, not plaintext).
void Restore(cStringObj& field, const PreservedSensitiveData::Entry& entry) {
    SetNarrow(field, reinterpret_cast<const std::uint8_t*>(entry.storedText.data()), entry.storedText.size());
}

// The old bytes are wiped first, so the source must not point into target.
void AssignBytes(zul::blob_t& target, const std::uint8_t* bytes, std::size_t count) {
    Wipe(target);
    target.reserve(count);
    target.append(bytes, bytes + count);
}

void Restore(zul::blob_t& target, const PreservedSensitiveData::Entry& entry) {
    AssignBytes(target, reinterpret_cast<const std::uint8_t*>(entry.storedText.data()), entry.storedText.size());
}

void WipeField(cStringObj& field) { WipeAndClear(field); }
void WipeField(zul::blob_t& field) { Wipe(field); }

}  // namespace

const char* TransformTypeName(std::uint32_t type) {
    switch (type) {
        case 0:
            return "Encrypt";
        case 1:
            return "Decrypt";
        case 2:
            return "Clear";
        default:
            return "Unknown";
    }
}

// Kept entries.

PreservedSensitiveData::~PreservedSensitiveData() {
    for (auto& [field, entry] : m_entries) Wipe(entry.storedText);
}

// Replaces what was kept for the field: Forget wipes and erases the old entry, so a null hostForm
// leaves an empty one, and neither text nor hostForm may point into that old entry. failedOnLoad
// records that the stored text never became readable, which lets a save write it back untouched if
// the field is still empty.
void PreservedSensitiveData::Keep(SensitiveField field, const std::uint8_t* text, std::size_t length, bool failedOnLoad,
                                  const zul::blob_t* hostForm) {
    Forget(field);
    Entry& entry = m_entries[field];
    entry.storedText = zul::string8_t(ZeroingAllocatorRef());
    entry.storedText.append(reinterpret_cast<const char*>(text), length);
    entry.failedOnLoad = failedOnLoad;
    if (hostForm) entry.hostForm = *hostForm;
}

// Changes the host form alone; the stored text and the failedOnLoad flag stay. Without an entry
// nothing is created, since a host form with no stored text would give a save nothing to restore.
void PreservedSensitiveData::UpdateHostForm(SensitiveField field, const zul::blob_t& hostForm) {
    const auto it = m_entries.find(field);
    if (it != m_entries.end()) it->second.hostForm = hostForm;
}

// The pointer leads into m_entries and is null when nothing is kept. Keep and Forget erase the
// field's entry, so a pointer obtained before either call for that field must not be used after
// it.
const PreservedSensitiveData::Entry* PreservedSensitiveData::Find(SensitiveField field) const {
    const auto it = m_entries.find(field);
    return it == m_entries.end() ? nullptr : &it->second;
}

void PreservedSensitiveData::Forget(SensitiveField field) {
    const auto it = m_entries.find(field);
    if (it == m_entries.end()) return;
    Wipe(it->second.storedText);
    m_entries.erase(it);
}

// Stored text form.

zul::string8_t EncodeStoredForm(const std::uint8_t* bytes, std::size_t count) {
    // The framework's text without its padding: the last character already carries the
    // remaining bits followed by zero bits.
    zul::string8_t text = zul::text::Base64Encode(bytes, bytes + count);
    // The single byte 0x41 encodes as "QQ==" and is stored as "QQ"; three bytes fill four digits
    // exactly and lose nothing.
    std::size_t length = text.size();
    while (length > 0 && text.data()[length - 1] == '=') --length;
    return zul::string8_t(text.data(), text.data() + length);
}

// Returns false when the text cannot be in the stored form, and out is then empty because it is
// wiped first. True means just that the characters and the length fit: ordinary words can pass
// too, so the classifying callers still ask the encryptor about the bytes.
bool DecodeStoredForm(const std::uint8_t* text, std::size_t length, zul::blob_t& out) {
    Wipe(out);
    // In the stored form "=" is a digit worth 0, as "A" is; without any "=" left, the framework's
    // decoder that accepts an unpadded end reads the rest as the stored form demands. The text
    // may be plaintext (the encrypt function asks whether a field is already protected), so
    // every copy is wiped.
    zul::string8_t digits(ZeroingAllocatorRef());
    ScopedWipe wipeDigits(digits);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(text[i]);
        // "QQ" decodes to the one byte 0x41, while "QQ==" becomes "QQAA" here and decodes to 0x41,
        // 0x00, 0x00. EncodeStoredForm therefore has to strip the padding: left in place, it would
        // come back as extra zero bytes.
        digits.append(c == '=' ? "A" : &c, 1);
    }
    zul::blob_t bytes;
    try {
        bytes = zul::text::Base64Decode(digits.data(), digits.data() + digits.size(),
                                        zul::text::base64_options::kSkipPadding);
    } catch (const zul::text::bad_base64_character_exception&) {
        return false;  // a character outside the alphabet
    } catch (const std::out_of_range&) {
        return false;  // a length that leaves 1 when divided by 4
    }
    ScopedWipe wipeBytes(bytes);
    // The bytes are copied, not swapped in, so out keeps the zeroing memory that the callers here
    // give it, while the decoder's own buffer is wiped on return.
    out.reserve(bytes.size());
    out.append(bytes.data(), bytes.data() + bytes.size());
    return true;
}

// The bytes a stored text's digits stand for; false when the text is not in the stored form.
// The narrow copy of the text is wiped on the way out.
bool DecodeStoredText(const cStringObj& text, zul::blob_t& bytes) {
    zul::blob_t narrow = MakeZeroingBlob();
    ScopedWipe wipeNarrow(narrow);
    ExportNarrow(text, narrow);
    return DecodeStoredForm(narrow.data(), narrow.size(), bytes);
}

// Single strings.

zul::result_t IsSensitiveStringEncrypted(const cStringObj& text, ISettingsStringEncryptor* encryptor) {
    if (!encryptor) return zul::eInvalidArgument;
    try {
        zul::blob_t bytes = MakeZeroingBlob();
        ScopedWipe wipeBytes(bytes);
        if (!DecodeStoredText(text, bytes)) return 1;
        // NoteLoadedSensitiveData takes 0 as the answer for protected text. Failure codes and the
        // 1 returned above are non-zero, so neither is read as protected.
        return static_cast<zul::result_t>(static_cast<std::uint32_t>(encryptor->IsEncrypted(bytes)));
    } catch (...) {
        return zul::TraceCurrentException();
    }
}

// Sorts a stored text into Plain, Readable or Unreadable, which decides what the transform
// functions do with it. Decoding is a first filter: a password such as "abcd" is valid base64 too
// and gives three bytes, so the encryptor has to judge them. On a failure code state stays as the
// caller set it.
zul::result_t ClassifyStoredSecret(const cStringObj& text, ISettingsStringEncryptor* encryptor, SecretState& state) {
    if (!encryptor) return zul::eInvalidArgument;
    try {
        zul::blob_t bytes = MakeZeroingBlob();
        ScopedWipe wipeBytes(bytes);
        if (!DecodeStoredText(text, bytes)) {
            state = SecretState::Plain;
            return zul::sOk;
        }
        return ClassifySecretBlob(bytes, encryptor, state);
    } catch (...) {
        return zul::TraceCurrentException();
    }
}

// Shared by text passwords, once decoded, and byte passwords. A failure of the encryptor is
// returned with state left alone, so the result must be checked before state is used.
zul::result_t ClassifySecretBlob(const zul::blob_t& bytes, ISettingsStringEncryptor* encryptor, SecretState& state) {
    if (!encryptor) return zul::eInvalidArgument;
    try {
        const zul::result_t answer = encryptor->IsEncrypted(bytes);
        if (zul::Failed(answer)) return answer;
        state = ClassifySecretBytes(bytes.data(), bytes.size(), static_cast<std::uint32_t>(answer));
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException();
    }
}

namespace {

// Replaces the plaintext by the unpadded base64 of its encrypted bytes. The text is written last,
// so a refused encryption leaves the plaintext in it for the caller to wipe or replace. The
// encryptor is not checked for null here, because ClassifyStoredSecret has refused a null one
// before.
zul::result_t EncryptInPlace(cStringObj& text, ISettingsStringEncryptor* encryptor) {
    try {
        zul::blob_t bytes = MakeZeroingBlob();
        ScopedWipe wipeBytes(bytes);
        ExportNarrow(text, bytes);
        // An empty password stays empty. Encrypting it could turn a field without a password into
        // one that looks set.
        if (bytes.empty()) return zul::sOk;
        const zul::result_t rc = encryptor->Encrypt(bytes, &kParams);
        if (zul::Failed(rc)) return rc;
        const zul::string8_t stored = EncodeStoredForm(bytes.data(), bytes.size());
        const tERROR e = SetNarrow(text, reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
        if (tessel::Failed(e)) return ts_zul::TesselErrorToZulResult(e);
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException();
    }
}

// The reverse of EncryptInPlace: decode, decrypt in place, write the plaintext back. It runs for
// text classified as Readable, which has decoded once already, so the decoding check is a guard.
// If the decryption fails, text still holds the stored form.
zul::result_t DecryptInPlace(cStringObj& text, ISettingsStringEncryptor* encryptor) {
    try {
        zul::blob_t bytes = MakeZeroingBlob();
        ScopedWipe wipeBytes(bytes);
        if (!DecodeStoredText(text, bytes)) return zul::eInvalidArgument;
        const zul::result_t rc = encryptor->Decrypt(bytes, &kParams);
        if (zul::Failed(rc)) return rc;
        const tERROR e = SetNarrow(text, bytes.data(), bytes.size());
        if (tessel::Failed(e)) return ts_zul::TesselErrorToZulResult(e);
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException();
    }
}

}  // namespace

// Produces the host form: the UTF-16 characters, low byte first, with a closing zero character,
// encrypted through ISensitiveDataEncryptor. The stored form goes through ISettingsStringEncryptor
// instead, so the two must not be mixed up. DecryptSensitiveString relies on this layout.
zul::result_t EncryptSensitiveString(const cStringObj& text, zul::IServiceLocator* serviceLocator, zul::blob_t& out) {
    if (!serviceLocator) return zul::eInvalidArgument;
    try {
        zul::interface_ptr_t<ISensitiveDataEncryptor> encryptor;
        zul::GetInterface(serviceLocator, encryptor);
        ZUL_CHECK_AT(kFile, 140, encryptor.get() != nullptr);
        zul::blob_t plain = MakeZeroingBlob();
        ScopedWipe wipePlain(plain);
        plain.reserve((std::size_t{text.length()} + 1) * 2);
        const char16_t* chars = text.c_str();
        // The loop runs one step past the last character to add the terminator. "Hi" gives 48 00
        // 69 00 00 00, six bytes, which is the (2 + 1) * 2 reserved above; an empty text gives two
        // zero bytes.
        for (std::uint32_t i = 0; i <= text.length(); ++i) {
            const char16_t c = i < text.length() ? chars[i] : u'\0';
            plain.push_back(static_cast<std::uint8_t>(c & 0xff));
            plain.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        const zul::result_t rc = encryptor->EncryptData(plain, out);
        return rc == zul::sOk ? zul::sOk : rc;
    } catch (...) {
        return zul::TraceCurrentException();
    }
}

// The reverse of EncryptSensitiveString. The old text in out is wiped once DecryptData has
// answered sOk; on another answer it is left as it was. Empty plaintext gives an empty string.
zul::result_t DecryptSensitiveString(const zul::blob_t& data, zul::IServiceLocator* serviceLocator, cStringObj& out) {
    if (!serviceLocator) return zul::eInvalidArgument;
    try {
        zul::interface_ptr_t<ISensitiveDataEncryptor> encryptor;
        zul::GetInterface(serviceLocator, encryptor);
        ZUL_CHECK_AT(kFile, 160, encryptor.get() != nullptr);
        zul::blob_t plain = MakeZeroingBlob();
        ScopedWipe wipePlain(plain);
        const zul::result_t rc = encryptor->DecryptData(data.data(), data.data() + data.size(), plain);
        if (rc != zul::sOk) return rc;
        WipeAndClear(out);
        if (plain.empty()) return zul::sOk;
        // Cuts off the closing zero character, or a single odd byte at the end. Six bytes give 5 &
        // ~1 = 4, so two characters; five bytes also give 4; two bytes give 0. Empty plaintext has
        // returned above, as size() - 1 would wrap around to a huge count.
        const std::size_t s = (plain.size() - 1) & ~std::size_t{1};
        zul::string16_t text(ZeroingAllocatorRef());
        ScopedWipe wipeText(text);
        for (std::size_t i = 0; i < s; i += 2) {
            const char16_t c = static_cast<char16_t>(plain.data()[i] | (plain.data()[i + 1] << 8));
            text.append(&c, 1);
        }
        const tERROR e = SetWide(out, text.data(), text.size());
        if (tessel::Failed(e)) return ts_zul::TesselErrorToZulResult(e);
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException();
    }
}

// Registers the field for wiping when the function did not fail; a code such as the decrypt
// function's 1 for clear text comes back as sOk. A failed field is not in the list, so the caller
// has to wipe or restore it. The list holds a bare pointer, which the field must outlive.
zul::result_t ApplyTransform(cStringObj& field, const TransformFunction& function, WipeList& list) {
    const zul::result_t rc = function(field);
    if (zul::Failed(rc)) return rc;
    list.push_back(&field);
    return zul::sOk;
}

// Empties the list after wiping, so a handler may call this on a failure and its exit guard can
// call it again without touching the strings twice.
void WipeStrings(WipeList& list) noexcept {
    for (cStringObj* s : list) WipeString(*s);
    list.clear();
}

namespace detail {

// The function captures the bare encryptor pointer, so it must not be called after the encryptor
// is gone. A null encryptor is noticed at the first call, where ClassifyStoredSecret refuses it.
TransformFunction MakeEncryptFunction(ISettingsStringEncryptor* encryptor) {
    return [encryptor](cStringObj& text) -> zul::result_t {
        SecretState state = SecretState::Plain;
        const zul::result_t r = ClassifyStoredSecret(text, encryptor, state);
        if (zul::Failed(r)) return r;
        // Protected text, ours or not, is never protected a second time.
        return state == SecretState::Plain ? EncryptInPlace(text, encryptor) : zul::sOk;
    };
}

// Clear text is left unchanged, so TransformStringField finds the same bytes before and after and
// keeps nothing for it. The captured pointer has the same lifetime rule as in MakeEncryptFunction.
TransformFunction MakeDecryptFunction(ISettingsStringEncryptor* encryptor) {
    return [encryptor](cStringObj& text) -> zul::result_t {
        SecretState state = SecretState::Plain;
        const zul::result_t r = ClassifyStoredSecret(text, encryptor, state);
        if (zul::Failed(r)) return r;
        switch (state) {
            case SecretState::Readable:
                return DecryptInPlace(text, encryptor);
            case SecretState::Unreadable:
                // Protected text that this host cannot open is no password: it fails like a
                // refused decryption, so the field is emptied and its stored text kept.
                return kUnreadableSecret;
            case SecretState::Plain:
                break;
        }
        return 1;  // clear text of an older save: readable as it is
    };
}

// Needs no encryptor and does not look at what the text holds, so protected and clear text are
// emptied alike.
TransformFunction MakeClearFunction() {
    return [](cStringObj& text) -> zul::result_t {
        WipeAndClear(text);
        return zul::sOk;
    };
}

namespace {

// Wipes the registered strings of a handler's lists however it is left.
struct WipeListsOnExit {
    // A null slot is skipped, which lets a handler with one list use the same guard. The guard has
    // to be declared after the lists and the strings they point to: locals are destroyed in
    // reverse order, so it then runs while both still exist.
    WipeList* lists[2];
    ~WipeListsOnExit() {
        for (WipeList* l : lists)
            if (l) WipeStrings(*l);
    }
};

// What a failed transform of one sensitive field (a product string or a byte password) leaves:
// the failure traced; after a failed encryption of a field with a kept stored value, that value
// (the new one cannot be protected), else the field wiped; after a failed decryption, the stored
// text kept as failed on load. The failure statistics count it.
template <class Field>
void FailFieldTransform(zul::IServiceLocator* sl, zul::ITracer* tracer, const char* prefix, const char* name,
                        zul::result_t rc, Field& field, SensitiveField id, TransformType type,
                        const PreservedSensitiveData::Entry* kept, const zul::blob_t& stored,
                        PreservedSensitiveData* preserved) {
    compat_storage::TraceLine(tracer, zul::trace_level::kException, prefix, name,
                              " transform is failed, result: ", compat_storage::TraceResult{rc});
    // Restoring the kept text makes the save write the last protected value instead of the new
    // plaintext. Without a kept entry the field is emptied, since plaintext must not reach the
    // store.
    if (type == TransformType::Encrypt && kept) {
        Restore(field, *kept);
    } else {
        WipeField(field);
    }
    // Keep erases the entry that kept may point to, so kept must not be read after this. An empty
    // stored text is not kept: it gives nothing to restore and would replace an older entry.
    if (type == TransformType::Decrypt && preserved && !stored.empty())
        preserved->Keep(id, stored.data(), stored.size(), true);
    ProcessDataTransformationFail(sl, type);
}

// One password string of a handler's working copy.
void TransformStringField(zul::IServiceLocator* sl, zul::ITracer* tracer, const char* prefix, cStringObj& field,
                          const char* name, SensitiveField id, TransformType type, const TransformFunction& function,
                          WipeList& list, PreservedSensitiveData* preserved) {
    zul::blob_t stored = MakeZeroingBlob();
    ScopedWipe wipeStored(stored);
    // Taken before the transform, which overwrites the field; afterwards these bytes are needed to
    // keep the protected text and to tell whether anything changed.
    ExportNarrow(field, stored);

    const PreservedSensitiveData::Entry* kept = preserved ? preserved->Find(id) : nullptr;
    if (type == TransformType::Encrypt && kept && kept->failedOnLoad && field.empty()) {
        // Nobody gave the field a value since its stored text failed to decrypt: that text is
        // written back as stored, never transformed again.
        Restore(field, *kept);
        return;
    }

    // A failure is settled inside this method and not returned, so the handler still assigns its
    // copy to the record, with this field emptied or restored.
    const zul::result_t rc = ApplyTransform(field, function, list);
    if (zul::Failed(rc)) {
        WipeStrings(list);
        FailFieldTransform(sl, tracer, prefix, name, rc, field, id, type, kept, stored, preserved);
        return;
    }
    if (type == TransformType::Decrypt && preserved) {
        zul::blob_t now = MakeZeroingBlob();
        ScopedWipe wipeNow(now);
        ExportNarrow(field, now);
        // A changed field held protected text: remember it for a failed encryption at save. An
        // unchanged field says nothing: a policy passes a second decryption on load, which sees
        // the plaintext or the emptied field of the first and must not forget what it kept.
        if (!stored.empty() && !SameBytes(stored, now)) preserved->Keep(id, stored.data(), stored.size(), false);
    }
}

}  // namespace

// Transforms both passwords in a copy and assigns it back at the end, so a failing copy leaves the
// record as it was. A record of another type is a success with nothing done. A password that fails
// does not fail the call; a failed assignment of the copy does.
zul::result_t TransformProxySettings(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                     TransformType type, const TransformFunction& function,
                                     PreservedSensitiveData* preserved) {
    ProxySettings* target = tessel::RecordCast<ProxySettings>(&record);
    if (!target) return zul::sOk;
    zul::interface_ptr_t<zul::ITracer> tracerHolder;
    zul::ITracer* tracer = TracerOf(serviceLocator, tracerHolder);
    const char* typeName = TransformTypeName(static_cast<std::uint32_t>(type));
    compat_storage::TraceLine(tracer, zul::trace_level::kCall, kProxyPrefix, ": begin. type: ", typeName);

    ProxySettings copy;
    // Each password has a list of its own. TransformStringField wipes the whole list on a failure,
    // so with a shared one a failing second password would wipe the first, already transformed,
    // and the record would get it back empty.
    WipeList proxyList;
    WipeList userList;
    WipeListsOnExit wipeLists{{&proxyList, &userList}};
    ScopedWipe wipeCopyProxy(copy.m_strProxyPassword);
    ScopedWipe wipeCopyUser(copy.m_strUserDefinedProxyPassword);
    const tERROR ce = copy.Assign(*target);
    if (tessel::Failed(ce)) return ts_zul::TesselErrorToZulResult(ce);

    TransformStringField(serviceLocator, tracer, kProxyPrefix, copy.m_strProxyPassword, "m_strProxyPassword",
                         SensitiveField::ProxyPassword, type, function, proxyList, preserved);
    TransformStringField(serviceLocator, tracer, kProxyPrefix, copy.m_strUserDefinedProxyPassword,
                         "m_strUserDefinedProxyPassword", SensitiveField::UserDefinedProxyPassword, type, function,
                         userList, preserved);

    // The record's own texts are overwritten before they are replaced.
    WipeString(target->m_strProxyPassword);
    WipeString(target->m_strUserDefinedProxyPassword);
    const tERROR ae = target->Assign(copy);
    compat_storage::TraceLine(tracer, zul::trace_level::kCall, kProxyPrefix, ": end");
    if (tessel::Failed(ae)) return ts_zul::TesselErrorToZulResult(ae);
    return zul::sOk;
}

// Works like TransformProxySettings but copies just the password, not the whole record.
// TransformRecord calls it for Decrypt and Clear and skips it for Encrypt.
zul::result_t TransformMailPassword(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                   TransformType type, const TransformFunction& function,
                                   PreservedSensitiveData* preserved) {
    ProductSettings* target = tessel::RecordCast<ProductSettings>(&record);
    if (!target) return zul::sOk;
    zul::interface_ptr_t<zul::ITracer> tracerHolder;
    zul::ITracer* tracer = TracerOf(serviceLocator, tracerHolder);
    compat_storage::TraceLine(tracer, zul::trace_level::kCall, kMailPrefix, ": begin. type: ",
                              TransformTypeName(static_cast<std::uint32_t>(type)));
    // Declared before the list: a registered string outlives the wiping of its list.
    cStringObj copy;
    ScopedWipe wipeCopy(copy);
    WipeList list;
    WipeListsOnExit wipeList{{&list, nullptr}};
    const tERROR ce = copy.assign(target->m_strMailPassword, 0, tessel::cSTRING_WHOLE);
    if (tessel::Failed(ce)) return ts_zul::TesselErrorToZulResult(ce);
    TransformStringField(serviceLocator, tracer, kMailPrefix, copy, "m_strMailPassword", SensitiveField::MailPassword,
                         type, function, list, preserved);
    WipeString(target->m_strMailPassword);
    const tERROR ae = target->m_strMailPassword.assign(copy, 0, tessel::cSTRING_WHOLE);
    compat_storage::TraceLine(tracer, zul::trace_level::kCall, kMailPrefix, ": end");
    if (tessel::Failed(ae)) return ts_zul::TesselErrorToZulResult(ae);
    return zul::sOk;
}

// Handles the account password that sits in the profile data itself, next to the settings and not
// inside them, so TransformRecord calls it before it goes on to those settings.
zul::result_t TransformTaskAccount(zul::IServiceLocator* serviceLocator, cTmProfileData& data, TransformType type,
                                   const TransformFunction& function, PreservedSensitiveData* preserved) {
    cStringObj& password = data.m_record161400.m_text104;
    // Most profiles run under no account of their own: nothing to trace for them.
    const PreservedSensitiveData::Entry* kept = preserved ? preserved->Find(SensitiveField::TaskAccountPassword) : nullptr;
    // An empty password still matters when an entry is kept: after a failed load the field is
    // empty, and the save has to put the stored text back.
    if (password.empty() && !kept) return zul::sOk;
    zul::interface_ptr_t<zul::ITracer> tracerHolder;
    zul::ITracer* tracer = TracerOf(serviceLocator, tracerHolder);
    cStringObj copy;
    ScopedWipe wipeCopy(copy);
    WipeList list;
    WipeListsOnExit wipeList{{&list, nullptr}};
    const tERROR ce = copy.assign(password, 0, tessel::cSTRING_WHOLE);
    if (tessel::Failed(ce)) return ts_zul::TesselErrorToZulResult(ce);
    TransformStringField(serviceLocator, tracer, kAccountPrefix, copy, "accountPassword",
                         SensitiveField::TaskAccountPassword, type, function, list, preserved);
    WipeString(password);
    const tERROR ae = password.assign(copy, 0, tessel::cSTRING_WHOLE);
    if (tessel::Failed(ae)) return ts_zul::TesselErrorToZulResult(ae);
    return zul::sOk;
}

// The client password has two forms in this record: clientPKSPasswordTesvaOriginal holds the
// stored text, clientPKSPasswordEncrypted the host form. Decrypt opens the stored text into the
// local V and encrypts that into the host form. Encrypt goes the other way and rebuilds the stored
// text from the host form, because a changed password shows up there. The kept entry remembers
// both forms, to tell a changed password from an untouched one.
zul::result_t TransformProductSyslogReportingSettings(zul::IServiceLocator* serviceLocator,
                                                      zul::SerializableObject& record, TransformType type,
                                                      const TransformFunction& function,
                                                      PreservedSensitiveData* preserved) {
    ProductSyslogReportingSettings* target = tessel::RecordCast<ProductSyslogReportingSettings>(&record);
    if (!target) return zul::sOk;
    zul::interface_ptr_t<zul::ITracer> tracerHolder;
    zul::ITracer* tracer = TracerOf(serviceLocator, tracerHolder);
    const char* typeName = TransformTypeName(static_cast<std::uint32_t>(type));

    zul::ScopeTracer scope;
    compat_storage::BeginScope(scope, tracer, kSyslogPrefix, "type: ", typeName);

    ProductSyslogReportingSettings copy;
    // Declared before the list: a registered string outlives the wiping of its list.
    cStringObj V;
    ScopedWipe wipeV(V);
    WipeList list;
    WipeListsOnExit wipeLists{{&list, nullptr}};
    ScopedWipe wipeCopyO(copy.clientPKSPasswordTesvaOriginal);
    const tERROR ce = copy.Assign(*target);
    if (tessel::Failed(ce)) return ts_zul::TesselErrorToZulResult(ce);
    cStringObj& O = copy.clientPKSPasswordTesvaOriginal;
    zul::blob_t& E = copy.clientPKSPasswordEncrypted;
    const SensitiveField id = SensitiveField::SyslogClientPassword;

    if (type == TransformType::Decrypt) {
        zul::blob_t stored = MakeZeroingBlob();
        ScopedWipe wipeStored(stored);
        ExportNarrow(O, stored);
        // The function works in place, so it gets V. O keeps the text it was loaded with, and V,
        // once registered, is wiped by the guard on exit.
        V.assign(O, 0, tessel::cSTRING_WHOLE);
        zul::result_t rc = ApplyTransform(V, function, list);
        if (zul::Failed(rc)) {
            compat_storage::TraceLine(
                tracer, zul::trace_level::kException, kSyslogPrefix,
                "clientPKSPasswordTesvaOriginal transform is failed, result: ", compat_storage::TraceResult{rc});
            WipeStrings(list);
            WipeAndClear(V);
            // E is still the host form the record came with. If the save finds the same one, no
            // new password was set and the stored text is written back.
            if (preserved && !stored.empty()) preserved->Keep(id, stored.data(), stored.size(), true, &E);
            ProcessDataTransformationFail(serviceLocator, TransformType::Decrypt);
        } else {
            rc = EncryptSensitiveString(V, serviceLocator, E);
            if (zul::Failed(rc)) {
                WipeStrings(list);
                // The stored text is kept for the save: the load could not give the converters
                // the host's form, which is no reason to lose the password.
                if (preserved && !stored.empty()) preserved->Keep(id, stored.data(), stored.size(), true, &E);
                WipeAndClear(O);
                compat_storage::TraceLine(
                    tracer, zul::trace_level::kException, kSyslogPrefix,
                    "EncryptSensitiveString is failed, result: ", compat_storage::TraceResult{rc});
                ProcessDataTransformationFail(serviceLocator, TransformType::Decrypt);
            } else if (preserved) {
                if (!stored.empty())
                    preserved->Keep(id, stored.data(), stored.size(), false, &E);
                else
                    // A second decryption after a failed first one: the host form is new, the
                    // kept stored text stays.
                    preserved->UpdateHostForm(id, E);
            }
        }
    } else if (type == TransformType::Encrypt) {
        const PreservedSensitiveData::Entry* kept = preserved ? preserved->Find(id) : nullptr;
        // What the record holds in O before the save rebuilds it: without a kept entry (the load
        // did not transform this record) it is the text the record was loaded with.
        zul::blob_t loaded = MakeZeroingBlob();
        ScopedWipe wipeLoaded(loaded);
        ExportNarrow(O, loaded);
        // An entry must be kept, the host form must equal the kept one, and that form must be of
        // no use, because the load failed or because it is empty. With an equal, non-empty form
        // from a good load the other branch runs and protects the password afresh; with a
        // different one it protects the new password.
        if (kept && SameBytes(kept->hostForm, E) && (kept->failedOnLoad || E.empty())) {
            // The password was not changed since the load, and its host form cannot give it back
            // (its stored text failed to load, or the record came without one): keep that text.
            Restore(O, *kept);
        } else {
            // The load gave the record no host form, so nobody changed the password: O keeps its
            // text. The function below still protects it should it not be stored text.
            const bool noHostForm = !kept && E.empty() && !loaded.empty();
            zul::result_t rc = noHostForm ? zul::sOk : DecryptSensitiveString(E, serviceLocator, O);
            if (zul::Failed(rc)) {
                WipeStrings(list);
                if (kept)
                    Restore(O, *kept);
                else
                    // The host form cannot be read: O keeps what it was loaded with; plaintext
                    // there is protected below or emptied.
                    SetNarrow(O, loaded.data(), loaded.size());
                compat_storage::TraceLine(
                    tracer, zul::trace_level::kException, kSyslogPrefix,
                    "DecryptSensitiveString is failed, result: ", compat_storage::TraceResult{rc});
                ProcessDataTransformationFail(serviceLocator, TransformType::Encrypt);
            }
            // Runs after a failed host decryption too: O then holds the kept text, which the
            // encrypt function leaves alone once it is recognised as protected, or the loaded
            // text, which is protected if it is plaintext. rc is reused, so the earlier failure
            // does not end the handler.
            rc = ApplyTransform(O, function, list);
            if (zul::Failed(rc)) {
                compat_storage::TraceLine(
                    tracer, zul::trace_level::kException, kSyslogPrefix,
                    "clientPKSPasswordTesvaOriginal transform is failed, result: ", compat_storage::TraceResult{rc});
                WipeStrings(list);
                // O may hold plaintext at this point, so it is replaced by the kept text or
                // emptied, not left as it is.
                if (kept)
                    Restore(O, *kept);
                else
                    WipeAndClear(O);
                ProcessDataTransformationFail(serviceLocator, TransformType::Encrypt);
            }
        }
    }

    WipeString(target->clientPKSPasswordTesvaOriginal);
    const tERROR ae = target->Assign(copy);
    compat_storage::TraceLine(tracer, zul::trace_level::kCall, kSyslogPrefix, ": end");
    if (tessel::Failed(ae)) return ts_zul::TesselErrorToZulResult(ae);
    return zul::sOk;
}

}  // namespace detail

// Keeps the syslog password's stored text and host form as loaded, without decrypting anything, so
// that a later save has something to fall back on. It accepts the settings themselves or a profile
// that holds them and passes over other records. Exceptions are swallowed: the note is an extra
// and must not break a load.
void NoteLoadedSensitiveData(zul::SerializableObject& record, ISettingsStringEncryptor* encryptor,
                             PreservedSensitiveData& preserved) noexcept {
    try {
        zul::SerializableObject* settings = &record;
        if (cTmProfile* profile = tessel::RecordCast<cTmProfile>(&record)) settings = profile->m_data.settings();
        if (!settings || !settings->isBasedOn(ProductSyslogReportingSettings::kSerId)) return;
        auto* syslog = tessel::RecordCast<ProductSyslogReportingSettings>(settings);
        const SensitiveField id = SensitiveField::SyslogClientPassword;
        // An existing entry may come from a decryption and carry failedOnLoad; replacing it would
        // lose that flag.
        if (!syslog || preserved.Find(id)) return;
        // Plaintext is never kept: a save protects it or empties the field.
        if (IsSensitiveStringEncrypted(syslog->clientPKSPasswordTesvaOriginal, encryptor) != 0) return;
        zul::blob_t stored = MakeZeroingBlob();
        ScopedWipe wipeStored(stored);
        ExportNarrow(syslog->clientPKSPasswordTesvaOriginal, stored);
        // failedOnLoad is false because no decryption was tried. The save then writes this text
        // back directly when the host form was empty and still is.
        if (!stored.empty()) preserved.Keep(id, stored.data(), stored.size(), false, &syslog->clientPKSPasswordEncrypted);
    } catch (...) {
        // Without the note a save falls back to what the record itself shows.
    }
}

namespace detail {

// Finds the handler by trying one record type after another and calls itself for containers, so a
// whole profile tree or a single settings record can be passed in. function serves text passwords
// and encryptor byte passwords; both have to fit type. The first failure code ends the walk, and
// records already visited stay transformed. A record that matches no branch is a success.
zul::result_t TransformRecord(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record, TransformType type,
                              const TransformFunction& function, PreservedSensitiveData* preserved,
                              ISettingsStringEncryptor* encryptor) {
    if (cTmProfileTree* tree = tessel::RecordCast<cTmProfileTree>(&record)) {
        // A profile that is missing or has no settings is skipped. Settings met again in the
        // search below go through a second time; the encrypt and decrypt functions leave text
        // already in the wanted form alone.
        for (const char* name : kWalkProfiles) {
            cTmProfileTree* profile = tree->FindProfile(name, 1);
            if (profile && profile->m_profile.m_data.settings()) {
                const zul::result_t rc =
                    TransformRecord(serviceLocator, *profile->m_profile.m_data.settings(), type, function, preserved, encryptor);
                if (zul::Failed(rc)) return rc;
            }
        }
        std::vector<zul::SerializableObject*> found;
        // A std::function, because the lambda calls itself by name through a reference. It just
        // gathers the matches, so no record changes while the tree is still being walked.
        std::function<void(cTmProfileTree&)> collect = [&](cTmProfileTree& t) {
            zul::SerializableObject* s = t.m_profile.m_data.settings();
            if (s && s->isBasedOn(kWalkSettingsSerId)) found.push_back(s);
            for (std::uint32_t i = 0; i < t.ChildCount(); ++i)
                if (cTmProfileTree* child = t.Child(i)) collect(*child);
        };
        collect(*tree);
        for (zul::SerializableObject* s : found) {
            const zul::result_t rc = TransformRecord(serviceLocator, *s, type, function, preserved, encryptor);
            if (zul::Failed(rc)) return rc;
        }
        return zul::sOk;
    }
    if (cTmProfile* profile = tessel::RecordCast<cTmProfile>(&record)) {
        const zul::result_t rc = TransformTaskAccount(serviceLocator, profile->m_data, type, function, preserved);
        if (zul::Failed(rc)) return rc;
        zul::SerializableObject* s = profile->m_data.settings();
        return s ? TransformRecord(serviceLocator, *s, type, function, preserved, encryptor) : zul::sOk;
    }
    // A node is handled before its children, depth first: own account password, own settings, then
    // each child through this same method.
    if (cTmRecordNode* node = tessel::RecordCast<cTmRecordNode>(&record)) {
        const zul::result_t arc = TransformTaskAccount(serviceLocator, node->m_data, type, function, preserved);
        if (zul::Failed(arc)) return arc;
        if (zul::SerializableObject* s = node->m_data.settings()) {
            const zul::result_t rc = TransformRecord(serviceLocator, *s, type, function, preserved, encryptor);
            if (zul::Failed(rc)) return rc;
        }
        for (cTmRecordNode& child : node->m_children) {
            const zul::result_t rc = TransformRecord(serviceLocator, *child.object(), type, function, preserved, encryptor);
            if (zul::Failed(rc)) return rc;
        }
        return zul::sOk;
    }
    if (cTmProfileData* data = tessel::RecordCast<cTmProfileData>(&record)) {
        const zul::result_t rc = TransformTaskAccount(serviceLocator, *data, type, function, preserved);
        if (zul::Failed(rc)) return rc;
        zul::SerializableObject* s = data->settings();
        return s ? TransformRecord(serviceLocator, *s, type, function, preserved, encryptor) : zul::sOk;
    }
    if (ProductSettings* product = tessel::RecordCast<ProductSettings>(&record)) {
        const zul::result_t rc =
            TransformProxySettings(serviceLocator, *product->m_proxy.object(), type, function, preserved);
        if (zul::Failed(rc)) return rc;
        // The "Product" profile's save hook stores the mail password in the UI's protected form.
        if (type == TransformType::Encrypt) return zul::sOk;
        return TransformMailPassword(serviceLocator, record, type, function, preserved);
    }
    // The handlers for byte passwords take the encryptor and not the function, because the
    // function works on strings and would apply the text encoding. The syslog password is a text
    // and takes the function.
    if (record.isBasedOn(ProductPlavoSettings::kSerId))
        return TransformPlavoSettings(serviceLocator, record, type, encryptor, preserved);
    if (record.isBasedOn(ProductSyslogReportingSettings::kSerId))
        return TransformProductSyslogReportingSettings(serviceLocator, record, type, function, preserved);
    if (record.isBasedOn(cSandboxStandaloneSettings::kSerId) || record.isBasedOn(cSandboxServerSettings::kSerId))
        return TransformSandboxServerSettings(serviceLocator, record, type, encryptor, preserved);
    if (record.isBasedOn(ProductConnectorSettings::kSerId) || record.isBasedOn(ProductTelemetrySettings::kSerId) ||
        record.isBasedOn(TafaConnectorTaskSettings::kSerId))
        return TransformConnectorSettings(serviceLocator, record, type, encryptor, preserved);
    return zul::sOk;
}

namespace {

// The password in place: ciphertext to plaintext (Decrypt) or back (Encrypt). Text already in
// the wanted form is left as it is, so a second pass changes nothing.
zul::result_t TransformPasswordBytes(zul::blob_t& field, TransformType type, ISettingsStringEncryptor* encryptor) {
    if (field.empty()) return zul::sOk;
    SecretState state = SecretState::Plain;
    const zul::result_t classified = ClassifySecretBlob(field, encryptor, state);
    if (zul::Failed(classified)) return classified;
    // Bytes this host cannot open are neither handed out nor protected a second time.
    if (state == SecretState::Unreadable) return type == TransformType::Decrypt ? kUnreadableSecret : zul::sOk;
    const bool encrypted = state == SecretState::Readable;
    // Equal sides mean nothing is left to do: protected bytes on Encrypt (true == true) or plain
    // bytes on Decrypt (false == false). The two mixed cases go on.
    if (encrypted == (type == TransformType::Encrypt)) return zul::sOk;
    // The encryptor changes its argument in place, so it gets a copy; the field is replaced after
    // a success and otherwise keeps its bytes for the caller to deal with.
    zul::blob_t work = MakeZeroingBlob();
    ScopedWipe wipeWork(work);
    work.reserve(field.size());
    work.append(field.data(), field.data() + field.size());
    const zul::result_t rc =
        type == TransformType::Encrypt ? encryptor->Encrypt(work, &kParams) : encryptor->Decrypt(work, &kParams);
    if (zul::Failed(rc)) return rc;
    AssignBytes(field, work.data(), work.size());
    return zul::sOk;
}

// One password kept as bytes (the sandbox's key-store password, the client certificate
// passwords of the connectors and telemetry): made readable on load, protected again on save,
// with the kept stored bytes serving a failed decryption or encryption.
zul::result_t TransformPasswordField(zul::IServiceLocator* serviceLocator, zul::blob_t& field, const char* fieldName,
                                     const char* prefix, SensitiveField id, TransformType type,
                                     ISettingsStringEncryptor* encryptor, PreservedSensitiveData* preserved) {
    // Comes before the encryptor check, because clearing needs no encryptor. Without one, the
    // other directions leave the bytes as they are.
    if (type == TransformType::Clear) {
        Wipe(field);
        return zul::sOk;
    }
    if (!encryptor) return zul::sOk;
    zul::interface_ptr_t<zul::ITracer> tracerHolder;
    zul::ITracer* tracer = TracerOf(serviceLocator, tracerHolder);
    compat_storage::TraceLine(tracer, zul::trace_level::kCall, prefix, ": begin. type: ",
                              TransformTypeName(static_cast<std::uint32_t>(type)));
    const PreservedSensitiveData::Entry* kept = preserved ? preserved->Find(id) : nullptr;

    // The stored bytes before the transform (ciphertext on load), wiped with this scope.
    zul::blob_t stored = MakeZeroingBlob();
    ScopedWipe wipeStored(stored);
    stored.reserve(field.size());
    stored.append(field.data(), field.data() + field.size());

    if (type == TransformType::Encrypt && kept && kept->failedOnLoad && field.empty()) {
        // Nobody gave the password a value since its stored bytes failed to decrypt: they are
        // written back as stored, never transformed again.
        Restore(field, *kept);
        compat_storage::TraceLine(tracer, zul::trace_level::kCall, prefix, ": end");
        return zul::sOk;
    }
    zul::result_t rc = zul::sOk;
    // An exception is turned into a result code so that it takes the same path as a refused
    // transform: field emptied or restored, failure counted, end traced.
    try {
        rc = TransformPasswordBytes(field, type, encryptor);
    } catch (...) {
        rc = zul::TraceCurrentException();
    }
    if (zul::Failed(rc)) {
        FailFieldTransform(serviceLocator, tracer, prefix, fieldName, rc, field, id, type, kept, stored, preserved);
    } else if (type == TransformType::Decrypt && preserved && !stored.empty() &&
               !SameBytes(stored, field)) {
        // Decrypted now: the stored bytes serve a save whose encryption fails.
        preserved->Keep(id, stored.data(), stored.size(), false);
    }
    compat_storage::TraceLine(tracer, zul::trace_level::kCall, prefix, ": end");
    // Success even when the transform failed: the field has been emptied or restored by then, and
    // a failure code would make TransformRecord stop before the remaining records.
    return zul::sOk;
}

}  // namespace

zul::result_t TransformSandboxServerSettings(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                             TransformType type, ISettingsStringEncryptor* encryptor,
                                             PreservedSensitiveData* preserved) {
    // Both record types lead to the same field: the standalone settings hold a server settings
    // object, whose password is then the one transformed.
    cSandboxServerSettings* target = tessel::RecordCast<cSandboxServerSettings>(&record);
    if (cSandboxStandaloneSettings* standalone = tessel::RecordCast<cSandboxStandaloneSettings>(&record))
        target = &standalone->m_serverSettings;
    if (!target) return zul::sOk;
    return TransformPasswordField(serviceLocator, target->m_clientPKSPassword, "m_clientPKSPassword", kSandboxPrefix,
                                  SensitiveField::SandboxClientPKSPassword, type, encryptor, preserved);
}

// Serves three record types, each with its own SensitiveField, so an entry kept for one is not
// restored into another.
zul::result_t TransformConnectorSettings(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                         TransformType type, ISettingsStringEncryptor* encryptor,
                                         PreservedSensitiveData* preserved) {
    if (ProductConnectorSettings* connector = tessel::RecordCast<ProductConnectorSettings>(&record)) {
        return TransformPasswordField(serviceLocator, connector->m_clientCertificatePassword,
                                      "m_clientCertificatePassword", kConnectorPrefix,
                                      SensitiveField::ConnectorClientCertificatePassword, type, encryptor, preserved);
    }
    if (ProductTelemetrySettings* telemetry = tessel::RecordCast<ProductTelemetrySettings>(&record)) {
        return TransformPasswordField(serviceLocator, telemetry->m_clientCertificatePassword,
                                      "m_clientCertificatePassword", kTelemetryPrefix,
                                      SensitiveField::TelemetryClientCertificatePassword, type, encryptor, preserved);
    }
    if (TafaConnectorTaskSettings* ndr = tessel::RecordCast<TafaConnectorTaskSettings>(&record)) {
        return TransformPasswordField(serviceLocator, ndr->m_clientPksPassword, "m_clientPksPassword",
                                      kNdrConnectorPrefix, SensitiveField::NdrClientPksPassword, type, encryptor,
                                      preserved);
    }
    return zul::sOk;
}

zul::result_t TransformPlavoSettings(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                     TransformType type, ISettingsStringEncryptor* encryptor,
                                     PreservedSensitiveData* preserved) {
    ProductPlavoSettings* plavo = tessel::RecordCast<ProductPlavoSettings>(&record);
    if (!plavo) return zul::sOk;
    return TransformPasswordField(serviceLocator, plavo->m_credentials.m_password, "m_password", kPlavoPrefix,
                                  SensitiveField::PlavoPassword, type, encryptor, preserved);
}

// Failure statistics.

namespace {

constexpr char kStatisticPrefix[] = "cryptoutils\t[ product::cryptoutils::detail::WriteTransformFailStatistic ] : ";
constexpr char kFailPrefix[] = "cryptoutils\t[ product::cryptoutils::detail::ProcessDataTransformationFail ] : ";

constexpr std::uint32_t kDecryptFailMsgClass = 0xF35C70CB;
constexpr std::uint32_t kDecryptFailMsgId = 0x100B;

ZUL_SHARED_GATE(VariantTypeGate)

void WriteTransformFailStatistic(zul::IServiceLocator* sl, zul::ITracer* tracer, TransformType type) {
    // Each direction has its own count and date, so the two kinds of failure can be told apart; a
    // type other than Decrypt goes to the encryption pair.
    const bool decrypt = type == TransformType::Decrypt;
    const char* countKey = decrypt ? "DecryptSensitiveDataFailCount" : "EncryptSensitiveDataFailCount";
    const char* dateKey = decrypt ? "DecryptSensitiveDataFailDate" : "EncryptSensitiveDataFailDate";

    zul::ScopeTracer scope;
    compat_storage::BeginScope(scope, tracer, kStatisticPrefix, "type: ",
                               TransformTypeName(static_cast<std::uint32_t>(type)));

    zul::interface_ptr_t<IPersistentData> data;
    ZUL_ASSERT_TEXT(sl != nullptr, "sl && iface");
    const zul::result_t lookup = sl ? sl->GetInterface(IPersistentData::kIid, 0, data.put()) : zul::eInvalidArgument;
    // Throws, because ProcessDataTransformationFail catches and traces what goes wrong here. A
    // lookup that succeeds but hands out no interface is reported as eNoInterface, since its own
    // code would say success.
    if (zul::Failed(lookup) || !data) {
        throw zul::detail::CheckResultFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 101,
                                             zul::Failed(lookup) ? lookup : zul::eNoInterface)
            << "cryptoutils\t[ product::cryptoutils::detail::WriteTransformFailStatistic ] : Cannot get "
               "IPersistentData";
    }

    platform::FILETIME now;
    platform::GetSystemTimeAsFileTime(&now);
    // The widening to 64 bits has to come before the shift: a high part of 1 and a low part of 2
    // give 0x100000002.
    const std::uint64_t fileTime = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    const zul::types::variant_t date(zul::FileTimeToText(fileTime));
    ZUL_CHECK_RESULT_AT(kFile, 106, data->Set(dateKey, date));

    // Starts at zero so that a missing key, which the not-found codes below let through, counts as
    // no failures so far and the first one is stored as 1.
    zul::types::variant_t count(std::uint32_t{0});
    const zul::result_t got = data->Get(countKey, count);
    if (got != zul::sOk && got != zul::eNotFound && got != zul::eFileNotFound && got != zul::ePathNotFound) {
        ZUL_CHECK_RESULT_AT(kFile, 108, got);
    }
    // A value stored under another type is converted to a 32-bit number first, so what is written
    // back has the expected type again.
    if (count.get_type() != zul::types::variant_t::kUInt32) {
        ZUL_ASSERT_SHARED(VariantTypeGate(), false, "get_type() == static_cast<valtype_t>(variant_accessor<T>::vt)");
        count.set_u32(count.as_u32());
    }
    count.set_u32(count.as_u32() + 1);
    ZUL_CHECK_RESULT_AT(kFile, 110, data->Set(countKey, count));
}

}  // namespace

// Called while a handler is dealing with a failed password, so it must not add a failure of its
// own: exceptions are traced and dropped. A failed decryption also sends a message through the
// task manager. That step comes first, and if it throws, the statistic is skipped.
void ProcessDataTransformationFail(zul::IServiceLocator* serviceLocator, TransformType type) noexcept {
    zul::interface_ptr_t<zul::ITracer> tracerHolder;
    zul::ITracer* tracer = TracerOf(serviceLocator, tracerHolder);
    try {
        if (type == TransformType::Decrypt) {
            zul::interface_ptr_t<ITaskManagerProvider> provider;
            zul::GetInterface(serviceLocator, provider);
            tessel::cTaskManager* tm = nullptr;
            ZUL_CHECK_RESULT_AT(kFile, 90, provider->GetTaskManager(&tm));
            ZUL_CHECK_AT(kFile, 91, tm != nullptr);
            tm->SendMsg(kDecryptFailMsgClass, kDecryptFailMsgId, nullptr, nullptr, 0);
        }
        WriteTransformFailStatistic(serviceLocator, tracer, type);
    } catch (...) {
        if (tracer)
            zul::TraceCurrentException(tracer, kFailPrefix);
        else
            zul::TraceCurrentException();
    }
}

}  // namespace detail

namespace {

// Builds the function for text passwords from the same encryptor that serves the byte passwords,
// so one walk covers both. A null encryptor is refused before anything is touched; further down,
// byte passwords would pass unchanged as a success.
zul::result_t TransformStrict(zul::IServiceLocator* sl, zul::SerializableObject& record,
                              ISettingsStringEncryptor* encryptor, TransformType type,
                              PreservedSensitiveData* preserved) {
    if (!encryptor) return zul::eInvalidArgument;
    const TransformFunction function = type == TransformType::Decrypt ? detail::MakeDecryptFunction(encryptor)
                                                                      : detail::MakeEncryptFunction(encryptor);
    return detail::TransformRecord(sl, record, type, function, preserved, encryptor);
}

}  // namespace

// The load side. preserved is filled along the way and has to be handed to the
// EncryptStrictSensitiveData call that saves the same record; with null, a later save has no
// stored text to fall back on.
zul::result_t DecryptStrictSensitiveData(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                         ISettingsStringEncryptor* encryptor, PreservedSensitiveData* preserved) {
    return TransformStrict(serviceLocator, record, encryptor, TransformType::Decrypt, preserved);
}

// The save side. Passwords are protected in the record itself, so a caller that goes on using it
// has to decrypt it again or pass a copy. The mail password of ProductSettings is not covered
// here.
zul::result_t EncryptStrictSensitiveData(zul::IServiceLocator* serviceLocator, zul::SerializableObject& record,
                                         ISettingsStringEncryptor* encryptor, PreservedSensitiveData* preserved) {
    return TransformStrict(serviceLocator, record, encryptor, TransformType::Encrypt, preserved);
}

}  // namespace product::cryptoutils
