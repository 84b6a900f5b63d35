// The "Product" profile: its proxy password travels base64-encoded while the profile is cached
// (protected for the UI, plain bytes otherwise), and the UI sees the mail password protected.
#include <cstdint>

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
            zul::string16_t text = WideCopy(mail);
            cu::ScopedWipe wipeText(text);
            if (zul::Failed(store.uiDataProtector->TransformString(text, 1))) {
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
                preserved.Forget(cu::SensitiveField::MailPassword);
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
            cu::SetWide(proxy, plain.data(), plain.size());
        }
        cStringObj& mail = product.m_strMailPassword;
        const cu::PreservedSensitiveData::Entry* kept = preserved.Find(cu::SensitiveField::MailPassword);
        if (mail.empty() && kept && kept->failedOnLoad) {
            // Not changed since its stored text failed to decrypt: written back as stored.
            cu::SetNarrow(mail, reinterpret_cast<const std::uint8_t*>(kept->storedText.data()),
                          kept->storedText.size());
        } else if (!mail.empty()) {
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
            const zul::result_t trc = store.uiDataProtector->TransformString(plain, 0);
            ZUL_CHECK_RESULT_AT(kFacadeFile, 474,
                                trc == zul::sOk ? zul::sOk : (zul::Failed(trc) ? trc : zul::eUnexpected));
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

const ProfileTypeHooks kProductProfileHooks = {"Product", &OnLoad, &OnSave};

}  // namespace pex_settings_compatibility::profile_hooks
