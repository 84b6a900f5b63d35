// Network, behaviour and cloud protection: defaults of the nine roots and of the list elements,
// and the address type inside the network threat exclusions.
#include <gtest/gtest.h>

#include <string>

#include "schema/gen/schema/network_protection.h"
#include "schema_test_support.h"

namespace {

using namespace pex_settings_compatibility;
using namespace schema_test;

// Each call builds on a dotted path that walks from the root through nested structures to one
// field, paired with the value a fresh object must hold there. An empty list claims that the root
// has no default to name, so giving a field a new non-zero default means adding its path here.
TEST(NetworkProtectionSchema, RootDefaults) {
    ExpectDefaults<AdaptiveAnomaliesControl::Settings>({});
    ExpectDefaults<BehaviourDetection::Settings>({
        {"sfAntiCryptor.action", 2},
        {"sfAntiCryptor.blockSessionTimeout", 60},
    });
    ExpectDefaults<NetworkThreatProtection::Settings>({});
    ExpectDefaults<TrafficMonitorSettings::Settings>({
        {"portsMonitoring.includesSettings.useTrafmonIncludes", 1},
        {"trafficDecoding.decodingMode", 1},
        {"trafficDecoding.decodingErrorAction", 1},
        {"trafficDecoding.breakSSLv2Connections", 1},
        {"trafficDecoding.limitTraffic", 1},
        {"trafficDecoding.checkMozillaProduct", 1},
    });
    // The storage limit 1073741824 is 2^30, that is 1024 * 1024 * 1024. It fits 32 bits, but the
    // field itself is a 64-bit one, which KeysAndWideValues checks separately.
    ExpectDefaults<Sandbox::Settings>({
        {"standaloneSandboxSettings.serverSettings.requestTimeOut", 5000},
        {"standaloneSandboxSettings.serverSettings.useTls", 1},
        {"standaloneSandboxSettings.multiTaskStorageSizeLimit", 1073741824},
    });
    ExpectDefaults<Prevention::Settings>({});
    ExpectDefaults<Wim::Settings>({});
    ExpectDefaults<AMSI::Settings>({});
    ExpectDefaults<CloudControl::Settings>({});

    // All nine are described by the host, never registered by the library.
    EXPECT_EQ(SchemaTraits<AdaptiveAnomaliesControl::Settings>::slot, nullptr);
    // A null slot is what marks these roots as not registered. The check at the end of the test is
    // the counterpart: a nested structure's slot must hold the address of its own descriptor.
    EXPECT_EQ(SchemaTraits<BehaviourDetection::Settings>::slot, nullptr);
    EXPECT_EQ(SchemaTraits<NetworkThreatProtection::Settings>::slot, nullptr);
    EXPECT_EQ(SchemaTraits<TrafficMonitorSettings::Settings>::slot, nullptr);
    EXPECT_EQ(SchemaTraits<Sandbox::Settings>::slot, nullptr);
    EXPECT_EQ(SchemaTraits<Prevention::Settings>::slot, nullptr);
    EXPECT_EQ(SchemaTraits<Wim::Settings>::slot, nullptr);
    EXPECT_EQ(SchemaTraits<AMSI::Settings>::slot, nullptr);
    EXPECT_EQ(SchemaTraits<CloudControl::Settings>::slot, nullptr);
    // ... while their sub-structures are.
    EXPECT_EQ(SchemaTraits<Sandbox::ServerSettings>::slot, &DescriptorOf<Sandbox::ServerSettings>());
}

TEST(NetworkProtectionSchema, ListElementDefaults) {
    // Folder rules and prevention rules start switched on; traffic monitor entries start off.
    ExpectDefaults<BehaviourDetection::FolderRule>({{"enabled", 1}});
    // The whole list is compared in one call per element type, so a structure with two defaults,
    // such as this one, names both fields together.
    ExpectDefaults<Prevention::PreventionRule>({{"objectType", 7}, {"enabled", 1}});
    ExpectDefaults<NetworkThreatProtection::ExcludesWithPorts>({{"enableExclude", 1}});
    ExpectDefaults<TrafficMonitorSettings::DomainExclusion>({});
    ExpectDefaults<TrafficMonitorSettings::PortSettings>({});
    ExpectDefaults<TrafficMonitorSettings::IncludeSettings>({});
    ExpectDefaults<TrafficMonitorSettings::CustomRootCA>({});
    ExpectDefaults<Sandbox::ServerAddress>({});
    ExpectDefaults<NetworkThreatProtection::AttackFilter>({});
    ExpectDefaults<NetworkThreatProtection::PortRange>({});
    ExpectDefaults<AdaptiveAnomaliesControl::HeuristicGroup>({});
    ExpectDefaults<AdaptiveAnomaliesControl::Heuristic>({});
    ExpectDefaults<AdaptiveAnomaliesControl::HeuristicExclusion>({});
}

// The test goes from a field's key to its record, and from the record to the descriptor of the
// nested structure. For structure fields the record's type holds a serid, not one of the small
// codes that plain values use, so the type number alone tells two structures of the same shape
// apart.
TEST(NetworkProtectionSchema, ThreatExclusionHoldsAMaskedAddress) {
    const StructDescriptor& d = DescriptorOf<NetworkThreatProtection::ExcludesWithPorts>();
    const FieldDescriptor* address = FindField(d, "remoteAddress");
    // ASSERT stops the test on a missing key, because the next lines dereference the record.
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->type, 0x4421e356u);
    EXPECT_EQ(address->flags, 0x20010000u);
    // This compares addresses, not contents: the record must lead to the one shared descriptor of
    // IpAddressWithMask, and a second descriptor with equal fields would not pass.
    EXPECT_EQ(NestedDescriptor(*address), &DescriptorOf<IpAddressWithMask>());
    const FieldDescriptor* ports = FindField(d, "localPorts");
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(ports->type, 0x3b2f3012u);  // this area's port range, not the firewall's
    // The value is 0x10000 plus 0x2000. The first bit also appears in the flags of remoteAddress
    // above, and 0x2000 is the bit carried by the vector rows in policy_value_test.cpp, which fits
    // a field holding a list of ranges.
    EXPECT_EQ(ports->flags, 0x00012000u);

    const StructDescriptor* excluded = NestedDescriptor(*FindField(DescriptorOf<NetworkThreatProtection::Settings>(), "excludeIPs"));
    ASSERT_NE(excluded, nullptr);
    EXPECT_EQ(excluded->serid, 0xe24d6dc7u);
}

TEST(NetworkProtectionSchema, KeysAndWideValues) {
    // Keys keep their spelling; the storage limit is a 64-bit value.
    const StructDescriptor& server = DescriptorOf<Sandbox::ServerSettings>();
    // The lookup goes by the key's exact text, so changing even one letter of a key, in the schema
    // or here, makes FindField return null and the check fail.
    EXPECT_NE(FindField(server, "serverAdress"), nullptr);
    EXPECT_NE(FindField(server, "connectionTimeOut"), nullptr);
    EXPECT_NE(FindField(DescriptorOf<TrafficMonitorSettings::TrafficDecodingSettings>(), "embededScript"), nullptr);
    const StructDescriptor* limit =
        NestedDescriptor(*FindField(DescriptorOf<Sandbox::StandaloneSandboxSettings>(), "multiTaskStorageSizeLimit"));
    ASSERT_NE(limit, nullptr);
    // This is the serid of PolicyValue<uint64_t> in the basic instances. Its size of 16 comes from
    // 8 bytes of value and two flag bytes, 10 in all, rounded up to the 8-byte alignment.
    EXPECT_EQ(limit->serid, 0x4f9ab936u);
    EXPECT_EQ(limit->size, 16u);
    const StructDescriptor* revision = NestedDescriptor(*FindField(DescriptorOf<Wim::Settings>(), "settingsRevision"));
    ASSERT_NE(revision, nullptr);
    EXPECT_EQ(revision->serid, 0x2a1e9d28u);
    // Signed and unsigned 64-bit values share one type code, 19 in the basic instances, so only
    // the 0x1000 flag on the value's record shows that the revision is an int64_t.
    EXPECT_EQ(revision->fields[0].flags, 0x00001000u);
}

TEST(NetworkProtectionSchema, InstancesOfTheAreas) {
    struct Case {
        const StructDescriptor* d;
        std::uint32_t serid;
        const char* type;
        std::uint64_t size;
    };
    // The sizes follow from the value in front of the two flag bytes. An enumeration's 4 bytes
    // plus 2 are padded to 8, and a vector's 32 plus 2 are padded to 40.
    const Case cases[] = {
        {&DescriptorOf<PolicyValue<AMSI::WorkMode>>(), 0x5522bcec, "AMSI::WorkMode", 8},
        {&DescriptorOf<PolicyValue<BehaviourDetection::Action>>(), 0xaae0d8de, "BehaviourDetection::Action", 8},
        {&DescriptorOf<PolicyValue<CloudControl::ModeType>>(), 0x86b59d17, "CloudControl::ModeType", 8},
        {&DescriptorOf<PolicyValue<Wim::AccessStateSeverity>>(), 0x1eed87f1, "Wim::AccessStateSeverity", 8},
        {&DescriptorOf<PolicyValue<Sandbox::CaSertificateType>>(), 0x56024aa3, "Sandbox::CaSertificateType", 8},
        {&DescriptorOf<PolicyValue<TrafficMonitorSettings::StorageMode>>(), 0xe98a25f7, "TrafficMonitorSettings::StorageMode", 8},
        {&DescriptorOf<PolicyValue<zul::types::vector_t<Prevention::PreventionRule>>>(), 0x62bea26d,
         "zul::vector_t<pex_settings_compatibility::Prevention::PreventionRule>", 40},
        {&DescriptorOf<PolicyValue<zul::types::vector_t<AdaptiveAnomaliesControl::HeuristicGroup>>>(), 0x8d14e8d4,
         "zul::vector_t<pex_settings_compatibility::AdaptiveAnomaliesControl::HeuristicGroup>", 40},
    };
    for (const Case& c : cases) {
        const std::string type = c.type;
        // The table keeps the enumeration names short and the prefix is added here:
        // "AMSI::WorkMode" becomes
        // "pex_settings_compatibility::PolicyValue<pex_settings_compatibility::AMSI::WorkMode>".
        // Names starting with "zul::" go in unchanged, since their element type is already written
        // out in full.
        const std::string name = "pex_settings_compatibility::PolicyValue<" +
                                 (type.starts_with("zul::") ? type : "pex_settings_compatibility::" + type) + ">";
        EXPECT_EQ(c.d->serid, c.serid) << name;
        // Wrapping the descriptor's name in a std::string makes this a comparison of text; two
        // char pointers would be compared by address.
        EXPECT_EQ(std::string(c.d->name), name);
        EXPECT_EQ(c.d->size, c.size) << name;
    }
}

}  // namespace
