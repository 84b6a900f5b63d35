// The "Product" profile: its proxy password travels base64-encoded while the profile is cached
// (protected for the UI, plain bytes otherwise), and the UI sees the mail password protected.
// The mail password is stored in the UI data protection's stored form (TransformString) on every
// settings type, the form the product reads: the load opens it, the save protects a clear text
// and keeps one that is protected already. The settings-string encryptor's form that an earlier
// version stored still reads (the strict decryption opens it) and is written in the UI's form by
// the next save; any other text that does not open is an older clear one, readable as it is. A
// text in the UI's form that does not open reads as empty and is written back as stored.
#include <cstdint>
#include <cstring>

#include "bridge/tessel/string.h"
#include "product/tessel/storage_records.h"
#include "storage/profile_hooks/profile_hooks.h"
#include "storage/secure_memory.h"
#include "storage/storage_trace.h"
#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/object.h"
#include "zul/text/base64.h"

namespace pex_settings_compatibility::profile_hooks {

namespace {

namespace cu = product::cryptoutils;
using compat_storage::TraceLine;

ZUL_SHARED_GATE(DecryptOnLoadGate)
ZUL_SHARED_GATE(ProxyAlreadyEncryptedGate)

// The characters of a string as a 16-bit copy on the zeroing allocator.
zul::string16_t WideCopy(const cStringObj& s) {
    return zul::string16_t(s.c_str(), s.c_str() + s.length(), cu::ZeroingAllocatorRef());
}

const std::uint8_t* Bytes(const zul::string16_t& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Whether text is the UI service's stored form: the secret envelope written in hexadecimal.
bool IsUiStoredForm(const zul::string16_t& text) {
    auto digit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        return -1;
    };
    const std::size_t head = sizeof cu::kSecretEnvelopeMark;
    if (text.size() % 2 != 0 || text.size() < cu::kSecretEnvelopeOverhead * 2) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (digit(text.data()[i]) < 0) return false;
    std::uint8_t mark[head];
    for (std::size_t i = 0; i < head; ++i)
        mark[i] = static_cast<std::uint8_t>(digit(text.data()[2 * i]) * 16 + digit(text.data()[2 * i + 1]));
    return std::memcmp(mark, cu::kSecretEnvelopeMark, head) == 0;
}

// The UI data protection: the store's for the UI settings type, else the host's, looked up for
// the call (a host without it fails the call: the mail password can be neither read nor stored).
IUiDataProtector& UiProtection(const ProfileHookContext& store, zul::interface_ptr_t<IUiDataProtector>& holder) {
    if (store.uiDataProtector) return *store.uiDataProtector;
    zul::GetInterface(store.serviceLocator, holder);
    ZUL_CHECK_AT(kFacadeFile, 440, holder.raw() != nullptr);
    return *holder.raw();
}

// The mail password made readable for the request. A text that TransformString (1) opens is
// replaced by its plaintext; one in the UI's stored form that does not open is emptied, traced,
// and its stored text kept for the save; any other text is readable as it is.
void OpenMailPassword(const ProfileHookContext& store, cStringObj& mail, cu::PreservedSensitiveData& preserved) {
    if (mail.empty()) return;
    zul::interface_ptr_t<IUiDataProtector> holder;
    IUiDataProtector& ui = UiProtection(store, holder);
    zul::string16_t text = WideCopy(mail);
    cu::ScopedWipe wipeText(text);
    if (!zul::Failed(ui.TransformString(text, 1))) {
        cu::WipeString(mail);
        ZUL_CHECK_AT(kFacadeFile, 441, !tessel::Failed(cu::SetWide(mail, text.data(), text.size())));
        return;
    }
    zul::string16_t stored16 = WideCopy(mail);
    cu::ScopedWipe wipeStored16(stored16);
    if (!IsUiStoredForm(stored16)) return;
    TraceLine(store.tracer, 600, kLoadHookName, "Clear the password for email notifications as it cannot be decrypted");
    // The stored text is kept: an unchanged password is written back as it was.
    zul::blob_t stored = cu::MakeZeroingBlob();
    cu::ScopedWipe wipeStored(stored);
    cu::ExportNarrow(mail, stored);
    preserved.Keep(cu::SensitiveField::MailPassword, stored.data(), stored.size(), true);
    cu::WipeAndClear(mail);
}

// The readable mail password protected for storing with TransformString (0), which must answer 0.
void ProtectMailPassword(IUiDataProtector& ui, cStringObj& mail, zul::string16_t& plain) {
    const zul::result_t rc = ui.TransformString(plain, 0);
    ZUL_CHECK_RESULT_AT(kFacadeFile, 475, rc == zul::sOk ? zul::sOk : zul::Failed(rc) ? rc : zul::eUnexpected);
    cu::WipeString(mail);
    ZUL_CHECK_AT(kFacadeFile, 476, !tessel::Failed(cu::SetWide(mail, plain.data(), plain.size())));
}

// Whether a mail password given for storing is protected already: TransformString (1) opens it,
// or it carries the UI's or the encryptor's envelope (protected text is never protected twice).
bool IsProtectedMailPassword(const ProfileHookContext& store, IUiDataProtector& ui, const cStringObj& mail) {
    zul::string16_t text = WideCopy(mail);
    cu::ScopedWipe wipeText(text);
    if (IsUiStoredForm(text) || !zul::Failed(ui.TransformString(text, 1))) return true;
    cu::SecretState state = cu::SecretState::Plain;
    return store.encryptor && zul::Succeeded(cu::ClassifyStoredSecret(mail, store.encryptor, state)) &&
           state != cu::SecretState::Plain;
}

// The mail password as the save stores it: in the UI's stored form, or the kept stored text of a
// password that did not open and was left empty.
void StoreMailPassword(const ProfileHookContext& store, cStringObj& mail, cu::PreservedSensitiveData& preserved) {
    if (mail.empty()) {
        const cu::PreservedSensitiveData::Entry* kept = preserved.Find(cu::SensitiveField::MailPassword);
        if (kept && kept->failedOnLoad)
            cu::SetNarrow(mail, reinterpret_cast<const std::uint8_t*>(kept->storedText.data()),
                          kept->storedText.size());
        return;
    }
    zul::interface_ptr_t<IUiDataProtector> holder;
    IUiDataProtector& ui = UiProtection(store, holder);
    if (store.settingsType == SettingsType::UI) {
        // The UI hands the password protected for it, as the load gave it.
        zul::blob_t text = cu::MakeZeroingBlob();
        cu::ScopedWipe wipeText(text);
        cu::ExportNarrow(mail, text);
        zul::blob_t decoded = zul::text::Base64Decode(reinterpret_cast<const char*>(text.data()),
                                                      reinterpret_cast<const char*>(text.data()) + text.size());
        cu::ScopedWipe wipeDecoded(decoded);
        zul::string16_t plain(cu::ZeroingAllocatorRef());
        cu::ScopedWipe wipePlain(plain);
        ZUL_CHECK_RESULT_AT(kFacadeFile, 472, ui.UnprotectText(decoded.data(), decoded.data() + decoded.size(), plain));
        ProtectMailPassword(ui, mail, plain);
        return;
    }
    if (IsProtectedMailPassword(store, ui, mail)) return;
    zul::string16_t plain = WideCopy(mail);
    cu::ScopedWipe wipePlain(plain);
    ProtectMailPassword(ui, mail, plain);
}

void OnLoad(const ProfileHookContext& store, cTmProfile& profile, const zul::string8_t&) {
    zul::SerializableObject* settings = profile.m_data.settings();
    ZUL_CHECK_AT(kFacadeFile, 330, settings && settings->isBasedOn(ProductSettings::kSerId));
    cu::PreservedSensitiveData& preserved = store.preservedFor(profile);
    const zul::result_t rc =
        cu::DecryptStrictSensitiveData(store.serviceLocator, *settings, store.encryptor, &preserved);
    ZUL_ASSERT_SHARED(DecryptOnLoadGate(), zul::Succeeded(rc),
                      "(ZUL_SUCCEEDED(product::cryptoutils::DecryptStrictSensitiveData(store.serviceLocator, "
                      "*settings, m_encryptor)))");
    auto& product = *reinterpret_cast<ProductSettings*>(settings);
    cStringObj& proxy = product.m_proxy.m_strProxyPassword;
    cStringObj& mail = product.m_strMailPassword;
    OpenMailPassword(store, mail, preserved);
    zul::blob_t bytes = cu::MakeZeroingBlob();
    cu::ScopedWipe wipeBytes(bytes);
    if (store.settingsType == SettingsType::UI) {
        if (!proxy.empty()) {
            zul::string16_t plain = WideCopy(proxy);
            cu::ScopedWipe wipePlain(plain);
            const zul::result_t prc =
                store.uiDataProtector->ProtectText(Bytes(plain), Bytes(plain) + plain.size() * 2, bytes);
            ZUL_CHECK_RESULT_AT(kFacadeFile, 345, prc);
            cu::WipeString(proxy);
        }
        if (!mail.empty()) {
            zul::string16_t text = WideCopy(mail);
            cu::ScopedWipe wipeText(text);
            zul::blob_t protectedBytes = cu::MakeZeroingBlob();
            cu::ScopedWipe wipeProtected(protectedBytes);
            ZUL_CHECK_RESULT_AT(
                kFacadeFile, 360,
                store.uiDataProtector->ProtectText(Bytes(text), Bytes(text) + text.size() * 2, protectedBytes));
            zul::string8_t encoded =
                zul::text::Base64Encode(protectedBytes.data(), protectedBytes.data() + protectedBytes.size());
            cu::ScopedWipe wipeEncoded(encoded);
            cu::WipeString(mail);
            cu::SetNarrow(mail, reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size());
        }
    } else if (!cu::ExportNarrow(proxy, bytes)) {
        TraceLine(store.tracer, zul::trace_level::kException,
                  "Conversion from cStringObj to blob_t has been failed");
    }
    // Built in place: a moved-from temporary would keep short text in its inline buffer.
    auto encode = [&]() -> zul::string8_t {
        try {
            if (!bytes.empty()) return zul::text::Base64Encode(bytes.data(), bytes.data() + bytes.size());
        } catch (...) {
            zul::TraceCurrentException(store.tracer,
                                       "Conversion from blob_t to base64 encoded cStringObj has been failed");
        }
        return zul::string8_t();
    };
    zul::string8_t encoded = encode();
    cu::ScopedWipe wipeEncoded(encoded);
    cu::SetNarrow(proxy, reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size());
}

// A proxy password is a product string, which ends at its first zero: one that holds a zero is
// refused naming the field, never stored cut short.
template <class Char>
void RequireWholeProxyPassword(const zul::SerializableObject* settings, const cStringObj& proxy, const Char* text,
                               std::size_t length) {
    const std::size_t zero = tessel::FindZeroCharacter(text, length);
    if (zero != length) tessel::ThrowTextNotStorable(tessel::ProductFieldName(settings, &proxy).c_str(), zero);
}

void OnSave(const ProfileHookContext& store, cTmProfile& profile, const zul::string8_t&,
            cu::PreservedSensitiveData& preserved) {
    zul::SerializableObject* settings = profile.m_data.settings();
    ZUL_CHECK_AT(kFacadeFile, 432, settings && settings->isBasedOn(ProductSettings::kSerId));
    auto& product = *reinterpret_cast<ProductSettings*>(settings);
    cStringObj& proxy = product.m_proxy.m_strProxyPassword;
    zul::blob_t bytes = cu::MakeZeroingBlob();
    cu::ScopedWipe wipeBytes(bytes);
    {
        zul::blob_t text = cu::MakeZeroingBlob();
        cu::ScopedWipe wipeText(text);
        cu::ExportNarrow(proxy, text);
        try {
            zul::blob_t decoded = zul::text::Base64Decode(reinterpret_cast<const char*>(text.data()),
                                                          reinterpret_cast<const char*>(text.data()) + text.size());
            cu::ScopedWipe wipeDecoded(decoded);
            bytes.append(decoded.data(), decoded.data() + decoded.size());
        } catch (...) {
            zul::TraceCurrentException(store.tracer,
                                       "Conversion from base64 encoded cStringObj to blob_t has been failed");
        }
    }
    if (store.settingsType == SettingsType::UI) {
        if (!proxy.empty()) {
            zul::string16_t plain(cu::ZeroingAllocatorRef());
            cu::ScopedWipe wipePlain(plain);
            ZUL_CHECK_RESULT_AT(kFacadeFile, 455,
                                store.uiDataProtector->UnprotectText(bytes.data(), bytes.data() + bytes.size(), plain));
            RequireWholeProxyPassword(settings, proxy, plain.data(), plain.size());
            cu::SetWide(proxy, plain.data(), plain.size());
        }
    } else {
        const bool encrypted = cu::IsSensitiveStringEncrypted(proxy, store.encryptor) == 0;
        ZUL_ASSERT_SHARED(
            ProxyAlreadyEncryptedGate(), !encrypted,
            "zul::sOk != product::cryptoutils::IsSensitiveStringEncrypted(proxyPassword, m_encryptor)");
        RequireWholeProxyPassword(settings, proxy, reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (tessel::Failed(cu::SetNarrow(proxy, bytes.data(), bytes.size()))) {
            TraceLine(store.tracer, zul::trace_level::kException,
                      "Conversion from blob_t to plain text cStringObj has been failed");
            cu::WipeAndClear(proxy);
        }
    }
    // The strict encryption that follows leaves the mail password alone.
    StoreMailPassword(store, product.m_strMailPassword, preserved);
}

}  // namespace

const ProfileTypeHooks kProductProfileHooks = {"Product", &OnLoad, &OnSave, true};

}  // namespace pex_settings_compatibility::profile_hooks
