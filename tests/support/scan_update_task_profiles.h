/*
 * Each task has a pair of functions: a Fill function writes the product record and marks some of
 * its fields, and an Expect function states the compatible structure that a conversion of that
 * record must give. The two halves share no constants, so a value changed in one must be changed
 * in the other. The objects scan builds on the common scan fields of the threat tests, and its
 * Expect function checks those as well. The updater record is filled one mode at a time, and the
 * local and mobile modes have their own expectations.
 */
#pragma once
// The filled task records of the objects scan, inventory scan and update tasks, and what a read
// of them gives: every converted field holds a value that its compatible field tells apart from
// the defaults, and a few fields carry lock and mandatory bits. The converter and end-to-end
// tests read them.
//
// Flags are set through the host's descriptors: g_root must be bound.
#include <gtest/gtest.h>

#include "product/tasks/scan_update_task_records.h"
#include "product/tessel/storage_records.h"
#include "product/threat/scan_records.h"
#include "schema/gen/schema/tasks.h"
#include "threat_scan_expectations.h"
#include "threat_scan_profiles.h"

namespace task_test {

namespace pex = pex_settings_compatibility;
using threat_test::FieldFlags;
using threat_test::FlagsOf;
using threat_test::kBoth;
using threat_test::kLocked;
using threat_test::kMandatory;
using threat_test::kNone;
using threat_test::Mark;
using threat_test::SetText;
using threat_test::U;
using threat_test::Utf8;

inline void AddScanObject(cVector<cScanObjectRecord>& list, std::uint32_t type, const char* path,
                          std::uint32_t recursive, std::uint32_t enabled, std::uint32_t predefined) {
    // The parameter order is recursive, enabled, predefined, which differs from the order in which
    // the checks read them. The last one lands in m_bTypeFlag and comes back as predefined in the
    // inventory scan.
    cScanObjectRecord object;
    object.m_nObjType = type;
    SetText(object.m_strObjPath, path);
    object.m_bRecursive = recursive;
    object.m_bEnabled = enabled;
    object.m_bTypeFlag = predefined;
    list.push_back(object);
}

// ---- Objects scan ----

// The common scan fields of threat_scan_profiles.h (scan action 1, heuristic levels 2 and 2,
// installation packages and archives in the second mode, office formats in the first), then the
// priorities and two scan objects.
inline void FillObjectsScanSettings(cScanSettings& s) {
    threat_test::FillCommonScanFields(s, 3);
    // Both priorities are expected back as the same numbers, 100 and 1. Only the thread priority
    // is marked below, so the two also differ in their flags.
    s.m_nThreadPriority = 100;
    s.m_nIoPriority = 1;
    // The two objects have opposite recursive and enabled values (0, 1 and then 1, 0), so a
    // conversion that mixes up the two switches fails the checks.
    AddScanObject(s.m_vScanObjects, 33, "C:\\Data", 0, 1, 0);  // compatible 12
    AddScanObject(s.m_vScanObjects, 7, "", 1, 0, 1);           // compatible 2
    // The last two arguments are mandatory and then locked: false, true is read back as kLocked.
    Mark(s, s.m_vScanObjects, false, true);
    Mark(s, s.m_nThreadPriority, true, true);
}

inline void ExpectFilledObjectsScanSettings(const pex::ObjectsScan::Settings& s) {
    EXPECT_TRUE(s.forceAdvancedDisinfection.value);
    EXPECT_EQ(FlagsOf(s.forceAdvancedDisinfection), kNone);
    EXPECT_EQ(U(s.scanAction), 1u);  // disinfect only
    EXPECT_EQ(FlagsOf(s.scanAction), kLocked);
    // A failed ASSERT leaves only this function, and the calling test goes on. It has to come
    // before the indexing below, which needs both elements.
    ASSERT_EQ(s.scanScope.value.size(), 2u);
    EXPECT_EQ(FlagsOf(s.scanScope), kLocked);
    EXPECT_TRUE(s.scanScope.value[0].enabled);
    EXPECT_EQ(s.scanScope.value[0].type, 12u);
    EXPECT_EQ(Utf8(s.scanScope.value[0].path), "C:\\Data");
    EXPECT_FALSE(s.scanScope.value[0].recursive);
    EXPECT_FALSE(s.scanScope.value[1].enabled);
    EXPECT_EQ(s.scanScope.value[1].type, 2u);
    EXPECT_TRUE(s.scanScope.value[1].recursive);
    EXPECT_EQ(U(s.scanFilter), 1u);  // product 0
    EXPECT_EQ(FlagsOf(s.scanFilter), kMandatory);
    EXPECT_TRUE(s.scanUnchangedObjects.value);
    EXPECT_EQ(FlagsOf(s.scanUnchangedObjects), kBoth);

    const auto& c = s.compoundFilesSettings;
    // One product pair feeds both size fields, so they share its flags. The amount of 50 is
    // expected even though the limit is switched off.
    EXPECT_FALSE(c.sizeLimits.enabled.value);
    EXPECT_EQ(c.sizeLimits.maxFileSize.value, 50);
    EXPECT_EQ(FlagsOf(c.sizeLimits.enabled), kLocked);
    EXPECT_EQ(FlagsOf(c.sizeLimits.maxFileSize), kLocked);
    EXPECT_EQ(U(c.ordinaryArchivesScanMode), 2u);
    EXPECT_EQ(U(c.installationPackagesScanMode), 2u);
    EXPECT_EQ(U(c.officeArchivesScanMode), 1u);
    EXPECT_TRUE(c.scanEmailFormats.value);
    EXPECT_EQ(FlagsOf(c.scanEmailFormats), kBoth);
    EXPECT_TRUE(c.scanPasswordProtectedFiles.value);
    EXPECT_TRUE(s.timeLimits.enabled.value);
    EXPECT_EQ(s.timeLimits.maxTime.value, 240);
    EXPECT_EQ(FlagsOf(s.timeLimits.enabled), kMandatory);
    EXPECT_EQ(FlagsOf(s.timeLimits.maxTime), kMandatory);

    EXPECT_EQ(U(s.heuristicLevel), 2u);
    EXPECT_EQ(FlagsOf(s.heuristicLevel), kMandatory);
    EXPECT_EQ(U(s.heuristicOnlyLevel), 2u);
    EXPECT_EQ(FlagsOf(s.heuristicOnlyLevel), kLocked);
    EXPECT_FALSE(s.useZenvik.value);
    EXPECT_TRUE(s.useMorravel.value);
    EXPECT_EQ(FlagsOf(s.useMorravel), kLocked);
    // The value and both flag bits come from the settings made after the common fields were
    // filled.
    EXPECT_EQ(U(s.scanThreadPriority), 100u);
    EXPECT_EQ(FlagsOf(s.scanThreadPriority), kBoth);
    EXPECT_EQ(U(s.scanIoPriority), 1u);
    EXPECT_EQ(FlagsOf(s.scanIoPriority), kNone);
}

// ---- Inventory scan ----

inline void FillInventoryScanSettings(cInventoryScanSettings& s) {
    s.m_bScanInstallPackages = 1;
    s.m_bScanArchives = 1;
    // The first number of a limit pair is the switch and the second the amount: {1, 64} reads as a
    // size limit in use at 64, and {0, 90} as a time limit not in use that still keeps 90.
    s.m_sizeLimit = {1, 64};
    s.m_timeLimit = {0, 90};
    s.m_bScanUnchanged = 1;
    // Type numbers are translated per task: compatible type 2 comes from product 12 here, but from
    // product 7 in the objects scan. A number cannot be carried over from one Fill function to
    // another.
    AddScanObject(s.m_vScanObjects, 12, "D:\\Share", 1, 1, 1);  // compatible 2
    AddScanObject(s.m_vScanObjects, 10, "", 0, 0, 0);           // compatible 6
    s.m_bScanDll = 1;
    s.m_bScanScripts = 0;
    Mark(s, s.m_vScanObjects, true, false);
    // One mark on the pair has to show up on both useSizeLimit and sizeLimit.
    Mark(s, s.m_sizeLimit, false, true);
    Mark(s, s.m_bScanDll, true, true);
}

inline void ExpectFilledInventoryScanSettings(const pex::InventoryScan::Settings& s) {
    ASSERT_EQ(s.scanObjects.value.size(), 2u);
    EXPECT_EQ(FlagsOf(s.scanObjects), kMandatory);
    const auto& first = s.scanObjects.value[0];
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.type, 2u);
    EXPECT_EQ(Utf8(first.path), "D:\\Share");
    EXPECT_TRUE(first.recursive);
    EXPECT_TRUE(first.predefined);
    const auto& second = s.scanObjects.value[1];
    EXPECT_FALSE(second.enabled);
    EXPECT_EQ(second.type, 6u);
    EXPECT_FALSE(second.recursive);
    EXPECT_FALSE(second.predefined);
    EXPECT_TRUE(s.scanDll.value);
    EXPECT_EQ(FlagsOf(s.scanDll), kBoth);
    EXPECT_FALSE(s.scanScripts.value);
    EXPECT_TRUE(s.scanUnchanged.value);
    // The switch is off, yet the amount must survive the conversion instead of being reset.
    EXPECT_FALSE(s.useTimeLimit.value);
    EXPECT_EQ(s.timeLimit.value, 90);
    EXPECT_TRUE(s.scanArchived.value);
    EXPECT_TRUE(s.scanSfx.value);
    EXPECT_TRUE(s.useSizeLimit.value);
    EXPECT_EQ(s.sizeLimit.value, 64);
    EXPECT_EQ(FlagsOf(s.useSizeLimit), kLocked);
    EXPECT_EQ(FlagsOf(s.sizeLimit), kLocked);
    EXPECT_EQ(FlagsOf(s.useTimeLimit), kNone);
}

// ---- Updater ----

inline void AddUpdateSource(::UpdaterSource& group, std::uint32_t enabled, const char* path, std::uint32_t type) {
    // The enabled word is stored as given, so a caller can pass a number other than 0 or 1 to test
    // how it is read.
    cUpdateSourceRecord source;
    source.m_bEnabled = enabled;
    SetText(source.m_strPath, path);
    source.m_nSourceType = type;
    group.m_sources.push_back(source);
}

// One mode of the updater: sources of product types 2 and 16, the region, copying on; which
// differs between the local (second = false) and the mobile mode.
inline void FillUpdaterMode(UpdaterTaskSettings& mode, bool second) {
    // The enabled word 7 is expected back as true, so a comparison with 1 would not be enough in
    // the conversion.
    AddUpdateSource(mode.m_source, 7, "https://updates.example", 2);  // compatible 5
    // The local mode ends up with two sources and the mobile mode with one, which is the size each
    // expectation asserts first.
    if (!second) AddUpdateSource(mode.m_source, 0, "\\\\server\\updates", 16);  // compatible 3
    mode.m_source.m_value80 = 1;
    SetText(mode.m_source.m_text88, second ? "mobile" : "eu");
    mode.m_source.m_value112 = 640;
    // This word comes back as copyUpdatesToFolder, and the text below it as
    // copyUpdatesToFolderPath. The path is set in both modes, while the switch is on in the local
    // one only.
    mode.m_schedule.m_value64 = second ? 0 : 1;
    SetText(mode.m_schedule.m_timeStamp, "C:\\Updates");
    mode.m_options.m_value64 = 1;
    // The meaning is inverted on the way: 0 in the local mode reads as installOnlyApprovedUpdates
    // true, and 1 in the mobile mode as false.
    mode.m_options.m_value68 = second ? 1 : 0;
    // Each mark names the nested record that holds the field, not the whole mode.
    Mark(mode.m_source, mode.m_source.m_sources, true, false);
    Mark(mode.m_source, mode.m_source.m_text88, false, true);
    Mark(mode.m_options, mode.m_options.m_value68, true, true);
}

inline void ExpectFilledLocalMode(const pex::Updater::PerModeSettings& m) {
    ASSERT_EQ(m.sources.value.size(), 2u);
    EXPECT_EQ(FlagsOf(m.sources), kMandatory);
    EXPECT_TRUE(m.sources.value[0].enabled);
    EXPECT_EQ(Utf8(m.sources.value[0].path), "https://updates.example");
    EXPECT_EQ(m.sources.value[0].type, 5u);
    EXPECT_FALSE(m.sources.value[1].enabled);
    EXPECT_EQ(m.sources.value[1].type, 3u);
    EXPECT_TRUE(m.useRegion.value);
    EXPECT_EQ(FlagsOf(m.useRegion), kNone);
    EXPECT_EQ(Utf8(m.region.value), "eu");
    EXPECT_EQ(FlagsOf(m.region), kLocked);
    EXPECT_TRUE(m.downloadUpdatesOfApplicationModules.value);
    EXPECT_TRUE(m.installOnlyApprovedUpdates.value);  // install-all 0
    EXPECT_EQ(FlagsOf(m.installOnlyApprovedUpdates), kBoth);
    EXPECT_TRUE(m.copyUpdatesToFolder.value);
    EXPECT_EQ(Utf8(m.copyUpdatesToFolderPath.value), "C:\\Updates");
}

inline void ExpectFilledMobileMode(const pex::Updater::PerModeSettings& m) {
    // Looks mainly at what sets this mode apart: one source, another region text, and the two
    // switches that have the opposite value in the local mode.
    ASSERT_EQ(m.sources.value.size(), 1u);
    EXPECT_EQ(Utf8(m.region.value), "mobile");
    EXPECT_FALSE(m.installOnlyApprovedUpdates.value);  // install-all 1
    EXPECT_FALSE(m.copyUpdatesToFolder.value);
}

// Every value of a mode empty or false, every flag false.
inline void ExpectEmptyMode(const pex::Updater::PerModeSettings& m) {
    // installOnlyApprovedUpdates has to be false here as well, although a stored 0 reads as true
    // in the filled local mode.
    EXPECT_TRUE(m.sources.value.empty());
    EXPECT_EQ(FlagsOf(m.sources), kNone);
    // The list deduces a single pointer type, so the switches and the texts need a loop each.
    for (const auto* flag : {&m.useRegion, &m.downloadUpdatesOfApplicationModules, &m.installOnlyApprovedUpdates,
                             &m.copyUpdatesToFolder}) {
        EXPECT_FALSE(flag->value);
        EXPECT_EQ(FlagsOf(*flag), kNone);
    }
    for (const auto* text : {&m.region, &m.copyUpdatesToFolderPath}) {
        EXPECT_EQ(text->value.size(), 0u);
        EXPECT_EQ(FlagsOf(*text), kNone);
    }
}

}  // namespace task_test
