// The IOC scan task's schedule through the real profile store: the apply functor leaves the
// modifier with the store, the store hands it to the task manager's profile configuration when it
// saves, and the modifier fills the scheduler's configuration from it.
#include <gtest/gtest.h>

#include <vector>

#include "../storage/storage_fixture.h"
#include "bridge/settings_helper.h"
#include "converters/tasks/apply_task_settings_functor.h"
#include "converters/tasks/zul_schedule_converter.h"
#include "host/counting_allocator.h"
#include "host/meta/meta_info_provider.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "host/scheduler/zul_scheduler.h"
#include "schema/gen/schema/basic.h"

namespace store_schedule_test {

namespace pc = pex_settings_compatibility;

// Has neither GetSettings nor ApplySettings. Its kind is declared HeaderOnly, so this test
// compiles only as long as the apply functor does not call them for such a kind. The body of the
// task stays empty and the header with its schedule is what gets applied.
class HeaderOnlyProbe {
public:
    explicit HeaderOnlyProbe(zul::IServiceLocator*) {}
    static std::vector<pc::DependentProfile> GetDependentProfiles() {
        std::vector<pc::DependentProfile> list;
        list.emplace_back(zul::string8_t("Ioc"), zul::string8_t("iocscan"), true);
        return list;
    }
};

}  // namespace store_schedule_test

namespace pex_settings_compatibility {
template <>
struct ConverterKind<store_schedule_test::HeaderOnlyProbe> {
    // The id has to match the one the test creates the task's settings object with.
    static constexpr SettingsKindRow kRow{0x6d67f9d1,
                                          "HeaderOnlyProbe",
                                          "test",
                                          {0, 0, 1, 1, 0},
                                          ConstructionForm::ServiceLocator,
                                          Conversion::HeaderOnly,
                                          "class",
                                          "Probe"};
};
}  // namespace pex_settings_compatibility

namespace store_schedule_test {
namespace {

using Apply = pc::ApplyTaskSettingsFunctor<pc::ConverterTraits<HeaderOnlyProbe>>;

// Adds to the storage fixture what schedules need: a provider with the schema and descriptors, and
// an allocator, both reachable through the fixture's locator.
class StoreScheduleTest : public storage_test::StorageTest {
protected:
    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();

    // The provider is filled and both services are registered before a test body runs, because the
    // test creates its objects and converts the schedule through the locator.
    StoreScheduleTest() {
        provider->RegisterSchema();
        host::RegisterSchedulerDescriptors(*provider);
        host::RegisterTaskSettingsDescriptor(*provider);
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::IAllocator>(allocator.get());
    }
};

TEST_F(StoreScheduleTest, SavedStoreHandsTheModifierThatFillsTheSchedulersConfiguration) {
    AddProfile("Ioc", "iocscan", nullptr);
    {
        // The store lives in an inner block so that its destruction can be observed: the last
        // check, after the block, expects no modifier left. The profile's name and type appear
        // three times, in AddProfile, in the allowed list and in the store's own task, and have to
        // agree.
        auto store = MakeStore(pc::SettingsType::LocalTask, Allowed({{"Ioc", "iocscan"}}), 1, 3,
                               pc::DependentProfile(storage_test::S8("Ioc"), storage_test::S8("iocscan"), true));
        zul::anydescrptr_t task = compatibility_layer::CreateSettingsObject(locator.get(), pc::kTaskSettingsSerid);
        auto& t = *static_cast<pc::TaskSettings*>(task.get());
        t.header.name = storage_test::S8("Ioc");
        t.header.type = storage_test::S8("iocscan");
        t.header.schedule.mode = pc::Task::ScheduleMode(1);
        // Type 3 with days set to 2 is the pair that must come back at the end of the round trip.
        t.header.schedule.type = pc::Task::ScheduleType(3);
        t.header.schedule.days = 2;
        t.settings = compatibility_layer::CreateSettingsObject(locator.get(), 0x6d67f9d1);
        Apply::Call(locator.get(), task, *store);
        // The apply has just left the modifier with the store; saving is what passes it on to the
        // task manager's configuration, where the test picks it up as an update.
        store->SaveChanges();

        const auto& updates = tessel.Configurations().Updates();
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].profileName, "Ioc");
        // The update's kind is the same 8 that is passed to UpdateTaskConfiguration below. The
        // cast of data goes back to IConfigurationModifier first, the type the store took it as,
        // and then down to the schedule interface, so that the pointer is adjusted correctly.
        EXPECT_EQ(updates[0].kind, 8u);
        // What the host's scheduler does with it: the modifier writes the new schedule.
        auto* modifier =
            static_cast<pc::IZulScheduleModifier*>(static_cast<pc::IConfigurationModifier*>(updates[0].data));
        // Starts out default constructed, so the schedule converted back from it was written by
        // the modifier. The modifier is borrowed from the store and must be used before this block
        // ends.
        pc::TaskSchedulerConfiguration configuration;
        EXPECT_EQ(modifier->UpdateTaskConfiguration(8, configuration), 0);
        const pc::Task::Schedule back = pc::ZulSchedulerToTaskSchedule(locator.get(), configuration.settings);
        EXPECT_EQ(back.type, pc::Task::ScheduleType(3));
        EXPECT_EQ(back.days, 2u);
        // The save handed out the pointer without creating a second modifier; the one counted here
        // is gone once the store is.
        EXPECT_EQ(pc::ZulScheduleModifierCount(), 1u);
    }
    // The store released its modifier with itself.
    EXPECT_EQ(pc::ZulScheduleModifierCount(), 0u);
}

}  // namespace
}  // namespace store_schedule_test
