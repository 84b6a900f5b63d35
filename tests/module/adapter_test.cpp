// The adapter's requests: every one with the user interface's type, the secure desktop before
// every apply, the facade's failures as the adapter's results, and its two interfaces.
#include <gtest/gtest.h>

#include "adapter_fixture.h"
#include "host_contract/task_settings.h"
#include "host/meta/meta_info_provider.h"
#include "host/scheduler/task_settings_descriptor.h"

namespace {

using adapter_test::AdapterTest;
using adapter_test::SettingsType;
using compatibility_layer::ICompatibleSettingsAdapter;
using compatibility_layer::ICompatibleSettingsEventsSubscription;

// The adapter is built inside the first Adapter() call and asks for the supported list there,
// which is why GetSupportedSettings precedes the read in calls. The type check covers that query
// as well as the read and the apply.
TEST_F(AdapterTest, ReadsAndAppliesGoToTheFacadeWithTheUserInterfaceType) {
    zul::anydescrptr_t out;
    EXPECT_EQ(Adapter().GetSettings(0x10u, out), 0u);
    EXPECT_EQ(Adapter().ApplyUnlockedSettings(zul::anydescrptr_t()), 0u);
    ASSERT_EQ(facade->calls, (std::vector<std::string>{"GetSupportedSettings", "GetSettings", "ApplySettings"}));
    for (SettingsType type : facade->types) EXPECT_EQ(type, SettingsType::UI);
    EXPECT_TRUE(Traced(700, "compatibility_layer::CompatibleSettingsAdapter::GetSettingsid = 0x00000010"));
    EXPECT_TRUE(Traced(700, "compatibility_layer::CompatibleSettingsAdapter::GetSettings begin"));
    // An apply without settings is reported and still asked about.
    EXPECT_EQ(Reported("settings.IsValid()"), 1u);
    // One request for two operations: the apply asked the secure desktop, the read did not.
    EXPECT_EQ(secureDesktop->Requests().size(), 1u);
}

// A refusal is not a failure of the secure desktop but still ends the apply with
// eOperationCancelled. The only call the facade sees is the list query from construction, so
// neither apply got through.
TEST_F(AdapterTest, TheSecureDesktopsRefusalCancelsTheApplyBeforeTheFacade) {
    secureDesktop->Allow(false);
    EXPECT_EQ(Adapter().ApplyUnlockedSettings(zul::anydescrptr_t()), zul::eOperationCancelled);
    EXPECT_EQ(Adapter().ApplyTaskSettings(zul::string8_t("task"), zul::anydescrptr_t()), zul::eOperationCancelled);
    EXPECT_EQ(facade->calls, (std::vector<std::string>{"GetSupportedSettings"}));
    EXPECT_TRUE(Traced(700, "ApplyUnlockedSettings applying settings cancelled by secure desktop"));
    EXPECT_TRUE(Traced(700, "ApplyTaskSettings applying task settings cancelled by secure desktop"));
}

// A failure code from the secure desktop comes back unchanged. For the missing service no
// particular code is asked for, only that it is a failure and that the facade is not reached.
TEST_F(AdapterTest, ASecureDesktopThatFailsOrIsMissingFailsTheApply) {
    secureDesktop->Fail(0x80000040u);
    EXPECT_EQ(Adapter().ApplyUnlockedSettings(zul::anydescrptr_t()), 0x80000040u);
    locator->Unregister(compatibility_layer::ISecureDesktop::kIid);
    EXPECT_TRUE(zul::Failed(Adapter().ApplyUnlockedSettings(zul::anydescrptr_t())));
    EXPECT_EQ(facade->calls, (std::vector<std::string>{"GetSupportedSettings"}));
}

TEST_F(AdapterTest, WhatTheSecureDesktopHandsBackIsReleased) {
    host::Ref<host::module_services::CountedObject> context = host::MakeRef<host::module_services::CountedObject>();
    secureDesktop->HandBack(context.get());
    EXPECT_EQ(Adapter().ApplyUnlockedSettings(zul::anydescrptr_t()), 0u);
    // The remaining reference is the test's own. An adapter that kept what it was handed would
    // leave the count at 2.
    EXPECT_EQ(context->RefCount(), 1u);
}

// The task's settings are a wrapper around the settings proper. The secure desktop must be given
// the inner object, while the facade gets the call for the whole task.
TEST_F(AdapterTest, ATaskApplyShowsTheSecureDesktopTheSettingsTheTaskHolds) {
    host::Ref<host::MetaInfoProvider> meta = host::MakeRef<host::MetaInfoProvider>();
    // The schema and the task descriptor have to be registered before the Peek calls below, whose
    // results are asserted because the pointers are built from them.
    meta->RegisterSchema();
    host::RegisterTaskSettingsDescriptor(*meta);
    const zul::StructDescriptor* taskDescriptor = meta->Peek(pex_settings_compatibility::kTaskSettingsSerid);
    const zul::StructDescriptor* innerDescriptor = meta->Peek(0xed5dc9b5u);
    ASSERT_NE(taskDescriptor, nullptr);
    ASSERT_NE(innerDescriptor, nullptr);
    zul::anydescrptr_t task(taskDescriptor, allocator.get());
    // The cast holds because task was created from the descriptor looked up under
    // kTaskSettingsSerid.
    auto& held = *static_cast<pex_settings_compatibility::TaskSettings*>(task.get());
    held.settings = zul::anydescrptr_t(innerDescriptor, allocator.get());

    EXPECT_EQ(Adapter().ApplyTaskSettings(zul::string8_t("task"), task), 0u);
    ASSERT_EQ(secureDesktop->Requests().size(), 1u);
    EXPECT_EQ(secureDesktop->Requests()[0].serid, 0xed5dc9b5u);
    // Compares addresses: the request must refer to the very object the task holds, not to a copy
    // with equal content.
    EXPECT_EQ(secureDesktop->Requests()[0].settings, held.settings.get());
    EXPECT_EQ(facade->calls.back(), "ApplyTaskSettings");
    EXPECT_TRUE(Traced(700, "compatibility_layer::CompatibleSettingsAdapter::ApplyTaskSettingstaskId = task begin"));
}

// The facade's code is returned unchanged in both rounds, but the trace level depends on it:
// 0xa07f0002 is traced at 500, 0xa07f0001 at 300. Setting facade->result does not disturb
// construction, since the list query answers supportedResult.
TEST_F(AdapterTest, FacadeFailuresComeBackAsTheirCodes) {
    struct Case {
        zul::result_t facadeResult;
        std::uint32_t traceLevel;
    };
    for (const Case& c : {Case{0xa07f0002u, 500u}, Case{0xa07f0001u, 300u}}) {
        SCOPED_TRACE(c.facadeResult);
        facade->result = c.facadeResult;
        // The tracer gathers lines over both rounds, so only growth since this point shows that
        // this round's reads were traced.
        const std::size_t before = tracer->Texts(c.traceLevel).size();
        zul::anydescrptr_t out;
        EXPECT_EQ(Adapter().GetSettings(0x10u, out), c.facadeResult);
        EXPECT_EQ(Adapter().GetTaskSettings(zul::string8_t("t"), out), c.facadeResult);
        EXPECT_GT(tracer->Texts(c.traceLevel).size(), before);
        secureDesktop->Allow(true);
        EXPECT_EQ(Adapter().ApplyUnlockedSettings(out), c.facadeResult);
    }
    EXPECT_TRUE(Traced(300, "ApplyUnlockedSettings ApplySettings failed"));
}

// The identifier 0 and the adapter's own identifier both lead to the same pointer as the one the
// fixture holds, even when asked through the events interface.
TEST_F(AdapterTest, BothInterfacesAreOneObject) {
    void* events = nullptr;
    void* main = nullptr;
    void* base = nullptr;
    ASSERT_EQ(Adapter().QueryInterface(ICompatibleSettingsEventsSubscription::kIid, &events), 0u);
    ASSERT_EQ(static_cast<ICompatibleSettingsEventsSubscription*>(events)->QueryInterface(ICompatibleSettingsAdapter::kIid,
                                                                                         &main),
              0u);
    ASSERT_EQ(Adapter().QueryInterface(0, &base), 0u);
    EXPECT_EQ(main, adapter.get());
    EXPECT_EQ(base, adapter.get());
    // Preset to a known address so that the check after the refused query can show the out pointer
    // was not written.
    void* none = &base;
    EXPECT_EQ(Adapter().QueryInterface(0x12345678u, &none), zul::eNoInterface);
    EXPECT_EQ(none, &base);
    // One count for both: three releases bring it back to the test's reference.
    static_cast<ICompatibleSettingsEventsSubscription*>(events)->Release();
    static_cast<ICompatibleSettingsAdapter*>(main)->Release();
    // Four references were out: the fixture's and the three queried ones. After the two releases
    // above two remain, so this one returns 1.
    EXPECT_EQ(static_cast<ICompatibleSettingsAdapter*>(base)->Release(), 1u);
}

// Each throw leaves the fixture without an adapter, so the next Adapter() call builds anew. A
// service that answers with a failure and a service that is not registered give different
// exception types.
TEST_F(AdapterTest, ConstructionFailsWithTheFacadesListOrTheTaskManager) {
    facade->supportedResult = 0x80000040u;
    EXPECT_THROW(Adapter(), zul::CheckResultFailedException);
    // Cleared so that the next throw can come only from the task manager's provider.
    facade->supportedResult = 0;
    tmProvider->Fail(0x80000040u);
    EXPECT_THROW(Adapter(), zul::CheckResultFailedException);
    locator->Unregister(ITaskManagerProvider::kIid);
    EXPECT_THROW(Adapter(), zul::GetInterfaceException);
    // Three attempts failed, and none may leave an adapter counted as alive.
    EXPECT_EQ(compatibility_layer::CompatibleSettingsAdapter::LiveAdapters(), 0u);
}

// The fixture's kinds are 0x30, 0x10 and 0x20, so 0x99 is not among them. Settings without a type
// are refused with the same code as an unknown id.
TEST_F(AdapterTest, ReadsByLevelAndLevelsOfSettingsRefuseAKindNotSupported) {
    zul::anydescrptr_t out;
    EXPECT_EQ(Adapter().GetSettingsByLevel(0x99u, 6, out), 0xa07f0002u);
    std::uint32_t level = 0;
    EXPECT_EQ(Adapter().GetLevelBySettings(zul::anydescrptr_t(), &level), 0xa07f0002u);
    EXPECT_TRUE(Traced(700, "compatibility_layer::CompatibleSettingsAdapter::GetSettingsByLevel begin. serId = 0x99 level = 6"));
}

}  // namespace
