// The connector and telemetry records as the host registers them, and the assignment rules of
// their list elements.
#include <gtest/gtest.h>

#include "../support/record_group_checks.h"
#include "product/detection/connector_records.h"
#include "product/detection/edr_records.h"
#include "threat_scan_fixture.h"

namespace threat_test {
namespace {

TEST(DetectionConnectorRecords, EveryRecordIsRegisteredWithADescriptorOfItsLayout) {
    // The check returns a collection of problems, so empty means that the types and descriptors
    // agree.
    EXPECT_TRUE(
        test_support::CheckRecordGroup(tessel::registry::kConnectorTypes, tessel::descriptors::kConnectorDescriptors)
            .empty());
    // The number is pinned separately, so a record dropped from both lists at once is still
    // noticed.
    EXPECT_EQ(std::size(tessel::registry::kConnectorTypes), 8u);
    EXPECT_TRUE(
        test_support::CheckRecordGroup(tessel::registry::kEdrTypes, tessel::descriptors::kEdrDescriptors).empty());
}

TEST(DetectionConnectorRecords, ANewTelemetryServerCarriesTransportTwo) {
    ProductTelemetryServer server;
    EXPECT_EQ(server.m_transport, 2u);
}

// Adds nothing to ThreatScanTest; it gives these tests their own suite name on the same set-up.
class ConnectorElementAssign : public ThreatScanTest {};

TEST_F(ConnectorElementAssign, ATelemetryServerCopiesItsTypeAndTakesOnlyBitmapsFromAnotherSettingsRecord) {
    ProductTelemetryServer source;
    source.m_address = zul::string16_t(u"siem.example");
    source.m_port = 514;
    // Differs from the default of 2, so the comparison after the assignment proves that the value
    // was copied.
    source.m_transport = 7;
    source.m_policy.m_locked[0] = 0x3;
    ProductTelemetryServer target;
    EXPECT_TRUE(source.object()->isBasedOn(0xba7434d6u));
    EXPECT_TRUE(source.object()->isBasedOn(0x600u));
    EXPECT_EQ(target.Assign(source), tessel::errOK);
    EXPECT_EQ(std::u16string(target.m_address.data(), target.m_address.size()), u"siem.example");
    EXPECT_EQ(target.m_port, 514u);
    EXPECT_EQ(target.m_transport, 7u);
    EXPECT_EQ(target.m_policy.m_locked[0], 0x3u);

    // A record of another type. With true as second argument it is refused with 0x800000c0;
    // without it the call succeeds but transfers the policy bitmaps alone, so the mandatory word
    // becomes 0x9 and port 514 stays.
    ProductTelemetryEventType other;
    other.m_policy.m_mandatory[0] = 0x9;
    EXPECT_EQ(target.Assign(*other.object(), true), static_cast<tERROR>(0x800000c0u));
    EXPECT_EQ(target.Assign(*other.object()), tessel::errOK);
    EXPECT_EQ(target.m_policy.m_mandatory[0], 0x9u);
    EXPECT_EQ(target.m_port, 514u);
}

TEST_F(ConnectorElementAssign, AServerAddressHasNoBitmapsAndRefusesAnyOtherRecord) {
    ProductServerAddress source;
    source.m_address = zul::string16_t(u"vemo.example");
    source.m_port = 443;
    ProductServerAddress target;
    EXPECT_FALSE(source.object()->isBasedOn(0x600u));
    EXPECT_EQ(target.Assign(source), tessel::errOK);
    EXPECT_EQ(target.m_port, 443u);
    // With no bitmaps to take over, the lenient call fails too, with 0x8000005d instead of
    // 0x800000c0, and the port keeps its 443.
    ProductTelemetryEventType settings;
    EXPECT_EQ(target.Assign(*settings.object(), true), static_cast<tERROR>(0x800000c0u));
    EXPECT_EQ(target.Assign(*settings.object()), static_cast<tERROR>(0x8000005du));
    EXPECT_EQ(target.m_port, 443u);
}

}  // namespace
}  // namespace threat_test
