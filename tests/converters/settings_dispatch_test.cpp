// The kind dispatch that the settings manager runs, over the real functors and converters: what
// is served, what fails, and that a failure leaves nothing behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/manager_recording_storage.h"
#include "converters/all_converters.h"
#include "converters/settings_dispatch.h"
#include "host/counting_allocator.h"
#include "host/meta/meta_info_provider.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "schema/gen/schema/response_tasks.h"
#include "zul/exceptions.h"

namespace {

namespace pex = pex_settings_compatibility;
namespace dispatch = pex_settings_compatibility::settings_dispatch;
using pex::SettingsType;

// Narrows the message one code unit at a time, so the result is readable as long as the text is
// plain ASCII, as the texts compared in these tests are.
std::string Message(const zul::RuntimeError& e) {
    return std::string(e.GetMessage().data(), e.GetMessage().data() + e.GetMessage().size());
}

// Each test dispatches through one locator that holds the metadata provider, the allocator and the
// tracer, and passes a storage that records the calls made on it. Members are destroyed in reverse
// order, so the locator goes before the services registered in it, and the provider goes before
// standIn, whose address it was given. Keep that order when adding members.
class SettingsDispatch : public ::testing::Test {
protected:
    SettingsDispatch() {
        provider->RegisterSchema();
        // A header-only kind the schema does not describe: a stand-in layout under its serid.
        standIn = pex::SchemaTraits<pex::RunProgram::Settings>::descriptor;
        // The descriptor was copied first, so changing the id here leaves the RunProgram one as it
        // is. The provider is given the address of the member, not of a local, because objects are
        // still created from this layout after the constructor returns.
        standIn.serid = 0x16eaacfe;
        provider->Register(&standIn);
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::ITracer>(tracer.get());
    }

    // The object is built from the services in the locator, so the id has to be one the provider
    // was told about in the constructor, either from the schema or through standIn.
    zul::anydescrptr_t Make(std::uint32_t serid) {
        return compatibility_layer::CreateSettingsObject(locator.get(), serid);
    }

    host::ReportRecorder reports;
    zul::StructDescriptor standIn{};
    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    manager_test::RecordingStorage storage;
};

TEST_F(SettingsDispatch, ATypeThatNoOperationServesRunsNothingInAnyEntry) {
    const zul::anydescrptr_t settings = Make(0x4b741d57);
    const pex::DependentProfile task(zul::string8_t("task"), zul::string8_t("wipe"), true);
    for (std::uint32_t type : {7u, 9u, 0xffffffffu}) {
        const SettingsType t = static_cast<SettingsType>(type);
        const std::vector<std::function<void()>> calls = {
            [&] { dispatch::GetSettings(t, 0x4b741d57, locator.get(), storage); },
            [&] { dispatch::ApplySettings(t, 0x4b741d57, locator.get(), settings, storage); },
            [&] { dispatch::AdjustSettingsToLevel(t, 0x4b741d57, locator.get(), settings, storage); },
            [&] { dispatch::GetTaskSettings(t, 0x39a99fee, locator.get(), task, storage, {}); },
            [&] { dispatch::ApplyTaskSettings(t, 0x39a99fee, locator.get(), settings, storage); },
        };
        // ADD_FAILURE does not leave the loop, so one entry that is wrongly served still lets the
        // remaining entries and types be checked.
        for (const auto& call : calls) {
            try {
                call();
                ADD_FAILURE() << "type " << type << " was served";
            } catch (const zul::RuntimeError& e) {
                EXPECT_EQ(Message(e), "Not implemented");
                EXPECT_STREQ(e.GetFile(), "");
                EXPECT_EQ(e.GetLine(), 0);
            }
        }
    }
    // Checked once after all fifteen calls, three types by five entries: none of them may have
    // reached the storage before it threw.
    EXPECT_TRUE(storage.calls().None());
}

TEST_F(SettingsDispatch, AnIdOutsideTheChainFailsAtItsPlaceWithoutTouchingTheStorage) {
    try {
        dispatch::GetSettings(SettingsType::Local, 0x0aea3307, locator.get(), storage);
        FAIL() << "served";
    } catch (const zul::RuntimeError& e) {
        EXPECT_EQ(Message(e), "Unsupported settings id: 0xaea3307");
        EXPECT_STREQ(e.GetFile(), "settings_manager");
        EXPECT_EQ(e.GetLine(), 291);
    }
    // A structure without descriptor names the id 0.
    const zul::anydescrptr_t none;
    // An empty pointer gives the id 0, which belongs to no chain, so each of the served types 0 to
    // 6 has to throw. The empty pointer is passed on as the settings too, so the id must be
    // rejected before the structure is used.
    for (std::uint32_t type = 0; type <= 6; ++type) {
        EXPECT_THROW(dispatch::ApplySettings(SettingsType(type), none.GetSerId(), locator.get(), none, storage),
                     zul::RuntimeError);
    }
    EXPECT_TRUE(storage.calls().None());
    // No test object was made here, so a live block could come only from a dispatch that allocated
    // something before it failed.
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

// Walks the converter types and the table of profile functions in step: row is the index into both
// the function table and kSettingsKinds, so the check holds only while the three share one order.
TEST_F(SettingsDispatch, EveryRowHandsOutItsConvertersProfiles) {
    std::size_t row = 0;
    pex::ForEachSettingsKindConverter([&]<class X>(std::type_identity<X>) {
        const std::vector<pex::DependentProfile> expected = X::GetDependentProfiles();
        const std::vector<pex::DependentProfile> given = dispatch::DependentProfilesOfRows()[row]();
        // A failed ASSERT returns from the lambda alone. The index loop below is then skipped,
        // which keeps expected[i] within bounds, and row is not advanced.
        ASSERT_EQ(given.size(), expected.size()) << pex::kSettingsKinds[row].converter;
        for (std::size_t i = 0; i < given.size(); ++i) {
            EXPECT_TRUE(given[i].Matches(expected[i].name));
            EXPECT_EQ(std::string(given[i].type.data(), given[i].type.size()),
                      std::string(expected[i].type.data(), expected[i].type.size()));
            EXPECT_EQ(given[i].required, expected[i].required);
        }
        ++row;
    });
    // Without this count a walk that visited too few converters, or none, would pass.
    EXPECT_EQ(row, pex::kSettingsKindRowCount);
}

TEST_F(SettingsDispatch, AHeaderOnlyTaskKindReadsAndAdjustsAsItsDefaultStructureOnBothTaskSources) {
    for (SettingsType type : {SettingsType::LocalTask, SettingsType::GroupTask}) {
        zul::anydescrptr_t read = dispatch::GetSettings(type, 0x16eaacfe, locator.get(), storage);
        EXPECT_EQ(read.GetSerId(), 0x16eaacfeu);
        EXPECT_NE(read.get(), nullptr);
        zul::anydescrptr_t given = Make(0x16eaacfe);
        // The image is filled in so that the empty image checked below proves the adjusted result
        // is a default structure and not the given one handed back.
        static_cast<pex::RunProgram::Settings*>(given.get())->image.value = zul::string8_t("C:\\x.exe");
        zul::anydescrptr_t adjusted = dispatch::AdjustSettingsToLevel(type, 0x16eaacfe, locator.get(), given, storage);
        EXPECT_EQ(adjusted.GetSerId(), 0x16eaacfeu);
        EXPECT_TRUE(static_cast<pex::RunProgram::Settings*>(adjusted.get())->image.value.empty());
        // Applying has no effect on the storage for this kind, yet it still returns the profiles
        // that the task depends on: one, matching IntegrityCheck.
        const auto profiles = dispatch::ApplySettings(type, 0x16eaacfe, locator.get(), given, storage);
        ASSERT_EQ(profiles.size(), 1u);
        EXPECT_TRUE(profiles[0].Matches(zul::string8_t("IntegrityCheck")));
    }
    // Nothing is read, written or saved for a kind without a body.
    EXPECT_TRUE(storage.calls().read.empty());
    EXPECT_TRUE(storage.calls().modify.empty());
    EXPECT_EQ(storage.calls().save, 0u);
}

}  // namespace
