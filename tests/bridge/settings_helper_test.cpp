/*
 * Checks how settings structures are found by serid, named and created from services that a
 * locator hands out. The fixture registers a descriptor provider, an allocator and a tracer, and
 * each test then removes or breaks one of them to reach a certain step. Naming a structure
 * swallows failures and falls back to a fixed text, whereas creating one throws from the step that
 * failed. Reference and block counts show that neither success nor failure leaves anything held.
 */
#include "bridge/settings_helper.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bridge/serializable_object_error.h"
#include "host/counting_allocator.h"
#include "host/ref_counted.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "schema/gen/schema/ip_address.h"
#include "zul/exceptions.h"

namespace {

namespace pex = pex_settings_compatibility;

class Provider final : public host::RefCounted<zul::IMetaInfoProvider> {
public:
    // A set m_fail returns before the out pointer is written, so a caller may not read the pointer
    // after a failure. Success does not promise a descriptor either, and callers have to test for
    // null separately.
    zul::result_t FindDescriptor(std::uint32_t serid, const zul::StructDescriptor** out) override {
        if (m_fail) return m_fail;
        const auto it = m_descriptors.find(serid);
        *out = it == m_descriptors.end() ? nullptr : it->second;
        return zul::sOk;  // an unknown serid: success without a descriptor
    }
    std::map<std::uint32_t, const zul::StructDescriptor*> m_descriptors;
    // Zero lets the lookup run, and another value is returned as the result of each call until a
    // test clears it.
    zul::result_t m_fail = 0;
};

class SettingsHelper : public ::testing::Test {
protected:
    SettingsHelper() {
        provider->m_descriptors[kIpSerid] = &pex::SchemaTraits<pex::IpAddress>::descriptor;
        named.serid = 0x600;
        named.name = "pex_settings_compatibility__Named";
        provider->m_descriptors[0x600] = &named;
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::ITracer>(tracer.get());
    }
    std::string Str(const zul::string8_t& s) { return std::string(s.data(), s.size()); }

    static constexpr std::uint32_t kIpSerid = 0x3864bd75u;
    host::ReportRecorder reports;
    // The provider's map keeps a bare pointer to this descriptor. Declared before the provider, it
    // is destroyed after it.
    zul::StructDescriptor named{};
    host::Ref<Provider> provider = host::MakeRef<Provider>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
};

// An unknown serid and a failing provider end in the same fallback text, and the number is still
// appended so that the structure can be identified. GetStructName gives the name part alone.
TEST_F(SettingsHelper, SerIdToStringNamesAndPads) {
    EXPECT_EQ(Str(compatibility_layer::SerIdToString(locator.get(), kIpSerid)),
              "pex_settings_compatibility__IpAddress (0x3864bd75)");
    EXPECT_EQ(Str(compatibility_layer::SerIdToString(locator.get(), 0x600)),
              "pex_settings_compatibility__Named (0x00000600)");
    // Here the provider succeeds with a null descriptor, which counts as a failure to name the
    // structure and is traced like the two below.
    EXPECT_EQ(Str(compatibility_layer::SerIdToString(locator.get(), 0x4b741d57u)),
              "No name (no metainfo found) (0x4b741d57)");
    provider->m_fail = zul::eMetaInfoNotFound;
    EXPECT_EQ(Str(compatibility_layer::SerIdToString(locator.get(), kIpSerid)),
              "No name (no metainfo found) (0x3864bd75)");
    locator->Unregister(zul::IMetaInfoProvider::kIid);
    EXPECT_EQ(Str(compatibility_layer::GetStructName(locator.get(), kIpSerid)), "No name (no metainfo found)");
    // Each failure is traced, none escapes.
    EXPECT_EQ(tracer->Texts(300).size(), 3u);
}

// The inner scope ends the object's life before the counts are read, so zero live blocks shows
// that its memory went back to the allocator it came from.
TEST_F(SettingsHelper, CreateSettingsObjectMakesADefaultStructureOnTheHostsAllocator) {
    {
        zul::anydescrptr_t object = compatibility_layer::CreateSettingsObject(locator.get(), kIpSerid);
        ASSERT_FALSE(object.empty());
        EXPECT_EQ(object.GetSerId(), kIpSerid);
        EXPECT_EQ(object.allocator(), allocator.get());
        EXPECT_TRUE(object.as<pex::IpAddress>().octets.empty());
        EXPECT_GT(allocator->LiveBlocks(), 0u);
    }
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
    EXPECT_EQ(allocator->RefCount(), 2u);  // ours and the locator's
}

// Each block breaks a different step: a null descriptor, a failed lookup, a failed allocator
// request and a missing provider. The reported line tells the first three apart, so moving those
// checks in the helper changes what is expected here.
TEST_F(SettingsHelper, CreateSettingsObjectFailures) {
    try {
        compatibility_layer::CreateSettingsObject(locator.get(), 0x12345678u);
        FAIL();
    } catch (const zul::CheckFailedException& e) {
        EXPECT_EQ(e.GetLine(), 36);
        EXPECT_STREQ(e.GetFile(), "include/components/compatibility_layer/settings_helper");
        EXPECT_TRUE(e.GetMessage().empty());
    }
    provider->m_fail = zul::eMetaInfoNotFound;
    try {
        compatibility_layer::CreateSettingsObject(locator.get(), kIpSerid);
        FAIL();
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetLine(), 29);
        EXPECT_EQ(e.GetResult(), zul::eMetaInfoNotFound);
    }
    // The provider has to work again, or creation would stop at the descriptor lookup and never
    // ask for the allocator.
    provider->m_fail = 0;
    locator->FailLookup(zul::IAllocator::kIid, zul::eNotFound);
    try {
        compatibility_layer::CreateSettingsObject(locator.get(), kIpSerid);
        FAIL();
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetLine(), 38);
        EXPECT_EQ(e.GetResult(), zul::eNotFound);
    }
    locator->Unregister(zul::IMetaInfoProvider::kIid);
    EXPECT_THROW(compatibility_layer::CreateSettingsObject(locator.get(), kIpSerid), zul::GetInterfaceException);
    // Nothing held on: the services keep only the locator's and our references.
    EXPECT_EQ(provider->RefCount(), 1u);
    EXPECT_EQ(allocator->RefCount(), 2u);
}

// A null provider or a missing descriptor is reported and answered with null, and the caller
// carries on. A failed result from the provider is thrown instead, with the serid and the
// provider's code inside.
TEST_F(SettingsHelper, GetStructDescriptorCases) {
    EXPECT_EQ(app_core::helpers::GetStructDescriptor(provider.get(), kIpSerid),
              &pex::SchemaTraits<pex::IpAddress>::descriptor);
    EXPECT_EQ(app_core::helpers::GetStructDescriptor(provider.get(), 0x1u), nullptr);
    EXPECT_EQ(reports.CountOf("descriptor != nullptr"), 1u);
    EXPECT_EQ(app_core::helpers::GetStructDescriptor(nullptr, kIpSerid), nullptr);
    EXPECT_EQ(reports.CountOf("metaInfoProvider != nullptr"), 1u);
    provider->m_fail = zul::eMetaInfoNotFound;
    try {
        app_core::helpers::GetStructDescriptor(provider.get(), kIpSerid);
        FAIL();
    } catch (const app_core::helpers::SerializableObjectError& e) {
        EXPECT_EQ(e.GetSerId(), kIpSerid);
        EXPECT_EQ(e.GetLine(), 40);
        EXPECT_EQ(e.GetResult(), zul::eMetaInfoNotFound);
    }
}

// The pointer must be the registered tracer itself. Without one the call throws, so callers never
// have to test for an empty reference.
TEST_F(SettingsHelper, GetTracer) {
    EXPECT_EQ(compatibility_layer::GetTracer(locator.get()).get(), tracer.get());
    locator->Unregister(zul::ITracer::kIid);
    EXPECT_THROW(compatibility_layer::GetTracer(locator.get()), zul::GetInterfaceException);
}

}  // namespace
