// The device-control records as the host registers them, their assignment rules and the layout
// of the compatible root that the host describes.
#include <gtest/gtest.h>

#include <cstddef>

#include "../support/record_group_checks.h"
#include "product/control/device_control_records.h"
#include "schema/gen/schema/device_control.h"
#include "threat_scan_fixture.h"

namespace device_control_test {
namespace {

namespace pex = pex_settings_compatibility;

TEST(DeviceControlRecords, EveryRecordIsRegisteredWithADescriptorOfItsLayout) {
    // CheckRecordGroup compares the registered types with their descriptors and passes by
    // returning something empty. The separate count of 15 means that a record added to or dropped
    // from both tables together still fails here until the number is changed.
    EXPECT_TRUE(test_support::CheckRecordGroup(tessel::registry::kDeviceControlTypes,
                                               tessel::descriptors::kDeviceControlDescriptors)
                    .empty());
    EXPECT_EQ(std::size(tessel::registry::kDeviceControlTypes), 15u);
}

TEST(DeviceControlRecords, TheSettingsRecordKeepsTheHostOffsets) {
    EXPECT_EQ(offsetof(cDcSettings, m_vecRules), 0x40u);
    // The offset of the embedded record plus the offset inside it gives the distance from the
    // outer start, so 0x70 breaks if the wireless record moves or if its own fields do.
    EXPECT_EQ(offsetof(cDcSettings, m_Wireless) + offsetof(cDcWirelessSettings, m_vecNetworks), 0x70u);
    EXPECT_EQ(offsetof(cDcSettings, m_bNotifyOnly), 0x180u);
    // The flag starts at 56 and the hour bytes at 60, four bytes later, so a change in the width
    // of the flag can shift the hours.
    EXPECT_EQ(offsetof(cDcSchedule, m_hours) + offsetof(cDcScheduleHours, m_bEnabled), 56u);
    EXPECT_EQ(offsetof(cDcSchedule, m_hours) + offsetof(cDcScheduleHours, m_abyHours), 60u);
    EXPECT_EQ(offsetof(cDcFileOperationsMonitoring, m_FileFormatFilter) + offsetof(cDcFileFormatFilter, m_bArchives),
              84u);
}

TEST(DeviceControlRecords, TheCompatibleRootHasTheHostLayout) {
    EXPECT_EQ(sizeof(pex::DeviceControl::Settings), 880u);
    EXPECT_EQ(offsetof(pex::DeviceControl::Settings, wirelessSettings), 0x80u);
    EXPECT_EQ(offsetof(pex::DeviceControl::Settings, fileOperationsMonitoringSettings), 0x208u);
    EXPECT_EQ(offsetof(pex::DeviceControl::Settings, extendedBluetoothSettings), 0x318u);
    EXPECT_EQ(offsetof(pex::DeviceControl::Settings, notifyOnly), 0x31bu);
    EXPECT_EQ(offsetof(pex::DeviceControl::Settings, hidSettings), 0x320u);
}

// What the apply starts each rule, operations entry and anti-bridging rule from.
TEST(DeviceControlRecords, FreshRecordsHoldTheProductDefaults) {
    // A const object with no initialiser compiles only because the record initialises itself, so
    // these values come from the record alone and not from an apply.
    const cDcRule rule;
    EXPECT_EQ(rule.m_nKind, 0xffffu);
    EXPECT_EQ(rule.m_nType, 0xffu);
    EXPECT_EQ(rule.m_eAction, 0u);
    EXPECT_EQ(rule.m_bAudit, 1u);
    EXPECT_EQ(rule.m_bAllowITunesAccess, 1u);
    const cDcAllowedOperations operations;
    EXPECT_EQ(operations.m_nOperations, 0xfu);
    EXPECT_EQ(operations.m_bAllowAdbAccess, 1u);
    EXPECT_EQ(operations.m_nScheduleId, 0u);
    EXPECT_EQ(operations.m_bEnabled, 1u);
    const cDcAntiBridgingRule bridging;
    EXPECT_EQ(bridging.m_bEnabled, 1u);
    EXPECT_EQ(bridging.m_eConnectionType, 0u);
}

class DeviceControlRecordAssign : public threat_test::ThreatScanTest {};

TEST_F(DeviceControlRecordAssign, ASourceOfItsTypeCopiesEveryFieldIncludingTheHours) {
    cDcSchedule source;
    source.m_nId = 7;
    source.m_hours.m_bEnabled = 1;
    // The slots get 1, 2, 3 and so on, so a copy that is shifted, partial or left at zero cannot
    // compare equal.
    for (std::size_t i = 0; i < source.m_hours.m_abyHours.size(); ++i) {
        source.m_hours.m_abyHours[i] = static_cast<std::uint8_t>(i + 1);
    }
    cDcSchedule target;
    EXPECT_TRUE(source.object()->isBasedOn(0xccc72648u));
    EXPECT_TRUE(source.object()->isBasedOn(0xffffffffu));
    EXPECT_EQ(target.Assign(source), tessel::errOK);
    EXPECT_EQ(target.m_nId, 7u);
    EXPECT_EQ(target.m_hours.m_bEnabled, 1u);
    EXPECT_EQ(target.m_hours.m_abyHours, source.m_hours.m_abyHours);
}

TEST_F(DeviceControlRecordAssign, ARecordOfAnotherSerIdCopiesNothing) {
    cDcAntiBridgingRule target;
    // 2 differs from the 0 of a fresh record, so the last check can tell an untouched target from
    // one that was reset.
    target.m_eConnectionType = 2;
    cDcBluetoothSettings other;
    other.m_bAllowHid = 1;
    // The second argument changes the error, 0x8000005d without it and 0x800000c0 with true, but
    // in neither case is the target written.
    EXPECT_EQ(target.Assign(*other.object()), static_cast<tERROR>(0x8000005du));
    EXPECT_EQ(target.Assign(*other.object(), true), static_cast<tERROR>(0x800000c0u));
    EXPECT_EQ(target.m_eConnectionType, 2u);
}

}  // namespace
}  // namespace device_control_test
