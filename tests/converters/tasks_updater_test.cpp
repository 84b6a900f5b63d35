// The update task body over "Updater" task profiles of the host's task manager, holding a
// two-mode (local and mobile) or a one-mode record. The profiles carry the flag that keeps the
// store's own updater handling away, so that each test sees the record it put there.
#include <gtest/gtest.h>

#include "converters/tasks/updater_settings_converter.h"
#include "scan_update_tasks_fixture.h"
#include "schema/gen/schema/tasks.h"

namespace task_test {
namespace {

using Converter = pex::UpdaterSettingsConverter;
using Settings = pex::Updater::Settings;

constexpr char kTask[] = "Updater";
constexpr std::uint32_t kKeptAsStored = 0x4;

class UpdaterTask : public ScanUpdateTaskTest {
protected:
    // A failed ASSERT_NE returns from this helper alone, not from the test that called it, so a
    // profile that could not be added shows up as later failures too.
    void AddUpdater(const zul::SerializableObject& settings) {
        cTmProfileTree* p = AddProfile(kTask, "updater", &settings);
        ASSERT_NE(p, nullptr);
        // The flag word is assigned, not or-ed in, so it replaces whatever flags AddProfile gave
        // the profile. It has to be set before the first read or apply.
        p->m_profile.m_base.m_flags = kKeptAsStored;
    }
    void AddTwoModes() {
        GroupUpdateTaskSettings group;
        FillUpdaterMode(group.m_local, false);
        FillUpdaterMode(group.m_mobile, true);
        AddUpdater(*group.object());
    }
    // The single mode is filled with the same argument as the local half of AddTwoModes, which
    // lets both kinds of record be checked with ExpectFilledLocalMode.
    void AddOneMode() {
        UpdaterTaskSettings single;
        FillUpdaterMode(single, false);
        AddUpdater(*single.object());
    }
    // Group() and Single() dereference the cast record without a null check, so a test may call
    // only the one that fits its setup: Group() after AddTwoModes, Single() after AddOneMode.
    GroupUpdateTaskSettings& Group() { return *SettingsOf<GroupUpdateTaskSettings>(kTask); }
    UpdaterTaskSettings& Single() { return *SettingsOf<UpdaterTaskSettings>(kTask); }
    Settings Read() { return ReadTask<Converter>(kTask); }
    void Apply(const Settings& s) { ApplyTask<Converter>(kTask, s); }
};

TEST_F(UpdaterTask, ATwoModeRecordReadsBothModesWithTheFlagsOfTheirGroups) {
    AddTwoModes();
    const Settings s = Read();
    ExpectFilledLocalMode(s.local);
    ExpectFilledMobileMode(s.mobile);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(UpdaterTask, AOneModeRecordReadsAsTheLocalModeAndLeavesTheMobileModeEmpty) {
    AddOneMode();
    const Settings s = Read();
    ExpectFilledLocalMode(s.local);
    ExpectEmptyMode(s.mobile);
}

// The braces hold value, mandatory and locked in that order. For example, {false, true, true} on
// useRegion must be stored as 0 with kBoth, and {"us", true, false} on region as the text with
// kMandatory.
TEST_F(UpdaterTask, AppliesEachModeIntoItsRecordWithTheFlagsOfItsFields) {
    AddTwoModes();
    Settings s = Read();
    auto& local = s.local;
    local.sources.value.resize(1);
    // A source is given as enabled, path and type. Type 5 is stored as product type 2, so the
    // number itself changes on the way, not just the place it is kept.
    local.sources.value[0] = {false, threat_test::Text16("ftp://mirror"), 5};
    local.sources.mandatory = false;
    local.sources.locked = true;
    local.useRegion = {false, true, true};
    local.region = {threat_test::Text16("us"), true, false};
    local.downloadUpdatesOfApplicationModules = {false, false, true};
    local.installOnlyApprovedUpdates = {false, true, false};
    local.copyUpdatesToFolder = {false, true, false};
    local.copyUpdatesToFolderPath = {threat_test::Text16("D:\\Mirror"), false, true};
    s.mobile.installOnlyApprovedUpdates = {true, false, false};
    Apply(s);

    const UpdaterTaskSettings& l = Group().m_local;
    ASSERT_EQ(l.m_source.m_sources.size(), 1u);
    EXPECT_EQ(l.m_source.m_sources[0].m_bEnabled, 0u);
    EXPECT_EQ(l.m_source.m_sources[0].m_nSourceType, 2u);
    EXPECT_EQ(Utf8(pex::ToString16(l.m_source.m_sources[0].m_strPath)), "ftp://mirror");
    EXPECT_EQ(FlagsOf(l.m_source, l.m_source.m_sources), kLocked);
    EXPECT_EQ(l.m_source.m_value80, 0u);
    EXPECT_EQ(FlagsOf(l.m_source, l.m_source.m_value80), kBoth);
    EXPECT_EQ(Utf8(pex::ToString16(l.m_source.m_text88)), "us");
    EXPECT_EQ(FlagsOf(l.m_source, l.m_source.m_text88), kMandatory);
    EXPECT_EQ(l.m_options.m_value64, 0u);
    EXPECT_EQ(FlagsOf(l.m_options, l.m_options.m_value64), kLocked);
    EXPECT_EQ(l.m_options.m_value68, 1u);  // not only approved: install all
    EXPECT_EQ(FlagsOf(l.m_options, l.m_options.m_value68), kMandatory);
    // The record's field names do not tell what they hold here: the schedule group's m_value64
    // takes the copy-to-folder switch, and its m_timeStamp takes the folder path as text.
    EXPECT_EQ(l.m_schedule.m_value64, 0u);
    EXPECT_EQ(FlagsOf(l.m_schedule, l.m_schedule.m_value64), kMandatory);
    EXPECT_EQ(Utf8(pex::ToString16(l.m_schedule.m_timeStamp)), "D:\\Mirror");
    EXPECT_EQ(FlagsOf(l.m_schedule, l.m_schedule.m_timeStamp), kLocked);
    // The flags belong to the groups: the mode record's own bitmaps stay clear.
    EXPECT_EQ(l.m_base.m_policy.m_locked, (tessel::u32x4{0, 0, 0, 0}));

    EXPECT_EQ(Group().m_mobile.m_options.m_value68, 0u);  // only approved
    // Comparing with the settings that were applied, not with the first read, also covers the
    // fields that have no check of their own above.
    EXPECT_EQ(Json<Converter>(s), Json<Converter>(Read()));
}

// The settings go back exactly as read, so the zero in m_value112 comes from the apply itself. The
// neighbouring m_value104 keeps its 1, which shows that the group is updated in place and not
// rebuilt from empty.
TEST_F(UpdaterTask, EveryApplyClearsTheLastValueOfTheSourceGroupInEachMode) {
    AddTwoModes();
    Apply(Read());
    EXPECT_EQ(Group().m_local.m_source.m_value112, 0u);
    EXPECT_EQ(Group().m_mobile.m_source.m_value112, 0u);
    EXPECT_EQ(Group().m_local.m_source.m_value104, 1u);  // the values beside it stay
}

TEST_F(UpdaterTask, ReadApplyReadGivesTheSameStructure) {
    AddTwoModes();
    const Settings first = Read();
    Apply(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read()));
}

// With one mode in the record there is nowhere to put the mobile half. It is skipped before its
// source types are converted, so even type 99 does no harm, and the next read shows an empty
// mobile mode.
TEST_F(UpdaterTask, AOneModeRecordIgnoresTheMobileMode) {
    AddOneMode();
    Settings s = Read();
    s.local.region.value = threat_test::Text16("asia");
    s.mobile.sources.value.resize(1);
    s.mobile.sources.value[0].type = 99;  // would fail if it were applied
    s.mobile.region.value = threat_test::Text16("ignored");
    Apply(s);
    EXPECT_EQ(Utf8(pex::ToString16(Single().m_source.m_text88)), "asia");
    EXPECT_EQ(Single().m_source.m_value112, 0u);
    ExpectEmptyMode(Read().mobile);
}

TEST_F(UpdaterTask, TheSourceTypeTableBothWays) {
    AddOneMode();
    // The index is the compatible type and the element is the stored one: 2 becomes 3 and 5
    // becomes 2. Reading looks the pair up the other way, so a stored 2 comes back as 5.
    const std::uint32_t product[] = {0, 1, 3, 16, 17, 2};  // compatible 0 to 5
    Settings s = Read();
    s.local.sources.value.clear();
    // Source number i gets type i, so the loops below can use one index for the list position, the
    // compatible type and the expected entry in the table.
    for (std::uint32_t type = 0; type < 6; ++type) {
        pex::Updater::UpdaterSource source{};
        source.type = type;
        source.enabled = true;
        s.local.sources.value.push_back(source);
    }
    Apply(s);
    ASSERT_EQ(Single().m_source.m_sources.size(), 6u);
    for (std::uint32_t type = 0; type < 6; ++type) {
        EXPECT_EQ(Single().m_source.m_sources[type].m_nSourceType, product[type]) << type;
    }
    const Settings back = Read();
    for (std::uint32_t type = 0; type < 6; ++type) EXPECT_EQ(back.local.sources.value[type].type, type);

    // The stored value 4 is missing from the table, although it lies between values that are
    // present. The read must refuse it instead of picking a neighbour.
    Single().m_source.m_sources[2].m_nSourceType = 4;
    EXPECT_EQ(CheckFailureOf([&] { ReadTask<Converter>(kTask); }).message,
              "Unsupported value \"4\" for conversion[unsigned int -> enum "
              "pex_settings_compatibility::Updater::UpdaterSourceType]");
    // The number 6 is the first one past the compatible range. The two expected messages name the
    // types in opposite order, which tells the failing direction apart.
    s.local.sources.value[1].type = 6;
    EXPECT_EQ(CheckFailureOf([&] { ApplyTask<Converter>(kTask, s); }).message,
              "Unsupported value \"6\" for conversion[enum pex_settings_compatibility::Updater::UpdaterSourceType -> "
              "unsigned int]");
}

// A read followed by an apply normalises the word: 7 is read as true and true is written as 1, so
// the original 7 is lost even though no setting was changed.
TEST_F(UpdaterTask, AnyNonZeroEnabledWordReadsAsOnAndIsWrittenAsOne) {
    AddOneMode();  // the first source's enabled word is 7
    const Settings s = Read();
    EXPECT_TRUE(s.local.sources.value[0].enabled);
    Apply(s);
    EXPECT_EQ(Single().m_source.m_sources[0].m_bEnabled, 1u);
}

TEST_F(UpdaterTask, TheInstallAllUpdatesSwitchIsTheOppositeOfOnlyApproved) {
    AddOneMode();
    Settings s = Read();
    // Both directions invert the switch: true is stored as 0 and read back as true, while false is
    // stored as 1 and read back as false. Inverting on one side alone would break the second
    // check.
    for (const bool approvedOnly : {true, false}) {
        s.local.installOnlyApprovedUpdates.value = approvedOnly;
        Apply(s);
        EXPECT_EQ(Single().m_options.m_value68, approvedOnly ? 0u : 1u);
        EXPECT_EQ(Read().local.installOnlyApprovedUpdates.value, approvedOnly);
    }
}

// The modes are written one after the other, local first, with no undo inside the loaded profile.
// What protects the stored settings is that a caller does not reach the save after an exception.
TEST_F(UpdaterTask, AFailureInTheMobileModeLeavesTheLocalModeWrittenInTheLoadedProfile) {
    AddTwoModes();
    Settings s = Read();
    s.local.region.value = threat_test::Text16("written");
    s.mobile.sources.value[0].type = 42;
    // The store is kept in the test, in place of the Apply helper, so that its half-written
    // profile can still be looked at after the throw.
    auto store = TaskStore<Converter>(kTask);
    Converter converter;
    EXPECT_THROW(converter.ApplySettings(s, *store), std::exception);
    const auto* loaded = tessel::RecordCast<GroupUpdateTaskSettings>((*store)[zul::string8_t(kTask)].m_data.settings());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Utf8(pex::ToString16(loaded->m_local.m_source.m_text88)), "written");
    // Not saved: the task manager still holds the read values.
    EXPECT_EQ(Utf8(pex::ToString16(Group().m_local.m_source.m_text88)), "eu");
}

// A scan record is neither a two-mode nor a one-mode record, so the read and the apply must both
// stop, even when the settings to apply are plain defaults.
TEST_F(UpdaterTask, ARecordOfAnotherTypeOrNoneFailsItsCheck) {
    cScanSettings other;
    AddUpdater(*other.object());
    const auto failure = CheckFailureOf([&] { ReadTask<Converter>(kTask); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.file, "updater_settings_converter");
    EXPECT_TRUE(CheckFailureOf([&] { ApplyTask<Converter>(kTask, Settings{}); }).thrown);
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);  // one report per check
}

}  // namespace
}  // namespace task_test
