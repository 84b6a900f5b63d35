// The customised facade: the service's veto comes before an apply, its trimming after the
// wrapped facade's list; every other operation is the wrapped facade's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/module_services/customization_service.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "meta/any_ptr.h"
#include "module/settings_compatibility_facade_qmr_customize.h"
#include "recording_facade.h"
#include "zul/object.h"

namespace {

using namespace pex_settings_compatibility;
using Hook = host::module_services::SettingsCompatibilityCustomization::Hook;

// The tests use its id alone, to recognise the settings in the service's record of calls.
constexpr zul::StructDescriptor kFileAv{0x4b741d57u, "FileAv", 0, nullptr, nullptr};

class FacadeQmrCustomizeTest : public ::testing::Test {
protected:
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<module_test::RecordingFacade> inner = host::MakeRef<module_test::RecordingFacade>();
    host::Ref<host::module_services::SettingsCompatibilityCustomization> service =
        host::MakeRef<host::module_services::SettingsCompatibilityCustomization>();
    zul::interface_ptr_t<ISettingsCompatibilityFacade> wrapper;
    // Initialised after the members above and before SetUp creates the wrapper, so the wrapper
    // shows up as exactly one more object.
    std::uint32_t objectsBefore = zul::detail::GetModuleObjectCount();

    // The tracer is registered before Create, so it can be found from the wrapper's first moment
    // on.
    void SetUp() override {
        locator->Register<zul::ITracer>(tracer.get());
        wrapper = SettingsCompatibilityFacadeQmrCustomize::Create(
            zul::interface_ptr_t<zul::IServiceLocator>(locator.get()),
            zul::interface_ptr_t<ISettingsCompatibilityFacade>(inner.get()),
            zul::interface_ptr_t<ISettingsCompatibilityCustomization>(service.get()));
    }
    // Carries a descriptor but no settings object, which is enough as long as only the type is
    // asked for. Code that reads the settings themselves needs a real object.
    static zul::anydescrptr_t FileAv() {
        zul::anydescrptr_t settings;
        settings.attach(nullptr, &kFileAv, nullptr);
        return settings;
    }
    // Starts from an empty list each time and returns the ids even when the expected result is a
    // failure.
    std::vector<std::uint32_t> Listed(SettingsType type, zul::result_t expected = 0) {
        zul::types::vector_t<SupportedSettingsEntry> list;
        EXPECT_EQ(wrapper->GetSupportedSettings(list, type), expected);
        std::vector<std::uint32_t> ids;
        for (const SupportedSettingsEntry& e : list) ids.push_back(e.id);
        return ids;
    }
};

// A veto returns the service's own code and leaves one line at level 300 that starts with the
// wrapper's method name. Once the veto is lifted, the wrapped facade's failure comes back just as
// unchanged.
TEST_F(FacadeQmrCustomizeTest, ARefusedApplyNeverReachesTheFacade) {
    service->RefuseApplySettings(zul::eOperationCancelled);
    EXPECT_EQ(wrapper->ApplySettings(FileAv(), SettingsType::UI), zul::eOperationCancelled);
    EXPECT_TRUE(inner->calls.empty());
    const auto failures = tracer->Texts(300);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(
        failures[0].rfind("[pex_settings_compatibility::SettingsCompatibilityFacadeQmrCustomize::ApplySettings] ", 0),
        0u);

    // A result of 0 lifts the veto set above.
    service->RefuseApplySettings(0);
    inner->result = 0xa07f0001u;
    EXPECT_EQ(wrapper->ApplySettings(FileAv(), SettingsType::UI), 0xa07f0001u);
    EXPECT_EQ(inner->calls, (std::vector<std::string>{"ApplySettings"}));
    const auto calls = service->Calls();
    // The refused attempt is recorded as well, so index 1 is the apply that went through. There 5
    // is the number under which SettingsType::UI reaches the service.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].settingsId, 0x4b741d57u);
    EXPECT_EQ(calls[1].settingsType, 5u);
}

// Task applies have a veto of their own, set separately from the one for plain settings.
TEST_F(FacadeQmrCustomizeTest, ARefusedTaskApplyNeverReachesTheFacade) {
    service->RefuseApplyTaskSettings(zul::eAccessDenied);
    EXPECT_EQ(wrapper->ApplyTaskSettings(zul::string8_t("task"), FileAv()), zul::eAccessDenied);
    EXPECT_TRUE(inner->calls.empty());
}

// Without an adjustment the ids pass through as they are. The adjustment then empties the list it
// is given; had it run before the wrapped facade filled the list, 1, 2 and 3 would still be there.
TEST_F(FacadeQmrCustomizeTest, TheListIsTrimmedAfterTheFacadeMadeIt) {
    inner->supportedIds = {1, 2, 3};
    EXPECT_EQ(Listed(SettingsType::Local), (std::vector<std::uint32_t>{1, 2, 3}));
    service->SetSupportedSettingsAdjustment([](auto& list, SettingsType) {
        list.clear();
        return zul::sOk;
    });
    EXPECT_TRUE(Listed(SettingsType::Local).empty());
}

// Two failures with different effects: when the wrapped facade fails, the service is not called at
// all; when the adjustment fails, its code becomes the result although the facade succeeded.
TEST_F(FacadeQmrCustomizeTest, AFailingListIsReturnedWithoutAdjusting) {
    inner->supportedResult = zul::eAccessDenied;
    Listed(SettingsType::Local, zul::eAccessDenied);
    EXPECT_TRUE(service->Calls().empty());

    inner->supportedResult = 0;
    service->FailAdjustSupportedSettings(zul::eOperationCancelled);
    Listed(SettingsType::Local, zul::eOperationCancelled);
}

// The hook must not run on a list the wrapped facade failed to make. The second call, with the
// facade succeeding, brings the service's first and only recorded call.
TEST_F(FacadeQmrCustomizeTest, TheTaskListIsAdjustedOnlyAfterTheFacadeAnswered) {
    // Neither side touches the list here; the record type comes with the task operations.
    using TaskList = zul::types::vector_t<TaskInfo>;
    alignas(TaskList) unsigned char storage[sizeof(TaskList)] = {};
    TaskList& none = *reinterpret_cast<TaskList*>(storage);
    inner->result = zul::eNotImplemented;
    EXPECT_EQ(wrapper->GetCurrentTaskList(none), zul::eNotImplemented);
    EXPECT_TRUE(service->Calls().empty());
    inner->result = 0;
    EXPECT_EQ(wrapper->GetCurrentTaskList(none), 0u);
    ASSERT_EQ(service->Calls().size(), 1u);
    EXPECT_EQ(service->Calls()[0].hook, Hook::AdjustCurrentTaskList);
}

// An arbitrary failure code has to come back untouched from each forwarded call, without a
// question to the service and without a trace line. Reserved19 differs: it answers eNotImplemented
// whatever inner->result says and adds nothing to the wrapped facade's calls.
TEST_F(FacadeQmrCustomizeTest, EveryOtherOperationIsTheFacadesWithItsResult) {
    inner->result = 0x8000004cu;
    zul::string16_t text;
    zul::anydescrptr_t out;
    SupportedSettingsEntry info;
    EXPECT_EQ(wrapper->GetSupportedSettingsDescription(1, SettingsType::Local, text), 0x8000004cu);
    EXPECT_EQ(wrapper->GetSettings(1, out, SettingsType::Local), 0x8000004cu);
    EXPECT_EQ(wrapper->GetSettingsInfo(1, info, SettingsType::Local), 0x8000004cu);
    EXPECT_EQ(wrapper->DeletePolicyProfile(zul::string8_t("fw")), 0x8000004cu);
    EXPECT_EQ(wrapper->GetTaskSettings(zul::string8_t("t"), out), 0x8000004cu);
    EXPECT_EQ(wrapper->DeleteTask(zul::string8_t("t")), 0x8000004cu);
    EXPECT_EQ(wrapper->Reserved19(), zul::eNotImplemented);
    EXPECT_EQ(inner->calls,
              (std::vector<std::string>{"GetSupportedSettingsDescription", "GetSettings", "GetSettingsInfo",
                                        "DeletePolicyProfile", "GetTaskSettings", "DeleteTask"}));
    EXPECT_TRUE(service->Calls().empty());
    EXPECT_EQ(tracer->LineCount(), 0u);
}

// The counts of 2 are the test's reference and the wrapper's. After the last release each falls
// back to 1 and the module's object count returns to its starting value.
TEST_F(FacadeQmrCustomizeTest, TheLastReleaseLetsGoOfEverything) {
    EXPECT_EQ(zul::detail::GetModuleObjectCount(), objectsBefore + 1);
    EXPECT_EQ(inner->RefCount(), 2u);
    EXPECT_EQ(service->RefCount(), 2u);
    void* again = nullptr;
    ASSERT_EQ(wrapper->QueryInterface(ISettingsCompatibilityFacade::kIid, &again), 0u);
    EXPECT_EQ(again, wrapper.get());
    // Gives back the reference the query added; otherwise the reset below would not be the last
    // release and the wrapper would live on.
    static_cast<ISettingsCompatibilityFacade*>(again)->Release();
    // A refused query adds no reference, so there is nothing to release after it.
    EXPECT_EQ(wrapper->QueryInterface(0x1234u, &again), zul::eNoInterface);
    wrapper.reset();
    EXPECT_EQ(inner->RefCount(), 1u);
    EXPECT_EQ(service->RefCount(), 1u);
    EXPECT_EQ(zul::detail::GetModuleObjectCount(), objectsBefore);
}

}  // namespace
