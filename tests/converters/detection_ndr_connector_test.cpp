// The NDR connector ("NdrConnector"): servers, certificates, time-outs, transfer limits and the
// endpoint type between the profile's settings record and the compatible structure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/detection/ndr_connector_settings_converter.h"
#include "product/detection/platform_link_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/edr.h"

namespace threat_test {
namespace {

using Converter = pex::NdrConnectorSettingsConverter;
using Settings = pex::NdrConnector::Settings;

// Bytes are appended one at a time, so zero bytes are kept and count towards the size.
zul::blob_t Blob(std::initializer_list<unsigned char> bytes) {
    zul::blob_t out;
    for (const unsigned char b : bytes) out.push_back(b);
    return out;
}

class NdrConnectorTest : public ThreatScanTest {
protected:
    // The default endpoint type 1 can be converted. A test passes another value to choose 0, which
    // also converts, or 2, which is refused.
    void AddNdr(std::uint32_t endpointType = 1) {
        TafaConnectorTaskSettings s;
        // The four ports cover an ordinary value, zero, one above 65535 and a repeat of the first.
        // Only port 0 gets the address zero.example, so the order can be checked by address as
        // well.
        for (const std::uint32_t port : {8081u, 0u, 70000u, 8081u}) {
            ProductNdrServer server;
            server.m_address = Text16(port == 0 ? "zero.example" : "ndr.example");
            server.m_port = port;
            s.m_servers.push_back(server);
        }
        s.m_serverCertificate = Blob({0x30, 0x82, 0x00});
        s.m_clientPksPassword = Blob({0x01, 0x02});
        s.m_useClientPinnedCertificate = 1;
        s.m_synchronizationPeriod = 600;
        // The copy deliberately differs from the real time-out: 1 against 20000. A read that took
        // the wrong field would return 1.
        s.m_timeoutCopy = 1;
        s.m_timeout = 20000;
        s.m_useProxy = 1;
        s.m_transfer.m_maximumDataTransferTime = 45;
        // The limit switch is off while the count and percentage below are set, so the read test
        // shows that these values pass whatever the switch says.
        s.m_transfer.m_useRequestCountLimits = 0;
        s.m_transfer.m_maximumNumberOfEventsInHour = 100;
        s.m_transfer.m_eventLimitExceededPercentage = 50;
        s.m_transfer.m_collectTelemetry = 1;
        s.m_connectorTaskName = zul::string8_t("ndr task");
        s.m_endpointType = endpointType;
        Mark(s, s.m_servers, true, false);
        Mark(s, s.m_timeout, false, true);
        // This field lies in the embedded transfer record, so that record is passed to Mark. The
        // servers and the time-out are marked on the outer one.
        Mark(s.m_transfer, s.m_transfer.m_eventLimitExceededPercentage, true, true);
        cTmProfileData& data = AddScanProfile("NdrConnector", "ndr_connector", s.object());
        data.m_enabled = 1;
    }
    // The result of the lookup is dereferenced unchecked, so AddNdr has to run first. Tests call
    // this again after an apply to see what the profile then holds.
    TafaConnectorTaskSettings& Stored() { return *SettingsOf<TafaConnectorTaskSettings>("NdrConnector"); }
};

TEST_F(NdrConnectorTest, ReadsEveryFieldWithTheFlagsOfTheRecordThatHoldsIt) {
    AddNdr();
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.enabled.value);
    ASSERT_EQ(s.ndrServers.value.size(), 4u);
    EXPECT_EQ(Utf8(s.ndrServers.value[1].address), "zero.example");
    EXPECT_EQ(s.ndrServers.value[1].port, 0u);
    EXPECT_EQ(s.ndrServers.value[2].port, 70000u);  // ports pass unchecked, duplicates stay
    EXPECT_EQ(FlagsOf(s.ndrServers), kMandatory);
    EXPECT_EQ(s.serverCertificate.value.size(), 3u);
    EXPECT_EQ(s.clientPKSPassword.value.size(), 2u);
    // The fixture sets the switch for the pinned certificate but no certificate bytes. The read
    // reports both as they are and does not turn the switch off for want of a certificate.
    EXPECT_EQ(s.clientPinnedCertificate.value.size(), 0u);
    EXPECT_TRUE(s.useClientPinnedCertificate.value);
    EXPECT_EQ(s.synchronizationPeriod.value, 600u);
    EXPECT_EQ(s.timeout.value, 20000u);  // the time-out at 256, never its copy
    EXPECT_EQ(FlagsOf(s.timeout), kLocked);
    EXPECT_TRUE(s.useProxy.value);
    const auto& t = s.eventTransferSettings;
    EXPECT_EQ(t.maximumDataTransferTime.value, 45u);
    EXPECT_FALSE(t.useRequestCountLimits.value);
    EXPECT_EQ(t.maximumNumberOfEventsInHour.value, 100u);
    EXPECT_EQ(t.eventLimitExceededPercentage.value, 50u);
    EXPECT_EQ(FlagsOf(t.eventLimitExceededPercentage), kBoth);
    EXPECT_TRUE(t.collectTelemetry.value);
    // The text is rebuilt from pointer and length, so the comparison covers its exact size and
    // needs no terminator.
    EXPECT_EQ(std::string(s.connectorTaskName.value.data(), s.connectorTaskName.value.size()), "ndr task");
    EXPECT_EQ(static_cast<std::uint32_t>(s.endpointType.value), 1u);
}

TEST_F(NdrConnectorTest, AppliesTimeoutToBothProductFieldsAndReadsBackTheSame) {
    AddNdr(0);
    Settings s = Read<Converter>();
    // The new time-out is 777, mandatory and not locked, while the stored one is 20000 and locked.
    // Value and both flags therefore all have to change.
    s.timeout = {777, true, false};
    // An emptied list must empty the stored one as well, and not be taken as "leave the servers
    // alone".
    s.ndrServers.value.clear();
    s.clientPKSPassword.value = Blob({9, 8, 7, 6});
    s.eventTransferSettings.collectTelemetry = {false, false, true};
    Apply<Converter>(s);
    const TafaConnectorTaskSettings& stored = Stored();
    EXPECT_EQ(stored.m_timeout, 777u);
    EXPECT_EQ(stored.m_timeoutCopy, 777u);
    // The copy takes the flags of the time-out along with its value. One setting in the compatible
    // structure thus drives two product fields, and a change to the apply must keep them in step.
    EXPECT_EQ(FlagsOf(stored, stored.m_timeoutCopy), kMandatory);
    EXPECT_EQ(stored.m_servers.size(), 0u);
    // The store keeps the password encrypted; the read gives back the bytes applied.
    EXPECT_FALSE(stored.m_clientPksPassword.size() == 4 && stored.m_clientPksPassword[0] == 9);
    EXPECT_EQ(FlagsOf(stored.m_transfer, stored.m_transfer.m_collectTelemetry), kLocked);
    EXPECT_EQ(Json<Converter>(s), Json<Converter>(Read<Converter>()));
}

TEST_F(NdrConnectorTest, ReadApplyReadGivesTheSameStructure) {
    AddNdr();
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    const Settings second = Read<Converter>();
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(second));
    ASSERT_EQ(Stored().m_servers.size(), 4u);
    // Index 3 holds the second 8081 entry, so four servers in the old order survive the round
    // trip, the duplicate included.
    EXPECT_EQ(Stored().m_servers[3].m_port, 8081u);
}

TEST_F(NdrConnectorTest, EndpointTypeTwoFailsBothWaysAndApplyLeavesTheTransferLimits) {
    AddNdr(2);
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    // The message carries the refused number, and the part checked next names the product enum in
    // front of the arrow. On apply the compatible enum stands there instead, so the text tells
    // which direction failed.
    EXPECT_NE(read.message.find("Unsupported value \"2\""), std::string::npos) << read.message;
    EXPECT_NE(read.message.find("xdr::tafa_connector::TafaConnectorTaskSettings::EndpointType -> "),
              std::string::npos)
        << read.message;

    // The stored type is set back to 1 because a valid structure has to be read first. The bad
    // value then goes only into the structure to be applied.
    Stored().m_endpointType = 1;
    Settings s = Read<Converter>();
    s.endpointType.value = pex::NdrConnector::EndpointType{2};
    // These two fields lie on either side of the endpoint type in the order of the apply. The
    // period is written before the failure and the transfer time would come after it, so together
    // they show where the conversion stopped.
    s.synchronizationPeriod.value = 1234;
    s.eventTransferSettings.maximumDataTransferTime.value = 99;
    // The test keeps its own store so that the partly written record can still be inspected after
    // the exception.
    auto store = StoreFor<Converter>();
    const CheckFailure apply = CheckFailureOf([&] { Converter::ApplySettings(s, *store); });
    EXPECT_TRUE(apply.thrown);
    EXPECT_NE(apply.message.find("NdrConnector::EndpointType -> "), std::string::npos) << apply.message;
    // What came before the endpoint type is written into the loaded record; the limits are not.
    const auto* loaded = tessel::RecordCast<TafaConnectorTaskSettings>(
        (*store)[zul::string8_t("NdrConnector")].m_data.settings());
    ASSERT_NE(loaded, nullptr);
    // The period went from 600 to the new 1234, but the transfer time is still the fixture's 45
    // and not 99. A failed apply can therefore leave a half-changed record in the store, and the
    // caller must not save it.
    EXPECT_EQ(loaded->m_synchronizationPeriod, 1234u);
    EXPECT_EQ(loaded->m_transfer.m_maximumDataTransferTime, 45u);
}

TEST_F(NdrConnectorTest, ASettingsRecordOfAnotherTypeFailsBothWays) {
    ProductAntiAptSettings other;
    AddScanProfile("NdrConnector", "ndr_connector", other.object());
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_EQ(read.file, "ndr_connector_settings_converter");
    auto store = StoreFor<Converter>();
    const CheckFailure apply = CheckFailureOf([&] { Converter::ApplySettings(Settings{}, *store); });
    EXPECT_TRUE(apply.thrown);
    // The read and the apply each report the wrong record type once.
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

}  // namespace
}  // namespace threat_test
