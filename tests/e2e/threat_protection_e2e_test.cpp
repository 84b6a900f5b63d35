// The cloud reputation, sandbox and prevention kinds through the loaded module's facade: a
// filled profile read, a changed structure applied, and read-apply-read giving the same text.
// The requests come as the web API sends them: a local save of an enabled profile also enables
// its container profiles, which this bare profile tree does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/ts_zul_conversion.h"
#include "host/tessel/tessel_text.h"
#include "meta/meta_info.h"
#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/tessel/storage_records.h"
#include "product/threat/prevention_records.h"
#include "product/threat/sandbox_records.h"
#include "schema/gen/schema/network_protection.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::ISettingsCompatibilityFacade;
using pex::SettingsType;

// The tests here edit the object that GetSettings returns in place, after a cast to the structure
// of its kind, and hand the same object back to ApplySettings. Records go in through
// AddWithSettings and are looked at through Stored; both work on the profile tree of the base
// fixture. Where a value is refused, the stored fields must stay as they were. The three ids
// select the kind, so each must be used with the structure type of that kind, as the casts check
// nothing.
constexpr std::uint32_t kWim = 0xff7a5642u;
constexpr std::uint32_t kSandbox = 0x2864267du;
constexpr std::uint32_t kPrevention = 0x53f7ade7u;

class ThreatProtectionE2eTest : public e2e::FacadeHostTest {
protected:
    // Gives back the described object itself, so that a test can change it and apply it again.
    // After a failed read it may be empty, which callers check before they use the pointer.
    zul::anydescrptr_t Read(std::uint32_t id) {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetSettings(id, out, SettingsType::WebApi), 0u);
        return out;
    }
    // Read, apply what was read, read again: the same structure.
    void ExpectReadApplyReadIsStable(std::uint32_t id) {
        const zul::anydescrptr_t first = Read(id);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(Facade().ApplySettings(first, SettingsType::WebApi), 0u);
        // Comparing the texts covers the whole structure without a list of its fields.
        EXPECT_EQ(Json(first), Json(Read(id)));
    }
};

TEST_F(ThreatProtectionE2eTest, TheCloudReputationKindReadsAppliesAndReadsBack) {
    ProductSettings product;
    // Bit 2 reads as the server choice and bit 1 as the proxy choice. 0x10 belongs to neither of
    // them and is there to show that it survives an apply.
    product.m_wimFlags = 0x10u | 2u;
    product.m_cloudAvMode = 1;
    product.m_wimInaccessibleSeverity = 2;
    AddWithSettings("Product", "Product", *product.object());
    cTsWimInfoProviderSettings wim;
    wim.m_requestsAgreement.m_accepted = 1;
    wim.m_settingsRevision = 12;
    AddWithSettings("WimInfoProvider", "wim_info_provider", *wim.object());

    zul::anydescrptr_t read = Read(kWim);
    ASSERT_FALSE(read.empty());
    auto* s = static_cast<pex::Wim::Settings*>(read.get());
    EXPECT_FALSE(s->useWimProxy.value);
    EXPECT_TRUE(s->useZrServers.value);
    EXPECT_EQ(s->settingsRevision.value, 12);
    s->useWimProxy.value = true;
    s->useZrServers.value = false;
    s->wimInaccessibleSeverity.value = pex::Wim::AccessStateSeverity{0};
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    // 0x12 has become 0x11: bit 2 is cleared, bit 1 is set and 0x10 is kept.
    EXPECT_EQ(Stored<ProductSettings>("Product")->m_wimFlags, 0x10u | 1u);
    EXPECT_EQ(Stored<ProductSettings>("Product")->m_wimInaccessibleSeverity, 0u);
    ExpectReadApplyReadIsStable(kWim);

    // A severity without a rule fails the apply and writes nothing.
    zul::anydescrptr_t bad = Read(kWim);
    static_cast<pex::Wim::Settings*>(bad.get())->wimInaccessibleCloudAvModeSeverity.value =
        pex::Wim::AccessStateSeverity{3};
    // A change that could be written, placed beside the refused severity: if the apply had stored
    // a part of the structure, m_cloudAvMode would no longer be 1.
    static_cast<pex::Wim::Settings*>(bad.get())->enableCloudAVMode.value = false;
    EXPECT_EQ(Facade().ApplySettings(bad, SettingsType::WebApi), 0xa07f0001u);
    EXPECT_EQ(Stored<ProductSettings>("Product")->m_cloudAvMode, 1u);
}

// The proxy and server choices share the flag word's one pair of flag bits: a flag either of
// them carries stays on it, and both read back with it.
TEST_F(ThreatProtectionE2eTest, TheCloudReputationChoicesKeepTheFlagsEitherOfThemCarries) {
    ProductSettings product;
    AddWithSettings("Product", "Product", *product.object());
    cTsWimInfoProviderSettings wim;
    AddWithSettings("WimInfoProvider", "wim_info_provider", *wim.object());
    zul::anydescrptr_t read = Read(kWim);
    ASSERT_FALSE(read.empty());
    auto* s = static_cast<pex::Wim::Settings*>(read.get());
    // The first choice carries both flags and the second carries neither, so whatever the second
    // one shows later can only have come from the first.
    s->useWimProxy = {true, true, true};
    s->useZrServers = {false, false, false};
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    const ProductSettings* stored = Stored<ProductSettings>("Product");
    EXPECT_EQ(stored->m_wimFlags, 1u);
    // The flags are looked up by the address of the field inside its record, so the address must
    // be taken from the stored record itself.
    EXPECT_TRUE(ts_zul::IsFieldMandatory(stored->object(), &stored->m_wimFlags));
    EXPECT_TRUE(ts_zul::IsFieldLocked(stored->object(), &stored->m_wimFlags));
    const zul::anydescrptr_t back = Read(kWim);
    const auto* b = static_cast<const pex::Wim::Settings*>(back.get());
    EXPECT_TRUE(b->useWimProxy.mandatory && b->useWimProxy.locked);
    // This choice was applied without either flag. It reads back with both, because the two
    // choices have a single stored field to keep them on.
    EXPECT_TRUE(b->useZrServers.mandatory && b->useZrServers.locked);
}

TEST_F(ThreatProtectionE2eTest, TheSandboxKindKeepsTheKeyStorePasswordEncryptedAndOutOfEveryTrace) {
    cSandboxSettings sandbox;
    sandbox.m_enabled = 1;
    AddWithSettings("Sandbox", "sandbox", *sandbox.object());
    cSandboxStandaloneSettings standalone;
    standalone.m_serverSettings.m_userAgent = zul::string8_t("agent");
    AddWithSettings("SandboxStandalone", "am.standalone_sandbox_task", *standalone.object());

    zul::anydescrptr_t read = Read(kSandbox);
    ASSERT_FALSE(read.empty());
    auto* s = static_cast<pex::Sandbox::Settings*>(read.get());
    EXPECT_TRUE(s->enabled.value);
    s->enabled.value = false;
    s->enableEx1.value = true;
    // The password starts with characters that are easy to search for in the stored bytes and in
    // the trace.
    const std::string password = "Pa55-wordSecretBytes";
    auto& secret = s->standaloneSandboxSettings.serverSettings.clientPKSPassword.value;
    // The field may already hold what the read gave, and the bytes below are appended.
    secret.clear();
    for (const char c : password) secret.push_back(static_cast<std::uint8_t>(c));
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    EXPECT_EQ(tm.Find("Sandbox")->m_profile.m_data.m_enabled, 1u);
    EXPECT_EQ(tm.Find("SandboxStandalone")->m_profile.m_data.m_enabled, 1u);
    // The switch of this kind is the record's own m_enabled. It is 0 now, while both profiles are
    // enabled although the structure said false.
    EXPECT_EQ(Stored<cSandboxSettings>("Sandbox")->m_enabled, 0u);

    const zul::blob_t& stored =
        Stored<cSandboxStandaloneSettings>("SandboxStandalone")->m_serverSettings.m_clientPKSPassword;
    EXPECT_EQ(encryptor->IsEncrypted(stored), 0);
    const std::string storedText(reinterpret_cast<const char*>(stored.data()), stored.size());
    // The plain bytes must not occur anywhere in the stored blob, which is stricter than the blob
    // merely being different from the password.
    EXPECT_EQ(storedText.find(password), std::string::npos);

    const zul::anydescrptr_t back = Read(kSandbox);
    const auto& restored = static_cast<const pex::Sandbox::Settings*>(back.get())
                               ->standaloneSandboxSettings.serverSettings.clientPKSPassword;
    // A read through the facade gives the plain password back, so what was stored can be turned
    // back without loss.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(restored.value.data()), restored.value.size()), password);
    EXPECT_FALSE(static_cast<const pex::Sandbox::Settings*>(back.get())->enabled.value);
    EXPECT_TRUE(static_cast<const pex::Sandbox::Settings*>(back.get())->enableEx1.value);
    // Done before the trace is searched, so the lines of this second round are searched as well.
    ExpectReadApplyReadIsStable(kSandbox);

    // The dumps of the structures are hidden, and no line shows the password.
    EXPECT_TRUE(Traced(700, "<sensitive data was hidden>"));
    for (const std::uint32_t level : {300u, 500u, 600u, 700u, 800u})
        for (const std::string& line : tracer->Texts(level)) EXPECT_EQ(line.find("Pa55"), std::string::npos) << line;
}

TEST_F(ThreatProtectionE2eTest, ThePreventionKindReadsAppliesAndReadsBack) {
    cPreventionSettings prevention;
    product::prevention::BlockedObject object;
    object.objectType = 1;
    // The bytes run from 0x40 to 0x4f, so the hash is a full one and not all zero.
    for (std::size_t i = 0; i < 16; ++i) object.md5[i] = static_cast<std::uint8_t>(0x40 + i);
    prevention.m_blockedObjects.push_back(object);
    AddWithSettings("PreventionTask", "app_ctrl.prevention.PreventionTask", *prevention.object());

    zul::anydescrptr_t read = Read(kPrevention);
    ASSERT_FALSE(read.empty());
    auto* s = static_cast<pex::Prevention::Settings*>(read.get());
    ASSERT_EQ(s->rules.value.size(), 1u);
    EXPECT_EQ(s->rules.value[0].md5.size(), 16u);
    // The record was given no such hash, and that reads as an empty blob and not as a run of zero
    // bytes.
    EXPECT_TRUE(s->rules.value[0].sha256.empty());
    s->enabled.value = true;
    // A SHA-256 hash has 32 bytes, so 20 make the rule one that has to be refused.
    for (int i = 0; i < 20; ++i) s->rules.value[0].sha256.push_back(std::uint8_t{1});
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0xa07f0001u);
    // `enabled` was set to true in the refused structure. The profile flag is still 0, so the
    // refusal came before that change was written.
    EXPECT_EQ(tm.Find("PreventionTask")->m_profile.m_data.m_enabled, 0u);
    // An empty hash is accepted. The same object is applied again with `enabled` still true, and
    // now the profile flag becomes 1.
    s->rules.value[0].sha256 = zul::blob_t();
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    EXPECT_EQ(tm.Find("PreventionTask")->m_profile.m_data.m_enabled, 1u);
    ExpectReadApplyReadIsStable(kPrevention);
}

}  // namespace
