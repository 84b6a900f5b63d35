// The application settings through the loaded module's facade: a filled "Product" profile and the
// trusted zone's two switches read for every settings type that serves the kind, and no secret
// of the structure (proxy and e-mail passwords, password hashes and salts) in any trace line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/tessel/trusted_zone_records_registration.h"
#include "meta/any_ptr.h"
#include "meta/zul_struct_to_json.h"
#include "policy_host_test.h"
#include "product/tessel/storage_records.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "schema/gen/schema/application.h"
#include "storage/product_cryptoutils.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::SettingsType;
using Settings = pex::ApplicationSettings::Settings;

// Every facade call in these tests asks for this id, and the pointers that come back are cast to
// Settings with no further check, so the id and that alias have to change together.
constexpr std::uint32_t kMiscellaneous = 0x1d3e35bdu;
// The order matters to the trace test at the end, which takes its third read (index 2, WebApi) as
// the source for the applies. A type added before it would silently change which structure is
// applied.
constexpr SettingsType kReadTypes[] = {SettingsType::Local, SettingsType::Policy, SettingsType::WebApi, SettingsType::UI,
                                       SettingsType::Console};

// Secrets that are easy to spot in a trace: each is checked in clear.
constexpr char kProxyPassword[] = "Pr0xyS3cret";
// Base64 of kProxyPassword's 11 bytes, which gives 16 characters with one padding sign. It has to
// be computed again whenever that password changes, or the trace search would look for a text that
// can't occur.
constexpr char kProxyPasswordBase64[] = "UHFcnZeSC5BfEBK=";
constexpr char kMailPassword[] = "Ma1lS3cret";
constexpr char kHash[] = "HashOfTheAdm1n";
constexpr char kSalt[] = "SaltOfTheAdm1n";
constexpr char kCustomHash[] = "HashOfTheOperat0r";
constexpr char kCustomSalt[] = "SaltOfTheOperat0r";
constexpr char kMasterHash[] = "HashOfTheMast3r";

// Narrows each UTF-16 unit to one char instead of encoding it, so it gives the right text for
// ASCII only. The values compared through it have to stay ASCII.
std::string Utf8(const zul::string16_t& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) out.push_back(static_cast<char>(s.c_str()[i]));
    return out;
}

// The policies by component type serve the "Policy" settings type.
class AppSettingsE2eTest : public e2e::PolicyHostTest {
protected:
    // Registration runs in the constructor so that the trusted zone records are known before a
    // test body adds a TrustedZoneSettings object.
    AppSettingsE2eTest() { host::RegisterTrustedZoneRecords(root); }
    // A gtest ASSERT returns from the function it stands in, which is why the helpers that use it
    // return void. A failed assign marks the test as failed, but the caller carries on.
    static void SetA(cStringObj& target, const char* text) { ASSERT_EQ(target.assign(text, tessel::cCP_ANSI), 0u); }
    // The stored form of a plaintext under the host's settings-string encryptor.
    void SetProtected(cStringObj& target, const char* plain) {
        // The encrypt function takes just the string and changes it in place, so the plaintext has
        // to be assigned first.
        SetA(target, plain);
        const auto encrypt = product::cryptoutils::detail::MakeEncryptFunction(encryptor.get());
        ASSERT_EQ(encrypt(target), 0);
    }
    // The profile, and a policy of its component type holding the same data.
    void AddWithSettings(const char* name, const char* type, const zul::SerializableObject& settings) {
        cTmProfileTree* profile = tm.AddProfile(name, type);
        ASSERT_NE(profile, nullptr);
        ASSERT_TRUE(tessel::Succeeded(tm.SetSettings(name, settings)));
        cTmRecordNode node;
        ASSERT_EQ(node.m_componentType.assign(type, tessel::cCP_ANSI), 0u);
        ASSERT_EQ(node.m_name.assign(name, tessel::cCP_ANSI), 0u);
        // The data comes from the profile, not from the settings argument, so SetSettings has to
        // run before this. Profile and policy then carry the same values, and one set of
        // expectations serves all the types read.
        ASSERT_EQ(node.m_data.Assign(*profile->m_profile.m_data.object()), 0u);
        ASSERT_EQ(policies.SetPolicy(type, node), 0u);
    }

    // The numbers are chosen so that a conversion shows: several differ from what the facade
    // returns. A stored scan mode of 3 reads as 2, and so does a stored preset type of 3. The port
    // 65535 reads as text. Changing a value here means changing the expectations in the tests that
    // read it.
    void AddFilledProduct() {
        ProductSettings p;
        p.m_selfDefence = 1;
        p.m_cpuUpperLimit = 55;
        p.m_localInterface4 = 1;
        p.m_proxy.m_useProxy = 1;
        // One stored mode feeds two served fields: 5 is expected as authenticationType 1 and
        // authenticationTypeEx 4.
        p.m_proxy.m_authenticationMode = 5;
        p.m_proxy.m_serverPort = 3128;
        SetA(p.m_proxy.m_userAccount, "proxy-user");
        // The store decrypts the stored password into the base64 text of its bytes.
        SetProtected(p.m_proxy.m_strProxyPassword, kProxyPassword);
        // Unlike the proxy password, this one is stored as plain text, and the WebApi read is
        // expected to return the same text.
        SetA(p.m_strMailPassword, kMailPassword);
        p.m_mailNotification.m_smtpServer = zul::string16_t(u"smtp.example.org");
        p.m_syslog.m_primaryPort = 65535;
        p.m_removableDrivesScan.m_scanMode = 3;
        p.m_notifications.m_presetType = 3;
        ProductPasswordProtection& pp = p.m_passwordProtection;
        pp.m_enabled = 1;
        pp.m_areaMask = 0x839u;  // what applying always protects, and saving the settings
        SetA(pp.m_login, "admin");
        SetA(pp.m_passwordHash, kHash);
        SetA(pp.m_passwordSalt, kSalt);
        ProductCustomProtection custom;
        SetA(custom.m_login, "operator");
        SetA(custom.m_passwordHash, kCustomHash);
        SetA(custom.m_passwordSalt, kCustomSalt);
        ASSERT_EQ(pp.m_customProtection.push_back(custom), 0u);
        ProductMasterPassword master;
        // The first test expects this count to come back as creation date 0, so it marks the zero
        // point of the date conversion.
        master.m_creationTime = 5049112320000000000ull;
        SetA(master.m_passwordHash, kMasterHash);
        ASSERT_EQ(p.m_masterPasswords.push_back(master), 0u);
        AddWithSettings("Product", "Product", *p.object());
    }
    // Takes a number rather than a bool because the stored field is one: the tests pass 1 and 2,
    // and 2 must read as enabled too. The other fields of the zone keep their initial values.
    void AddTrustedZone(std::uint8_t advancedDisinfection) {
        TrustedZoneSettings zone;
        zone.m_advancedDisinfection = advancedDisinfection;
        AddWithSettings("TrustedZoneTask", "trusted_zone_task", *zone.object());
    }

    // Joins the trace lines of level 300 and below, the range that includes the level where the
    // conversion error is expected. The text is streamed into assertions so that a failed facade
    // call shows its cause.
    std::string Failures() const {
        std::string out;
        for (const auto& line : tracer->Lines())
            if (line.level <= 300) out += line.text + "\n";
        return out;
    }
    // Returns a copy, so the result outlives the descriptor pointer. A failed read is recorded as
    // a non-fatal failure and gives a default Settings, which lets the caller's checks run on
    // without touching a null pointer.
    Settings Read(SettingsType type) {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetSettings(kMiscellaneous, out, type), 0u) << Failures();
        return out.get() ? *static_cast<const Settings*>(out.get()) : Settings{};
    }

};

TEST_F(AppSettingsE2eTest, EverySettingsTypeThatServesTheKindReadsTheFilledProfiles) {
    AddFilledProduct();
    // The value 2 rather than 1 checks that enableAdvancedDisinfection isn't tied to one
    // particular non-zero value.
    AddTrustedZone(2);
    for (const SettingsType type : kReadTypes) {
        SCOPED_TRACE(static_cast<int>(type));
        const Settings s = Read(type);
        EXPECT_TRUE(s.selfDefense.enableSelfDefence.value);
        EXPECT_EQ(s.performance.cpuUpperLimit.value, 55u);
        EXPECT_TRUE(s.userInteraction.enableLocalInterface.value);
        EXPECT_TRUE(s.operatingMode.enableAdvancedDisinfection.value);
        EXPECT_EQ(static_cast<std::uint32_t>(s.proxy.authenticationType.value), 1u);
        EXPECT_EQ(static_cast<std::uint32_t>(s.proxy.authenticationTypeEx.value), 4u);
        EXPECT_EQ(s.proxy.serverPort.value, 3128u);
        EXPECT_EQ(Utf8(s.syslogReports.primaryPort.value), "65535");
        EXPECT_EQ(static_cast<std::uint32_t>(s.removableDrivesScan.onConnectScanAction.value), 2u);
        EXPECT_EQ(static_cast<std::uint32_t>(s.notifications.presetType.value), 2u);
        EXPECT_EQ(Utf8(s.notifications.email.smtpServer.value), "smtp.example.org");
        EXPECT_EQ(Utf8(s.passwordProtection.login.value), "admin");
        // Fatal on purpose: the next line indexes element 0, which must not happen on an empty
        // list.
        ASSERT_EQ(s.masterPasswords.value.size(), 1u);
        EXPECT_EQ(s.masterPasswords.value[0].passwordCreationDate.value(), 0u);
        // AddFilledProduct puts nothing in this list, so the one entry has to come from defaults.
        EXPECT_EQ(s.notifications.defaultPreset.networkThreatProtection.critical.value.size(), 1u);
    }
    // Outside the user interface the store hands the proxy password decrypted.
    const Settings s = Read(SettingsType::WebApi);
    // The password is served as a sequence of bytes, so it's built from iterators, while the mail
    // password and the hash are UTF-16 strings and go through Utf8. The expected value is the
    // clear password, not the base64 text the store decrypts it into.
    EXPECT_EQ(std::string(s.proxy.userPassword.value.begin(), s.proxy.userPassword.value.end()), kProxyPassword);
    EXPECT_EQ(Utf8(s.notifications.email.userPassword.value), kMailPassword);
    EXPECT_EQ(Utf8(s.passwordProtection.passwordHash.value), kHash);
}

// A filled record read, applied and read again through the facade gives the same structure, and
// a change arrives in the product record.
TEST_F(AppSettingsE2eTest, ReadApplyReadGivesTheSameStructureAndAChangeIsStored) {
    AddFilledProduct();
    AddTrustedZone(1);
    // The types share one store, so each pass starts from what the previous one applied, and a
    // value that drifts on apply shows up in a later pass as well. Policy and UI are left out
    // because they follow their own store rules on apply.
    for (const SettingsType type : {SettingsType::Local, SettingsType::WebApi, SettingsType::Console}) {
        SCOPED_TRACE(static_cast<int>(type));
        zul::anydescrptr_t first;
        ASSERT_EQ(Facade().GetSettings(kMiscellaneous, first, type), 0u) << Failures();
        ASSERT_EQ(Facade().ApplySettings(first, type), 0u) << Failures();
        zul::anydescrptr_t second;
        ASSERT_EQ(Facade().GetSettings(kMiscellaneous, second, type), 0u) << Failures();
        // Serialising both structures compares all the fields the JSON form carries, and a
        // mismatch prints readable text.
        const auto json = [&](const zul::anydescrptr_t& o) {
            const zul::string8_t text = meta::helpers::ToJson(Locator(), o);
            return std::string(text.data(), text.size());
        };
        EXPECT_EQ(json(second), json(first));
    }
    zul::anydescrptr_t changed;
    ASSERT_EQ(Facade().GetSettings(kMiscellaneous, changed, SettingsType::Local), 0u);
    // The edit goes straight into the object that the descriptor pointer owns, so the same pointer
    // can be applied. The value moves from 55 to 25, and the check uses a fresh read, so it can't
    // be satisfied by this object.
    static_cast<Settings*>(changed.get())->performance.cpuUpperLimit.value = 25;
    ASSERT_EQ(Facade().ApplySettings(changed, SettingsType::Local), 0u) << Failures();
    EXPECT_EQ(Read(SettingsType::Local).performance.cpuUpperLimit.value, 25u);
}

// A missing trusted zone profile must not fail the read: its switches come back off and unlocked,
// while self-defence, which the Product profile holds, still reads as on.
TEST_F(AppSettingsE2eTest, WithoutTheTrustedZoneProfileItsSwitchesKeepTheirDefaults) {
    AddFilledProduct();
    const Settings s = Read(SettingsType::Local);
    EXPECT_FALSE(s.operatingMode.enableAdvancedDisinfection.value);
    EXPECT_FALSE(s.operatingMode.enableAdvancedDisinfection.locked);
    EXPECT_FALSE(s.performance.concedeResources.value);
    EXPECT_TRUE(s.selfDefense.enableSelfDefence.value);
}

TEST_F(AppSettingsE2eTest, AValueWithoutACompatibleCounterpartFailsTheReadWithTheConversionCode) {
    ProductSettings p;
    // A stored preset type of 3 converts to 2, but a stored 2 has no counterpart. The whole read
    // then fails: the caller gets the conversion code and an empty pointer, and the trace names
    // the value and the target enum.
    p.m_notifications.m_presetType = 2;
    AddWithSettings("Product", "Product", *p.object());
    zul::anydescrptr_t out;
    EXPECT_EQ(Facade().GetSettings(kMiscellaneous, out, SettingsType::Local), 0x80000151u);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(Traced(300, "Unsupported value \"2\" for conversion[unsigned int -> enum "
                            "pex_settings_compatibility::ApplicationSettings::PresetType]"))
        << Failures();
}

TEST_F(AppSettingsE2eTest, NoTraceLineOfAnyLevelShowsASecretOnAnyTypeOrOperation) {
    AddFilledProduct();
    AddTrustedZone(1);
    // Kept beyond the read loop because the applies below use one of these structures as their
    // source.
    std::vector<zul::anydescrptr_t> read;
    for (const SettingsType type : kReadTypes) {
        zul::anydescrptr_t out;
        ASSERT_EQ(Facade().GetSettings(kMiscellaneous, out, type), 0u) << Failures();
        read.push_back(std::move(out));
    }
    // Each type applies what it read (Policy and UI answer by their own store rules); no trace
    // of the apply shows a secret either.
    for (const SettingsType type : kReadTypes) {
        // A new object is created for each type and filled from the WebApi read, so an apply that
        // changes its input can't affect the next type. That read holds the passwords in clear,
        // which gives a careless dump something to reveal.
        zul::anydescrptr_t copy(meta->Peek(kMiscellaneous), allocator.get());
        *static_cast<Settings*>(copy.get()) = *static_cast<const Settings*>(read[2].get());
        const zul::result_t rc = Facade().ApplySettings(copy, type);
        // Only these three types must accept the structure. For Policy and UI the result code is
        // ignored, and just their trace lines count.
        if (type == SettingsType::Local || type == SettingsType::WebApi || type == SettingsType::Console) {
            EXPECT_EQ(rc, 0u) << static_cast<int>(type) << Failures();
        }
    }
    // Taken after all the reads and applies, so one search covers the lines of both.
    const auto lines = tracer->Lines();
    // Guards against an empty success: with no dumps traced at all, the search for secrets would
    // find nothing and pass. At least one line must carry the hidden-data marker.
    bool dumpsHidden = false;
    for (const auto& line : lines) {
        for (const char* secret :
             {kProxyPassword, kProxyPasswordBase64, kMailPassword, kHash, kSalt, kCustomHash, kCustomSalt, kMasterHash})
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.level << ": " << line.text;
        dumpsHidden = dumpsHidden || line.text.find("<sensitive data was hidden>") != std::string::npos;
    }
    // The manager's dumps were written, in their hidden form.
    EXPECT_TRUE(dumpsHidden);
}

}  // namespace
