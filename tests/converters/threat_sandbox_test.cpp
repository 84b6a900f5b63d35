// The sandbox kind over the "Sandbox" and "SandboxStandalone" task profiles of the host's task
// manager, with the client key-store password kept encrypted by the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/threat/sandbox_settings_converter.h"
#include "meta/meta_info.h"
#include "product/threat/sandbox_records.h"
#include "storage/product_cryptoutils.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/network_protection.h"

namespace threat_test {
namespace {

using Converter = pex::SandboxSettingsConverter;
using Settings = pex::Sandbox::Settings;

// Pointers select the vector's range constructor, so this is a copy: ciphertext saved through it
// stays as it was when a later apply rewrites the record.
std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return {b.data(), b.data() + b.size()}; }
zul::blob_t Blob(const std::vector<std::uint8_t>& bytes) {
    zul::blob_t b;
    for (const std::uint8_t v : bytes) b.push_back(v);
    return b;
}
std::string Str(const zul::string8_t& s) { return std::string(s.data(), s.size()); }
// Drops the flags and turns an enum value into a number that can be compared with the raw record
// field.
template <class T>
std::uint32_t U(const pex::PolicyValue<T>& v) {
    return static_cast<std::uint32_t>(v.value);
}

// Arbitrary bytes, a zero and a 0xff among them.
const std::vector<std::uint8_t> kPassword = {'k', '3', 'y', 0x00, 0xff, 's', 't', '0', 'r', 'e', 0x7f};

// Both profiles exist before each test, with settings that are mostly not defaults. A test changes
// a structure it has read and applies it, or plants values straight into the stored records.
class SandboxTest : public ThreatScanTest {
protected:
    SandboxTest() {
        // Fields not set here, such as m_ex1 and the quarantine switch of m_iocResponse, are the
        // ones the reading test expects to be false.
        cSandboxSettings sb;
        sb.m_response.m_quarantine = 1;
        sb.m_iocResponse.m_enable = 1;
        sb.m_iocResponse.m_scanCriticalAreas = 1;
        sb.m_iocResponse.m_scanArea = 1;
        sb.m_iocResponse.m_scheduleMode = 2;
        sb.m_manualScan = 1;
        sb.m_enabled = 1;
        sb.m_ex1AutoScan = 1;
        // The last two arguments are mandatory, then locked. Flags belong to the record that
        // directly holds the field, so the nested record is passed here and not sb.
        Mark(sb.m_response, sb.m_response.m_scanCriticalAreas, true, false);
        Mark(sb.m_iocResponse, sb.m_iocResponse.m_scheduleMode, false, true);
        Mark(sb, sb.m_enabled, true, true);
        // The profile takes a copy of the settings, so every value and mark has to be in place
        // before this call.
        AddScanProfile("Sandbox", "sandbox", sb.object());

        cSandboxStandaloneSettings st;
        cSandboxServerSettings& server = st.m_serverSettings;
        // Neither 0 nor 1, to show that any nonzero byte here reads as true.
        server.m_enable = 5;
        server.m_connectionTimeOut = 30;
        server.m_requestTimeOut = 600;
        for (const auto& [host, port] : {std::pair{"sandbox.example", 443}, std::pair{"10.0.0.7", 8443}}) {
            cSandboxServerAddress address;
            address.m_host = zul::string8_t(host);
            address.m_port = static_cast<std::uint16_t>(port);
            server.m_serverAddresses.push_back(address);
        }
        server.m_useTls = 1;
        server.m_pinnedCertificate.m_caCertificate = Blob({0x30, 0x82, 0x01});
        server.m_pinnedCertificate.m_caType = 1;
        server.m_userAgent = zul::string8_t("agent/1.0");
        server.m_useClientCertificate = 1;
        server.m_clientCertificate = Blob({0x30, 0x82, 0x02, 0x04});
        // This needs more than 32 bits: cut to 32 it would become 0x40000000, so a narrowing
        // anywhere on the way shows up.
        st.m_multiTaskStorageSizeLimit = 0x140000000ull;
        Mark(server, server.m_serverAddresses, true, false);
        Mark(server.m_pinnedCertificate, server.m_pinnedCertificate.m_caType, true, true);
        Mark(st, st.m_multiTaskStorageSizeLimit, false, true);
        AddScanProfile("SandboxStandalone", "am.standalone_sandbox_task", st.object());
    }
    // Returns a reference to the record inside the task manager, so tests can check what an apply
    // wrote and also plant a value for the next read.
    cSandboxSettings& StoredSandbox() { return *SettingsOf<cSandboxSettings>("Sandbox"); }
    cSandboxStandaloneSettings& StoredStandalone() {
        return *SettingsOf<cSandboxStandaloneSettings>("SandboxStandalone");
    }
};

// The flags are checked on fields of nested records as well as outer ones, since each record
// carries its own bitmaps. The expected values are those planted by the fixture's constructor.
TEST_F(SandboxTest, ReadsEveryFieldOfBothProfilesWithTheFlagsOfTheRecordThatHoldsIt) {
    const Settings s = Read<Converter>();
    const auto& r = s.response;
    EXPECT_TRUE(r.actionQuarantine.value);
    EXPECT_FALSE(r.actionScanCriticalAreas.value);
    EXPECT_EQ(FlagsOf(r.actionScanCriticalAreas), kMandatory);
    EXPECT_TRUE(r.actionScanIoc.enable.value);
    EXPECT_FALSE(r.actionScanIoc.actionQuarantine.value);
    EXPECT_TRUE(r.actionScanIoc.actionScanCriticalAreas.value);
    EXPECT_EQ(U(r.actionScanIoc.iocScanArea), 1u);
    EXPECT_EQ(U(r.actionScanIoc.iocScanScheduleMode), 2u);
    EXPECT_EQ(FlagsOf(r.actionScanIoc.iocScanScheduleMode), kLocked);
    EXPECT_TRUE(s.manualScanEnabled.value);
    EXPECT_TRUE(s.enabled.value);
    EXPECT_EQ(FlagsOf(s.enabled), kBoth);
    EXPECT_FALSE(s.enableEx1.value);
    EXPECT_TRUE(s.enableEx1AutoScan.value);
    const auto& server = s.standaloneSandboxSettings.serverSettings;
    EXPECT_TRUE(server.enable.value);  // 5
    EXPECT_EQ(server.connectionTimeOut.value, 30u);
    EXPECT_EQ(server.requestTimeOut.value, 600u);
    ASSERT_EQ(server.serverAdress.value.size(), 2u);
    EXPECT_EQ(FlagsOf(server.serverAdress), kMandatory);
    EXPECT_EQ(Str(server.serverAdress.value[0].host), "sandbox.example");
    EXPECT_EQ(server.serverAdress.value[1].port, 8443u);
    EXPECT_TRUE(server.useTls.value);
    EXPECT_FALSE(server.usePinnedCertificate.value);
    EXPECT_EQ(Bytes(server.pinnedCertificate.caCertificate.value), (std::vector<std::uint8_t>{0x30, 0x82, 0x01}));
    EXPECT_EQ(U(server.pinnedCertificate.caType), 1u);
    EXPECT_EQ(FlagsOf(server.pinnedCertificate.caType), kBoth);
    EXPECT_EQ(Str(server.userAgent.value), "agent/1.0");
    EXPECT_TRUE(server.useClientCertificate.value);
    EXPECT_EQ(Bytes(server.clientCertificate.value).size(), 4u);
    // The fixture stores no password, and an empty one reads as empty without a report, as the
    // count at the end confirms.
    EXPECT_TRUE(server.clientPKSPassword.value.empty());
    EXPECT_EQ(s.standaloneSandboxSettings.multiTaskStorageSizeLimit.value, 0x140000000ull);
    EXPECT_EQ(FlagsOf(s.standaloneSandboxSettings.multiTaskStorageSizeLimit), kLocked);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(SandboxTest, Ex1AloneEnablesBothProfilesWhileTheRecordKeepsEnabledOff) {
    Settings s = Read<Converter>();
    // The initialiser order is value, mandatory, locked. The two switches get different flags, so
    // the check below can tell whose flags reach the profile.
    s.enabled = {false, false, true};
    s.enableEx1 = {true, true, false};
    Apply<Converter>(s);
    for (const char* name : {"Sandbox", "SandboxStandalone"}) {
        SCOPED_TRACE(name);
        const cTmProfileData& data = DataOf(name);
        // The profile's switch is on when either setting is on: false with true gives 1 here, and
        // false with false gives 0 at the end of the test.
        EXPECT_EQ(data.m_enabled, 1u);
        EXPECT_EQ(FlagsOf(data, data.m_enabled), kLocked);  // enabled's flags
    }
    // The record stores the two switches separately, which is what lets a later read return
    // enabled as false although the profile is on.
    EXPECT_EQ(StoredSandbox().m_enabled, 0u);
    EXPECT_EQ(StoredSandbox().m_ex1, 1u);
    const Settings back = Read<Converter>();
    EXPECT_FALSE(back.enabled.value);
    EXPECT_TRUE(back.enableEx1.value);

    s.enableEx1.value = false;
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("Sandbox").m_enabled, 0u);
    EXPECT_EQ(DataOf("SandboxStandalone").m_enabled, 0u);
}

TEST_F(SandboxTest, AppliesTheServerSettingsAndAnEmptyAddressListWithItsFlags) {
    Settings s = Read<Converter>();
    auto& server = s.standaloneSandboxSettings.serverSettings;
    server.enable = {false, true, false};
    // The fixture's two addresses are removed but the flags are raised from mandatory to both, so
    // an empty list must still carry its flags.
    server.serverAdress.value.clear();
    server.serverAdress.mandatory = server.serverAdress.locked = true;
    server.userAgent = {zul::string8_t("other"), false, true};
    // The fixture marked this field with both flags; applying neither shows that an apply also
    // clears flags and doesn't merely add them.
    server.pinnedCertificate.caType = {pex::Sandbox::CaSertificateType{0}, false, false};
    s.response.actionScanIoc.iocScanArea = {pex::Sandbox::IocScanArea{0}, true, false};
    Apply<Converter>(s);
    const cSandboxServerSettings& stored = StoredStandalone().m_serverSettings;
    EXPECT_EQ(stored.m_enable, 0u);
    EXPECT_EQ(FlagsOf(stored, stored.m_enable), kMandatory);
    EXPECT_EQ(stored.m_serverAddresses.size(), 0u);
    EXPECT_EQ(FlagsOf(stored, stored.m_serverAddresses), kBoth);
    EXPECT_EQ(Str(stored.m_userAgent), "other");
    EXPECT_EQ(FlagsOf(stored, stored.m_userAgent), kLocked);
    EXPECT_EQ(stored.m_pinnedCertificate.m_caType, 0u);
    EXPECT_EQ(FlagsOf(stored.m_pinnedCertificate, stored.m_pinnedCertificate.m_caType), kNone);
    EXPECT_EQ(StoredSandbox().m_iocResponse.m_scanArea, 0u);
    EXPECT_EQ(FlagsOf(StoredSandbox().m_iocResponse, StoredSandbox().m_iocResponse.m_scanArea), kMandatory);
}

TEST_F(SandboxTest, ReadApplyReadGivesTheSameStructure) {
    Settings first = Read<Converter>();
    // The fixture's password is empty, so one is set here to make the round trip pass through
    // encryption and decryption as well.
    first.standaloneSandboxSettings.serverSettings.clientPKSPassword.value = Blob(kPassword);
    Apply<Converter>(first);
    // The JSON text includes the flags, so equal texts mean that values and flags both survived.
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

TEST_F(SandboxTest, TheKeyStorePasswordIsStoredEncryptedAndReadsBackUnchanged) {
    Settings s = Read<Converter>();
    s.standaloneSandboxSettings.serverSettings.clientPKSPassword = {Blob(kPassword), true, false};
    Apply<Converter>(s);
    const zul::blob_t& stored = StoredStandalone().m_serverSettings.m_clientPKSPassword;
    EXPECT_NE(Bytes(stored), kPassword);
    // Zero is the result code for success, so here it means that the blob is encrypted.
    EXPECT_EQ(encryptor->IsEncrypted(stored), 0);
    // The reference binds to a member of the temporary that Read returns, which keeps the whole
    // structure alive to the end of the test.
    const auto& read = Read<Converter>().standaloneSandboxSettings.serverSettings.clientPKSPassword;
    EXPECT_EQ(Bytes(read.value), kPassword);
    EXPECT_EQ(FlagsOf(read), kMandatory);
}

TEST_F(SandboxTest, APasswordThatFailsToDecryptIsEmptyForTheRequestButKeptInTheStore) {
    Settings s = Read<Converter>();
    s.standaloneSandboxSettings.serverSettings.clientPKSPassword.value = Blob(kPassword);
    Apply<Converter>(s);
    // Taken as a copy before the failure is switched on, for comparison with the store after the
    // second apply.
    const std::vector<std::uint8_t> ciphertext = Bytes(StoredStandalone().m_serverSettings.m_clientPKSPassword);

    encryptor->FailDecrypt(static_cast<zul::result_t>(0x80000046));
    // The read itself succeeds; only the password comes back empty.
    Settings failed = Read<Converter>();
    EXPECT_TRUE(failed.standaloneSandboxSettings.serverSettings.clientPKSPassword.value.empty());
    // An unrelated change makes the apply write something. The structure still carries the empty
    // password, which must not replace the ciphertext in the store.
    failed.manualScanEnabled.value = false;
    Apply<Converter>(failed);
    EXPECT_EQ(StoredSandbox().m_manualScan, 0u);
    EXPECT_EQ(Bytes(StoredStandalone().m_serverSettings.m_clientPKSPassword), ciphertext);

    // Zero switches the failure off again, and the kept ciphertext still decrypts to the original
    // password.
    encryptor->FailDecrypt(0);
    EXPECT_EQ(Bytes(Read<Converter>().standaloneSandboxSettings.serverSettings.clientPKSPassword.value), kPassword);
}

TEST_F(SandboxTest, APasswordThatFailsToEncryptKeepsTheStoredOneAndNeverTheClearText) {
    Settings s = Read<Converter>();
    s.standaloneSandboxSettings.serverSettings.clientPKSPassword.value = Blob(kPassword);
    // This first apply has to succeed, so that there is an encrypted password for the failing one
    // to preserve.
    Apply<Converter>(s);
    const std::vector<std::uint8_t> ciphertext = Bytes(StoredStandalone().m_serverSettings.m_clientPKSPassword);

    encryptor->FailEncrypt(static_cast<zul::result_t>(0x80000046));
    // The apply doesn't throw although encryption fails. The stored bytes must stay equal to the
    // old ciphertext, so they are neither emptied nor replaced by the new clear text.
    s.standaloneSandboxSettings.serverSettings.clientPKSPassword.value = Blob({'n', 'e', 'w'});
    Apply<Converter>(s);
    EXPECT_EQ(Bytes(StoredStandalone().m_serverSettings.m_clientPKSPassword), ciphertext);
}

TEST_F(SandboxTest, TheDumpOfTheStructureHidesItAndNoTraceShowsThePassword) {
    Settings s = Read<Converter>();
    s.standaloneSandboxSettings.serverSettings.clientPKSPassword.value = Blob(kPassword);
    Apply<Converter>(s);
    // The result is unused: the read is there so that the traces of the decrypting direction are
    // searched too.
    Read<Converter>();
    const zul::anydescrptr_t object =
        compatibility_layer::CreateSettingsObject(locator.get(), pex::ConverterTraits<Converter>::SettingsId);
    *static_cast<Settings*>(object.get()) = s;
    const zul::string8_t dump = meta::helpers::SerializeSettingsForTrace(locator.get(), object);
    // One sensitive field hides the whole dump, not just its own value.
    EXPECT_EQ(Str(dump), "<sensitive data was hidden>");
    // "k3y" is the part of the password before its zero byte, so a trace that stopped at the zero
    // would still be caught.
    for (const std::uint32_t level : {300u, 500u, 700u, 800u})
        for (const std::string& line : tracer->Texts(level)) EXPECT_EQ(line.find("k3y"), std::string::npos) << line;
}

// The store's transform of the password: each direction leaves text already in its form alone,
// so the policy road (decrypted by the store and by the profile's load hook) decrypts once.
TEST_F(SandboxTest, TheStoresTransformRunsOnceEachWayAndClearingEmptiesThePassword) {
    namespace cu = product::cryptoutils;
    cSandboxStandaloneSettings st;
    zul::blob_t& field = st.m_serverSettings.m_clientPKSPassword;
    field = Blob(kPassword);
    // Shared by all the runs below, so at the end it holds what the transforms noted about the
    // password.
    cu::PreservedSensitiveData kept;
    const auto run = [&](cu::TransformType type) {
        return cu::detail::TransformSandboxServerSettings(locator.get(), *st.object(), type, encryptor.get(), &kept);
    };
    EXPECT_EQ(run(cu::TransformType::Encrypt), 0);
    const std::vector<std::uint8_t> ciphertext = Bytes(field);
    EXPECT_NE(ciphertext, kPassword);
    // Encrypting again must leave the bytes identical; a second layer would make the single
    // decryption below return ciphertext.
    EXPECT_EQ(run(cu::TransformType::Encrypt), 0);
    EXPECT_EQ(Bytes(field), ciphertext);
    EXPECT_EQ(run(cu::TransformType::Decrypt), 0);
    EXPECT_EQ(Bytes(field), kPassword);
    // The field is clear text by now, and a further decryption must neither fail nor alter it.
    EXPECT_EQ(run(cu::TransformType::Decrypt), 0);
    EXPECT_EQ(Bytes(field), kPassword);
    ASSERT_NE(kept.Find(cu::SensitiveField::SandboxClientPKSPassword), nullptr);
    // No decryption failed, so the entry exists but doesn't mark the password as one that could
    // not be loaded.
    EXPECT_FALSE(kept.Find(cu::SensitiveField::SandboxClientPKSPassword)->failedOnLoad);
    // Clearing goes through its own function and is given neither a locator nor an encryptor.
    EXPECT_EQ(
        cu::detail::TransformRecord(nullptr, *st.object(), cu::TransformType::Clear, cu::detail::MakeClearFunction()),
        0);
    EXPECT_TRUE(field.empty());
}

// A policy is decrypted by the store on load and again by the profile's load hook: once only.
TEST_F(SandboxTest, APolicyKeepsThePasswordEncryptedAndGivesItBackReadable) {
    AddProfile("Protection", "container", nullptr);
    pex::AllowedProfiles allowed;
    for (const auto& profile : Converter::GetDependentProfiles()) allowed.emplace(profile.name, profile);
    {
        // Read and Apply open a WebApi store, so the policy case makes its own store and calls the
        // converter directly. The block ends this store's life before the second one is opened.
        auto store = MakeStore(pex::SettingsType::Policy, allowed);
        Settings s = Converter().GetSettings(*store);
        s.standaloneSandboxSettings.serverSettings.clientPKSPassword.value = Blob(kPassword);
        Converter().ApplySettings(s, *store);
        store->SaveChanges();
    }
    // The policy is looked up by the task type, not by the profile name "SandboxStandalone".
    const cTmRecordNode* policy = tm.Policy("am.standalone_sandbox_task");
    ASSERT_NE(policy, nullptr);
    const auto* stored = tessel::RecordCast<cSandboxStandaloneSettings>(policy->m_data.settings());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(encryptor->IsEncrypted(stored->m_serverSettings.m_clientPKSPassword), 0);
    // Saving the policy leaves the local profile as the fixture made it, with no password.
    EXPECT_TRUE(StoredStandalone().m_serverSettings.m_clientPKSPassword.empty());  // the local profile

    // A new store has to load the saved policy, so the clear text below comes from decryption and
    // not from the structure applied above.
    auto store = MakeStore(pex::SettingsType::Policy, allowed, 0);
    EXPECT_EQ(Bytes(Converter().GetSettings(*store).standaloneSandboxSettings.serverSettings.clientPKSPassword.value),
              kPassword);
}

TEST_F(SandboxTest, AScheduleModeOutsideTheTableFailsBothWays) {
    Settings s = Read<Converter>();
    // The fixture's mode 2 is accepted in both directions, and 3 is the first value past it.
    s.response.actionScanIoc.iocScanScheduleMode.value = pex::Sandbox::IocScanScheduleMode{3};
    EXPECT_TRUE(ApplyFails<Converter>(s));
    // A failed apply never reaches SaveChanges, and the stored mode is still the fixture's 2.
    EXPECT_EQ(StoredSandbox().m_iocResponse.m_scheduleMode, 2u);
    // Planted directly in the record, because an apply refuses this value. The failing read lets
    // the check's own exception out, while the failing apply is recognised by its result code.
    StoredSandbox().m_iocResponse.m_scheduleMode = 3;
    EXPECT_THROW(Read<Converter>(), zul::CheckFailedException);
}

TEST_F(SandboxTest, AMissingRecordFailsAtItsSiteWithItsMessage) {
    // Only the standalone record is missing at first, so the read gets past the Sandbox check and
    // fails at the second one.
    DataOf("SandboxStandalone").m_settings.reset();
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_EQ(read.file, "sandbox_settings_converter");
    // The exact line and message tell the failing sites apart: 206 and 203 for the two records on
    // reading, 241 on applying.
    EXPECT_EQ(read.line, 206);
    EXPECT_EQ(read.message, "Failed to get Sandbox Standalone task settings");

    DataOf("Sandbox").m_settings.reset();
    // Made outside the lambda, so that only a failure of ApplySettings itself is captured.
    auto store = StoreFor<Converter>();
    const CheckFailure apply = CheckFailureOf([&] { Converter().ApplySettings(Settings{}, *store); });
    EXPECT_EQ(apply.line, 241);
    EXPECT_EQ(apply.message, "");
    // Both records are missing now, and the Sandbox one is reported because it is checked first.
    const CheckFailure readSandbox = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_EQ(readSandbox.line, 203);
    EXPECT_EQ(readSandbox.message, "Failed to get Sandbox task settings");
    // One report for each of the three failures above: read, apply, read.
    EXPECT_EQ(reports.CountOf("8000004b"), 3u);
}

TEST_F(SandboxTest, TheResponseSwitchBytesAreCopiedAsStored) {
    // The values 2 and 0xff matter most: a conversion through a boolean would write both back as
    // 1.
    for (const std::uint8_t byte : {0, 1, 2, 0xff}) {
        SCOPED_TRACE(byte);
        StoredSandbox().m_response.m_quarantine = byte;
        StoredSandbox().m_iocResponse.m_enable = byte;
        const Settings s = Read<Converter>();
        Apply<Converter>(s);
        EXPECT_EQ(StoredSandbox().m_response.m_quarantine, byte);
        EXPECT_EQ(StoredSandbox().m_iocResponse.m_enable, byte);
    }
}

}  // namespace
}  // namespace threat_test
