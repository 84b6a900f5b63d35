// The settings manager's operations over a dispatch that records what it was handed: what each
// operation passes on, the checks of the task operations, the ownership of the results, and the
// construction and its failures.
#include <gtest/gtest.h>

#include "settings_manager_test_support.h"
#include "zul/exceptions.h"

namespace manager_test {
namespace {

class SettingsManagerOperations : public ManagerFixture {};

TEST_F(SettingsManagerOperations, ConstructionTracesTheTypeAndAsksOnceForTheTracePermission) {
    const auto manager = Make(6);
    EXPECT_EQ(LinesOf("SettingsManager"), std::vector<std::string>{"type = 6"});
    EXPECT_EQ(host.locator->LookupCount(pex::ITracePermission::kIid), 1u);
    EXPECT_EQ(manager->Type(), pex::SettingsType::Console);
    // Any value is taken as it is.
    EXPECT_EQ(Make(4000000000u)->Type(), static_cast<pex::SettingsType>(4000000000u));
}

TEST_F(SettingsManagerOperations, WithoutATracerConstructionFailsAndKeepsNothing) {
    host.locator->Unregister(zul::ITracer::kIid);
    // Both baselines are taken after the tracer is gone, so they measure the failed construction
    // alone.
    const std::uint32_t before = host.locator->RefCount();
    const std::int64_t heap = platform::heap_control::LiveBlocks();
    try {
        Make(1);
        FAIL() << "built without a tracer";
    } catch (const zul::GetInterfaceException& e) {
        EXPECT_EQ(e.GetResult(), host::ServiceLocator::kMissingServiceResult);
    }
    // Compared once the handler has ended: the exception object is destroyed by then and cannot
    // count as a live block.
    EXPECT_EQ(host.locator->RefCount(), before);
    EXPECT_EQ(platform::heap_control::LiveBlocks(), heap);
}

TEST_F(SettingsManagerOperations, TheManagerHoldsItsServicesForItsLifeOnly) {
    const std::uint32_t locatorRefs = host.locator->RefCount();
    const std::uint32_t tracerRefs = host.tracer->RefCount();
    {
        // The inner scope ends the manager's life before the last two checks, which expect its one
        // reference on each service to be given back.
        const auto manager = Make(0);
        EXPECT_EQ(host.locator->RefCount(), locatorRefs + 1);
        EXPECT_EQ(host.tracer->RefCount(), tracerRefs + 1);
    }
    EXPECT_EQ(host.locator->RefCount(), locatorRefs);
    EXPECT_EQ(host.tracer->RefCount(), tracerRefs);
}

TEST_F(SettingsManagerOperations, GetSettingsPassesItsArgumentsAndReturnsACopyOnTheStructuresAllocator) {
    // Runs anew on each call, so the dispatch answers a fresh structure whose address
    // AnswerStructure keeps in g_dispatch.answered.
    g_dispatch.result = [&] { return Create(0x4b741d57); };
    const auto manager = Make(5);
    {
        const zul::anydescrptr_t result = manager->GetSettings(0x4b741d57, storage);
        ASSERT_EQ(g_dispatch.calls.size(), 1u);
        const DispatchCall& call = g_dispatch.calls[0];
        EXPECT_EQ(call.op, Op::GetSettings);
        EXPECT_EQ(call.type, 5u);
        EXPECT_EQ(call.id, 0x4b741d57u);
        EXPECT_EQ(call.locator, host.sl());
        // Compared by address: the manager must hand on the caller's own storage.
        EXPECT_EQ(call.storage, &storage);
        EXPECT_EQ(result.GetSerId(), 0x4b741d57u);
        EXPECT_EQ(result.allocator(), host.allocator.get());
        // The dispatch's structure is gone; the caller holds the only one.
        EXPECT_NE(result.get(), g_dispatch.answered);
    }
    // With the scope closed, both the dispatch's structure and the returned copy have to be back
    // with the allocator.
    EXPECT_EQ(host.allocator->LiveBlocks(), 0u);
}

TEST_F(SettingsManagerOperations, TheIdIsTracedWithEightDigits) {
    // The failure ends the call after its opening line. The message here spells the id without its
    // leading zero (0xaea3307), while the trace below must pad it to eight digits (0x0aea3307).
    g_dispatch.fail = [] { throw zul::RuntimeError(zul::string16_t(u"Unsupported settings id: 0xaea3307")); };
    const auto manager = Make(0);
    EXPECT_THROW(manager->GetSettings(0x0aea3307, storage), zul::RuntimeError);
    EXPECT_EQ(LinesOf("GetSettings"), std::vector<std::string>{"id: 0x0aea3307"});
}

TEST_F(SettingsManagerOperations, AFailureOfTheDispatchPassesUnchangedAndLeavesNothing) {
    // Every fake entry throws this after recording the call, so all three operations below fail
    // inside the dispatch and not before it.
    g_dispatch.fail = [] { throw zul::ResultCodeException(); };
    const auto manager = Make(1);
    const zul::anydescrptr_t settings = Create(0x4b741d57);
    EXPECT_THROW(manager->GetSettings(0x4b741d57, storage), zul::ResultCodeException);
    EXPECT_THROW(manager->ApplySettings(settings, storage), zul::ResultCodeException);
    EXPECT_THROW(manager->AdjustSettingsToLevel(settings, storage), zul::ResultCodeException);
    // Only the opening lines: nothing came back to trace.
    EXPECT_EQ(LinesOf("GetSettings").size(), 1u);
    EXPECT_EQ(LinesOf("AdjustSettingsToLevel").size(), 1u);
    EXPECT_EQ(host.allocator->LiveBlocks(), 1u);  // the caller's settings
}

TEST_F(SettingsManagerOperations, ApplyAndAdjustTakeTheIdFromTheDescriptor) {
    g_dispatch.result = [&] { return Create(0x4b741d57); };
    const auto manager = Make(1);
    const zul::anydescrptr_t settings = Create(0x4b741d57);
    // A null descriptor has no serid to read: the operations pass id 0 and still call the
    // dispatch, which is left to decide what to do with it.
    const zul::anydescrptr_t none;
    const auto profiles = manager->ApplySettings(settings, storage);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_TRUE(profiles[0].Matches(zul::string8_t("Answered")));
    manager->ApplySettings(none, storage);
    const zul::anydescrptr_t adjusted = manager->AdjustSettingsToLevel(settings, storage);
    manager->AdjustSettingsToLevel(none, storage);
    ASSERT_EQ(g_dispatch.calls.size(), 4u);
    EXPECT_EQ(g_dispatch.calls[0].id, 0x4b741d57u);
    // The address shows that the caller's descriptor itself is passed by reference, not a copy of
    // it.
    EXPECT_EQ(g_dispatch.calls[0].settings, &settings);
    EXPECT_EQ(g_dispatch.calls[1].id, 0u);
    EXPECT_EQ(g_dispatch.calls[2].op, Op::Adjust);
    EXPECT_EQ(g_dispatch.calls[2].id, 0x4b741d57u);
    EXPECT_EQ(g_dispatch.calls[3].id, 0u);
    EXPECT_NE(adjusted.get(), nullptr);
    // An apply traces its input only; an adjust its input and its result.
    EXPECT_EQ(LinesOf("ApplySettings").size(), 2u);
    // Two applies give 2 lines and two adjusts 2 x 2 = 4, so the calls with a null descriptor are
    // traced like the others.
    EXPECT_EQ(LinesOf("AdjustSettingsToLevel").size(), 4u);
}

TEST_F(SettingsManagerOperations, TaskOperationsOnAnotherTypeReportOnceAndGoOnToTheDispatch) {
    // Type 0 is neither of the two task types, so the manager's check on the type fails in both
    // calls below. No result is scripted, so the dispatch answers a null structure.
    const auto manager = Make(0);
    const pex::DependentProfile task(zul::string8_t("Wipe_1"), zul::string8_t("wipe"), true);
    manager->GetTaskSettings(0x39a99fee, storage, task, {});
    manager->GetTaskSettings(0x39a99fee, storage, task, {});
    // One report for two failing calls, yet both calls reach the dispatch: this check only
    // reports, unlike the one in ApplyTaskSettings, which throws.
    EXPECT_EQ(reports.CountOf("m_type == SettingsType::LocalTask || m_type == SettingsType::GroupTask"), 1u);
    ASSERT_EQ(g_dispatch.calls.size(), 2u);
    EXPECT_EQ(g_dispatch.calls[0].op, Op::GetTaskSettings);
    EXPECT_EQ(g_dispatch.calls[0].type, 0u);
    EXPECT_EQ(g_dispatch.calls[0].task, &task);
    EXPECT_EQ(LinesOf("GetTaskSettings")[0], "id: 0x39a99fee");
}

TEST_F(SettingsManagerOperations, ApplyTaskSettingsRefusesAStructureThatIsNoTask) {
    const auto manager = Make(2);
    const zul::anydescrptr_t plain = ApplicationSettings();
    // Two rounds, because the report is made once but the refusal must come each time.
    for (int i = 0; i < 2; ++i) {
        try {
            manager->ApplyTaskSettings(plain, storage);
            FAIL() << "applied";
        } catch (const zul::CheckFailedException& e) {
            // File and line are compared with fixed values, so a change in the place the check
            // names fails here.
            EXPECT_STREQ(e.GetFile(), "settings_manager");
            EXPECT_EQ(e.GetLine(), 372);
        }
    }
    // An empty descriptor is refused the same way as a structure of another kind.
    EXPECT_THROW(manager->ApplyTaskSettings(zul::anydescrptr_t(), storage), zul::CheckFailedException);
    // The refusal comes before the dispatch and before the storage is touched, so nothing can be
    // half applied.
    EXPECT_TRUE(g_dispatch.calls.empty());
    EXPECT_TRUE(storage.calls().None());
    // Three refusals in all, one report.
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
}

TEST_F(SettingsManagerOperations, ApplyTaskSettingsNamesTheKindByTheTasksBody) {
    const auto manager = Make(3);
    // The task structure has a serid of its own, 0x4ab9be17, but the id handed on must be that of
    // the body it carries, 0x39a99fee.
    const zul::anydescrptr_t task = TaskWith(Create(0x39a99fee));
    const zul::anydescrptr_t empty = TaskWith(zul::anydescrptr_t());
    manager->ApplyTaskSettings(task, storage);
    manager->ApplyTaskSettings(empty, storage);
    ASSERT_EQ(g_dispatch.calls.size(), 2u);
    EXPECT_EQ(g_dispatch.calls[0].op, Op::ApplyTaskSettings);
    EXPECT_EQ(g_dispatch.calls[0].type, 3u);
    EXPECT_EQ(g_dispatch.calls[0].id, 0x39a99feeu);
    EXPECT_EQ(g_dispatch.calls[0].settings, &task);
    // A task with an empty body is still a task: it passes the check without a report and goes to
    // the dispatch with id 0.
    EXPECT_EQ(g_dispatch.calls[1].id, 0u);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(SettingsManagerOperations, OverTheRealDispatchATypeBeyondTheKnownFailsEveryOperationAfterItsOpeningTrace) {
    // Built without the table argument that Make passes, so the manager uses its default dispatch
    // and the script in g_dispatch plays no part. The value 7 lies just above Console, which is 6.
    const pex::SettingsManagerPtr manager(
        new pex::SettingsManager(host.sl(), static_cast<pex::SettingsType>(7)));
    const zul::anydescrptr_t settings = Create(0x4b741d57);
    const zul::anydescrptr_t task = TaskWith(Create(0x39a99fee));
    const pex::DependentProfile profile(zul::string8_t("Wipe_1"), zul::string8_t("wipe"), true);
    const auto expectNotImplemented = [](const std::function<void()>& call) {
        try {
            call();
            // Recorded without leaving the test, so the remaining operations are still tried. An
            // exception of another type is not caught here and ends the test.
            ADD_FAILURE() << "served";
        } catch (const zul::RuntimeError& e) {
            EXPECT_EQ(meta_test::Text(e.GetMessage()), u"Not implemented");
        }
    };
    expectNotImplemented([&] { manager->GetSettings(0x4b741d57, storage); });
    expectNotImplemented([&] { manager->GetTaskSettings(0x39a99fee, storage, profile, {}); });
    expectNotImplemented([&] { manager->ApplySettings(settings, storage); });
    expectNotImplemented([&] { manager->ApplyTaskSettings(task, storage); });
    expectNotImplemented([&] { manager->AdjustSettingsToLevel(settings, storage); });
    expectNotImplemented([&] { manager->GetSupportedSettings(); });
    expectNotImplemented([&] { manager->GetSupportedSettingsDescriptions([](const zul::string16_t& n) { return n; }); });
    // One line per method means the opening trace was written and no result followed. LinesOf
    // matches up to the closing bracket, so GetSupportedSettings does not pick up the lines of
    // GetSupportedSettingsDescriptions.
    for (const char* method : {"GetSettings", "GetTaskSettings", "ApplySettings", "ApplyTaskSettings",
                               "AdjustSettingsToLevel", "GetSupportedSettings", "GetSupportedSettingsDescriptions"})
        EXPECT_EQ(LinesOf(method).size(), 1u) << method;
    EXPECT_TRUE(storage.calls().None());
}

}  // namespace
}  // namespace manager_test
