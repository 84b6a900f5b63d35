// The system integrity monitor kind over the "SystemIntegrityMonitor" profile: the profile's
// enabled state, the two switches, both scopes with their rules and device monitoring, and the
// monitoring mode read from the on-access scope and written into both.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "converters/detection/system_integrity_monitor_settings_converter.h"
#include "integrity_test_fixture.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace threat_test {
namespace {

using Converter = pex::SystemIntegrityMonitorSettingsConverter;
using Settings = pex::SystemIntegrityMonitor::Settings;
namespace SIM = pex::SystemIntegrityMonitor;

// The tests change one value at a time, either in the compatible settings before an Apply or
// directly in the stored record before a Read, starting from the same profile.
class SystemIntegrityMonitorTest : public ThreatScanTest {
protected:
    // An enabled profile (its state locked); on-access monitoring on (mandatory), the on-demand
    // scope in use; on-access options 3 (locked), on-demand options 0; one full rule in the
    // on-access scope, none in the on-demand one.
    void AddMonitorProfile() {
        ProductSystemIntegrityMonitorSettings s;
        s.m_onAccessMonitoringEnabled = 1;
        s.m_useOnDemandScope = 1;
        ProductIntegrityMonitorScope& onAccess = s.m_onAccessScope;
        onAccess.m_options = 3;
        onAccess.m_device.m_enabled = 1;
        onAccess.m_device.m_severity = 2;
        onAccess.m_fileAndRegistry.m_enabled = 1;
        onAccess.m_fileAndRegistry.m_enabledCopy = 1;
        FillFullRule(Append(onAccess.m_fileAndRegistry.m_rules), u"r1", 1);
        // Options and device severity differ from those of the on-access scope (0 against 3, 1
        // against 2), so a converter that mixes up the scopes is noticed.
        s.m_onDemandScope.m_options = 0;
        s.m_onDemandScope.m_device.m_severity = 1;
        // The marks differ from field to field: mandatory, locked or both. Flags copied from a
        // neighbouring field would therefore not match.
        Mark(s, s.m_onAccessMonitoringEnabled, true, false);
        Mark(onAccess, onAccess.m_options, false, true);
        Mark(onAccess.m_fileAndRegistry, onAccess.m_fileAndRegistry.m_rules, true, true);
        Mark(onAccess.m_device, onAccess.m_device.m_severity, true, false);
        cTmProfileData& data = AddScanProfile("SystemIntegrityMonitor", "sim", s.object());
        data.m_enabled = 1;
        // The profile's enabled state keeps its flags in the profile data, not in the settings
        // record, so they are marked there.
        Mark(data, data.m_enabled, false, true);
    }
    // Looks the record up on each call. Tests that apply more than once fetch it again after each
    // Apply instead of holding on to an earlier reference.
    ProductSystemIntegrityMonitorSettings& Stored() {
        return *SettingsOf<ProductSystemIntegrityMonitorSettings>("SystemIntegrityMonitor");
    }
    // Returns a reference into the given settings, so edits through it are what the next Apply
    // sends. The on-access list must hold a rule, as index 0 is not checked, and the reference is
    // void once the list is cleared.
    static SIM::FileAndRegistryMonitorRule& FirstRule(Settings& s) {
        return s.onAccessScope.fileAndRegistryMonitoringSettings.rules.value[0];
    }
};

TEST_F(SystemIntegrityMonitorTest, ReadsTheRootTheScopesAndAFullRule) {
    AddMonitorProfile();
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.enabled.value);
    EXPECT_EQ(FlagsOf(s.enabled), kLocked);  // the profile data's own bits
    EXPECT_TRUE(s.onAccessMonitoringEnabled.value);
    EXPECT_EQ(FlagsOf(s.onAccessMonitoringEnabled), kMandatory);
    EXPECT_TRUE(s.useOnDemandScope.value);
    // Options 3 in the on-access scope read as mode 1; the 0 in the on-demand scope would have
    // given mode 0.
    EXPECT_EQ(static_cast<std::uint32_t>(s.monitoringMode.value), 1u);
    EXPECT_EQ(FlagsOf(s.monitoringMode), kLocked);
    const SIM::IntegrityMonitorScope& a = s.onAccessScope;
    EXPECT_TRUE(a.deviceMonitoringSettings.enabled.value);
    EXPECT_EQ(static_cast<std::uint32_t>(a.deviceMonitoringSettings.severity.value), 2u);
    EXPECT_EQ(FlagsOf(a.deviceMonitoringSettings.severity), kMandatory);
    EXPECT_TRUE(a.fileAndRegistryMonitoringSettings.enabled.value);
    EXPECT_EQ(FlagsOf(a.fileAndRegistryMonitoringSettings.rules), kBoth);
    EXPECT_FALSE(s.onDemandScope.deviceMonitoringSettings.enabled.value);
    EXPECT_EQ(static_cast<std::uint32_t>(s.onDemandScope.deviceMonitoringSettings.severity.value), 1u);
    EXPECT_TRUE(s.onDemandScope.fileAndRegistryMonitoringSettings.rules.value.empty());

    // An ASSERT, because the next line indexes the list: with no rule the test must stop here and
    // not read past the end.
    ASSERT_EQ(a.fileAndRegistryMonitoringSettings.rules.value.size(), 1u);
    const SIM::FileAndRegistryMonitorRule& r = a.fileAndRegistryMonitoringSettings.rules.value[0];
    EXPECT_EQ(U(r.id), u"r1");
    EXPECT_EQ(U(r.name), u"system files");
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.severity, 1u);
    EXPECT_TRUE(r.denyOperations);
    const SIM::FileMonitoringScope& f = r.fileMonitoringScope;
    ASSERT_EQ(f.includes.size(), 2u);
    EXPECT_EQ(U(f.includes[0].path), u"C:\\Windows\\System32");
    EXPECT_EQ(U(f.includes[1].path), u"C:\\Program Files");
    ASSERT_EQ(f.excludes.size(), 1u);
    EXPECT_EQ(U(f.excludes[0].path), u"C:\\Windows\\Temp");
    EXPECT_EQ(f.hashMode, 2u);
    // The built mask 0x3effe1f holds every bit of the table.
    const SIM::FileModificationType& fm = f.objectModificationType;
    EXPECT_TRUE(fm.Created && fm.Changed && fm.Deleted && fm.SecurityChanged && fm.AttributesChanged);
    // SID principals first, then logins with the null SID.
    ASSERT_EQ(f.trustedPrincipals.size(), 2u);
    EXPECT_EQ(Bytes(f.trustedPrincipals[0].sid), kAdminsSidBytes);
    EXPECT_TRUE(f.trustedPrincipals[0].login.empty());
    // The login entry has no SID of its own and the read fills in the null SID. Code that tells
    // the two kinds apart must therefore look at the login, not at an empty SID.
    EXPECT_EQ(Bytes(f.trustedPrincipals[1].sid), kNullSidBytes);
    EXPECT_EQ(U(f.trustedPrincipals[1].login), u"DOMAIN\\admin");
    const SIM::RegistryMonitoringScope& g = r.registryMonitoringScope;
    ASSERT_EQ(g.includes.size(), 1u);
    EXPECT_EQ(U(g.includes[0].path), u"HKLM\\Software\\Run");
    EXPECT_EQ(U(g.includes[0].valueName), u"Shell");
    EXPECT_TRUE(g.includes[0].recursive);
    EXPECT_EQ(g.includes[0].objectType, 1u);
    // This scope has a login principal only, which shows that its list is filled separately from
    // the file scope's two entries.
    ASSERT_EQ(g.trustedPrincipals.size(), 1u);
    EXPECT_EQ(Bytes(g.trustedPrincipals[0].sid), kNullSidBytes);
    const SIM::RegistryModificationType& gm = g.objectModificationType;
    EXPECT_TRUE(gm.KeyOrValueCreated && gm.ValueChanged && gm.KeyOrValueDeleted && gm.KeySecurityChanged &&
                gm.KeyMounted && gm.KeyUnmounted && gm.KeyReplaced && gm.KeyRestored);
}

TEST_F(SystemIntegrityMonitorTest, OptionsZeroAndThreeReadAsModesZeroAndOneAndOthersFail) {
    AddMonitorProfile();
    // The on-demand scope's options are never read.
    Stored().m_onDemandScope.m_options = 7;
    for (const auto& [options, mode] : {std::pair{0u, 0u}, std::pair{3u, 1u}}) {
        SCOPED_TRACE(options);
        Stored().m_onAccessScope.m_options = options;
        EXPECT_EQ(static_cast<std::uint32_t>(Read<Converter>().monitoringMode.value), mode);
    }
    // Values between the two known ones are refused, not rounded to the nearest mode.
    for (const std::uint32_t options : {1u, 2u}) {
        SCOPED_TRACE(options);
        Stored().m_onAccessScope.m_options = options;
        EXPECT_TRUE(CheckFailureOf([&] { Read<Converter>(); }).thrown);
    }
}

TEST_F(SystemIntegrityMonitorTest, TheModeIsWrittenIntoBothScopesAlike) {
    AddMonitorProfile();
    Settings s = Read<Converter>();
    // The write table is the read table turned round: mode 0 gives options 0 and mode 1 gives
    // options 3.
    for (const auto& [mode, options] : {std::pair{0u, 0u}, std::pair{1u, 3u}}) {
        SCOPED_TRACE(mode);
        s.monitoringMode = {SIM::MonitoringMode{mode}, true, false};
        Apply<Converter>(s);
        EXPECT_EQ(Stored().m_onAccessScope.m_options, options);
        // The profile starts with 3 in one scope and 0 in the other, so in each pass at least one
        // scope has to change to match.
        EXPECT_EQ(Stored().m_onDemandScope.m_options, options);
        EXPECT_EQ(FlagsOf(Stored().m_onAccessScope, Stored().m_onAccessScope.m_options), kMandatory);
        // The flags go to both scopes as well: the on-demand options had none when the profile was
        // built.
        EXPECT_EQ(FlagsOf(Stored().m_onDemandScope, Stored().m_onDemandScope.m_options), kMandatory);
    }
    // Mode 2 has no options value. The last pass of the loop left 3 in the store, which is what
    // must still be there afterwards.
    s.monitoringMode.value = SIM::MonitoringMode{2};
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(Stored().m_onAccessScope.m_options, 3u);  // the failed apply was not saved
}

TEST_F(SystemIntegrityMonitorTest, TheFileAndRegistrySwitchWritesBothFlagsAndReadsTheFirst) {
    AddMonitorProfile();
    Settings s = Read<Converter>();
    auto& files = s.onAccessScope.fileAndRegistryMonitoringSettings;
    files.enabled = {false, false, true};
    // The root switch gets different flags from the file and registry switch, so the checks below
    // can tell which of them went where.
    s.enabled = {false, true, false};
    Apply<Converter>(s);
    const ProductFileAndRegistryMonitoringSettings& stored = Stored().m_onAccessScope.m_fileAndRegistry;
    // Both flags were built as 1, so each of them must really have been written to be 0 here.
    EXPECT_EQ(stored.m_enabled, 0u);
    EXPECT_EQ(stored.m_enabledCopy, 0u);
    EXPECT_EQ(FlagsOf(stored, stored.m_enabled), kLocked);
    EXPECT_EQ(FlagsOf(stored, stored.m_enabledCopy), kLocked);
    EXPECT_EQ(DataOf("SystemIntegrityMonitor").m_enabled, 0u);
    EXPECT_EQ(FlagsOf(DataOf("SystemIntegrityMonitor"), DataOf("SystemIntegrityMonitor").m_enabled), kMandatory);

    // Only the first flag is read.
    Stored().m_onAccessScope.m_fileAndRegistry.m_enabledCopy = 1;
    EXPECT_FALSE(Read<Converter>().onAccessScope.fileAndRegistryMonitoringSettings.enabled.value);
    Stored().m_onAccessScope.m_fileAndRegistry.m_enabled = 1;
    Stored().m_onAccessScope.m_fileAndRegistry.m_enabledCopy = 0;
    EXPECT_TRUE(Read<Converter>().onAccessScope.fileAndRegistryMonitoringSettings.enabled.value);
}

TEST_F(SystemIntegrityMonitorTest, PrincipalsAreWrittenByLoginFirstAndReadSidsFirst) {
    AddMonitorProfile();
    Settings s = Read<Converter>();
    // The list is a reference into the settings, so clearing and refilling it changes what is
    // applied.
    auto& principals = FirstRule(s).fileMonitoringScope.trustedPrincipals;
    principals.clear();
    const auto add = [&](const std::vector<std::uint8_t>& sid, const char16_t* login) {
        SIM::SimPrincipal p{};
        p.sid = Blob(sid);
        p.login = W(login);
        principals.push_back(std::move(p));
    };
    add({}, u"first");              // a login
    add(kAdminsSidBytes, u"");      // a SID
    add(kAdminsSidBytes, u"both");  // both: only the login is kept
    add({}, u"");                   // neither: dropped
    Apply<Converter>(s);
    EXPECT_EQ(ReportsOf("false"), 1u);
    const ProductFileMonitoringScope& file = Stored().m_onAccessScope.m_fileAndRegistry.m_rules[0].m_fileScope;
    // The SID appears once only: the entry that also has a login did not add it a second time.
    EXPECT_EQ(Texts(file.m_trustedSids), (std::vector<std::u16string>{u"S-1-5-32-544"}));
    // Logins keep the order in which they were given.
    EXPECT_EQ(Texts(file.m_trustedLogins), (std::vector<std::u16string>{u"first", u"both"}));

    Settings back = Read<Converter>();
    const auto& read = FirstRule(back).fileMonitoringScope.trustedPrincipals;
    // Four entries went in and three come back. SIDs and logins are stored in separate lists, so
    // the order between the two kinds is lost: the SID, second when written, is now first.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(Bytes(read[0].sid), kAdminsSidBytes);
    EXPECT_TRUE(read[0].login.empty());
    EXPECT_EQ(Bytes(read[1].sid), kNullSidBytes);
    EXPECT_EQ(U(read[1].login), u"first");
    // This entry was given the administrators' SID together with its login; only the login was
    // stored, so the SID comes back as the null one.
    EXPECT_EQ(Bytes(read[2].sid), kNullSidBytes);
    EXPECT_EQ(U(read[2].login), u"both");
}

// The flags stand for some bits of each mask only: a rule that updates the stored rule of its id
// keeps the stored bits outside the table, a new rule has them clear.
TEST_F(SystemIntegrityMonitorTest, MasksTakeTheFlagsAndKeepTheStoredBitsNoFlagStandsFor) {
    AddMonitorProfile();
    Settings s = Read<Converter>();  // every flag set from the built masks
    Apply<Converter>(s);
    const ProductIntegrityMonitorRule* rule = &Stored().m_onAccessScope.m_fileAndRegistry.m_rules[0];
    // With every flag set the masks come back as they were built, including the bits above the
    // table, such as 0x200000 in the registry mask.
    EXPECT_EQ(rule->m_fileScope.m_modificationMask, 0x3effe1fu);
    EXPECT_EQ(rule->m_registryScope.m_modificationMask, 0x2001efu);

    auto& fm = FirstRule(s).fileMonitoringScope.objectModificationType;
    // Two of the five file flags go off, which takes 0x1 and 0x8 out of the low bits 0x1f and
    // leaves 0x16.
    fm.Created = false;
    fm.SecurityChanged = false;
    auto& gm = FirstRule(s).registryMonitoringScope.objectModificationType;
    // All eight flags are cleared first, so that only the two set next can contribute bits to the
    // new mask.
    gm = SIM::RegistryModificationType{false, false, false, false, false, false, false, false};
    gm.KeyRestored = true;
    gm.KeyMounted = true;
    Apply<Converter>(s);
    // The pointer is fetched again, as the one above was taken before this Apply.
    rule = &Stored().m_onAccessScope.m_fileAndRegistry.m_rules[0];
    // The stored part 0x3effe00 has no flag and is kept; the three remaining flags add 0x16,
    // giving 0x3effe16.
    EXPECT_EQ(rule->m_fileScope.m_modificationMask, 0x3effe00u | 0x2u | 0x4u | 0x10u);
    // The eight flags cover 0x1ef, so of the old 0x2001ef only 0x200000 is kept. The two set flags
    // add 0x120, giving 0x200120.
    EXPECT_EQ(rule->m_registryScope.m_modificationMask, 0x200000u | 0x120u);

    // The stored rule is found by its id. With a new id there is no old mask to take bits from, so
    // the results are the flags alone: 0x16 and 0x120.
    FirstRule(s).id = W(u"a rule of a new id");
    Apply<Converter>(s);
    rule = &Stored().m_onAccessScope.m_fileAndRegistry.m_rules[0];
    EXPECT_EQ(rule->m_fileScope.m_modificationMask, 0x2u | 0x4u | 0x10u);
    EXPECT_EQ(rule->m_registryScope.m_modificationMask, 0x120u);

    // Bit 0x10 of the registry mask has no flag: it reads as nothing.
    Stored().m_onAccessScope.m_fileAndRegistry.m_rules[0].m_registryScope.m_modificationMask = 0x10;
    Settings masked = Read<Converter>();
    const SIM::RegistryModificationType none = FirstRule(masked).registryMonitoringScope.objectModificationType;
    EXPECT_FALSE(none.KeyOrValueCreated || none.ValueChanged || none.KeyOrValueDeleted || none.KeySecurityChanged ||
                 none.KeyMounted || none.KeyUnmounted || none.KeyReplaced || none.KeyRestored);
}

TEST_F(SystemIntegrityMonitorTest, EmptyListsReplaceWhatTheProductHeld) {
    AddMonitorProfile();
    Settings s = Read<Converter>();
    // This reference points into the rule list of the settings and must not be used after that
    // list is cleared further down.
    SIM::FileAndRegistryMonitorRule& rule = FirstRule(s);
    rule.fileMonitoringScope.includes.clear();
    rule.registryMonitoringScope.includes.clear();
    SIM::FileMonitoringObject added{};
    added.path = W(u"D:\\data");
    // Appended to the exclude that was read, so the stored list must hold the old path and then
    // the new one, each once.
    rule.fileMonitoringScope.excludes.push_back(added);
    Apply<Converter>(s);
    const ProductIntegrityMonitorRule& stored = Stored().m_onAccessScope.m_fileAndRegistry.m_rules[0];
    EXPECT_TRUE(stored.m_fileScope.m_includes.empty());
    EXPECT_TRUE(stored.m_registryScope.m_includes.empty());
    EXPECT_EQ(Paths(stored.m_fileScope.m_excludes), (std::vector<std::u16string>{u"C:\\Windows\\Temp", u"D:\\data"}));

    // An empty rule list removes the stored rule; it does not mean that the rules are to be left
    // alone.
    s.onAccessScope.fileAndRegistryMonitoringSettings.rules.value.clear();
    Apply<Converter>(s);
    EXPECT_TRUE(Stored().m_onAccessScope.m_fileAndRegistry.m_rules.empty());
}

TEST_F(SystemIntegrityMonitorTest, ValuesOutsideTheTablesFailEitherWay) {
    AddMonitorProfile();
    Settings s = Read<Converter>();
    // Each case starts from a fresh copy of the valid settings and changes one value, so the
    // failure can only be due to that value.
    Settings badSeverity = s;
    FirstRule(badSeverity).severity = 3;
    EXPECT_TRUE(ApplyFails<Converter>(badSeverity));
    Settings badHash = s;
    FirstRule(badHash).fileMonitoringScope.hashMode = 3;
    EXPECT_TRUE(ApplyFails<Converter>(badHash));
    Settings badDevice = s;
    // Uses the on-demand scope, so the check is shown to cover the second scope and device
    // monitoring, not just the rules of the first.
    badDevice.onDemandScope.deviceMonitoringSettings.severity.value = SIM::EventSeverity{3};
    EXPECT_TRUE(ApplyFails<Converter>(badDevice));
    Settings badType = s;
    // The registry object type has its own, shorter table: 2 is refused here, although it is a
    // valid severity and hash mode.
    FirstRule(badType).registryMonitoringScope.includes[0].objectType = 2;
    EXPECT_TRUE(ApplyFails<Converter>(badType));
    // Nothing of the failed applies was saved.
    EXPECT_EQ(Stored().m_onAccessScope.m_fileAndRegistry.m_rules[0].m_severity, 1u);

    // From here on the stored record is changed directly, since a failed apply cannot put such
    // values there.
    Stored().m_onAccessScope.m_fileAndRegistry.m_rules[0].m_severity = 3;
    EXPECT_TRUE(CheckFailureOf([&] { Read<Converter>(); }).thrown);
    // Back to a valid severity first; otherwise the next read would fail for the old reason and
    // prove nothing about the mode.
    Stored().m_onAccessScope.m_fileAndRegistry.m_rules[0].m_severity = 2;
    Stored().m_onAccessScope.m_fileAndRegistry.m_rules[0].m_registryScope.m_includes[0].m_mode = 2;
    EXPECT_TRUE(CheckFailureOf([&] { Read<Converter>(); }).thrown);
}

TEST_F(SystemIntegrityMonitorTest, AnUnreadableSidFailsTheRead) {
    AddMonitorProfile();
    // The other principals stay valid, so one bad SID is enough to fail the whole read; it is not
    // skipped.
    SetText(Stored().m_onAccessScope.m_fileAndRegistry.m_rules[0].m_fileScope.m_trustedSids[0], u"not a sid");
    // Names the exception type, so a failure of another kind does not satisfy the test.
    EXPECT_THROW(Read<Converter>(), zul::CheckResultFailedException);
}

TEST_F(SystemIntegrityMonitorTest, ARefusedAllocationFailsTheApplyAndLeavesTheProfileAsItWas) {
    AddMonitorProfile();
    Settings s = Read<Converter>();
    SIM::FileMonitoringObject added{};
    added.path = W(u"E:\\added");
    // The new path and the new name make the settings differ from the store, so a partly saved
    // apply would show in the comparison with the earlier state.
    FirstRule(s).fileMonitoringScope.includes.push_back(added);
    FirstRule(s).name = W(u"renamed");
    const std::string before = Json<Converter>(Read<Converter>());
    // Taken after the settings were edited, so whatever they hold on the root heap is already in
    // the count and only blocks left by a failed apply can raise it.
    const std::size_t blocks = root.LiveBlocks();
    // Every refused allocation of the conversion fails it as a conversion failure, with nothing
    // saved and nothing left on the root heap; the first allocation past the conversion is the
    // save's, which is not this converter's.
    std::uint64_t conversionFailures = 0;
    for (std::uint64_t k = 1; k < 400; ++k) {
        // Refuses the k-th allocation, so successive passes move the failure one step further
        // through the conversion.
        root.FailAllocationNumber(k);
        const bool failed = ApplyFails<Converter>(s);
        // Refusal is switched off before the checks, because the Read below needs to allocate too.
        root.FailAllocationNumber(0);
        // The first apply that is not reported as failed ends the loop; up to then each smaller k
        // must have failed.
        if (!failed) break;
        ++conversionFailures;
        // Equal counts mean that the failed conversion gave back all it had taken from the root
        // heap.
        EXPECT_EQ(root.LiveBlocks(), blocks) << k;
        EXPECT_EQ(Json<Converter>(Read<Converter>()), before) << k;
    }
    // More than ten failures show that the refusals really reached the conversion, and fewer than
    // 399 that the loop ended through its break and did not run out of numbers.
    EXPECT_GT(conversionFailures, 10u);
    EXPECT_LT(conversionFailures, 399u);
    // The same settings apply once allocation works again: two built includes plus the added one
    // make three.
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_onAccessScope.m_fileAndRegistry.m_rules[0].m_fileScope.m_includes.size(), 3u);
}

TEST_F(SystemIntegrityMonitorTest, ReadApplyReadGivesTheSameStructure) {
    AddMonitorProfile();
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    // The on-demand options go from 0 to 3 in this apply, but they are not read, so the structures
    // still match. The order of principals holds too, as the first read already puts SIDs before
    // logins.
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

TEST_F(SystemIntegrityMonitorTest, AProfileWithoutMonitorSettingsFailsBothWays) {
    // Belongs to a related kind but is a different record type, so the profile name alone does not
    // get it accepted.
    ProductFileIntegrityMonitorSettings other;  // a settings record of another kind
    AddScanProfile("SystemIntegrityMonitor", "sim", other.object());
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_EQ(read.file, "system_integrity_monitor_settings_converter");
    auto store = StoreFor<Converter>();
    const CheckFailure apply = CheckFailureOf([&] { Converter(locator.get()).ApplySettings(Settings{}, *store); });
    EXPECT_TRUE(apply.thrown);
    // Each direction checks the record at a place of its own, so a read that passes says nothing
    // about the check in the apply.
    EXPECT_NE(apply.line, read.line);
    // One report for the failed read and one for the failed apply.
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

}  // namespace
}  // namespace threat_test
