// Spot checks of the EDR and connector structures: the ports of the server entries, the blocks of
// event transfer limits and connection settings, the empty kill-chain block, and the keys whose
// spelling differs between areas.
#include "schema/gen/schema/edr.h"
#include "schema_test_support.h"

namespace {

namespace psc = pex_settings_compatibility;
namespace xc = pex_settings_compatibility::EdrZorvexCloud;
namespace vc = pex_settings_compatibility::VemoConnector;
namespace nc = pex_settings_compatibility::NdrConnector;
namespace st = pex_settings_compatibility::SiemTelemetry;
using schema_test::Constructed;

// Reads the port whether the structure stores it bare, like VemoServer, or inside a policy value,
// like TunnelServer. Both widen to a signed 64-bit number, so one table of expected ports serves
// them.
template <class T>
std::int64_t PortOf(const T& server) {
    // Decided at compile time for each T. The branch not taken is discarded uncompiled, which is
    // needed because a plain number has no member value; this works only inside a template.
    if constexpr (requires { server.port.value; })
        return server.port.value;
    else
        return server.port;
}

// Builds T by default and checks that it has no address yet and the given port. Giving the
// instances one common signature lets the test below keep them in a table as function pointers.
template <class T>
void ExpectServer(std::int64_t port) {
    Constructed<T> server;
    // A lambda called on the spot, since the choice between the two forms of address needs
    // statements and the macro wants a single expression.
    EXPECT_TRUE([&] {
        if constexpr (requires { server->address.value; })
            return server->address.value.empty();
        else
            return server->address.empty();
    }());
    EXPECT_EQ(PortOf(*server), port);
}

TEST(EdrSchema, ServerEntriesStartWithTheirOwnPorts) {
    struct Case {
        const char* name;
        // Points to an instance of ExpectServer. The server type is fixed in the instance, so the
        // table itself needs no template.
        void (*expect)(std::int64_t port);
        std::int64_t port;
    };
    const Case cases[] = {
        {"EdrZorvexCloud::CloudXdrServer", &ExpectServer<xc::CloudXdrServer>, 443},
        {"EdrZorvexCloud::TunnelServer", &ExpectServer<xc::TunnelServer>, 443},
        {"VemoConnector::VemoServer", &ExpectServer<vc::VemoServer>, 443},
        {"NdrConnector::NdrServer", &ExpectServer<nc::NdrServer>, 8081},
        {"SiemTelemetry::SiemServer", &ExpectServer<st::SiemServer>, 8081},
        {"EdrZorvexCloud::EdrTelemetryServer", &ExpectServer<xc::EdrTelemetryServer>, 0},
        {"VemoConnector::EdrTelemetryServer", &ExpectServer<vc::EdrTelemetryServer>, 0},
        {"EdrZorvexCloud::TcpTelemetryTunnel", &ExpectServer<xc::TcpTelemetryTunnel>, 0},
    };
    for (const Case& c : cases) {
        // The checks run inside a shared function, so without the trace a failure would not tell
        // which server it belongs to.
        SCOPED_TRACE(c.name);
        c.expect(c.port);
    }
    Constructed<st::SiemServer> siem;
    EXPECT_EQ(siem->protocol, 0u);
}

// The limits of one block, wherever a block has the field; -1 marks a field the block lacks.
struct Limits {
    std::int64_t maximumDataTransferTime = -1;
    std::int64_t maximumNumberOfEventsInPackage = -1;
    // The switches are int, not bool, so that -1 for a lacking field stays distinct from 0 for off
    // and 1 for on.
    int useRequestCountLimits = -1;
    int onlyTaggedEvents = -1;
    std::int64_t maximumNumberOfEventsInHour = -1;
    std::int64_t eventLimitExceededPercentage = -1;
    std::int64_t minPacketsInFallbackSendIteration = -1;
    std::int64_t maxPacketsInFallbackSendIteration = -1;
    int collectTelemetry = -1;
};

// Takes the value out of a policy value and passes a bare field through. The discarded branch has
// no part in deducing the return type, so each instance returns the type of its own field.
template <class V>
auto Plain(const V& v) {
    if constexpr (requires { v.value; })
        return v.value;
    else
        return v;
}

// Copies the fields that T has and leaves -1 for the others. Since the absence of a field is part
// of the result, a block that gains or loses one of the nine fails the comparison, even if the
// default is right.
template <class T>
Limits LimitsOf(const T& b) {
    Limits l;
    // The condition asks only whether the member exists; Plain then deals with its being wrapped
    // or bare.
    if constexpr (requires { b.maximumDataTransferTime; }) l.maximumDataTransferTime = Plain(b.maximumDataTransferTime);
    if constexpr (requires { b.maximumNumberOfEventsInPackage; })
        l.maximumNumberOfEventsInPackage = Plain(b.maximumNumberOfEventsInPackage);
    if constexpr (requires { b.useRequestCountLimits; }) l.useRequestCountLimits = Plain(b.useRequestCountLimits);
    if constexpr (requires { b.onlyTaggedEvents; }) l.onlyTaggedEvents = Plain(b.onlyTaggedEvents);
    if constexpr (requires { b.maximumNumberOfEventsInHour; })
        l.maximumNumberOfEventsInHour = Plain(b.maximumNumberOfEventsInHour);
    if constexpr (requires { b.eventLimitExceededPercentage; })
        l.eventLimitExceededPercentage = Plain(b.eventLimitExceededPercentage);
    if constexpr (requires { b.minPacketsInFallbackSendIteration; })
        l.minPacketsInFallbackSendIteration = Plain(b.minPacketsInFallbackSendIteration);
    if constexpr (requires { b.maxPacketsInFallbackSendIteration; })
        l.maxPacketsInFallbackSendIteration = Plain(b.maxPacketsInFallbackSendIteration);
    if constexpr (requires { b.collectTelemetry; }) l.collectTelemetry = Plain(b.collectTelemetry);
    return l;
}

// Compares field by field without stopping at the first difference, so one run reports each limit
// that is off.
void ExpectLimits(const Limits& got, const Limits& want) {
    EXPECT_EQ(got.maximumDataTransferTime, want.maximumDataTransferTime);
    EXPECT_EQ(got.maximumNumberOfEventsInPackage, want.maximumNumberOfEventsInPackage);
    EXPECT_EQ(got.useRequestCountLimits, want.useRequestCountLimits);
    EXPECT_EQ(got.onlyTaggedEvents, want.onlyTaggedEvents);
    EXPECT_EQ(got.maximumNumberOfEventsInHour, want.maximumNumberOfEventsInHour);
    EXPECT_EQ(got.eventLimitExceededPercentage, want.eventLimitExceededPercentage);
    EXPECT_EQ(got.minPacketsInFallbackSendIteration, want.minPacketsInFallbackSendIteration);
    EXPECT_EQ(got.maxPacketsInFallbackSendIteration, want.maxPacketsInFallbackSendIteration);
    EXPECT_EQ(got.collectTelemetry, want.collectTelemetry);
}

// The expected blocks are derived from one another: each copy states only where it departs from
// the one before. A change to shortBlock therefore moves the telemetry, NDR and flat expectations
// with it.
TEST(EdrSchema, EventTransferLimitBlocksDefaultAlikeAsFarAsTheyHaveTheFields) {
    // Six fields are set; the three left at -1 claim that the structure does not have them.
    Limits shortBlock;  // cloud edition and targeted-attack connector
    shortBlock.maximumDataTransferTime = 30;
    shortBlock.useRequestCountLimits = 1;
    shortBlock.maximumNumberOfEventsInHour = 3000;
    shortBlock.eventLimitExceededPercentage = 15;
    shortBlock.collectTelemetry = 1;
    shortBlock.maxPacketsInFallbackSendIteration = 1024;

    Limits telemetryBlock = shortBlock;  // the telemetry blocks: packages and tagged events, no switch
    // Back to -1, because the value of 1 came along with the copied shortBlock.
    telemetryBlock.collectTelemetry = -1;
    telemetryBlock.maximumNumberOfEventsInPackage = 1024;
    telemetryBlock.onlyTaggedEvents = 0;
    telemetryBlock.minPacketsInFallbackSendIteration = 2;

    // The short block without the packet limit, which leaves five fields.
    Limits ndrBlock = shortBlock;
    ndrBlock.maxPacketsInFallbackSendIteration = -1;

    // Starts from an empty Limits, not from shortBlock: the transfer time is the only one of the
    // nine that this block has.
    Limits siemBlock;
    siemBlock.maximumDataTransferTime = 30;

    {
        SCOPED_TRACE("EdrZorvexCloud::EventTransferSettings");
        // The temporary lives until the end of the statement, and LimitsOf returns plain numbers,
        // so nothing refers to it afterwards.
        ExpectLimits(LimitsOf(*Constructed<xc::EventTransferSettings>()), shortBlock);
    }
    {
        SCOPED_TRACE("VemoConnector::EventTransferSettings");
        ExpectLimits(LimitsOf(*Constructed<vc::EventTransferSettings>()), shortBlock);
    }
    {
        SCOPED_TRACE("EdrZorvexCloud::EdrTelemetryEventTransferSettings");
        ExpectLimits(LimitsOf(*Constructed<xc::EdrTelemetryEventTransferSettings>()), telemetryBlock);
    }
    {
        SCOPED_TRACE("NdrConnector::EventTransferSettings");
        ExpectLimits(LimitsOf(*Constructed<nc::EventTransferSettings>()), ndrBlock);
    }
    {
        SCOPED_TRACE("SiemTelemetry::EventTransferSettings");
        ExpectLimits(LimitsOf(*Constructed<st::EventTransferSettings>()), siemBlock);
    }
    {
        // The flat telemetry block of an on-premises connection holds all nine, switch included.
        SCOPED_TRACE("VemoConnector::EdrTelemetrySettings");
        // Eight fields come from the telemetry block and the switch makes the ninth, so no -1 is
        // left.
        Limits flat = telemetryBlock;
        flat.collectTelemetry = 1;
        ExpectLimits(LimitsOf(*Constructed<vc::EdrTelemetrySettings>()), flat);
    }
}

// The cloud block wraps its settings in policy values while the on-premises block stores them
// bare, hence .value in the first half only. The period of 300 and the timeout of 10000 are the
// same in both.
TEST(EdrSchema, ConnectionBlocksStartOffWithTimeoutAndProxy) {
    Constructed<xc::CloudXdrSettings> cloud;
    EXPECT_FALSE(cloud->enabled.value);
    EXPECT_EQ(cloud->synchonizationPeriod.value, 300);
    EXPECT_EQ(cloud->timeout.value, 10000u);
    EXPECT_TRUE(cloud->useProxy.value);
    EXPECT_TRUE(cloud->serverCertificate.value.empty());
    EXPECT_TRUE(cloud->cloudXdrServers.value.empty());
    EXPECT_FALSE(cloud->useTunnelServer.value);
    // The nested server and limit blocks must show the defaults they have when built alone: port
    // 443 and 3000 events, as in the tests above.
    EXPECT_EQ(cloud->tunnelServer.port.value, 443);
    EXPECT_EQ(cloud->eventTransferSettings.maximumNumberOfEventsInHour.value, 3000);

    // A reference into the cloud block, so it is valid only as long as cloud exists.
    const xc::CloudXdrEdrTelemetrySettings& telemetry = cloud->edrTelemetrySettings;
    EXPECT_FALSE(telemetry.enabled.value);
    EXPECT_TRUE(telemetry.useAgreements.value);
    EXPECT_FALSE(telemetry.useTcpTunnel.value);
    EXPECT_EQ(telemetry.timeout.value, 10000u);
    EXPECT_TRUE(telemetry.useProxy.value);
    EXPECT_EQ(telemetry.eventTransferSettings.minPacketsInFallbackSendIteration.value, 2u);

    Constructed<vc::EdrOnPremSettings> onPrem;
    EXPECT_FALSE(onPrem->enabled);
    EXPECT_EQ(onPrem->synchonizationPeriod, 300);
    EXPECT_EQ(onPrem->timeout, 10000u);
    EXPECT_TRUE(onPrem->vemoServers.empty());
    EXPECT_FALSE(onPrem->edrTelemetrySettings.enabled);
    EXPECT_TRUE(onPrem->edrTelemetrySettings.collectTelemetry);
    EXPECT_TRUE(onPrem->edrTelemetrySettings.useProxy);
    EXPECT_EQ(onPrem->edrTelemetrySettings.timeout, 10000u);
}

// The structure has no fields, yet a C++ object takes up at least one byte. That byte carries no
// data, so the operations are expected not to write to it.
TEST(EdrSchema, KillchainBlockIsOneByteThatOperationsLeaveAlone) {
    const auto& d = schema_test::DescriptorOf<psc::Edr::KillchainSettings>();
    EXPECT_EQ(d.size, 1u);
    // The table starts with its end mark, so a walk over the fields stops at once.
    EXPECT_TRUE(d.fields[0].IsEnd());

    // The first byte stands for the block and the second is a guard behind it. Patterns other than
    // zero make a cleared byte visible.
    unsigned char storage[2] = {0xa5, 0x5a};
    d.operations->Construct(storage, nullptr);
    EXPECT_EQ(storage[0], 0xa5);
    unsigned char other[1] = {0x11};
    // The source comes first. Had its byte been copied, storage[0] would read 0x11 instead of
    // 0xa5.
    d.operations->Copy(other, storage);
    EXPECT_EQ(storage[0], 0xa5);
    // Move has to report success even though there is nothing to move.
    EXPECT_TRUE(d.operations->Move(other, storage));
    EXPECT_EQ(storage[0], 0xa5);
    // Checked once after the three operations, so a write beyond the single byte by one of them is
    // caught here.
    EXPECT_EQ(storage[1], 0x5a);
    d.operations->Destroy(storage);
}

TEST(EdrSchema, KeysKeepTheirSpellingPerArea) {
    struct Case {
        // Points at the descriptor, whose name also labels the failures of its rows.
        const zul::StructDescriptor* d;
        const char* present;
        // The other spelling must not be found either, so a key that was corrected, or accepted in
        // both forms, fails. For ServerAddress the two differ only in the case of the first
        // letter.
        const char* absent;
    };
    // The connectors of the cloud edition and of the targeted-attack platform write the period
    // without the "r"; the NDR connector writes it in full.
    const Case cases[] = {
        {&schema_test::DescriptorOf<xc::CloudXdrSettings>(), "synchonizationPeriod", "synchronizationPeriod"},
        {&schema_test::DescriptorOf<vc::Settings>(), "synchonizationPeriod", "synchronizationPeriod"},
        {&schema_test::DescriptorOf<vc::EdrOnPremSettings>(), "synchonizationPeriod", "synchronizationPeriod"},
        {&schema_test::DescriptorOf<nc::Settings>(), "synchronizationPeriod", "synchonizationPeriod"},
        {&schema_test::DescriptorOf<psc::VEMO::Settings>(), "ServerAddress", "serverAddress"},
        {&schema_test::DescriptorOf<psc::VEMO::Settings>(), "ServerPort", "serverPort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d->name);
        // The results are only compared with null, so both checks can run even if the first one
        // fails.
        EXPECT_NE(schema_test::FindField(*c.d, c.present), nullptr) << c.present;
        EXPECT_EQ(schema_test::FindField(*c.d, c.absent), nullptr) << c.absent;
    }
    // A period of 300 in the cloud block is signed, the NDR period is not.
    EXPECT_EQ(schema_test::FindField(schema_test::DescriptorOf<xc::CloudXdrSettings>(), "synchonizationPeriod")->type, 0xc7954d84u);
    // The type number differs from that of the cloud period above, so the two fields are not
    // interchangeable although both hold a period.
    EXPECT_EQ(schema_test::FindField(schema_test::DescriptorOf<nc::Settings>(), "synchronizationPeriod")->type, 0xa211699au);
}

// Covers the bytes of the certificate and two lists of servers, one of them inside the nested
// telemetry block.
TEST(EdrSchema, CopiedOnPremSettingsOwnTheirServersAndCertificates) {
    vc::EdrOnPremSettings source{};
    source.enabled = true;
    source.serverCertificate = schema_test::Bytes({0x30, 0x82, 0x01, 0x0a});
    vc::VemoServer server{};
    server.address = zul::string16_t(u"vemo.example");
    server.port = 8443;
    source.vemoServers.push_back(server);
    // The port is left alone, so the copy must show 0, the default of this server type, and not
    // the 443 of VemoServer.
    vc::EdrTelemetryServer telemetryServer{};
    telemetryServer.address = zul::string16_t(u"telemetry.example");
    source.edrTelemetrySettings.edrTelemetryServers.push_back(telemetryServer);

    Constructed<vc::EdrOnPremSettings> copy(source);
    EXPECT_TRUE(copy->enabled);
    // Compares the bytes as element lists, so length and contents are checked in one step.
    EXPECT_EQ(schema_test::Elements(copy->serverCertificate), schema_test::Elements(source.serverCertificate));
    ASSERT_EQ(copy->vemoServers.size(), 1u);
    EXPECT_EQ(schema_test::Text(copy->vemoServers[0].address), u"vemo.example");
    EXPECT_EQ(copy->vemoServers[0].port, 8443);
    ASSERT_EQ(copy->edrTelemetrySettings.edrTelemetryServers.size(), 1u);
    EXPECT_EQ(copy->edrTelemetrySettings.edrTelemetryServers[0].port, 0);
    // The source is changed after copying; a copy that shared the list would now read "other".
    source.vemoServers[0].address = zul::string16_t(u"other");
    EXPECT_EQ(schema_test::Text(copy->vemoServers[0].address), u"vemo.example");
}

}  // namespace
