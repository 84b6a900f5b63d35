// Trusted zone: scan exclusions, trusted applications, the EDR exclusion rules and the address
// structures shared by several areas.
#include <gtest/gtest.h>

#include "schema/gen/schema/trusted_zone.h"
#include "schema_test_support.h"
#include "host/counting_allocator.h"
#include "zul/allocator.h"

namespace {

using namespace pex_settings_compatibility;
using namespace schema_test;

// The list given to ExpectDefaults names the fields that do not start at zero or empty, with their
// values. An empty list therefore claims that there are no exceptions.
TEST(TrustedZoneSchema, RootAndListElementDefaults) {
    // The root: nine threat categories off, eight empty lists, both local switches off, the
    // certificate storage unused and every EDR rule list empty.
    ExpectDefaults<ExclusionsSettings::Settings>({});
    EXPECT_EQ(SchemaTraits<ExclusionsSettings::Settings>::slot, nullptr);
    EXPECT_EQ(DescriptorOf<ExclusionsSettings::Settings>().serid, 0x852d0287u);

    // A trusted application is identified by its file path unless told otherwise.
    ExpectDefaults<ExclusionsSettings::TrustedApplicationSettings>({{"useProcessFilePath", 1}});
    ExpectDefaults<ExclusionsSettings::ScanExclusionSettings>({});
    ExpectDefaults<ExclusionsSettings::ExclusionGroup>({});
}

// Rules start without conditions and switched off, so a rule built with {} and filled in part, as
// in the copy test below, carries nothing beyond what was set.
TEST(TrustedZoneSchema, EveryEdrRuleDefaultsToNothing) {
    ExpectDefaults<ExclusionsSettings::ProcessRule>({});
    ExpectDefaults<ExclusionsSettings::FileRule>({});
    ExpectDefaults<ExclusionsSettings::NetworkCommunicationRule>({});
    ExpectDefaults<ExclusionsSettings::ProcessWithEnable>({});
    ExpectDefaults<ExclusionsSettings::TlsCertificateSubject>({});
    ExpectDefaults<ExclusionsSettings::DnsLookupRule>({});
    ExpectDefaults<ExclusionsSettings::DeviceRule>({});
    ExpectDefaults<ExclusionsSettings::LDAPSearchRule>({});
    ExpectDefaults<ExclusionsSettings::ProcessAccessRule>({});
    ExpectDefaults<ExclusionsSettings::WmiQueryRule>({});
    ExpectDefaults<ExclusionsSettings::NamedPipeRule>({});
    ExpectDefaults<ExclusionsSettings::CodeInjectionRule>({});
    ExpectDefaults<ExclusionsSettings::RegistryChangeRule>({});

    // A process rule has twelve switches that say where else it applies.
    const StructDescriptor& d = DescriptorOf<ExclusionsSettings::ProcessRule>();
    std::size_t switches = 0;
    // The field array has no stored length here and is walked up to its end record. Matching on
    // the name prefix means a thirteenth useRuleIn field breaks the count, and a renamed one does
    // too.
    for (const FieldDescriptor* f = d.fields; !f->IsEnd(); ++f)
        if (std::string_view(f->name).starts_with("useRuleIn")) {
            ++switches;
            EXPECT_EQ(f->type, 38u) << f->name;
        }
    EXPECT_EQ(switches, 12u);
}

TEST(TrustedZoneSchema, RuleAttributesKeepTheirKeysAndNarrowText) {
    // Keys as the serialized form spells them, and rule texts in 8-bit strings.
    const StructDescriptor& network = DescriptorOf<ExclusionsSettings::NetworkCommunicationRule>();
    // These spellings are what the descriptor publishes, so localAdress has to stay as it is even
    // if it looks odd. Data written under one key would not be found under another.
    for (const char* key : {"localAdress", "remoteAdress", "tlsSni", "ruleName"}) {
        const FieldDescriptor* f = FindField(network, key);
        ASSERT_NE(f, nullptr) << key;
        EXPECT_EQ(f->type, 33u) << key;
        EXPECT_EQ(f->size, 48u) << key;
    }
    // The counterpart of the loop above: the usual spelling must not exist as a field, neither
    // instead of the published key nor beside it.
    EXPECT_EQ(FindField(network, "localAddress"), nullptr);
    const FieldDescriptor* md5 = FindField(network, "tlsCertificateMd5");
    ASSERT_NE(md5, nullptr);
    // Type 15 with flag 0x2000 is the same pair that the octets of an address have below, where
    // the member is a blob. The digest is thus held as bytes and not as text like its neighbours.
    EXPECT_EQ(md5->type, 15u);
    EXPECT_EQ(md5->flags, 0x00002000u);
    const FieldDescriptor* subjects = FindField(network, "tlsCertificateSubjectNames");
    ASSERT_NE(subjects, nullptr);
    EXPECT_EQ(subjects->type, 0x7ffe4b59u);
    // Contains the 0x2000 of the MD5 field and adds 0x10000, here for a list whose elements are
    // structures.
    EXPECT_EQ(subjects->flags, 0x00012000u);
    EXPECT_EQ(subjects->size, 32u);

    // Rules carry plain fields; only the lists are wrapped.
    const StructDescriptor& rules = DescriptorOf<ExclusionsSettings::EDRExclusionsSettings>();
    // Has to stop the test on a mismatch, because the lines below index the records up to number
    // 10 directly.
    ASSERT_EQ(FieldCount(rules), 11u);
    EXPECT_EQ(rules.fields[0].type, 0xf1e08d59u);  // the process rules with their switch
    // Starts at 1 because record 0 is a structure of its own and not a wrapped list; its type id
    // is checked above.
    for (std::size_t i = 1; i < 11; ++i) {
        const StructDescriptor* list = NestedDescriptor(rules.fields[i]);
        ASSERT_NE(list, nullptr) << rules.fields[i].name;
        EXPECT_TRUE(IsPolicyValue(*list)) << rules.fields[i].name;
        // The list member checked above takes 32 bytes, which leaves 8 of these 40 for the policy
        // flags and padding.
        EXPECT_EQ(list->size, 40u) << rules.fields[i].name;
    }
}

TEST(TrustedZoneSchema, CopyOfEdrExclusionsOwnsItsRules) {
    // Declared outside the inner block so that it outlives every object using it and can be asked
    // for its count after they are gone.
    host::CountingAllocator heap;
    {
        const zul::abi_v1_allocator alloc(&heap);
        Constructed<ExclusionsSettings::EDRExclusionsSettings> source;
        ExclusionsSettings::FileRule file{};
        file.ruleName = zul::string8_t("skip the build output folder of the CI agent", alloc);
        file.ruleSettings.applyToSIEM = true;
        file.operationType = 3;
        // The list is given the counting allocator before its first element goes in, so that its
        // storage is part of the final count.
        source->fileRules.value = zul::types::vector_t<ExclusionsSettings::FileRule>(alloc);
        source->fileRules.value.push_back(file);
        source->fileRules.locked = true;
        ExclusionsSettings::NetworkCommunicationRule net{};
        net.localAdress = zul::string8_t("10.0.0.1", alloc);
        net.processes = zul::types::vector_t<ExclusionsSettings::ProcessWithEnable>(alloc);
        // Puts a list inside a rule that is itself inside a list. A copy that stops at the outer
        // level would share this inner list with the source.
        net.processes.push_back(ExclusionsSettings::ProcessWithEnable{});
        source->networkCommunicationRules.value = zul::types::vector_t<ExclusionsSettings::NetworkCommunicationRule>(alloc);
        source->networkCommunicationRules.value.push_back(net);
        source->processRules.optimizeTelemetry.value = true;

        Constructed<ExclusionsSettings::EDRExclusionsSettings> copy(*source);
        // An empty list would make the element access on the next line read out of bounds, so the
        // size is asserted first.
        ASSERT_EQ(copy->fileRules.value.size(), 1u);
        const auto& copied = copy->fileRules.value.data()[0];
        EXPECT_TRUE(TextIs(copied.ruleName, "skip the build output folder of the CI agent"));
        // Equal text alone does not prove a copy. Different addresses show that the two names do
        // not share one buffer.
        EXPECT_NE(copied.ruleName.data(), source->fileRules.value.data()[0].ruleName.data());
        EXPECT_TRUE(copied.ruleSettings.applyToSIEM);
        EXPECT_EQ(copied.operationType, 3u);
        EXPECT_TRUE(copy->fileRules.locked);
        EXPECT_TRUE(copy->processRules.optimizeTelemetry.value);
        ASSERT_EQ(copy->networkCommunicationRules.value.size(), 1u);
        EXPECT_TRUE(TextIs(copy->networkCommunicationRules.value.data()[0].localAdress, "10.0.0.1"));
        EXPECT_EQ(copy->networkCommunicationRules.value.data()[0].processes.size(), 1u);

        // Changing the copy and then looking at the source finds sharing that equality cannot: the
        // source must still have operation type 3 and one process.
        copy->fileRules.value.data()[0].operationType = 9;
        copy->networkCommunicationRules.value.data()[0].processes.clear();
        EXPECT_EQ(source->fileRules.value.data()[0].operationType, 3u);
        EXPECT_EQ(source->networkCommunicationRules.value.data()[0].processes.size(), 1u);
    }
    // By now the source, the copy and the local rules are destroyed. A block that was never
    // released would leave the count above zero.
    EXPECT_EQ(heap.LiveBlocks(), 0u);
}

TEST(TrustedZoneSchema, AddressStructures) {
    const StructDescriptor& ip = DescriptorOf<IpAddress>();
    const StructDescriptor& masked = DescriptorOf<IpAddressWithMask>();
    EXPECT_STREQ(ip.name, "pex_settings_compatibility__IpAddress");
    EXPECT_STREQ(masked.name, "pex_settings_compatibility__IpAddressWithMask");
    EXPECT_EQ(ip.serid, 0x3864bd75u);
    EXPECT_EQ(masked.serid, 0x4421e356u);
    ASSERT_EQ(FieldCount(ip), 2u);
    EXPECT_STREQ(ip.fields[0].name, "octets");
    EXPECT_EQ(ip.fields[0].type, 15u);
    EXPECT_EQ(ip.fields[0].flags, 0x00002000u);
    EXPECT_STREQ(ip.fields[1].name, "zoneIPv6");
    EXPECT_EQ(ip.fields[1].type, 64u);

    // The masked address is the address followed by one byte.
    ASSERT_EQ(FieldCount(masked), 2u);
    EXPECT_EQ(masked.fields[0].flags, 0x20040080u);
    // The same number as the id of the plain address above, so the address is nested as one field
    // and its members are not repeated here.
    EXPECT_EQ(masked.fields[0].type, 0x3864bd75u);
    EXPECT_STREQ(masked.fields[1].name, "mask");
    EXPECT_EQ(masked.fields[1].type, 15u);
    // Being equal to the full size of the address, the offset shows that the mask comes after all
    // of it, trailing padding included.
    EXPECT_EQ(masked.fields[1].offset, ip.size);
    ExpectDefaults<IpAddress>({});
    ExpectDefaults<IpAddressWithMask>({});

    const StructDescriptor& list = DescriptorOf<PolicyValue<zul::types::vector_t<IpAddressWithMask>>>();
    EXPECT_EQ(list.serid, 0xe24d6dc7u);
    // The registered name says zul::vector_t although the C++ type is zul::types::vector_t. The
    // text is fixed and does not follow the namespace.
    EXPECT_STREQ(list.name, "pex_settings_compatibility::PolicyValue<zul::vector_t<pex_settings_compatibility::IpAddressWithMask>>");
    // A list field carries the id of its element, here that of the masked address, while the id of
    // the wrapper itself is the one checked two lines up.
    EXPECT_EQ(list.fields[0].type, 0x4421e356u);
}

TEST(TrustedZoneSchema, MovingAnAddressTakesItsOctets) {
    host::CountingAllocator heap;
    {
        const zul::abi_v1_allocator alloc(&heap);
        Constructed<IpAddressWithMask> source;
        source->octets = zul::blob_t(alloc);
        for (std::uint8_t b : {192, 168, 1, 0}) source->octets.push_back(b);
        source->mask = 24;
        // Has to be noted before the move, since the source no longer has this buffer afterwards.
        const std::uint8_t* block = source->octets.data();

        Constructed<IpAddressWithMask> target;
        EXPECT_TRUE(Constructed<IpAddressWithMask>::Ops().Move(source.raw(), target.raw()));
        // The same address means that the buffer changed hands. Allocating a new one and copying
        // four bytes into it would pass the size check but not this one.
        EXPECT_EQ(target->octets.data(), block);
        EXPECT_EQ(target->octets.size(), 4u);
        EXPECT_EQ(target->mask, 24u);
        // The source has to let go of the buffer, or both objects would release it when the block
        // ends.
        EXPECT_TRUE(source->octets.empty());
    }
    EXPECT_EQ(heap.LiveBlocks(), 0u);
}

}  // namespace
