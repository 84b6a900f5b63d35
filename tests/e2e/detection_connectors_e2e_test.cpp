// The connector, cloud EDR, EDR and SIEM telemetry kinds through the loaded module's facade: a
// filled profile read, a changed structure applied, read-apply-read giving the same text, and
// the client certificate passwords stored encrypted and kept out of every trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/detection/connector_records.h"
#include "product/detection/edr_records.h"
#include "schema/gen/schema/edr.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::ISettingsCompatibilityFacade;
using pex::SettingsType;

// Drives detection kinds end to end: product records go into the task manager as profiles, a kind
// is read by its identifier into a typed structure, and an edited structure is applied back.
// Results are checked on two sides, in the stored record or the profile's enabled flag, and in
// what a fresh read returns. Profiles have to be added before the first read of their kind, and
// references taken into a read structure last only as long as the variable that holds it. The
// read-apply-read check writes to the store itself, so it runs after the checks on stored values.
constexpr std::uint32_t kVemoConnector = 0x9f144e84u;
constexpr std::uint32_t kEdrZorvexCloud = 0x9f95960au;
constexpr std::uint32_t kEdr = 0xac143572u;
constexpr std::uint32_t kSiemTelemetry = 0x65f112dfu;
// What the facade returns for a conversion that failed.
constexpr std::uint32_t kConversionFailed = 0xa07f0001u;

std::u16string Str16(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }
// Copies the characters without a terminator, so a password compared later through Text has
// exactly the same length.
zul::blob_t Blob(const std::string& text) { return zul::blob_t(std::vector<unsigned char>(text.begin(), text.end())); }
// Takes the length from the blob, so encrypted bytes that include a zero are still searched to
// their end.
std::string Text(const zul::blob_t& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

class DetectionConnectorsE2eTest : public e2e::FacadeHostTest {
protected:
    // The settings are attached by name after the profile exists, and the enabled flag is set on
    // the tree node last. A profile that could not be made is reported here and gives nullptr, so
    // the flag is not written through a null pointer.
    cTmProfileTree* Add(const char* name, const char* type, const zul::SerializableObject& settings, bool enabled) {
        cTmProfileTree* tree = tm.AddProfile(name, type);
        EXPECT_NE(tree, nullptr);
        if (!tree) return nullptr;
        EXPECT_TRUE(tessel::Succeeded(tm.SetSettings(name, settings)));
        tree->m_profile.m_data.m_enabled = enabled ? 1 : 0;
        return tree;
    }
    // The result of Find is used unchecked, so the profile must have been added before.
    std::uint32_t EnabledOf(const char* name) { return tm.Find(name)->m_profile.m_data.m_enabled; }
    // A failed request is recorded without stopping the test, and the pointer comes back as it is.
    // Callers therefore assert that it is not empty before they cast it.
    zul::anydescrptr_t Read(std::uint32_t id) {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetSettings(id, out, SettingsType::WebApi), 0u);
        return out;
    }
    // The cast is not checked at run time: S has to be the settings type of the identifier that
    // was read. The reference points into the object held by the argument, so edits through it are
    // what a later ApplySettings sends.
    template <class S>
    static S& As(zul::anydescrptr_t& settings) {
        return *static_cast<S*>(settings.get());
    }
    // Compares the JSON text of two reads with an apply of the first one between them, so a value
    // that changes on its way through the store shows as a text difference. The assertion on an
    // empty read leaves only this helper, not the calling test.
    void ExpectReadApplyReadIsStable(std::uint32_t id) {
        const zul::anydescrptr_t first = Read(id);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(Facade().ApplySettings(first, SettingsType::WebApi), 0u);
        EXPECT_EQ(Json(first), Json(Read(id)));
    }
    // No trace line of any level shows text.
    void ExpectNeverTraced(const std::string& text) {
        // Only these five levels are searched; a line traced at another level has to be added to
        // the list to be covered.
        for (const std::uint32_t level : {300u, 500u, 600u, 700u, 800u})
            for (const std::string& line : tracer->Texts(level))
                EXPECT_EQ(line.find(text), std::string::npos) << line;
    }

    // Makes the two profiles that the connector kind is spread over: the connection itself and the
    // telemetry. The tests rely on the values set here, such as the timeout copies 10000 and 77,
    // to tell a changed record from an untouched one.
    void AddVemoProfiles(std::uint32_t mode, bool connectorOn = true, bool telemetryOn = true) {
        ProductConnectorSettings c;
        ProductServerAddress address;
        address.m_address = zul::string16_t(u"vemo.example");
        address.m_port = 443;
        ASSERT_EQ(c.m_servers.push_back(address), 0u);
        c.m_timeout = 1;
        // Differs from m_timeout on purpose of the checks: the tests look at this field, and 10000
        // must still be there after a refused apply.
        c.m_timeoutCopy = 10000;
        c.m_connectorMode = mode;
        Add("VemoConnector", "xdr_vemo_connector", *c.object(), connectorOn);
        ProductTelemetrySettings t;
        ProductTelemetryServer server;
        server.m_address = zul::string16_t(u"edr.example");
        server.m_port = 8443;
        ASSERT_EQ(t.m_servers.push_back(server), 0u);
        t.m_timeoutCopy = 77;
        t.m_excludeRules = zul::string16_t(u"{\"rules\":[2]}");
        Add("EdrTelemetry", "edr_telemetry", *t.object(), telemetryOn);
    }
    // The connector starts enabled and the telemetry disabled, so a read that mixed up the two
    // flags would show, and switching telemetry on is a real change.
    void AddCloudProfiles() {
        ProductEdrCloudSettings cloud;
        Add("EdrZorvexCloud", "edr_zorvex_cloud", *cloud.object(), true);
        ProductConnectorSettings c;
        c.m_tunnelServer.m_address = zul::string16_t(u"tunnel.example");
        c.m_tunnelServer.m_port = 8080;
        c.m_useTunnelServer = 1;
        Add("CloudXdrConnector", "cloud_xdr_connector", *c.object(), true);
        ProductTelemetrySettings t;
        ASSERT_EQ(t.m_agreements.push_back(zul::string8_t("telemetry-1")), 0u);
        Add("EdrTelemetryCloudXdr", "edr_telemetry_cloud_xdr", *t.object(), false);
    }
    // Adds one server per transport, in the given order, with ports counting up from 514. Five
    // transports give ports 514 to 518, so servers that share an address still differ.
    void AddSiemProfile(const std::vector<std::uint32_t>& transports) {
        ProductTelemetrySettings s;
        std::uint32_t port = 514;
        for (const std::uint32_t transport : transports) {
            ProductTelemetryServer server;
            server.m_address = zul::string16_t(u"siem.example");
            server.m_port = port++;
            server.m_transport = transport;
            ASSERT_EQ(s.m_servers.push_back(server), 0u);
        }
        s.m_timeoutCopy = 45;
        Add("SiemTelemetry", "siem_edr_telemetry", *s.object(), true);
    }
};

TEST_F(DetectionConnectorsE2eTest, TheConnectorKindReadsItsModesWithTheProfileEnabled) {
    // One row is a stored connector mode and what the read must make of it: the root switch, the
    // mode, and the switch of the single on-premises element.
    struct Case {
        std::uint32_t productMode;
        bool enabled;
        std::uint32_t mode;
        bool elementEnabled;
    };
    AddVemoProfiles(0);
    // With the profile enabled throughout, mode 0 turns the root switch on, mode 1 turns the
    // element on instead, and mode 2 leaves both off while reading as mode 0.
    for (const Case& c : {Case{0, true, 0, false}, Case{1, false, 1, true}, Case{2, false, 0, false}}) {
        SCOPED_TRACE(c.productMode);
        // The mode is changed directly in the stored record, so each round tests the read alone,
        // with no apply involved.
        Stored<ProductConnectorSettings>("VemoConnector")->m_connectorMode = c.productMode;
        zul::anydescrptr_t read = Read(kVemoConnector);
        ASSERT_FALSE(read.empty());
        const auto& s = As<pex::VemoConnector::Settings>(read);
        EXPECT_EQ(s.enabled.value, c.enabled);
        EXPECT_EQ(static_cast<std::uint32_t>(s.mode.value), c.mode);
        ASSERT_EQ(s.edrOnPremSettings.value.size(), 1u);
        EXPECT_EQ(s.edrOnPremSettings.value[0].enabled, c.elementEnabled);
        ASSERT_EQ(s.vemoServers.value.size(), 1u);
        EXPECT_EQ(Str16(s.vemoServers.value[0].address), u"vemo.example");
    }
}

TEST_F(DetectionConnectorsE2eTest, TheConnectorKindAppliesTheLastOnPremisesElementAndReadsBack) {
    AddVemoProfiles(0);
    zul::anydescrptr_t read = Read(kVemoConnector);
    ASSERT_FALSE(read.empty());
    auto& s = As<pex::VemoConnector::Settings>(read);
    s.mode.value = pex::VemoConnector::Mode{1};
    s.enabled.value = false;
    // This is a copy, taken before the first element is edited. The two elements then carry
    // timeouts 1111 and 2222, and the stored 2222 below shows that the last one wins.
    pex::VemoConnector::EdrOnPremSettings last = s.edrOnPremSettings.value[0];
    s.edrOnPremSettings.value[0].timeout = 1111;
    last.enabled = true;
    last.timeout = 2222;
    last.edrTelemetrySettings.enabled = true;
    last.edrTelemetrySettings.timeout = 3333;
    s.edrOnPremSettings.value.push_back(last);
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    EXPECT_EQ(Stored<ProductConnectorSettings>("VemoConnector")->m_connectorMode, 1u);
    EXPECT_EQ(Stored<ProductConnectorSettings>("VemoConnector")->m_timeoutCopy, 2222u);
    EXPECT_EQ(Stored<ProductTelemetrySettings>("EdrTelemetry")->m_timeoutCopy, 3333u);
    // The root switch was applied as false, yet the profile must be on. This is the reverse of the
    // read, where mode 1 of an enabled profile gives the root off and the element on.
    EXPECT_EQ(EnabledOf("VemoConnector"), 1u);
    ExpectReadApplyReadIsStable(kVemoConnector);
}

TEST_F(DetectionConnectorsE2eTest, OnPremisesWithTheRootAndTheTelemetryEnabledFailsBeforeAnyWrite) {
    AddVemoProfiles(0);
    zul::anydescrptr_t read = Read(kVemoConnector);
    ASSERT_FALSE(read.empty());
    auto& s = As<pex::VemoConnector::Settings>(read);
    s.mode.value = pex::VemoConnector::Mode{1};
    // A read of mode 1 gives the root switch off. Turning it on together with the element's
    // telemetry is the combination this test expects to be refused.
    s.enabled.value = true;
    s.edrOnPremSettings.value[0].edrTelemetrySettings.enabled = true;
    s.edrOnPremSettings.value[0].timeout = 5;
    s.eventTypes.value.clear();
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), kConversionFailed);
    // Both records must keep what AddVemoProfiles stored: mode 0 rather than 1, timeout 10000
    // rather than 5, and the old rules text although the event types were cleared. A write made
    // before the refusal would show in one of them.
    EXPECT_EQ(Stored<ProductConnectorSettings>("VemoConnector")->m_connectorMode, 0u);
    EXPECT_EQ(Stored<ProductConnectorSettings>("VemoConnector")->m_timeoutCopy, 10000u);
    EXPECT_EQ(Str16(Stored<ProductTelemetrySettings>("EdrTelemetry")->m_excludeRules), u"{\"rules\":[2]}");
}

TEST_F(DetectionConnectorsE2eTest, TheCloudKindSetsTheConnectorModeFromTheTelemetrySwitch) {
    AddCloudProfiles();
    zul::anydescrptr_t read = Read(kEdrZorvexCloud);
    ASSERT_FALSE(read.empty());
    auto& s = As<pex::EdrZorvexCloud::Settings>(read);
    EXPECT_TRUE(s.cloudXdrSettings.enabled.value);
    EXPECT_EQ(Str16(s.cloudXdrSettings.tunnelServer.address.value), u"tunnel.example");
    EXPECT_FALSE(s.cloudXdrSettings.edrTelemetrySettings.enabled.value);
    ASSERT_EQ(s.cloudXdrSettings.edrTelemetrySettings.agreements.value.size(), 1u);
    // The same structure is applied twice with only the telemetry switch changed. On comes first
    // because the profile starts off, so both rounds have to change the flag.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        s.cloudXdrSettings.edrTelemetrySettings.enabled.value = on;
        EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
        EXPECT_EQ(Stored<ProductConnectorSettings>("CloudXdrConnector")->m_connectorMode, on ? 1u : 0u);
        EXPECT_EQ(EnabledOf("EdrTelemetryCloudXdr"), on ? 1u : 0u);
    }
    ExpectReadApplyReadIsStable(kEdrZorvexCloud);
}

TEST_F(DetectionConnectorsE2eTest, TheEdrKindWithoutTheEditionLeavesKillchainUntouched) {
    ProductEdrSettings edr;
    edr.m_cloudSandbox.m_enabled = 1;
    Add("Edr", "edr", *edr.object(), true);
    // Of another type: looking at it would fail the request.
    ProductCloudSandboxSettings other;
    Add("Killchain", "antimalware.killchain.killchain_task", *other.object(), true);

    zul::anydescrptr_t read = Read(kEdr);
    ASSERT_FALSE(read.empty());
    auto& s = As<pex::Edr::Settings>(read);
    EXPECT_TRUE(s.enabled.value);
    EXPECT_TRUE(s.cloudSandboxSettings.enabled.value);
    // Each switch is flipped from the value just read, so an apply that wrote nothing could not
    // pass the checks below.
    s.enabled.value = false;
    s.cloudSandboxSettings.enabled.value = false;
    s.enabledExtendedIocScan.value = true;
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    EXPECT_EQ(EnabledOf("Edr"), 0u);
    EXPECT_EQ(Stored<ProductEdrSettings>("Edr")->m_cloudSandbox.m_enabled, 0u);
    EXPECT_EQ(Stored<ProductEdrSettings>("Edr")->m_extendedIocScan, 1u);
    // The Edr profile went off above, while this one must still be on.
    EXPECT_EQ(EnabledOf("Killchain"), 1u);
    ExpectReadApplyReadIsStable(kEdr);
}

TEST_F(DetectionConnectorsE2eTest, TheSiemKindMapsTransportsToProtocolsAndBack) {
    AddSiemProfile({0, 1, 2, 3, 7});
    zul::anydescrptr_t read = Read(kSiemTelemetry);
    ASSERT_FALSE(read.empty());
    auto& s = As<pex::SiemTelemetry::Settings>(read);
    EXPECT_TRUE(s.enabled.value);
    ASSERT_EQ(s.siemServers.value.size(), 5u);
    // Transports 0 and 1 both read as protocol 0 and differ only in TLS, 2 stays 2, and 3 reads as
    // 1. The value 7 also reads as 1.
    const std::uint32_t protocols[] = {0, 0, 2, 1, 1};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(s.siemServers.value[i].protocol, protocols[i]) << i;
    EXPECT_TRUE(s.useTlsEncryption.value);
    EXPECT_EQ(s.timeout.value, 45u);

    // TLS goes only to the servers of protocol 0.
    s.useTlsEncryption.value = false;
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    const auto* stored = Stored<ProductTelemetrySettings>("SiemTelemetry");
    ASSERT_EQ(stored->m_servers.size(), 5u);
    // The way back is not one to one: protocol 1 is stored as transport 3, so the last server,
    // which began as 7, ends as 3.
    const std::uint32_t withoutTls[] = {0, 0, 2, 3, 3};
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(stored->m_servers[i].m_transport, withoutTls[i]) << i;
    s.useTlsEncryption.value = true;
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    // One switch covers the whole list, so the first server becomes transport 1 although it was 0
    // at the start. Protocols 1 and 2 keep their transports.
    const std::uint32_t withTls[] = {1, 1, 2, 3, 3};
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(stored->m_servers[i].m_transport, withTls[i]) << i;
    ExpectReadApplyReadIsStable(kSiemTelemetry);
}

TEST_F(DetectionConnectorsE2eTest, ClientCertificatePasswordsAreStoredEncryptedAndOutOfEveryTrace) {
    AddVemoProfiles(0);
    AddSiemProfile({1});
    const std::string connectorSecret = "Conn-Secret-77";
    const std::string siemSecret = "Siem-Secret-88";

    zul::anydescrptr_t vemo = Read(kVemoConnector);
    ASSERT_FALSE(vemo.empty());
    As<pex::VemoConnector::Settings>(vemo).clientPKSPassword.value = Blob(connectorSecret);
    EXPECT_EQ(Facade().ApplySettings(vemo, SettingsType::WebApi), 0u);
    zul::anydescrptr_t siem = Read(kSiemTelemetry);
    ASSERT_FALSE(siem.empty());
    As<pex::SiemTelemetry::Settings>(siem).clientPKSPassword.value = Blob(siemSecret);
    EXPECT_EQ(Facade().ApplySettings(siem, SettingsType::WebApi), 0u);

    // Looked up after both applies, so the references show the records as the last write left
    // them.
    const zul::blob_t& connectorStored = Stored<ProductConnectorSettings>("VemoConnector")->m_clientCertificatePassword;
    const zul::blob_t& siemStored = Stored<ProductTelemetrySettings>("SiemTelemetry")->m_clientCertificatePassword;
    // The expected answer for an encrypted blob is 0, so the result must not be read as a boolean.
    EXPECT_EQ(encryptor->IsEncrypted(connectorStored), 0);
    EXPECT_EQ(encryptor->IsEncrypted(siemStored), 0);
    // Checked apart from IsEncrypted, so a blob that is merely marked as encrypted but still holds
    // the plain text fails.
    EXPECT_EQ(Text(connectorStored).find(connectorSecret), std::string::npos);
    EXPECT_EQ(Text(siemStored).find(siemSecret), std::string::npos);

    zul::anydescrptr_t vemoBack = Read(kVemoConnector);
    zul::anydescrptr_t siemBack = Read(kSiemTelemetry);
    ASSERT_FALSE(vemoBack.empty());
    ASSERT_FALSE(siemBack.empty());
    EXPECT_EQ(Text(As<pex::VemoConnector::Settings>(vemoBack).clientPKSPassword.value), connectorSecret);
    EXPECT_EQ(Text(As<pex::SiemTelemetry::Settings>(siemBack).clientPKSPassword.value), siemSecret);
    ExpectReadApplyReadIsStable(kSiemTelemetry);

    // Shows that settings with a hidden value really were traced; without it the search below
    // could pass just because nothing was logged.
    EXPECT_TRUE(Traced(700, "<sensitive data was hidden>"));
    // The part common to both passwords, so one search covers the two. It comes last so that the
    // traces of every read and apply above are included.
    ExpectNeverTraced("Secret-");
}

}  // namespace
