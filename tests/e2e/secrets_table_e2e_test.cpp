// Every secret field the module knows, through the loaded module over the bundled sample store:
// each is set to a text of its own by an apply, then carried by every operation that can carry
// it (get and apply for every settings type whose chain holds its kind, the user interface's
// reads by level and level search with its adjustment to each level, task get and apply), with
// every trace level recorded. The text must be in no trace line (the module reports its errors
// there: it hands the host only result codes) and, in clear or as base64, in no saved store. A
// hash, or a value the caller protected already, is stored as it was given; only the traces are
// checked for it.
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compat_host_process.h"
#include "host_contract/task_settings.h"
#include "host/meta/struct_serializer.h"
#include "host/module_services/secure_desktop.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/profile_store/profile_store.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "kinds/supported_settings_entry.h"
#include "meta/zul_struct_to_json.h"
#include "host_contract/compatible_settings_adapter.h"
#include "policy_host_test.h"

namespace {

namespace pex = pex_settings_compatibility;
namespace cl = compatibility_layer;
using pex::SettingsType;

constexpr SettingsType kTypes[] = {SettingsType::Local, SettingsType::Policy, SettingsType::WebApi, SettingsType::UI,
                                   SettingsType::Console};

enum class Form { Text, Bytes };

// One secret field: the kind (or the task) that carries it and where its value sits in the
// compatible structure's JSON (for a task, in the task's JSON form).
struct SecretField {
    const char* name;
    std::uint32_t kind;  // 0 for a task
    const char* task;    // the task id, for a task
    std::vector<Json::Value> path;
    Form form;
    bool storedAsGiven;  // a hash or a caller's ciphertext: kept in the store as given
    // Other values the apply needs so that the field is written (the connector's on-premises
    // copy is written in the on-premises mode only).
    std::vector<std::pair<std::vector<Json::Value>, Json::Value>> alongside = {};
};

const std::vector<SecretField>& SecretFields() {
    static const std::vector<SecretField> fields = {
        {"proxy password", 0x1d3e35bd, nullptr, {"proxy", "userPassword", "ZRPRSS_Val"}, Form::Bytes, false},
        {"e-mail notification password",
         0x1d3e35bd,
         nullptr,
         {"notifications", "email", "userPassword", "ZRPRSS_Val"},
         Form::Text,
         false},
        {"password protection hash", 0x1d3e35bd, nullptr, {"passwordProtection", "passwordHash", "ZRPRSS_Val"},
         Form::Text, true},
        {"password protection salt", 0x1d3e35bd, nullptr, {"passwordProtection", "passwordSalt", "ZRPRSS_Val"},
         Form::Text, true},
        {"sandbox client key-store password",
         0x2864267d,
         nullptr,
         {"standaloneSandboxSettings", "serverSettings", "clientPKSPassword", "ZRPRSS_Val"},
         Form::Bytes,
         false},
        {"cloud connector client certificate password",
         0x9f95960a,
         nullptr,
         {"cloudXdrSettings", "clientPKSPassword", "ZRPRSS_Val"},
         Form::Bytes,
         false},
        {"cloud telemetry client certificate password",
         0x9f95960a,
         nullptr,
         {"cloudXdrSettings", "edrTelemetrySettings", "clientPKSPassword", "ZRPRSS_Val"},
         Form::Bytes,
         false},
        {"connector client certificate password", 0x9f144e84, nullptr, {"clientPKSPassword", "ZRPRSS_Val"},
         Form::Bytes, false},
        {"on-premises connector client certificate password",
         0x9f144e84,
         nullptr,
         {"edrOnPremSettings", "ZRPRSS_Val", 0, "clientPKSPassword"},
         Form::Bytes,
         false,
         {{{"mode", "ZRPRSS_Val"}, 1}, {{"enabled", "ZRPRSS_Val"}, false}}},
        {"on-premises telemetry client certificate password",
         0x9f144e84,
         nullptr,
         {"edrOnPremSettings", "ZRPRSS_Val", 0, "edrTelemetrySettings", "clientPKSPassword"},
         Form::Bytes,
         false,
         {{{"mode", "ZRPRSS_Val"}, 1}, {{"enabled", "ZRPRSS_Val"}, false}}},
        {"NDR client key password", 0xd6003da1, nullptr, {"clientPKSPassword", "ZRPRSS_Val"}, Form::Bytes, false},
        {"SIEM telemetry client certificate password", 0x65f112df, nullptr, {"clientPKSPassword", "ZRPRSS_Val"},
         Form::Bytes, false},
        {"light agent password", 0x6772249f, nullptr, {"dwixPassword", "ZRPRSS_Val"}, Form::Bytes, false},
        {"task account password", 0, "9ffcb323@ods@Scan_Objects", {"accountPassword"}, Form::Text, false},
        {"installation change password",
         0,
         "724eecdc@modifyinst@ModifyInstallation",
         {"settings", "value", "passwordProtectionSettings", "encryptedPassword", "ZRPRSS_Val"},
         Form::Text,
         true},
        {"installation change unlock password",
         0,
         "724eecdc@modifyinst@ModifyInstallation",
         {"settings", "value", "passwordProtectionSettings", "encryptedUnlockPassword", "ZRPRSS_Val"},
         Form::Text,
         true},
        {"server binding password hash", 0, "b772c078@pex_server_binding@PexServerBinding",
         {"settings", "value", "passwordHash", "ZRPRSS_Val"}, Form::Bytes, true},
        {"server binding previous master password", 0, "b772c078@pex_server_binding@PexServerBinding",
         {"settings", "value", "prevMasterPassword", "ZRPRSS_Val"}, Form::Bytes, true},
        {"disk account password",
         0,
         "d132bb71@fde_accounts@DiskAccounts",
         {"settings", "value", "accountCommands", "ZRPRSS_Val", 0, "account", "credentials", "password"},
         Form::Text,
         false},
    };
    return fields;
}

std::string Base64(const std::string& bytes, bool padded) {
    std::string text = host::EncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!padded)
        while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

// The forms in which a leaked secret would show: in clear, and as base64 of its bytes.
std::vector<std::string> LeakForms(const std::string& secret) {
    return {secret, Base64(secret, false)};
}

Json::Value Parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
}

std::string Write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// The value at path, made when missing (objects only); null when an array element is missing.
Json::Value* At(Json::Value& root, const std::vector<Json::Value>& path) {
    Json::Value* v = &root;
    for (const Json::Value& step : path) {
        if (step.isString()) {
            v = &(*v)[step.asString()];
        } else {
            if (!v->isArray() || v->size() <= step.asUInt()) return nullptr;
            v = &(*v)[step.asUInt()];
        }
    }
    return v;
}

class SecretsTableTest : public e2e::PolicyHostTest {
protected:
    host::Ref<host::module_services::SecureDesktop> secureDesktop = host::MakeRef<host::module_services::SecureDesktop>();
    host::profile_store::ProfileStore store;

    void SetUp() override {
        RegisterTaskDescriptors();
        locator->Register<cl::ISecureDesktop>(secureDesktop.get());
        LoadSampleStore(store);
    }
    // Every protection level of the kind's profiles becomes the data they hold now.
    void StoreLevels(std::uint32_t kind) {
        zul::types::vector_t<pex::SupportedSettingsEntry> list;
        ASSERT_EQ(Facade().GetSupportedSettings(list, SettingsType::UI), 0u);
        for (const pex::SupportedSettingsEntry& e : list) {
            if (e.id != kind) continue;
            for (const auto& p : e.dependentProfiles) {
                cTmProfileTree* profile = tm.Find(p.name.c_str());
                if (!profile) continue;
                for (std::uint32_t level : {0u, 1u, 2u, 3u, 0xFFFFFFFEu})
                    ASSERT_EQ(tm.SetLevelSettings(p.name.c_str(), level, profile->m_profile.m_data), 0u);
            }
        }
    }
    std::set<std::uint32_t> Supported(SettingsType type) {
        zul::types::vector_t<pex::SupportedSettingsEntry> list;
        EXPECT_EQ(Facade().GetSupportedSettings(list, type), 0u);
        std::set<std::uint32_t> ids;
        for (const pex::SupportedSettingsEntry& e : list) ids.insert(e.id);
        return ids;
    }
    // A structure of the kind from JSON text.
    zul::anydescrptr_t Structure(std::uint32_t serid, const std::string& text) {
        zul::anydescrptr_t out(meta->Peek(serid), allocator.get());
        EXPECT_EQ(serializer->Deserialize(text, out), 0u);
        return out;
    }
    // Every component type of the sample store, so that the saved form holds every policy a
    // run wrote.
    static std::set<std::string> ComponentTypes() {
        std::set<std::string> types;
        std::function<void(const Json::Value&)> walk = [&](const Json::Value& v) {
            if (v.isObject()) {
                for (const std::string& key : v.getMemberNames()) {
                    if (key == "m_componentType" && v[key].isString()) types.insert(v[key].asString());
                    walk(v[key]);
                }
            } else if (v.isArray()) {
                for (const Json::Value& e : v) walk(e);
            }
        };
        walk(Parse(compat_host_test::ReadFile(compat_host_test::BundledSampleStore())));
        return types;
    }
    // The JSON of the read with the secret put at the field's place; empty when the place is
    // not there.
    std::string WithSecret(const std::string& json, const SecretField& f, const std::string& secret) {
        Json::Value value = Parse(json);
        Json::Value* leaf = At(value, f.path);
        if (!leaf) return {};
        *leaf = f.form == Form::Bytes ? Base64(secret, true) : secret;
        for (const auto& [path, v] : f.alongside)
            if (Json::Value* other = At(value, path)) *other = v;
        return Write(value);
    }
    // Whether the read's JSON carries the secret at the field's place.
    bool Carries(const std::string& json, const SecretField& f, const std::string& secret) {
        Json::Value value = Parse(json);
        const Json::Value* leaf = At(value, f.path);
        if (!leaf || !leaf->isString()) return false;
        return leaf->asString() == (f.form == Form::Bytes ? Base64(secret, true) : secret);
    }

    // Sets the secret through every settings type whose chain holds the kind, and carries it
    // through every read; true when some apply put it in and a read gave it back.
    bool RunKind(const SecretField& f, const std::string& secret) {
        bool carried = false;
        for (const SettingsType type : kTypes) {
            if (!Supported(type).count(f.kind)) continue;
            SCOPED_TRACE(static_cast<int>(type));
            zul::anydescrptr_t read;
            if (Facade().GetSettings(f.kind, read, type) != 0u) continue;
            const std::string text = WithSecret(Json(read), f, secret);
            EXPECT_FALSE(text.empty()) << "no place for the field in the read";
            if (text.empty()) continue;
            const zul::anydescrptr_t changed = Structure(f.kind, text);
            const zul::result_t applied = type == SettingsType::UI ? Adapter().ApplyUnlockedSettings(changed)
                                                                    : Facade().ApplySettings(changed, type);
            if (type == SettingsType::UI) {
                // The user interface's reads by level and its level search (which adjusts the
                // structure to every level) see the secret as well: every level of the kind's
                // profiles holds what the applies stored.
                StoreLevels(f.kind);
                bool readByLevel = false;
                for (std::uint32_t level : {5u, 6u, 7u}) {
                    zul::anydescrptr_t byLevel;
                    if (Adapter().GetSettingsByLevel(f.kind, level, byLevel) == 0u) readByLevel = true;
                }
                EXPECT_TRUE(readByLevel) << Failures();
                std::uint32_t level = 0;
                Adapter().GetLevelBySettings(changed, &level);
            }
            if (applied != 0u) continue;
            zul::anydescrptr_t back;
            const zul::result_t reread = type == SettingsType::UI ? Adapter().GetSettings(f.kind, back)
                                                                   : Facade().GetSettings(f.kind, back, type);
            if (reread == 0u && Carries(Json(back), f, secret)) carried = true;
        }
        return carried;
    }
    bool RunTask(const SecretField& f, const std::string& secret) {
        zul::anydescrptr_t read;
        EXPECT_EQ(Facade().GetTaskSettings(f.task, read), 0u) << Failures();
        if (read.empty()) return false;
        const std::string text = WithSecret(Json(read), f, secret);
        EXPECT_FALSE(text.empty()) << "no place for the field in the read";
        if (text.empty()) return false;
        zul::anydescrptr_t changed(meta->Peek(read.GetSerId()), allocator.get());
        changed.copy(read);
        EXPECT_EQ(serializer->Deserialize(text, changed), 0u);
        EXPECT_EQ(Facade().ApplyTaskSettings(f.task, changed), 0u) << Failures();
        EXPECT_EQ(Adapter().ApplyTaskSettings(f.task, changed), 0u) << Failures();
        zul::anydescrptr_t back;
        EXPECT_EQ(Facade().GetTaskSettings(f.task, back), 0u) << Failures();
        zul::anydescrptr_t viaAdapter;
        EXPECT_EQ(Adapter().GetTaskSettings(f.task, viaAdapter), 0u) << Failures();
        return !back.empty() && Carries(Json(back), f, secret);
    }
};

TEST_F(SecretsTableTest, NoSecretFieldShowsItsTextInATraceOrInTheSavedStore) {
    const auto& fields = SecretFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const SecretField& f = fields[i];
        SCOPED_TRACE(f.name);
        // Unlike anything else in the store or a trace, and different for every field.
        const std::string secret = "Qz7Secret" + std::to_string(i) + "xW";
        const std::size_t before = tracer->Lines().size();
        const bool carried = f.kind ? RunKind(f, secret) : RunTask(f, secret);
        // The field must really carry the text, or the checks below prove nothing. The disk
        // account's password is written nowhere (the task keeps only its encrypted form).
        if (std::string(f.name) != "disk account password") {
            EXPECT_TRUE(carried) << "the secret did not come back from a read\n" << Failures();
        }
        const auto lines = tracer->Lines();
        EXPECT_GT(lines.size(), before);
        for (const auto& line : lines)
            for (const std::string& leak : LeakForms(secret))
                EXPECT_EQ(line.text.find(leak), std::string::npos) << line.level << ": " << line.text;
        if (!f.storedAsGiven) {
            const std::string saved = store.Format(tm, &policies, ComponentTypes());
            for (const std::string& leak : LeakForms(secret))
                EXPECT_EQ(saved.find(leak), std::string::npos) << "the saved store holds " << leak;
        }
    }
}

}  // namespace
