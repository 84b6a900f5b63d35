// The inventory scan task body over an "Inventory_Scan" task profile of the host's task manager.
#include <gtest/gtest.h>

#include "converters/tasks/inventory_scan_settings_converter.h"
#include "scan_update_tasks_fixture.h"
#include "schema/gen/schema/tasks.h"

namespace task_test {
namespace {

using Converter = pex::InventoryScanSettingsConverter;
using Settings = pex::InventoryScan::Settings;

constexpr char kTask[] = "Inventory_Scan";

// The fixture constructor stores a filled inventory record under kTask. googletest builds a new
// fixture for each test, so a test may damage the record freely. Two routes lead to the same data:
// Stored() reaches the product record directly, while Read() and Apply() go through the converter.
// A test changes one side and checks the other.
class InventoryScan : public ScanUpdateTaskTest {
protected:
    InventoryScan() {
        cInventoryScanSettings scan;
        FillInventoryScanSettings(scan);
        AddScanProfile(kTask, "inventory", scan.object());
    }
    // Gives a reference into the host's own record, so a word written through it is what the next
    // Read() converts. The pointer is dereferenced unchecked, so kTask must hold an inventory
    // record. The tests call this again after an apply instead of keeping an earlier reference.
    cInventoryScanSettings& Stored() { return *SettingsOf<cInventoryScanSettings>(kTask); }
    Settings Read() { return ReadTask<Converter>(kTask); }
    void Apply(const Settings& s) { ApplyTask<Converter>(kTask, s); }
};

TEST_F(InventoryScan, ReadsEveryFieldOfTheFilledTaskWithItsFlags) {
    ExpectFilledInventoryScanSettings(Read());
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(InventoryScan, AppliesEveryFieldWithTheFlagsOfItsCompatibleField) {
    Settings s = Read();
    s.scanObjects.value.clear();
    pex::InventoryScan::ScanObject object{};
    object.enabled = true;
    object.type = 7;
    object.path = threat_test::Text16("F:\\");
    object.recursive = false;
    object.predefined = false;
    s.scanObjects = {{}, false, true};
    s.scanObjects.value.push_back(object);
    // The braces hold the value, then mandatory, then locked: this field is expected back as
    // kMandatory and the next one as kLocked. Varying the pattern from field to field exposes
    // flags taken from the wrong neighbour.
    s.scanDll = {false, true, false};
    s.scanScripts = {true, false, true};
    s.scanUnchanged = {false, true, true};
    // The switch and the limit share one stored pair, so true here and 45 below become {1, 45}. A
    // pair has one set of flags, and the switch supplies it.
    s.useTimeLimit = {true, true, false};
    s.timeLimit = {45, false, true};  // its own flags are not applied
    s.scanArchived = {false, false, true};
    s.scanSfx = {false, true, true};
    s.useSizeLimit = {false, false, false};
    s.sizeLimit = {8, true, true};
    Apply(s);

    const cInventoryScanSettings& r = Stored();
    ASSERT_EQ(r.m_vScanObjects.size(), 1u);
    EXPECT_EQ(FlagsOf(r, r.m_vScanObjects), kLocked);
    // Compatible type 7 is stored as product type 9.
    EXPECT_EQ(r.m_vScanObjects[0].m_nObjType, 9u);
    EXPECT_EQ(r.m_vScanObjects[0].m_bEnabled, 1u);
    EXPECT_EQ(r.m_vScanObjects[0].m_bRecursive, 0u);
    EXPECT_EQ(r.m_vScanObjects[0].m_bTypeFlag, 0u);
    EXPECT_EQ(Utf8(pex::ToString16(r.m_vScanObjects[0].m_strObjPath)), "F:\\");
    EXPECT_EQ(r.m_bScanDll, 0u);
    EXPECT_EQ(FlagsOf(r, r.m_bScanDll), kMandatory);
    EXPECT_EQ(r.m_bScanScripts, 1u);
    EXPECT_EQ(FlagsOf(r, r.m_bScanScripts), kLocked);
    EXPECT_EQ(r.m_bScanUnchanged, 0u);
    EXPECT_EQ(FlagsOf(r, r.m_bScanUnchanged), kBoth);
    EXPECT_EQ(r.m_timeLimit, (product::limit_pair{1, 45}));
    EXPECT_EQ(FlagsOf(r, r.m_timeLimit), kMandatory);
    EXPECT_EQ(r.m_bScanArchives, 0u);
    EXPECT_EQ(FlagsOf(r, r.m_bScanArchives), kLocked);
    EXPECT_EQ(r.m_bScanInstallPackages, 0u);
    EXPECT_EQ(FlagsOf(r, r.m_bScanInstallPackages), kBoth);
    EXPECT_EQ(r.m_sizeLimit, (product::limit_pair{0, 8}));
    EXPECT_EQ(FlagsOf(r, r.m_sizeLimit), kNone);  // of useSizeLimit, not of sizeLimit

    const Settings back = Read();
    // Both compatible halves of a pair read the flags of the one stored field. The size limit went
    // in mandatory and locked but comes back with neither, and the time limit went in locked but
    // comes back mandatory.
    EXPECT_EQ(FlagsOf(back.sizeLimit), kNone);
    EXPECT_EQ(FlagsOf(back.timeLimit), kMandatory);
}

TEST_F(InventoryScan, ReadApplyReadGivesTheSameStructureAndKeepsThePredefinedMarks) {
    const Settings first = Read();
    Apply(first);
    // The two filled objects carry different marks, so writing one constant to both would fail
    // here.
    EXPECT_EQ(Stored().m_vScanObjects[0].m_bTypeFlag, 1u);
    EXPECT_EQ(Stored().m_vScanObjects[1].m_bTypeFlag, 0u);
    EXPECT_EQ(Stored().m_vScanObjects[0].m_nObjType, 12u);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read()));
}

// The stored object's words that the compatible object does not show, and a switch word of 2,
// survive an unchanged apply; an object put in its place starts from the defaults.
TEST_F(InventoryScan, AnUnchangedApplyKeepsTheScanObjectsStoredWords) {
    cScanObjectRecord& stored = Stored().m_vScanObjects[0];
    // These words are set opposite to the defaults checked at the end of the test, 1 for following
    // links and 0 for no expansion. An apply that rebuilt the object would therefore show.
    stored.m_bFollowLinks = 0;
    stored.m_bNoEnvExpand = 1;
    stored.m_bRecursive = 2;
    Settings s = Read();
    Apply(s);
    const cScanObjectRecord& kept = Stored().m_vScanObjects[0];
    EXPECT_EQ(kept.m_bFollowLinks, 0u);
    EXPECT_EQ(kept.m_bNoEnvExpand, 1u);
    EXPECT_EQ(kept.m_bRecursive, 2u);

    // Only the path changes, yet that is enough for the object to count as a new one. Its
    // recursive switch was read from 2 as on, so it is now written as a plain 1.
    s.scanObjects.value[0].path = pex::ToString16(Stored().m_vScanObjects[0].m_strObjPath);
    s.scanObjects.value[0].path.append(u"other", 5);
    Apply(s);
    EXPECT_EQ(Stored().m_vScanObjects[0].m_bFollowLinks, 1u);
    EXPECT_EQ(Stored().m_vScanObjects[0].m_bNoEnvExpand, 0u);
    EXPECT_EQ(Stored().m_vScanObjects[0].m_bRecursive, 1u);
}

TEST_F(InventoryScan, TheObjectTypeTableBothWays) {
    // Compatible 0 to 7 and their product values; the product types between have none.
    const std::uint32_t product[] = {0, 1, 12, 3, 2, 8, 10, 9};
    // The position in the list doubles as the compatible type, so each result can be looked up in
    // the table by index: entry 2 must be stored as 12.
    Settings s = Read();
    s.scanObjects.value.clear();
    for (std::uint32_t type = 0; type < 8; ++type) {
        pex::InventoryScan::ScanObject o{};
        o.type = type;
        s.scanObjects.value.push_back(o);
    }
    Apply(s);
    ASSERT_EQ(Stored().m_vScanObjects.size(), 8u);
    for (std::uint32_t type = 0; type < 8; ++type) EXPECT_EQ(Stored().m_vScanObjects[type].m_nObjType, product[type]);

    // Values from the gaps in the product column. They go into the fourth object, so the read has
    // to fail even though the other objects convert.
    for (std::uint32_t unknown : {4u, 5u, 6u, 7u, 11u}) {
        SCOPED_TRACE(unknown);
        Stored().m_vScanObjects[3].m_nObjType = unknown;
        EXPECT_TRUE(ReadTaskFails<Converter>(kTask));
    }
    // The failure names the value and the two types, the product's first when reading.
    EXPECT_EQ(CheckFailureOf([&] { ReadTask<Converter>(kTask); }).message,
              "Unsupported value \"11\" for conversion[int -> enum "
              "pex_settings_compatibility::InventoryScan::ScanObjectType]");
    // 8 is the first value past the compatible range of 0 to 7.
    s.scanObjects.value[0].type = 8;
    EXPECT_EQ(CheckFailureOf([&] { ApplyTask<Converter>(kTask, s); }).message,
              "Unsupported value \"8\" for conversion[enum pex_settings_compatibility::InventoryScan::ScanObjectType "
              "-> int]");
}

TEST_F(InventoryScan, AnObjectTypeWithoutAProductValueFailsBeforeAnyFieldIsWritten) {
    Settings s = Read();
    s.scanDll.value = false;
    s.scanObjects.value[1].type = 8;
    // The store is opened by hand here, because the test must look at the loaded profile after the
    // throw.
    auto store = TaskStore<Converter>(kTask);
    Converter converter;
    EXPECT_THROW(converter.ApplySettings(s, *store), std::exception);
    // Not even the loaded profile was touched.
    const auto* loaded = tessel::RecordCast<cInventoryScanSettings>((*store)[zul::string8_t(kTask)].m_data.settings());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_vScanObjects.size(), 2u);
    // The settings asked for false. A 1 here shows that the object types are converted before this
    // switch is written.
    EXPECT_EQ(loaded->m_bScanDll, 1u);
}

TEST_F(InventoryScan, TheArchivesByteIsCopiedAsStoredBothWays) {
    for (const std::uint8_t byte : {0, 1, 2, 0x80, 0xff}) {
        SCOPED_TRACE(byte);
        // Written straight into the record, since a bool from the compatible side could not
        // produce bytes such as 0x80.
        Stored().m_bScanArchives = byte;
        const Settings s = Read();
        // A bool to whoever tests it, the stored byte to an unchanged apply.
        EXPECT_EQ(static_cast<bool>(s.scanArchived.value), byte != 0);
        EXPECT_EQ(s.scanArchived.value.Byte(), byte);
        Apply(s);
        EXPECT_EQ(Stored().m_bScanArchives, byte);
    }
    // A value set from the compatible side stores 1 or 0.
    Settings s = Read();
    // The last round left 0xff stored, so the 1 below can only come from this assignment and not
    // from a byte that was kept.
    s.scanArchived.value = true;
    Apply(s);
    EXPECT_EQ(Stored().m_bScanArchives, 1u);
}

TEST_F(InventoryScan, ATaskWithAnotherRecordFailsItsCheck) {
    cScanSettings other;
    // Replaces the whole record of the task with one of another type, which the converter's check
    // must notice on both read and apply.
    ASSERT_EQ(tessel.SetSettings(kTask, *other.object()), 0u);
    const auto failure = CheckFailureOf([&] { ReadTask<Converter>(kTask); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.file, "inventory_scan_settings_converter");
    EXPECT_TRUE(CheckFailureOf([&] { ApplyTask<Converter>(kTask, Settings{}); }).thrown);
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);  // one report per check
}

}  // namespace
}  // namespace task_test
