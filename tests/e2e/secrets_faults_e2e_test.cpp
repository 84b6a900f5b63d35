// Stored secrets that are not in the host's protected form, through the loaded module over the
// bundled sample store: a password an older save left in clear still reads and the next save
// protects it; a protected password this host cannot open (made under another key) reads as
// empty, is traced once without its text, and an apply that leaves it as it was read writes it
// back exactly as stored, never protected a second time. The e-mail notification password is
// protected by the UI data protection (its TransformString form), and the settings-string
// encryptor's form an earlier version stored it in still reads.
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "compat_host_process.h"
#include "host_contract/task_settings.h"
#include "host/meta/struct_serializer.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/profile_store/profile_store.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "host/tessel/tessel_text.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "meta/zul_struct_to_json.h"
#include "policy_host_test.h"
#include "product/detection/connector_records.h"
#include "product/detection/plavo_records.h"
#include "product/threat/sandbox_records.h"
#include "storage/product_cryptoutils.h"

namespace {

namespace pex = pex_settings_compatibility;
namespace cu = product::cryptoutils;
using pex::SettingsType;

constexpr cu::SensitiveStringParams kParams{1, cu::kSensitiveStringPurpose, 0};

enum class Form { Text, Bytes };
// Which of the host's services protects a field at rest.
enum class Protection { Encryptor, UiStoredForm };

// A stored secret field of the sample store: where it is kept, and where a read shows it.
struct StoredSecret {
    const char* name;
    const char* profile;
    Form stored;  // a string in the stored text form, or bytes
    std::function<cStringObj&(cTmProfile&)> text;
    std::function<zul::blob_t&(cTmProfile&)> bytes;
    const char* failedLine;  // the trace of a field that does not decrypt
    std::uint32_t kind;      // read through WebApi; 0 for a task
    const char* task;
    std::vector<Json::Value> path;  // in the read's JSON
    Form shown;
    Protection protection = Protection::Encryptor;
    std::uint32_t failedLevel = 300;  // the level of failedLine
};

template <class R>
R& Settings(cTmProfile& p) {
    R* r = tessel::RecordCast<R>(p.m_data.settings());
    if (!r) throw std::runtime_error("the profile holds another record");
    return *r;
}

const std::vector<StoredSecret>& StoredSecrets() {
    static const std::vector<StoredSecret> secrets = {
        {"proxy password", "Product", Form::Text,
         [](cTmProfile& p) -> cStringObj& { return Settings<ProductSettings>(p).m_proxy.m_strProxyPassword; }, nullptr,
         "m_strProxyPassword transform is failed", 0x1d3e35bd, nullptr, {"proxy", "userPassword", "ZRPRSS_Val"},
         Form::Bytes},
        {"e-mail notification password", "Product", Form::Text,
         [](cTmProfile& p) -> cStringObj& { return Settings<ProductSettings>(p).m_strMailPassword; }, nullptr,
         "Clear the password for email notifications as it cannot be decrypted", 0x1d3e35bd, nullptr,
         {"notifications", "email", "userPassword", "ZRPRSS_Val"}, Form::Text, Protection::UiStoredForm, 600},
        {"task account password", "Scan_Objects", Form::Text,
         [](cTmProfile& p) -> cStringObj& { return p.m_data.m_record161400.m_text104; }, nullptr,
         "accountPassword transform is failed", 0, "9ffcb323@ods@Scan_Objects", {"accountPassword"}, Form::Text},
        {"sandbox client key-store password", "SandboxStandalone", Form::Bytes, nullptr,
         [](cTmProfile& p) -> zul::blob_t& {
             return Settings<cSandboxStandaloneSettings>(p).m_serverSettings.m_clientPKSPassword;
         },
         "m_clientPKSPassword transform is failed", 0x2864267d, nullptr,
         {"standaloneSandboxSettings", "serverSettings", "clientPKSPassword", "ZRPRSS_Val"}, Form::Bytes},
        {"connector client certificate password", "VemoConnector", Form::Bytes, nullptr,
         [](cTmProfile& p) -> zul::blob_t& { return Settings<ProductConnectorSettings>(p).m_clientCertificatePassword; },
         "m_clientCertificatePassword transform is failed", 0x9f144e84, nullptr, {"clientPKSPassword", "ZRPRSS_Val"},
         Form::Bytes},
        {"light agent password", "PLAVO", Form::Bytes, nullptr,
         [](cTmProfile& p) -> zul::blob_t& { return Settings<ProductPlavoSettings>(p).m_credentials.m_password; },
         "m_password transform is failed", 0x6772249f, nullptr, {"dwixPassword", "ZRPRSS_Val"}, Form::Bytes},
    };
    return secrets;
}

zul::blob_t BlobOf(const std::string& bytes) {
    zul::blob_t out;
    out.append(reinterpret_cast<const std::uint8_t*>(bytes.data()),
               reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
    return out;
}

std::string Base64(const std::string& bytes) {
    return host::EncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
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

const Json::Value* At(const Json::Value& root, const std::vector<Json::Value>& path) {
    const Json::Value* v = &root;
    for (const Json::Value& step : path) {
        if (step.isString()) {
            if (!v->isObject() || !v->isMember(step.asString())) return nullptr;
            v = &(*v)[step.asString()];
        } else {
            if (!v->isArray() || v->size() <= step.asUInt()) return nullptr;
            v = &(*v)[step.asUInt()];
        }
    }
    return v;
}

class SecretsFaultsTest : public e2e::PolicyHostTest {
protected:
    // Another host's encryptor and UI data protection: their own random keys.
    host::Ref<host::storage::SettingsStringEncryptor> foreign = host::MakeRef<host::storage::SettingsStringEncryptor>();
    host::Ref<host::storage::UiDataProtector> foreignUi = host::MakeRef<host::storage::UiDataProtector>();

    void SetUp() override {
        RegisterTaskDescriptors();
        LoadSampleStore();
    }
    cTmProfile& Profile(const char* name) {
        cTmProfileTree* tree = tm.Find(name);
        if (!tree) throw std::runtime_error(std::string("no profile ") + name);
        return tree->m_profile;
    }

    // The field's stored bytes (a string's narrow text) as they are in the task manager.
    std::string Stored(const StoredSecret& s) {
        cTmProfile& p = Profile(s.profile);
        if (s.stored == Form::Text) return host::tessel_text::ToUtf8(s.text(p));
        const zul::blob_t& b = s.bytes(p);
        return std::string(b.data(), b.data() + b.size());
    }
    void Plant(const StoredSecret& s, const std::string& stored) {
        cTmProfile& p = Profile(s.profile);
        if (s.stored == Form::Text) {
            ASSERT_EQ(s.text(p).assign(stored.c_str(), tessel::cCP_ANSI), 0u);
        } else {
            s.bytes(p) = BlobOf(stored);
        }
    }
    // The protected form of plain under another host's key, as the field keeps it.
    std::string ForeignForm(const StoredSecret& s, const std::string& plain) {
        if (s.protection == Protection::UiStoredForm) return UiStoredForm(*foreignUi, plain);
        return ProtectedBy(*foreign, s, plain);
    }
    static std::string UiStoredForm(host::storage::UiDataProtector& by, const std::string& plain) {
        const zul::string16_t text = by.StoredForm(std::u16string(plain.begin(), plain.end()));
        return std::string(text.begin(), text.end());
    }
    // The protected form of plain under an encryptor, as the field keeps it.
    std::string ProtectedBy(host::storage::SettingsStringEncryptor& by, const StoredSecret& s, const std::string& plain) {
        if (s.stored == Form::Text) {
            cStringObj text;
            EXPECT_EQ(text.assign(plain.c_str(), tessel::cCP_ANSI), 0u);
            EXPECT_EQ(cu::detail::MakeEncryptFunction(&by)(text), 0);
            return host::tessel_text::ToUtf8(text);
        }
        zul::blob_t bytes = BlobOf(plain);
        EXPECT_EQ(by.Encrypt(bytes, &kParams), 0u);
        return std::string(bytes.data(), bytes.data() + bytes.size());
    }
    // The plaintext of a stored form under this host's protection of the field; empty when it
    // does not open.
    std::string Opened(const StoredSecret& s, const std::string& stored) {
        if (s.protection == Protection::UiStoredForm) {
            const std::u16string wide(stored.begin(), stored.end());
            zul::string16_t text(wide.data(), wide.data() + wide.size());
            if (uiProtector->TransformString(text, 1) != 0) return {};
            return std::string(text.begin(), text.end());
        }
        if (s.stored == Form::Text) {
            cStringObj text;
            EXPECT_EQ(text.assign(stored.c_str(), tessel::cCP_ANSI), 0u);
            if (cu::IsSensitiveStringEncrypted(text, encryptor.get()) != 0) return {};
            EXPECT_EQ(cu::detail::MakeDecryptFunction(encryptor.get())(text), 0);
            return host::tessel_text::ToUtf8(text);
        }
        zul::blob_t bytes = BlobOf(stored);
        if (encryptor->Decrypt(bytes, &kParams) != 0u) return {};
        return std::string(bytes.data(), bytes.data() + bytes.size());
    }

    zul::anydescrptr_t Read(const StoredSecret& s) {
        zul::anydescrptr_t out;
        const zul::result_t rc =
            s.task ? Facade().GetTaskSettings(s.task, out) : Facade().GetSettings(s.kind, out, SettingsType::WebApi);
        EXPECT_EQ(rc, 0u) << Failures();
        return out;
    }
    zul::result_t Apply(const StoredSecret& s, const zul::anydescrptr_t& settings) {
        return s.task ? Facade().ApplyTaskSettings(s.task, settings) : Facade().ApplySettings(settings, SettingsType::WebApi);
    }
    // What the read shows for the field, as the structure's JSON writes it.
    std::string Shown(const StoredSecret& s, const zul::anydescrptr_t& read) {
        const Json::Value parsed = Parse(Json(read));
        const Json::Value* v = At(parsed, s.path);
        EXPECT_NE(v, nullptr) << "the read has no such field";
        return v && v->isString() ? v->asString() : std::string("<not a text>");
    }
    std::string AsShown(const StoredSecret& s, const std::string& plain) {
        return s.shown == Form::Bytes ? Base64(plain) : plain;
    }
    // A copy of the read with the field set to plain.
    zul::anydescrptr_t WithValue(const StoredSecret& s, const zul::anydescrptr_t& read, const std::string& plain) {
        Json::Value value = Parse(Json(read));
        Json::Value* leaf = &value;
        for (const Json::Value& step : s.path) leaf = step.isString() ? &(*leaf)[step.asString()] : &(*leaf)[step.asUInt()];
        *leaf = AsShown(s, plain);
        zul::anydescrptr_t changed(meta->Peek(read.GetSerId()), allocator.get());
        changed.copy(read);
        EXPECT_EQ(serializer->Deserialize(Write(value), changed), 0u);
        return changed;
    }
    std::size_t CountLines(std::uint32_t level, const std::string& text) const {
        std::size_t n = 0;
        for (const std::string& line : tracer->Texts(level)) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

// The issue's own example is among the older texts: text that is no protected envelope is what
// an older save left in clear, whatever it looks like.
TEST_F(SecretsFaultsTest, APasswordAnOlderSaveLeftInClearStillReadsAndTheNextSaveProtectsIt) {
    for (const StoredSecret& s : StoredSecrets()) {
        SCOPED_TRACE(s.name);
        for (const std::string& clear : {std::string("OlderClear-") + s.profile, std::string("@@not-a-ciphertext@@")}) {
            SCOPED_TRACE(clear);
            Plant(s, clear);
            const zul::anydescrptr_t read = Read(s);
            ASSERT_FALSE(read.empty());
            EXPECT_EQ(Shown(s, read), AsShown(s, clear));
            ASSERT_EQ(Apply(s, read), 0u) << Failures();
            const std::string saved = Stored(s);
            EXPECT_EQ(saved.find(clear), std::string::npos);
            EXPECT_EQ(Opened(s, saved), clear);
            EXPECT_EQ(Shown(s, Read(s)), AsShown(s, clear));
        }
    }
}

TEST_F(SecretsFaultsTest, APasswordThisHostCannotOpenReadsEmptyAndAnUnchangedApplyKeepsItAsStored) {
    for (const StoredSecret& s : StoredSecrets()) {
        SCOPED_TRACE(s.name);
        const std::string plain = std::string("ForeignSecret-") + s.profile;
        const std::string foreignForm = ForeignForm(s, plain);
        ASSERT_TRUE(Opened(s, foreignForm).empty()) << "the two hosts share a key";
        Plant(s, foreignForm);

        const std::size_t before = CountLines(s.failedLevel, s.failedLine);
        const zul::anydescrptr_t read = Read(s);
        ASSERT_FALSE(read.empty());
        // Not handed out: neither the stored bytes nor anything else.
        EXPECT_EQ(Shown(s, read), "");
        EXPECT_EQ(CountLines(s.failedLevel, s.failedLine), before + 1) << Failures();

        ASSERT_EQ(Apply(s, read), 0u) << Failures();
        // Written back exactly as stored: not lost, and not protected a second time.
        EXPECT_EQ(Stored(s), foreignForm);

        // A value given by an apply replaces it, protected under this host's key.
        ASSERT_EQ(Apply(s, WithValue(s, Read(s), "NewValue-1")), 0u) << Failures();
        EXPECT_EQ(Opened(s, Stored(s)), "NewValue-1");
        for (const auto& line : tracer->Lines()) {
            EXPECT_EQ(line.text.find(plain), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("NewValue-1"), std::string::npos) << line.text;
        }
    }
}

// The e-mail notification password that an earlier version stored in the settings-string
// encryptor's form: this host's reads as the password and the next save stores it in the UI's
// form; another host's reads as empty, traced once, and an unchanged apply writes it back as
// stored.
TEST_F(SecretsFaultsTest, AMailPasswordInTheEncryptorsFormOfAnEarlierVersionStillReads) {
    const StoredSecret& mail = StoredSecrets()[1];
    ASSERT_EQ(std::string(mail.name), "e-mail notification password");
    struct Case {
        const char* name;
        host::storage::SettingsStringEncryptor* by;
        bool opens;
    };
    const Case cases[] = {{"this host's", encryptor.get(), true}, {"another host's", foreign.get(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stored = ProtectedBy(*c.by, mail, "Earlier-Mail");
        Plant(mail, stored);
        const std::size_t before = CountLines(300, "m_strMailPassword transform is failed");
        const zul::anydescrptr_t read = Read(mail);
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(Shown(mail, read), c.opens ? "Earlier-Mail" : "");
        EXPECT_EQ(CountLines(300, "m_strMailPassword transform is failed"), before + (c.opens ? 0 : 1));
        ASSERT_EQ(Apply(mail, read), 0u) << Failures();
        if (c.opens) {
            EXPECT_EQ(Opened(mail, Stored(mail)), "Earlier-Mail");
        } else {
            EXPECT_EQ(Stored(mail), stored);
        }
    }
    for (const auto& line : tracer->Lines()) EXPECT_EQ(line.text.find("Earlier-Mail"), std::string::npos) << line.text;
}

}  // namespace
