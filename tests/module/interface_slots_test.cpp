// The slots of the interfaces that cross the module boundary: each operation sits where the
// host's tables expect it, and no destructor adds slots. A pointer to a virtual member holds its
// table offset (plus one) on this ABI, so the slot is read without calling anything.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "bridge/messages/groot_provider.h"
#include "host_contract/host_service_interfaces.h"
#include "zul/object_factory.h"

namespace {

using namespace pex_settings_compatibility;

// Works out the table index from the bits of a member pointer. With 8-byte pointers the fourth
// operation lies at offset 24 and is stored as 25, so (25 - 1) / 8 gives slot 3.
template <class Member>
std::size_t SlotOf(Member member) {
    struct Representation {
        std::uintptr_t ptr;
        std::ptrdiff_t adjustment;
    };
    // The copy below reads exactly this many bytes, so an ABI with another layout has to stop the
    // build here.
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation r;
    std::memcpy(&r, &member, sizeof r);
    // An ordinary function's address would turn into a meaningless slot. The check marks the test
    // as failed but still returns the number.
    EXPECT_EQ(r.ptr & 1u, 1u) << "not a virtual operation";
    // A non-zero value would mean that the operation belongs to a base at another offset, with a
    // table of its own.
    EXPECT_EQ(r.adjustment, 0);
    return (r.ptr - 1) / sizeof(void*);
}

// Slots 0 to 2 are the counting and query operations, and the facade's own follow from 3.
// Inserting or reordering one moves those after it, and a host built against the old order would
// then call the wrong operation.
TEST(InterfaceSlotsTest, TheFacadeHasItsTwentySlots) {
    using F = ISettingsCompatibilityFacade;
    EXPECT_EQ(SlotOf(&F::AddRef), 0u);
    EXPECT_EQ(SlotOf(&F::Release), 1u);
    EXPECT_EQ(SlotOf(&F::QueryInterface), 2u);
    EXPECT_EQ(SlotOf(&F::GetSupportedSettings), 3u);
    EXPECT_EQ(SlotOf(&F::GetSupportedSettingsDescription), 4u);
    EXPECT_EQ(SlotOf(&F::GetSettings), 5u);
    EXPECT_EQ(SlotOf(&F::GetSettingsInfo), 6u);
    EXPECT_EQ(SlotOf(&F::ApplySettings), 7u);
    EXPECT_EQ(SlotOf(&F::DeletePolicyProfile), 8u);
    EXPECT_EQ(SlotOf(&F::GetTaskSettings), 9u);
    EXPECT_EQ(SlotOf(&F::ApplyTaskSettings), 10u);
    EXPECT_EQ(SlotOf(&F::GetCurrentTaskList), 11u);
    EXPECT_EQ(SlotOf(&F::GetTaskInfo), 12u);
    EXPECT_EQ(SlotOf(&F::GetTaskInfoById), 13u);
    EXPECT_EQ(SlotOf(&F::GetTaskInfoByRuntimeId), 14u);
    EXPECT_EQ(SlotOf(&F::GetTaskInfoByProfileName), 15u);
    EXPECT_EQ(SlotOf(&F::DeleteTask), 16u);
    EXPECT_EQ(SlotOf(&F::GetTaskStatistics), 17u);
    EXPECT_EQ(SlotOf(&F::IsSupportedTaskStatistics), 18u);
    EXPECT_EQ(SlotOf(&F::Reserved19), 19u);
    static_assert(sizeof(F) == sizeof(void*), "the table pointer only");
}

// A virtual destructor takes two slots on this ABI. Declared ahead of the hooks, it would push the
// first of them from 3 to 5.
TEST(InterfaceSlotsTest, TheCustomizationHooksFollowTheCountingOperations) {
    using C = ISettingsCompatibilityCustomization;
    EXPECT_EQ(SlotOf(&C::CheckApplySettings), 3u);
    EXPECT_EQ(SlotOf(&C::CheckApplyTaskSettings), 4u);
    EXPECT_EQ(SlotOf(&C::AdjustCurrentTaskList), 5u);
    EXPECT_EQ(SlotOf(&C::AdjustSupportedSettings), 6u);
}

// Each of these interfaces starts its own operations at slot 3, behind the same three shared ones.
TEST(InterfaceSlotsTest, TheHostServicesHaveTheirSlots) {
    EXPECT_EQ(SlotOf(&IStandaloneModeProvider::GetStandaloneMode), 3u);
    EXPECT_EQ(SlotOf(&IProfileAvailability::IsProfileAvailable), 3u);
    EXPECT_EQ(SlotOf(&IFeatureInstallation::IsFeatureInstalled), 3u);
    EXPECT_EQ(SlotOf(&ILightAgentMode::IsLightAgentMode), 3u);
    EXPECT_EQ(SlotOf(&ILocalizedTextProvider::GetText), 3u);
    EXPECT_EQ(SlotOf(&ILocalizedTextProvider::GetFormattedText), 4u);
    EXPECT_EQ(SlotOf(&ILocalizedTextResolver::Resolve), 3u);
    EXPECT_EQ(SlotOf(&ts_zul::IGRootProvider::GetRoot), 3u);
    EXPECT_EQ(SlotOf(&zul::IObjectFactory::CreateInstance), 3u);
}


}  // namespace
