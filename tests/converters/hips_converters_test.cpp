// The firewall switch and the HIPS settings kinds over the profile store: what is read from
// "Firewall", "HipsTask" and "HipsProduct", what is written to "Firewall", "HipsTask" and "Hips",
// the options with their flags, and the record traces.
#include <gtest/gtest.h>

#include <string>

#include "../support/hips_sample_record.h"
#include "converters/hips/chips_settings_converter.h"
#include "converters/hips/firewall_enabled_converter.h"
#include "converters/hips/hips_converter_steps.h"
#include "converters/hips/hips_dumps.h"
#include "converters/hips/hips_tree.h"
#include "threat_scan_fixture.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/hips.h"

namespace hips_converter_test {
namespace {

using threat_test::ThreatScanTest;
namespace pex = pex_settings_compatibility;
using pex::CHipsSettingsConverter;
using pex::FirewallEnabledConverter;

// Exercises the firewall and HIPS converters against profiles held by the test store, in both
// directions. Reads take the switch from "HipsTask" and the trees, rules and options from
// "HipsProduct"; applies write the switch to "HipsTask" and the record to "Hips", and carry it
// over to "HipsProduct". The helpers open a store, run one converter and, for an apply, save the
// changes; the tests then inspect the stored records, the trace lines and the reported failures.
// Two derived fixtures further down call single converter steps directly, on a record of their
// own.
class HipsConverters : public ThreatScanTest {
protected:
    // The record is filled anew on each call, so "Hips" and "HipsProduct" start with equal
    // contents and a test can spoil one of them through Record.
    cTmProfileData& AddHips(const char* name) {
        CHipsSettings record;
        hips_sample::FillRecord(record);
        return AddScanProfile(name, name, record.object());
    }
    // Dereferences without a check: the profile must exist and hold a CHipsSettings, since
    // SettingsOf gives null for a record of another type.
    CHipsSettings& Record(const char* name) { return *SettingsOf<CHipsSettings>(name); }

    pex::Hips::HipsSettings ReadHips() {
        auto store = StoreFor<CHipsSettingsConverter>();
        CHipsSettingsConverter converter(locator.get(), false);
        return converter.GetSettings(*store);
    }
    // SaveChanges comes after the converter has returned. When ApplySettings throws, the save is
    // skipped and the exception reaches the test.
    void ApplyHips(const pex::Hips::HipsSettings& settings, bool skipProduct = false) {
        auto store = StoreFor<CHipsSettingsConverter>();
        CHipsSettingsConverter converter(locator.get(), skipProduct);
        converter.ApplySettings(settings, *store);
        store->SaveChanges();
    }
    std::vector<std::string> TracedAt(std::uint32_t level) { return tracer->Texts(level); }
    // Cuts a trace down to its first line, including the three dots, so that tests can compare
    // headings without the dumped tree. For text without "...\n" the sum npos + 3 wraps to 2, and
    // the two characters left match no expected heading.
    static std::string Heading(const std::string& line) { return line.substr(0, line.find("...\n") + 3); }
};

TEST_F(HipsConverters, TheFirewallSwitchReadsAnyNonZeroValueWithItsFlags) {
    cTmProfileData& data = AddScanProfile("Firewall", "firewall", nullptr);
    data.m_enabled = 2;
    // The last two arguments of Mark are mandatory and locked, in this order, as the checks on the
    // read value show.
    threat_test::Mark(data, data.m_enabled, false, true);
    const auto read = Read<FirewallEnabledConverter>();
    EXPECT_TRUE(read.enabled.value);
    EXPECT_FALSE(read.enabled.mandatory);
    EXPECT_TRUE(read.enabled.locked);

    pex::Hips::EnabledSettings off{};
    // The order is value, mandatory, locked. The apply replaces both flags, so the lock set by
    // Mark above is gone afterwards.
    off.enabled = {false, true, false};
    Apply<FirewallEnabledConverter>(off);
    cTmProfileData& stored = DataOf("Firewall");
    EXPECT_EQ(stored.m_enabled, 0u);
    EXPECT_TRUE(ts_zul::IsFieldMandatory(stored.object(), &stored.m_enabled));
    EXPECT_FALSE(ts_zul::IsFieldLocked(stored.object(), &stored.m_enabled));
    off.enabled.value = true;
    Apply<FirewallEnabledConverter>(off);
    // Writing true stores 1. A profile that held 2 before reads as enabled all the same, but an
    // apply does not restore such a value.
    EXPECT_EQ(DataOf("Firewall").m_enabled, 1u);
}

TEST_F(HipsConverters, WithoutProfilesNothingIsReadAndNothingIsCreated) {
    const auto firewall = Read<FirewallEnabledConverter>();
    // A missing profile reads as a setting with value and flags all false, and does not raise an
    // exception.
    EXPECT_FALSE(firewall.enabled.value || firewall.enabled.mandatory || firewall.enabled.locked);
    pex::Hips::EnabledSettings on{};
    on.enabled.value = true;
    Apply<FirewallEnabledConverter>(on);
    // An apply only updates a profile that exists. Creating one here would add a profile to a
    // product that has no such component.
    EXPECT_EQ(tessel.Find("Firewall"), nullptr);

    const auto hips = ReadHips();
    EXPECT_FALSE(hips.enabled.value);
    pex::Hips::HipsSettings settings{};
    settings.enabled.value = true;
    ApplyHips(settings);
    EXPECT_EQ(tessel.Find("HipsTask"), nullptr);
    EXPECT_EQ(tessel.Find("Hips"), nullptr);
    EXPECT_EQ(tessel.Find("HipsProduct"), nullptr);
}

TEST_F(HipsConverters, WithoutHipsProductOnlyTheSwitchIsRead) {
    cTmProfileData& task = AddScanProfile("HipsTask", "hipstask", nullptr);
    task.m_enabled = 1;
    // This filled record must not show up in the result: the rows come from "HipsProduct", which
    // is absent, and "Hips" does not stand in for it.
    AddHips("Hips");
    const auto read = ReadHips();
    EXPECT_TRUE(read.enabled.value);
    EXPECT_TRUE(read.resources.value.empty());
    EXPECT_TRUE(read.appGroups.value.empty());
    // False because no record was read. From a record, a flags word without 0x20 would give true.
    EXPECT_FALSE(read.trustSignedApps.value);
    EXPECT_EQ(read.defaultAppGroupId.value, 0u);
}

TEST_F(HipsConverters, AFilledRecordReadsAsRowsAndOptions) {
    AddHips("HipsProduct");
    CHipsSettings& record = Record("HipsProduct");
    // Two fields are marked differently to show where the flags of an option come from: those of
    // m_qwFlags reach the options kept as bits, those of m_nModeA reach notifyOnly.
    threat_test::Mark(record, record.m_qwFlags, true, false);
    threat_test::Mark(record, record.m_nModeA, false, true);
    const auto read = ReadHips();
    // A fatal check, because the next lines index up to row 3. The other row lists are guarded in
    // the same way before they are indexed.
    ASSERT_EQ(read.resources.value.size(), 4u);
    EXPECT_EQ(read.resources.value[2].GetSerId(), pex::Hips::File::eIID);
    EXPECT_EQ(read.resources.value[3].GetSerId(), pex::Hips::RegKey::eIID);
    ASSERT_EQ(read.privileges.value.size(), 2u);
    EXPECT_EQ(read.privileges.value[1].type, 32u);
    ASSERT_EQ(read.exclusions.value.size(), 1u);
    ASSERT_EQ(read.appGroups.value.size(), 5u);
    const auto& app = read.appGroups.value[1].applications[0];
    ASSERT_EQ(app.resources.size(), 2u);
    ASSERT_EQ(app.privileges.size(), 1u);
    EXPECT_FALSE(app.privileges[0].permissions[0].allow);
    EXPECT_TRUE(app.privileges[0].userChanged);
    EXPECT_FALSE(app.networkAccessRules[0].allow);
    EXPECT_TRUE(app.networkAccessRules[1].allow);
    EXPECT_FALSE(app.networkAccessRules[1].inherited);

    // 0x1000 is no option bit; 0x20 distrusts signed applications.
    EXPECT_TRUE(read.updateRulesFromWIM.value);
    EXPECT_TRUE(read.updateRulesFromWIM.mandatory);
    EXPECT_FALSE(read.trustSignedApps.value);
    EXPECT_TRUE(read.trustSignedApps.mandatory);
    EXPECT_TRUE(read.deleteRulesForAppsNotStartedInMinutes.enabled.value);
    EXPECT_EQ(read.deleteRulesForAppsNotStartedInMinutes.value.value, 60u);
    // Groups are given as row numbers in appGroups, not as the ids kept in the record. With five
    // groups the valid rows are 0 to 4.
    EXPECT_EQ(read.moveAppGroupId.value, 2u);
    EXPECT_EQ(read.defaultAppGroupId.value, 1u);
    EXPECT_FALSE(read.notifyOnly.value);
    EXPECT_TRUE(read.notifyOnly.locked);
}

TEST_F(HipsConverters, OptionBitsAndModeWordsReadAsTheirOptions) {
    AddHips("HipsProduct");
    struct Case {
        std::uint64_t flags;
        std::uint32_t modeA, modeB;
        bool wim, trust, deleteRules, notifyOnly;
    };
    // The bits 0x10, 0x100, 0x20 and 0x80 switch an option off, so flags 0x0 read as three options
    // on. Either of 0x10 and 0x100 is enough to turn the WIM updates off. Reading notifyOnly as
    // true takes the bit 0x800 and both modes at 0: with 0x800 and modes 0 and 2 it is false, and
    // so it is with modes 0 and 0 without the bit. The last row, 0x9F0, contains all of these bits
    // together.
    const Case cases[] = {
        {0x10, 2, 2, false, true, true, false}, {0x100, 2, 2, false, true, true, false},
        {0x0, 2, 2, true, true, true, false},   {0x80, 2, 2, true, true, false, false},
        {0x800, 0, 0, true, true, true, true},  {0x800, 0, 2, true, true, true, false},
        {0x0, 0, 0, true, true, true, false},   {0x9F0, 0, 0, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // One profile serves all rows, so the three input fields are set again in each round and
        // nothing carries over from the row before.
        CHipsSettings& record = Record("HipsProduct");
        record.m_qwFlags = c.flags;
        record.m_nModeA = c.modeA;
        record.m_nModeB = c.modeB;
        const auto read = ReadHips();
        EXPECT_EQ(read.updateRulesFromWIM.value != 0, c.wim);
        EXPECT_EQ(read.trustSignedApps.value != 0, c.trust);
        EXPECT_EQ(read.deleteRulesForAppsNotStartedInMinutes.enabled.value != 0, c.deleteRules);
        EXPECT_EQ(read.notifyOnly.value != 0, c.notifyOnly);
    }
}

TEST_F(HipsConverters, AnUnknownDefaultGroupReadsAsTheRestrictedLowGroupAndFailsWithoutIt) {
    AddHips("HipsProduct");
    // No group of the sample has this id, so the lookup falls back to the group named
    // "ZRAppRestrictedLow", which is row 1.
    Record("HipsProduct").m_qwDefaultAppGroupId = 0x8000FFFF;
    EXPECT_EQ(ReadHips().defaultAppGroupId.value, 1u);
    // The fallback finds its group by name. Once child 1 is renamed there is nothing to fall back
    // to, and the read fails instead of returning an arbitrary row.
    Set(Record("HipsProduct").m_applicationRoot.m_vChilds[1].m_strName, "renamed");
    EXPECT_THROW(ReadHips(), zul::CheckFailedException);
}

TEST_F(HipsConverters, AMissingBlockedGroupFailsTheReadAfterTheFirstTraces) {
    AddHips("HipsProduct");
    CHipsApplication& root = Record("HipsProduct").m_applicationRoot;
    // The blocked group is the last child of the application root in the sample.
    root.m_vChilds.erase(root.m_vChilds.size() - 1);
    try {
        ReadHips();
        FAIL() << "no failure";
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetResult(), static_cast<zul::result_t>(0x8000006a));
    }
    const auto lines = TracedAt(800);
    // Three lines are the resources, applications and rules before the read. The dumps that follow
    // MakeConsistent are absent, which places the failure between the two groups of traces.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Heading(lines[0]), "hips_cnv\tTracing HIPS resources before GetSettings()...");
    EXPECT_EQ(Heading(lines[2]), "hips_cnv\tTracing HIPS rules before GetSettings()...");
}

TEST_F(HipsConverters, AReadTracesTheRecordBeforeAfterRepairAndAfter) {
    AddHips("HipsProduct");
    ReadHips();
    std::vector<std::string> headings;
    for (const auto& line : TracedAt(800)) headings.push_back(Heading(line));
    // Three stages with three dumps each give nine lines, and the order counts: resources,
    // applications, rules within a stage, then the next stage.
    const std::vector<std::string> expected = {
        "hips_cnv\tTracing HIPS resources before GetSettings()...",
        "hips_cnv\tTracing HIPS applications before GetSettings()...",
        "hips_cnv\tTracing HIPS rules before GetSettings()...",
        "hips_cnv\tTracing HIPS resources after MakeConsistent()...",
        "hips_cnv\tTracing HIPS applications after MakeConsistent()...",
        "hips_cnv\tTracing HIPS rules after MakeConsistent()...",
        "hips_cnv\tTracing HIPS resources after GetSettings()...",
        "hips_cnv\tTracing HIPS applications after GetSettings()...",
        "hips_cnv\tTracing HIPS rules after GetSettings()...",
    };
    EXPECT_EQ(headings, expected);
    // Checks that a heading is followed by the dump itself. The minus sign after the flags marks a
    // node without data.
    EXPECT_NE(TracedAt(800)[0].find("(0x2)\t0x20-\tFiles\n"), std::string::npos) << TracedAt(800)[0];
}

TEST_F(HipsConverters, ASettingsRecordOfAnotherTypeIsRefusedInBothDirections) {
    cNetWatchSettings other;
    AddScanProfile("HipsProduct", "hipsProduct", other.object());
    AddScanProfile("Hips", "hips", other.object());
    EXPECT_THROW(ReadHips(), zul::CheckFailedException);
    EXPECT_THROW(ApplyHips(pex::Hips::HipsSettings{}), zul::CheckFailedException);
    // One report for the refused read and one for the refused apply: a failed type check is
    // reported as well as thrown.
    EXPECT_EQ(reports.Count(), 2u);
}

TEST_F(HipsConverters, WithoutHipsOnlyTheSwitchIsWritten) {
    AddScanProfile("HipsTask", "hipstask", nullptr);
    pex::Hips::HipsSettings settings{};
    settings.enabled = {true, false, true};
    ApplyHips(settings);
    cTmProfileData& task = DataOf("HipsTask");
    EXPECT_EQ(task.m_enabled, 1u);
    EXPECT_TRUE(ts_zul::IsFieldLocked(task.object(), &task.m_enabled));
    // Without "Hips" there is no record to carry over, so "HipsProduct" is not created either.
    EXPECT_EQ(tessel.Find("HipsProduct"), nullptr);
}

// The ids of both trees in pre-order.
std::vector<std::uint64_t> TreeIds(CHipsSettings& record) {
    // Resource ids have 32 bits and application ids 64, so the common list uses the wider type.
    // Resources come first, and two lists are equal only if both trees have the same ids in the
    // same order.
    std::vector<std::uint64_t> ids;
    pex::hips::TreeIterator<CHipsResource> resources(record.m_resourceRoot);
    while (const CHipsResource* node = resources.Next()) ids.push_back(node->m_nID);
    pex::hips::TreeIterator<CHipsApplication> applications(record.m_applicationRoot);
    while (const CHipsApplication* node = applications.Next()) ids.push_back(node->m_nID);
    return ids;
}

TEST_F(HipsConverters, AnUnchangedApplyKeepsEveryIdAndASecondOneChangesNothing) {
    AddHips("Hips");
    AddHips("HipsProduct");
    // Taken before the apply, as the reference for both profiles. Rules name applications and
    // resources by id, so a node that got a new number would lose its rules or need them
    // rewritten.
    const std::vector<std::uint64_t> ids = TreeIds(Record("Hips"));
    // The match results are traced at level 700, while the tree dumps of the read go to level 800.
    tracer->AcceptLevels({700});
    ApplyHips(ReadHips());
    EXPECT_EQ(TreeIds(Record("Hips")), ids);
    EXPECT_EQ(TreeIds(Record("HipsProduct")), ids);
    // The matches are traced, and nothing was appended, moved or removed.
    std::size_t dumps = 0;
    for (const auto& line : TracedAt(700)) {
        // The comparison yields 0 or 1, so the sum counts the lines equal to this heading.
        dumps += line == "hips_cnv\tDumping match results...";
        EXPECT_EQ(line.find("Unmatched"), std::string::npos) << line;
        EXPECT_EQ(line.find("Reparent"), std::string::npos) << line;
        EXPECT_EQ(line.find("Delete"), std::string::npos) << line;
    }
    EXPECT_EQ(dumps, 4u);

    // The first apply wrote the data flags of the rows; from then on the record is stable.
    std::string resources, applications, rules;
    // The reference dumps are taken after the first apply, not before it, because that apply may
    // still change data flags. Separate strings are needed since a dump function appends to its
    // argument.
    pex::hips::DumpResources(resources, Record("HipsProduct").m_resourceRoot);
    pex::hips::DumpApplications(applications, Record("HipsProduct").m_applicationRoot);
    pex::hips::DumpRules(rules, Record("HipsProduct").m_vecRules);
    ApplyHips(ReadHips());
    for (const char* name : {"Hips", "HipsProduct"}) {
        CHipsSettings& after = Record(name);
        std::string r, a, l;
        EXPECT_EQ(pex::hips::DumpResources(r, after.m_resourceRoot), resources) << name;
        EXPECT_EQ(pex::hips::DumpApplications(a, after.m_applicationRoot), applications) << name;
        EXPECT_EQ(pex::hips::DumpRules(l, after.m_vecRules), rules) << name;
    }
}

TEST_F(HipsConverters, AnApplyOnARecordWithoutTheGroupsFailsBeforeTheTreesAreTouched) {
    AddHips("Hips");
    CHipsApplication& root = Record("Hips").m_applicationRoot;
    // Removes the last group, as in the read test above, this time from "Hips", which is the
    // record an apply works on.
    root.m_vChilds.erase(root.m_vChilds.size() - 1);
    try {
        ApplyHips(pex::Hips::HipsSettings{});
        FAIL() << "no failure";
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetResult(), static_cast<zul::result_t>(0x8000006a));
        // Result and line together identify the check that failed, so another check with the same
        // result code would not pass here.
        EXPECT_EQ(e.GetLine(), 2485);
    }
}

// Calls the option writers on a filled record without a store or converter. The map leads from
// group id to row, while the writers go the other way and look for the id that belongs to a row
// number.
class HipsOptionWrites : public HipsConverters {
protected:
    CHipsSettings record;
    std::map<std::uint64_t, std::uint32_t> groupRows{{0x80000003, 0}, {0x80000004, 1}, {0x80000005, 2}};
    HipsOptionWrites() { hips_sample::FillRecord(record); }
    // The field must come in by reference, because its bit is found through its address inside the
    // record. A copy would have an address outside it.
    bool Mandatory(const auto& field) { return ts_zul::IsFieldMandatory(record.object(), &field); }
    bool Locked(const auto& field) { return ts_zul::IsFieldLocked(record.object(), &field); }
};

TEST_F(HipsOptionWrites, OptionsSetTheirBitsAndKeepTheOthers) {
    struct Case {
        bool wim, trust, deleteRules, notifyOnly;
        std::uint64_t flags;
    };
    // The bit 0x40 is set in all five results. Switching an option off adds its bits: WIM updates
    // 0x10 and 0x100, giving 0x150, signed applications 0x20, giving 0x60, and rule deletion 0x80,
    // giving 0xC0. Only notifyOnly adds a bit when it is on, 0x800, giving 0x840.
    const Case cases[] = {
        {true, true, true, false, 0x40},  {true, false, true, false, 0x60}, {false, true, true, false, 0x150},
        {true, true, false, false, 0xC0}, {true, true, true, true, 0x840},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The word starts with all of 0x9F0 set, so an option that needs its bit cleared is really
        // tested. The top four bits and 0x1000 belong to no option and must come through
        // unchanged.
        record.m_qwFlags = 0xF000000000001000ull | 0x9F0;
        pex::Hips::HipsSettings in{};
        in.updateRulesFromWIM.value = c.wim;
        in.trustSignedApps.value = c.trust;
        in.deleteRulesForAppsNotStartedInMinutes.enabled.value = c.deleteRules;
        in.notifyOnly.value = c.notifyOnly;
        pex::hips::WriteHipsOptions(record, in, groupRows);
        EXPECT_EQ(record.m_qwFlags, 0xF000000000001000ull | c.flags);
    }
}

TEST_F(HipsOptionWrites, GroupsMinutesAndModesTakeTheirValuesAndFlags) {
    pex::Hips::HipsSettings in{};
    in.updateRulesFromWIM = {true, true, false};
    in.trustSignedApps = {true, false, true};
    // Row 2 is found in groupRows under 0x80000005, and that id is stored. Row 7 below is not in
    // the map and takes the fallback.
    in.moveAppGroupId = {2, false, true};
    in.defaultAppGroupId = {7, true, false};
    in.deleteRulesForAppsNotStartedInMinutes.value = {90, true, true};
    in.notifyOnly = {true, true, false};
    pex::hips::WriteHipsOptions(record, in, groupRows);
    // The modes are written by a step of their own. WriteHipsOptions sets the bit 0x800, and the
    // reader needs both parts to see notifyOnly as true.
    pex::hips::WriteNotifyOnlyModes(record, in.notifyOnly);
    EXPECT_EQ(record.m_qwMoveAppGroupId, 0x80000005u);
    // A row the map lacks stores the group "ZRAppRestrictedLow".
    EXPECT_EQ(record.m_qwDefaultAppGroupId, hips_sample::kRestrictedLowGroup);
    EXPECT_EQ(record.m_nDeleteRulesAfterMinutes, 90u);
    EXPECT_EQ(record.m_nModeA, 0u);
    EXPECT_EQ(record.m_nModeB, 0u);
    // The option word's flags come from the cloud rule updates alone.
    EXPECT_TRUE(Mandatory(record.m_qwFlags));
    EXPECT_FALSE(Locked(record.m_qwFlags));
    EXPECT_TRUE(Locked(record.m_qwMoveAppGroupId));
    EXPECT_TRUE(Mandatory(record.m_qwDefaultAppGroupId));
    EXPECT_TRUE(Mandatory(record.m_nDeleteRulesAfterMinutes) && Locked(record.m_nDeleteRulesAfterMinutes));
    EXPECT_TRUE(Mandatory(record.m_nModeA) && Mandatory(record.m_nModeB));
    EXPECT_FALSE(Locked(record.m_nModeA));

    in.notifyOnly.value = false;
    pex::hips::WriteNotifyOnlyModes(record, in.notifyOnly);
    // Turning the option off stores 2 in both modes, which reads as false whatever the bit 0x800
    // says.
    EXPECT_EQ(record.m_nModeA, 2u);
    EXPECT_EQ(record.m_nModeB, 2u);
}

TEST_F(HipsOptionWrites, AGroupLookupWithoutTheRestrictedLowGroupFails) {
    Set(record.m_applicationRoot.m_vChilds[1].m_strName, "renamed");
    pex::Hips::HipsSettings in{};
    // Row 9 is not in the map, so the writer needs the fallback group, whose name was just
    // changed. The default group stays at row 0, which the map has.
    in.moveAppGroupId.value = 9;
    EXPECT_THROW(pex::hips::WriteHipsOptions(record, in, groupRows), zul::CheckFailedException);
}

}  // namespace
}  // namespace hips_converter_test

namespace hips_converter_test {
namespace {

// Tests the step that carries a record into "HipsProduct": over an older record, into a profile
// without settings, and against a record of another type, which is refused.
class HipsProductCopy : public HipsConverters {
protected:
    CHipsSettings record;
    HipsProductCopy() {
        hips_sample::FillRecord(record);
        // A value unlike the 60 minutes of the sample, so finding 17 in the profile shows that it
        // came from this record.
        record.m_nDeleteRulesAfterMinutes = 17;
    }
    void Copy() {
        auto store = StoreFor<CHipsSettingsConverter>();
        pex::hips::CopyIntoHipsProduct(*store, record);
        store->SaveChanges();
    }
    // The three dumps append to one string, and DumpRules returns the whole of it. The text covers
    // the trees and rules but no option fields, which is why the minutes are compared separately.
    static std::string Trees(const CHipsSettings& r) {
        std::string out;
        pex::hips::DumpResources(out, r.m_resourceRoot);
        pex::hips::DumpApplications(out, r.m_applicationRoot);
        return pex::hips::DumpRules(out, r.m_vecRules);
    }
};

TEST_F(HipsProductCopy, TheRecordReplacesTheProductWideOne) {
    CHipsSettings old;
    AddScanProfile("HipsProduct", "hipsProduct", old.object());
    Copy();
    const CHipsSettings& stored = Record("HipsProduct");
    EXPECT_EQ(stored.m_nDeleteRulesAfterMinutes, 17u);
    EXPECT_EQ(Trees(stored), Trees(record));
}

TEST_F(HipsProductCopy, AProfileWithoutSettingsGetsTheRecord) {
    AddScanProfile("HipsProduct", "hipsProduct", nullptr);
    Copy();
    ASSERT_NE(tessel.Find("HipsProduct"), nullptr);
    // Both fatal checks come before Record, which would otherwise dereference null.
    ASSERT_NE(SettingsOf<CHipsSettings>("HipsProduct"), nullptr);
    EXPECT_EQ(Trees(Record("HipsProduct")), Trees(record));
}

TEST_F(HipsProductCopy, AProductProfileOfAnotherTypeIsRefused) {
    cNetWatchSettings other;
    AddScanProfile("HipsProduct", "hipsProduct", other.object());
    EXPECT_THROW(Copy(), zul::CheckFailedException);
    // The refusal leaves the foreign record in place: the profile still holds no CHipsSettings.
    EXPECT_EQ(SettingsOf<CHipsSettings>("HipsProduct"), nullptr);
}

}  // namespace
}  // namespace hips_converter_test
