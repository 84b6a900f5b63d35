// Network isolation through the loaded module's facade, and the network isolation start and
// stop, server binding, wipe and modify installation tasks through its task operations: each
// read from the host's task manager, a changed one applied and checked there, and
// read-apply-read giving the same structure.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host_contract/task_settings.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "meta/any_ptr.h"
#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/tasks/agent_task_records.h"
#include "schema/gen/schema/response_tasks.h"
#include "schema/gen/schema/tasks.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::SettingsType;
using pex::TaskSettings;

constexpr std::uint32_t kNetworkIsolation = 0x545be00fu;
constexpr std::uint32_t kConversionFailed = 0xa07f0001u;
// In these ids the second part is the task type and the third the profile name, the same two
// strings that SetUp passes to AddTask. They have to be changed together.
constexpr char kStartId[] = "89621cce@xdr_networkisolation_start@NetworkIsolationStart";
constexpr char kStopId[] = "59e0cc70@xdr_networkisolation_stop@NetworkIsolationStop";
constexpr char kBindingId[] = "b772c078@pex_server_binding@PexServerBinding";
constexpr char kWipeId[] = "39a99fee@wipe@Wipe";
constexpr char kInstallId[] = "724eecdc@modifyinst@ModifyInstallation";

// Widens one char at a time, which is right for ASCII text only. A UTF-8 sequence of several bytes
// would become several wrong characters.
zul::string16_t Text16(const char* text) {
    std::u16string wide;
    for (const char* p = text; *p; ++p) wide.push_back(static_cast<char16_t>(*p));
    return zul::string16_t(wide.data(), wide.data() + wide.size());
}

product::response::NetworkExclusionRule Rule(std::uint32_t address) {
    product::response::NetworkExclusionRule r;
    r.name = Text16("dns");
    r.remoteAddress = zul::types::IpAddressVariant(zul::types::IpV4Address{address});
    // Optional parts of a rule have a flag next to the value, so setting an address or protocol
    // also means setting its flag.
    r.hasRemoteAddress = true;
    r.protocol = 17;
    r.hasProtocol = true;
    // A range with equal ends stands for a single port.
    r.remotePorts.ranges.push_back({53, 53});
    r.remotePorts.enabled = true;
    return r;
}

class AgentTasksE2eTest : public e2e::FacadeHostTest {
protected:
    // The descriptors are registered before a test reads anything, because the module describes
    // task structures through them. "Protection" has to exist before the first AddTask, which
    // hangs each task under it.
    void SetUp() override {
        host::module_services::RegisterTaskInfoDescriptor(*meta);
        host::RegisterTaskSettingsDescriptor(*meta);
        host::RegisterHeaderOnlyTaskDescriptors(*meta);
        ASSERT_NE(tm.AddProfile("Product", "Product"), nullptr);
        ASSERT_NE(tm.AddProfile("Protection", "Protection"), nullptr);
        // The host offers these three task types only when its task manager knows them.
        tm.AddTaskType("wipe", 1);
        tm.AddTaskType("pex_server_binding", 2);
        tm.AddTaskType("modifyinst", 3);

        ProductNetworkIsolationSettings isolation;
        isolation.m_isolationDuration = 600;
        isolation.m_exclusionRules.push_back(Rule(0x08080808u));
        ASSERT_NE(tm.AddProfile("NetworkIsolation", "xdr_networkisolation"), nullptr);
        ASSERT_EQ(tm.SetSettings("NetworkIsolation", *isolation.object()), 0u);

        ProductNetworkIsolationStartSettings start;
        // A response id with all 64 bits set would be damaged by any step that narrows it to 32
        // bits or treats it as a smaller type.
        start.m_responseId = ~std::uint64_t{0};
        start.m_isolationDuration = 30;
        AddTask("NetworkIsolationStart", "xdr_networkisolation_start", *start.object());
        ProductNetworkIsolationStopSettings stop;
        stop.m_responseId = 9;
        AddTask("NetworkIsolationStop", "xdr_networkisolation_stop", *stop.object());
        ProductServerBindingSettings binding;
        binding.m_bindingType = 2;
        binding.m_passwordSalt.push_back(0x5a);
        AddTask("PexServerBinding", "pex_server_binding", *binding.object());
        ProductWipeSettings wipe;
        wipe.m_scope.m_wellKnowns.push_back(3);
        AddTask("Wipe", "wipe", *wipe.object());
        ProductModifyInstallationTask install;
        // Bit 42 of the second install mask is what the last test reads back as the workstation's
        // StandaloneNDR.
        install.m_installMask2 = std::uint64_t{1} << 42;
        AddTask("ModifyInstallation", "modifyinst", *install.object());
    }
    void AddTask(const char* name, const char* type, const zul::SerializableObject& settings) {
        cTmProfileTree* task = tm.AddProfile(name, type, "Protection");
        ASSERT_NE(task, nullptr);
        task->m_profile.m_base.m_flags = 1;
        ASSERT_EQ(tm.SetSettings(name, settings), 0u);
    }
    // Returns the live record, so a test can also change it behind the converters' backs. A record
    // of another type makes the cast give null, and the throw then ends the test with a message
    // instead of a crash.
    template <class R>
    R& Stored(const char* name) {
        R* record = tessel::RecordCast<R>(tm.Find(name)->m_profile.m_data.settings());
        if (!record) throw std::runtime_error(std::string("no settings record in ") + name);
        return *record;
    }
    // EXPECT does not stop the test, so an empty result is turned into an exception here, before
    // Task or Body would dereference it.
    zul::anydescrptr_t ReadTask(const char* id) {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetTaskSettings(id, out), 0u) << Failures();
        if (out.empty()) throw std::runtime_error("the read gave nothing");
        return out;
    }
    static TaskSettings& Task(zul::anydescrptr_t& p) { return *static_cast<TaskSettings*>(p.get()); }
    // The cast is not checked. S must be the structure that belongs to the task id the pointer was
    // read with.
    template <class S>
    static S& Body(zul::anydescrptr_t& p) {
        return *static_cast<S*>(Task(p).settings.get());
    }
    // Applies exactly what was read and compares the two reads as JSON, which covers the envelope
    // of the task as well as its settings. It proves that a second pass changes nothing, not that
    // the first read was right, so the tests check single fields too.
    void ExpectReadApplyReadGivesTheSameTask(const char* id) {
        zul::anydescrptr_t first = ReadTask(id);
        ASSERT_EQ(Facade().ApplyTaskSettings(id, first), 0u) << Failures();
        EXPECT_EQ(Json(first), Json(ReadTask(id)));
    }
};

TEST_F(AgentTasksE2eTest, NetworkIsolationSettingsReadApplyAndRefuseABadRule) {
    zul::anydescrptr_t read;
    ASSERT_EQ(Facade().GetSettings(kNetworkIsolation, read, SettingsType::WebApi), 0u) << Failures();
    auto* s = static_cast<pex::NetworkIsolation::Settings*>(read.get());
    EXPECT_EQ(s->isolationDuration.value, 600u);
    ASSERT_EQ(s->exclusionRules.value.size(), 1u);
    EXPECT_EQ(s->exclusionRules.value[0].dataSource, 2u);
    // The record keeps the address as one 32-bit number and the structure as separate octets, four
    // for IPv4.
    EXPECT_EQ(s->exclusionRules.value[0].remoteAddress.ip.octets.size(), 4u);
    s->isolationDuration.value = 1200;
    ASSERT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u) << Failures();
    EXPECT_EQ(Stored<ProductNetworkIsolationSettings>("NetworkIsolation").m_isolationDuration, 1200u);
    zul::anydescrptr_t again;
    ASSERT_EQ(Facade().GetSettings(kNetworkIsolation, again, SettingsType::WebApi), 0u);
    // The structure that was applied already holds 1200, so equality shows both that the change
    // arrived and that nothing else moved.
    EXPECT_EQ(Json(read), Json(again));

    // A good duration is sent together with a bad rule. The stored value must stay 1200: one bad
    // rule refuses the whole apply, including the fields that could have been written.
    s->isolationDuration.value = 5;
    s->exclusionRules.value[0].dataSource = 3;
    EXPECT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), kConversionFailed);
    EXPECT_EQ(Stored<ProductNetworkIsolationSettings>("NetworkIsolation").m_isolationDuration, 1200u);
}

TEST_F(AgentTasksE2eTest, TheIsolationTasksKeepAFullResponseIdAndMarkTheStart) {
    zul::anydescrptr_t start = ReadTask(kStartId);
    EXPECT_EQ(Body<pex::NetworkIsolationStart::Settings>(start).responseId.value, ~std::uint64_t{0});
    ASSERT_EQ(Facade().ApplyTaskSettings(kStartId, start), 0u) << Failures();
    // SetUp leaves this field at its default, so the 1 comes from the apply.
    EXPECT_EQ(Stored<ProductNetworkIsolationStartSettings>("NetworkIsolationStart").m_started, 1u);
    ExpectReadApplyReadGivesTheSameTask(kStartId);

    zul::anydescrptr_t stop = ReadTask(kStopId);
    Body<pex::NetworkIsolationStop::Settings>(stop).responseId.value = 10;
    ASSERT_EQ(Facade().ApplyTaskSettings(kStopId, stop), 0u) << Failures();
    EXPECT_EQ(Stored<ProductNetworkIsolationStopSettings>("NetworkIsolationStop").m_responseId, 10u);
    ExpectReadApplyReadGivesTheSameTask(kStopId);
}

TEST_F(AgentTasksE2eTest, BindingTypeFourFailsBeforeAnyWrite) {
    ExpectReadApplyReadGivesTheSameTask(kBindingId);
    zul::anydescrptr_t task = ReadTask(kBindingId);
    auto& body = Body<pex::PexServerBinding::Settings>(task);
    body.type.value = pex::PexServerBinding::BindingType{4};
    // The count of iterations is acceptable and differs from the stored 0. If the converter wrote
    // fields while still checking them, 77 could be left behind next to the old type.
    body.iterations.value = 77;
    EXPECT_NE(Facade().ApplyTaskSettings(kBindingId, task), 0u);
    EXPECT_EQ(Stored<ProductServerBindingSettings>("PexServerBinding").m_bindingType, 2u);
    EXPECT_EQ(Stored<ProductServerBindingSettings>("PexServerBinding").m_iterations, 0u);
}

TEST_F(AgentTasksE2eTest, TheWipeTaskKeepsMasksAndPathsApart) {
    zul::anydescrptr_t task = ReadTask(kWipeId);
    auto& body = Body<pex::WipeData::Settings>(task);
    body.wipeScope.masks.value.push_back(Text16("*.key"));
    body.wipeScope.paths.value.push_back(Text16("D:\\secrets"));
    ASSERT_EQ(Facade().ApplyTaskSettings(kWipeId, task), 0u) << Failures();
    const ProductWipeSettings& stored = Stored<ProductWipeSettings>("Wipe");
    ASSERT_EQ(stored.m_scope.m_masks.size(), 1u);
    ASSERT_EQ(stored.m_scope.m_paths.size(), 1u);
    // The 3 from SetUp must still be there: filling the masks and paths must not replace the third
    // list of the scope.
    EXPECT_EQ(stored.m_scope.m_wellKnowns[0], 3u);
    ExpectReadApplyReadGivesTheSameTask(kWipeId);

    // Written straight into the record, since this checks the reading side. It comes last because
    // the task cannot be read any more afterwards.
    Stored<ProductWipeSettings>("Wipe").m_scope.m_wellKnowns.push_back(9);
    zul::anydescrptr_t out;
    EXPECT_NE(Facade().GetTaskSettings(kWipeId, out), 0u);
}

TEST_F(AgentTasksE2eTest, ModifyInstallationTakesItsMaskFlagsFromStandaloneNdr) {
    zul::anydescrptr_t task = ReadTask(kInstallId);
    auto& body = Body<pex::ModifyInstallation::Settings>(task);
    // The 1 comes from bit 42 that SetUp put into the second install mask, so that mask serves the
    // workstation's features.
    EXPECT_EQ(static_cast<std::uint32_t>(body.productFeaturesWorkstation.StandaloneNDR.value), 1u);
    // This action value selects removal, as the check on bit 42 of the remove mask shows. Both
    // flags are set here and on no other feature.
    body.productFeatures.StandaloneNDR = {pex::ModifyInstallation::ActionType{0xffffffffu}, true, true};
    body.productFeatures.Firewall.value = true;
    ASSERT_EQ(Facade().ApplyTaskSettings(kInstallId, task), 0u) << Failures();
    const ProductModifyInstallationTask& stored = Stored<ProductModifyInstallationTask>("ModifyInstallation");
    // Features and bits are matched one by one: Firewall is bit 9 of the first install mask, while
    // StandaloneNDR is bit 42 of the matching remove mask.
    EXPECT_NE(stored.m_installMask1 & (std::uint64_t{1} << 9), 0u);
    EXPECT_NE(stored.m_removeMask1 & (std::uint64_t{1} << 42), 0u);
    EXPECT_NE(stored.m_removeMask1 & (std::uint64_t{1} << 60), 0u);  // no feature: removed
    zul::anydescrptr_t back = ReadTask(kInstallId);
    // Nobody marked Firewall as mandatory. The features share one mask field and so one pair of
    // flags, which is taken from StandaloneNDR and then read back for each feature checked here.
    EXPECT_TRUE(Body<pex::ModifyInstallation::Settings>(back).productFeatures.Firewall.mandatory);
    ExpectReadApplyReadGivesTheSameTask(kInstallId);
}

}  // namespace
