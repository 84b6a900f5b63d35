/*
 * Checks how the host finds a structure descriptor by its serid. Descriptors are registered singly
 * or in whole sets, and FindDescriptor then answers with the registered pointer, an unknown-id
 * result or an injected fault. The tests compare addresses as well as ids, because two descriptors
 * may carry the same serid. The fallback provider is driven through its interface for both
 * registering and finding.
 */
#include "host/meta/meta_info_provider.h"

#include <gtest/gtest.h>

#include "product/tessel/integrity_monitor_records.h"
#include "schema/gen/schema.h"

namespace {

namespace psc = pex_settings_compatibility;

// A field list is closed by kEndField, so this one describes a structure without fields.
const zul::FieldDescriptor kNoFields[] = {zul::kEndField};
// Shares its serid with kReplacement, so only the address tells which of the two was returned.
const zul::StructDescriptor kFirst{0x7e5b0001, "first", 4, kNoFields, nullptr};
const zul::StructDescriptor kReplacement{0x7e5b0001, "replacement", 4, kNoFields, nullptr};

TEST(MetaInfoProvider, RegistryAnswersAndInjectedFaults) {
    auto provider = host::MakeRef<host::MetaInfoProvider>();
    // Preset to a real descriptor so that a write on failure would be seen.
    const zul::StructDescriptor* out = &kReplacement;
    EXPECT_EQ(provider->FindDescriptor(0x7e5b0001, &out), host::DescriptorRegistry::kUnknownSerid);
    EXPECT_EQ(out, &kReplacement);  // untouched on failure

    provider->Register(&kFirst);
    ASSERT_EQ(provider->FindDescriptor(0x7e5b0001, &out), zul::sOk);
    EXPECT_EQ(out, &kFirst);
    // Registering a serid again replaces the earlier descriptor.
    provider->Register(&kReplacement);
    ASSERT_EQ(provider->FindDescriptor(0x7e5b0001, &out), zul::sOk);
    EXPECT_EQ(out, &kReplacement);

    // The injected code wins over a registered descriptor, and setting it to 0 takes it away
    // again.
    provider->FailFind(0x7e5b0001, 0x80000999);
    EXPECT_EQ(provider->FindDescriptor(0x7e5b0001, &out), zul::result_t(0x80000999));
    provider->FailFind(0x7e5b0001, 0);
    // The lookup now succeeds with a null descriptor, which a caller that checks only the result
    // would miss.
    provider->AnswerNull(0x7e5b0001, true);
    EXPECT_EQ(provider->FindDescriptor(0x7e5b0001, &out), zul::sOk);
    EXPECT_EQ(out, nullptr);
    provider->AnswerNull(0x7e5b0001, false);
    provider->Unregister(0x7e5b0001);
    EXPECT_EQ(provider->FindDescriptor(0x7e5b0001, &out), host::DescriptorRegistry::kUnknownSerid);
    // Lookups that failed or answered null are counted too: two unknown, two found, one injected
    // failure and one null make six.
    EXPECT_EQ(provider->FindCount(0x7e5b0001), 6u);
    EXPECT_EQ(provider->FindDescriptor(0x7e5b0001, nullptr), zul::eInvalidArgument);
}

TEST(MetaInfoProvider, KnowsTheSchemaAndTheRootsTheHostDescribes) {
    auto provider = host::MakeRef<host::MetaInfoProvider>();
    provider->RegisterSchema();
    const zul::StructDescriptor* out = nullptr;
    // A structure of the library's own table, and a root whose descriptor only the host holds.
    ASSERT_EQ(provider->FindDescriptor(0xb4b6faf0, &out), zul::sOk);
    EXPECT_EQ(out->Serid(), 0xb4b6faf0u);
    ASSERT_EQ(provider->FindDescriptor(0xb96f0d22, &out), zul::sOk);
    EXPECT_EQ(out, &psc::SchemaTraits<psc::EnterpriseApplicationControl::Settings>::descriptor);
    // Peek gives one answer for a serid, so two different descriptors sharing an id across these
    // lists would fail here.
    for (const auto& list : {psc::SchemaDescriptors(), psc::SchemaHostRootDescriptors()})
        for (std::size_t i = 0; i < list.count; ++i) EXPECT_EQ(provider->Peek(list.items[i]->Serid()), list.items[i]);
}

TEST(MetaInfoProvider, KnowsTheProductRecords) {
    auto provider = host::MakeRef<host::MetaInfoProvider>();
    provider->RegisterProductRecords();
    // The same pointers must come back, not merely descriptors with equal ids. The name is printed
    // on failure.
    for (const zul::StructDescriptor* d : tessel::descriptors::kCatalogueDescriptors)
        EXPECT_EQ(provider->Peek(d->Serid()), d) << d->name;
    for (const zul::StructDescriptor* d : tessel::descriptors::kIntegrityMonitorDescriptors)
        EXPECT_EQ(provider->Peek(d->Serid()), d) << d->name;
    const zul::StructDescriptor* out = nullptr;
    ASSERT_EQ(provider->FindDescriptor(0x600, &out), zul::sOk);  // the base of the product settings records
    EXPECT_EQ(out->Serid(), 0x600u);
}

TEST(FallbackMetaInfoProvider, RegistersThroughItsInterface) {
    auto fallback = host::MakeRef<host::FallbackMetaInfoProvider>();
    // Uses the interface pointer from here on, while the Ref keeps the object alive.
    zul::IFallbackMetaInfoProvider* iface = fallback.get();
    EXPECT_EQ(iface->RegisterDescriptor(nullptr), zul::eInvalidArgument);
    ASSERT_EQ(iface->RegisterDescriptor(&kFirst), zul::sOk);
    const zul::StructDescriptor* out = nullptr;
    ASSERT_EQ(iface->FindDescriptor(0x7e5b0001, &out), zul::sOk);
    EXPECT_EQ(out, &kFirst);
}

}  // namespace
