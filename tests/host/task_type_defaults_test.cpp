// The defaults a new task of a type starts from: a record of the type of a stored one, with the
// record's own defaults, owning what the stored record owns, in turn with its defaults.
#include <gtest/gtest.h>

#include "bridge/tessel/records.h"
#include "host/tessel/task_type_defaults.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_text.h"
#include "product/threat/scan_records.h"

namespace {

using tessel::RecordCast;

class TaskTypeDefaultsTest : public ::testing::Test {
protected:
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};

    // A scan record as a stored profile holds it: values away from the defaults, and its
    // compound-files flags unless told otherwise.
    static void FillScan(cScanSettings& scan, bool withCompoundFlags) {
        scan.m_nScanFilter = 2;
        scan.m_nEmulValue = 7;
        scan.m_vScanObjects.push_back(cScanObjectRecord());
        if (!withCompoundFlags) return;
        ASSERT_EQ(scan.m_compoundFlags.create(cCompoundScanFlags::kSerId), 0u);
        RecordCast<cCompoundScanFlags>(scan.m_compoundFlags.get())->m_bOffice = 1;
    }

    // The record holds its own defaults and default compound-files flags (or none).
    static void ExpectDefaultScan(const zul::SerializableObject* record, bool withCompoundFlags) {
        const cScanSettings* scan = RecordCast<cScanSettings>(record);
        ASSERT_NE(scan, nullptr);
        const cScanSettings fresh;
        EXPECT_EQ(scan->m_nScanFilter, fresh.m_nScanFilter);
        EXPECT_EQ(scan->m_nEmulValue, fresh.m_nEmulValue);
        EXPECT_EQ(scan->m_vScanObjects.size(), 0u) << "vectors stay empty";
        if (!withCompoundFlags) {
            EXPECT_FALSE(scan->m_compoundFlags);
            return;
        }
        const cCompoundScanFlags* flags = RecordCast<cCompoundScanFlags>(scan->m_compoundFlags.get());
        ASSERT_NE(flags, nullptr);
        EXPECT_EQ(flags->m_bOffice, cCompoundScanFlags().m_bOffice);
    }
};

TEST_F(TaskTypeDefaultsTest, ASettingsRecordGetsItsTypesDefaultsAndTheRecordsItOwns) {
    for (const bool owned : {true, false}) {
        SCOPED_TRACE(owned ? "with its compound flags" : "without them");
        cScanSettings stored;
        FillScan(stored, owned);
        cSerObj defaults;
        ASSERT_EQ(host::MakeTaskTypeDefaults(*stored.object(), defaults), 0u);
        ExpectDefaultScan(defaults.get(), owned);
        EXPECT_NE(defaults.get(), stored.object());
    }
}

// Owned records are found in bases and in records held by value too: a profile tree's settings
// sit in its profile's data.
TEST_F(TaskTypeDefaultsTest, OwnedRecordsInBasesAndNestedRecordsAreMadeWhole) {
    cTmProfileTree stored;
    stored.m_profile.m_base.m_name.assign("Scan_Objects", tessel::cCP_ANSI);
    stored.m_profile.m_data.m_enabled = 1;
    ASSERT_EQ(stored.m_profile.m_data.m_settings.create(cScanSettings::kSerId), 0u);
    FillScan(*RecordCast<cScanSettings>(stored.m_profile.m_data.m_settings.get()), true);
    ASSERT_NE(stored.AddChild(), nullptr);

    cSerObj defaults;
    ASSERT_EQ(host::MakeTaskTypeDefaults(*stored.object(), defaults), 0u);
    const cTmProfileTree* tree = RecordCast<cTmProfileTree>(defaults.get());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(host::tessel_text::ToUtf8(tree->m_profile.m_base.m_name), "");
    EXPECT_EQ(tree->m_profile.m_data.m_enabled, 0u);
    EXPECT_EQ(tree->ChildCount(), 0u);
    ExpectDefaultScan(tree->m_profile.m_data.settings(), true);
}

}  // namespace
