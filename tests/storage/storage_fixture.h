#pragma once
// The profile store over the host stand-in: a Tessel root bound as g_root with the storage
// records registered, the Tessel task manager behind the policy-keeping one, a service locator
// with the tracer, both encryptors, the persistent data, the UI protection, the cloud-reputation
// services and the task-manager provider.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "bridge/dependent_profile.h"
#include "bridge/tessel/records.h"
#include "bridge/tessel_result.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tessel/tessel_text.h"
#include "host/tracer.h"
#include "product/tessel/storage_records.h"
#include "storage/legacy_settings_facade.h"
#include "storage/product_cryptoutils.h"
#include "storage/secure_memory.h"
#include "zul/exception_to_result.h"

namespace storage_test {

using pex_settings_compatibility::AllowedProfiles;
using pex_settings_compatibility::KeptProfiles;
using pex_settings_compatibility::KeptProfileSet;
using pex_settings_compatibility::DependentProfile;
using pex_settings_compatibility::LegacySettingsFacade;
using pex_settings_compatibility::SettingsType;

inline zul::string8_t S8(const char* text) { return zul::string8_t(text); }

// The result a public method would return for what fn throws; 0 when it throws nothing.
inline zul::result_t ResultOf(const std::function<void()>& fn) {
    try {
        fn();
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException();
    }
}

// Whether fn fails a check (CheckFailedException, which carries no result code of its own).
inline bool ThrowsCheckFailed(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const zul::CheckFailedException&) {
        return true;
    } catch (...) {
    }
    return false;
}

class StorageTest : public ::testing::Test {
protected:
    host::ReportRecorder reports;
    // Bound before the root is built and released after it is gone: the records that the root's
    // storages keep are destroyed by the root and free their strings through g_root.
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;
    host::TesselTaskManager tessel{root};
    host::storage::PolicyTaskManager tm{tessel};
    host::Ref<host::ServiceLocator> locator{new host::ServiceLocator};
    host::Ref<host::Tracer> tracer{new host::Tracer};
    host::Ref<host::storage::SettingsStringEncryptor> encryptor{new host::storage::SettingsStringEncryptor};
    host::Ref<host::storage::SensitiveDataEncryptor> dataEncryptor{new host::storage::SensitiveDataEncryptor};
    host::Ref<host::storage::PersistentData> persistent{new host::storage::PersistentData};
    host::Ref<host::storage::UiDataProtector> ui{new host::storage::UiDataProtector};
    host::Ref<host::storage::WimAgreementProvider> wimAgreements{new host::storage::WimAgreementProvider};
    host::Ref<host::storage::WimServicesConfirmation> wimConfirmation{new host::storage::WimServicesConfirmation};
    host::Ref<host::storage::TaskManagerProvider> tmProvider{new host::storage::TaskManagerProvider(&tm)};

    StorageTest() {
        for (const tessel::RecordType& type : product::StorageRecordTypes()) root.RegisterRecordType(type);
        locator->Register<zul::ITracer>(tracer.get());
        locator->Register<ISettingsStringEncryptor>(encryptor.get());
        locator->Register<ISensitiveDataEncryptor>(dataEncryptor.get());
        locator->Register<IPersistentData>(persistent.get());
        locator->Register<IUiDataProtector>(ui.get());
        locator->Register<IWimAgreementProvider>(wimAgreements.get());
        locator->Register<IWimServicesConfirmation>(wimConfirmation.get());
        locator->Register<ITaskManagerProvider>(tmProvider.get());
    }

    static std::string Text(const cStringObj& s) { return host::tessel_text::ToUtf8(s); }
    static void Set(cStringObj& s, const char* text) { ASSERT_EQ(s.assign(text, tessel::cCP_ANSI), 0u); }

    static AllowedProfiles Allowed(std::initializer_list<std::pair<const char*, const char*>> entries) {
        AllowedProfiles allowed;
        for (const auto& [name, type] : entries) allowed.emplace(S8(name), DependentProfile(S8(name), S8(type), true));
        return allowed;
    }

    std::unique_ptr<LegacySettingsFacade> MakeStore(SettingsType type, const AllowedProfiles& allowed,
                                                    std::uint8_t create = 1, std::uint32_t level = 3,
                                                    std::optional<DependentProfile> task = std::nullopt) {
        return std::make_unique<LegacySettingsFacade>(locator.get(), type, allowed, &tm, task, std::nullopt, create,
                                                      level);
    }

    // A profile of the task manager with a settings record.
    cTmProfileTree* AddProfile(const char* name, const char* type, const zul::SerializableObject* settings,
                               const char* parent = nullptr) {
        cTmProfileTree* p = tessel.AddProfile(name, type, parent);
        EXPECT_NE(p, nullptr);
        if (p && settings) {
            EXPECT_EQ(tessel.SetSettings(name, *settings), 0u);
        }
        return p;
    }

    template <class T>
    T* SettingsOf(const char* name) {
        cTmProfileTree* p = tessel.Find(name);
        return p ? tessel::RecordCast<T>(p->m_profile.m_data.settings()) : nullptr;
    }

    // The stored form of a plaintext under the fixture's settings-string encryptor.
    std::string Protect(const char* plain) {
        cStringObj s;
        Set(s, plain);
        const auto fn = product::cryptoutils::detail::MakeEncryptFunction(encryptor.get());
        EXPECT_EQ(fn(s), 0);
        return Text(s);
    }
    std::string Unprotect(const std::string& stored) {
        cStringObj s;
        Set(s, stored.c_str());
        const auto fn = product::cryptoutils::detail::MakeDecryptFunction(encryptor.get());
        EXPECT_EQ(fn(s), 0);
        return Text(s);
    }

    // The UI data protection's stored form of an ASCII plaintext (TransformString (0)), and the
    // plaintext of a stored form (TransformString (1)); empty when it does not open.
    std::string UiStored(const std::string& plain) {
        const zul::string16_t stored = ui->StoredForm(std::u16string(plain.begin(), plain.end()));
        return std::string(stored.begin(), stored.end());
    }
    std::string UiOpened(const std::string& stored) {
        const std::u16string wide(stored.begin(), stored.end());
        zul::string16_t text(wide.data(), wide.data() + wide.size());
        if (ui->TransformString(text, 1) != 0) return {};
        std::string out;
        for (const char16_t c : text) out.push_back(static_cast<char>(c));
        return out;
    }

    bool TraceMentions(const std::string& text) const {
        for (const auto& line : tracer->Lines())
            if (line.text.find(text) != std::string::npos) return true;
        return false;
    }
    std::size_t TraceCount(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& line : tracer->Lines()) n += line.text.find(text) != std::string::npos;
        return n;
    }

    std::uint32_t Count(const char* key) const {
        const zul::types::variant_t* v = persistent->Find(key);
        return v ? v->as_u32() : 0;
    }
};

}  // namespace storage_test

namespace storage_test {
// Reading access through the interface, as a reading converter has it.
struct ISettingsStorageReader {
    const pex_settings_compatibility::ISettingsStorage& storage;
    const cTmProfile& operator[](const zul::string8_t& name) const { return storage[name]; }
};
}  // namespace storage_test
