// The "Product" profile: its proxy password travels base64-encoded while the profile is cached
// (protected for the UI, plain bytes otherwise), and the UI sees the mail password protected.
// The mail password is stored in the proxy password's protected form whatever the settings
// type; a UI save of an older version left it in the UI service's own form, which still reads.
#include <cstdint>
#include <cstring>

#include "product/tessel/storage_records.h"
#include "storage/profile_hooks/profile_hooks.h"
#include "storage/secure_memory.h"
#include "storage/storage_trace.h"
#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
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
        cStringObj& mail = product.m_strMailPassword;
        if (!mail.empty()) {
            // After the decryption above the password is readable, unless an older save left it
            // in the UI's own stored form, which the UI service opens.
            zul::string16_t text = WideCopy(mail);
            cu::ScopedWipe wipeText(text);
            if (IsUiStoredForm(text) && zul::Failed(store.uiDataProtector->TransformString(text, 1))) {
                TraceLine(store.tracer, 600, kLoadHookName,
                          "Clear the password for email notifications as it cannot be decrypted");
                // The stored text is kept: an unchanged password is written back as it was.
                zul::blob_t stored = cu::MakeZeroingBlob();
                cu::ScopedWipe wipeStored(stored);
                cu::ExportNarrow(mail, stored);
                preserved.Keep(cu::SensitiveField::MailPassword, stored.data(), stored.size(), true);
                cu::WipeAndClear(mail);
            } else {
                zul::blob_t protectedBytes = cu::MakeZeroingBlob();
                cu::ScopedWipe wipeProtected(protectedBytes);
                ZUL_CHECK_RESULT_AT(
                    kFacadeFile, 360,
                    store.uiDataProtector->ProtectText(Bytes(text), Bytes(text) + text.size() * 2, protectedBytes));
                zul::string8_t encoded =
                    zul::text::Base64Encode(protectedBytes.data(), protectedBytes.data() + protectedBytes.size());
                cu::ScopedWipe wipeEncoded(encoded);
                cu::SetNarrow(mail, reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size());
            }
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

void OnSave(const ProfileHookContext& store, cTmProfile& profile, const zul::string8_t&,
            cu::PreservedSensitiveData&) {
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
            cu::SetWide(proxy, plain.data(), plain.size());
        }
        cStringObj& mail = product.m_strMailPassword;
        // An empty password whose stored text did not decrypt is written back as stored by the
        // encryption that follows; a password given here goes back readable and is protected
        // there like the proxy password.
        if (!mail.empty()) {
            zul::blob_t text = cu::MakeZeroingBlob();
            cu::ScopedWipe wipeText(text);
            cu::ExportNarrow(mail, text);
            zul::blob_t decoded = zul::text::Base64Decode(reinterpret_cast<const char*>(text.data()),
                                                          reinterpret_cast<const char*>(text.data()) + text.size());
            cu::ScopedWipe wipeDecoded(decoded);
            zul::string16_t plain(cu::ZeroingAllocatorRef());
            cu::ScopedWipe wipePlain(plain);
            ZUL_CHECK_RESULT_AT(
                kFacadeFile, 472,
                store.uiDataProtector->UnprotectText(decoded.data(), decoded.data() + decoded.size(), plain));
            cu::WipeString(mail);
            cu::SetWide(mail, plain.data(), plain.size());
        }
    } else {
        const bool encrypted = cu::IsSensitiveStringEncrypted(proxy, store.encryptor) == 0;
        ZUL_ASSERT_SHARED(
            ProxyAlreadyEncryptedGate(), !encrypted,
            "zul::sOk != product::cryptoutils::IsSensitiveStringEncrypted(proxyPassword, m_encryptor)");
        if (tessel::Failed(cu::SetNarrow(proxy, bytes.data(), bytes.size()))) {
            TraceLine(store.tracer, zul::trace_level::kException,
                      "Conversion from blob_t to plain text cStringObj has been failed");
            cu::WipeAndClear(proxy);
        }
    }
}

}  // namespace

const ProfileTypeHooks kProductProfileHooks = {"Product", &OnLoad, &OnSave, true};

}  // namespace pex_settings_compatibility::profile_hooks
