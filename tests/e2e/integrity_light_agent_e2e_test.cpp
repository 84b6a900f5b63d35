// The system integrity monitor (with its two task kinds that carry a body), the file integrity
// monitor and the light agent through the loaded module's facade and its task operations, over
// filled product profiles: each kind is read, a changed structure applied, and read-apply-read
// gives the same text.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host_contract/task_settings.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/detection/integrity_records.h"
#include "product/detection/plavo_records.h"
#include "schema/gen/schema/edr.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace {

namespace pex = pex_settings_compatibility;
namespace SIM = pex::SystemIntegrityMonitor;
namespace FIM = pex::FileIntegrityMonitor;
using pex::SettingsType;

constexpr std::uint32_t kSim = 0xad3d1c24u;
constexpr std::uint32_t kFim = 0x2e90d23du;
constexpr std::uint32_t kPlavo = 0x6772249fu;
constexpr char kSnapshotTaskId[] = "1f85112e@sim_create_snapshot@SystemIntegrityCreateSnapshotTask";
constexpr char kOnDemandTaskId[] = "c5186368@sim_on_demand@SystemIntegrityMonitorOnDemandTask";
constexpr char kFimTaskId[] = "2e90d23d@file_integrity_monitor@FileIntegrityMonitor";

std::u16string U(const zul::string16_t& text) { return std::u16string(text.data(), text.size()); }
std::u16string U(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }
zul::blob_t Blob(std::initializer_list<std::uint8_t> bytes) {
    zul::blob_t out;
    for (const std::uint8_t b : bytes) out.push_back(b);
    return out;
}
std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return std::vector<std::uint8_t>(b.begin(), b.end()); }

class IntegrityLightAgentE2eTest : public e2e::FacadeHostTest {
protected:
    void SetUp() override {
        host::module_services::RegisterTaskInfoDescriptor(*meta);
        host::RegisterTaskSettingsDescriptor(*meta);
        host::RegisterHeaderOnlyTaskDescriptors(*meta);
        // The container whose state a saved profile's enabled state keeps up to date.
        ASSERT_NE(tm.AddProfile("Protection", "Protection"), nullptr);
    }

    static void SetW(cStringObj& target, const char16_t* text) {
        ASSERT_EQ(target.assign(text, tessel::cCP_UNICODE), 0u);
    }
    template <class T>
    static T& Append(cVector<T>& list) {
        EXPECT_EQ(list.emplace_back(), 0u);
        return list[list.size() - 1];
    }
    cTmProfileTree* AddWithSettings(const char* name, const char* type, const zul::SerializableObject& settings) {
        cTmProfileTree* tree = tm.AddProfile(name, type);
        EXPECT_NE(tree, nullptr);
        EXPECT_TRUE(tessel::Succeeded(tm.SetSettings(name, settings)));
        return tree;
    }

    // A rule with file and registry parts, a trusted SID and a trusted login.
    static void FillRule(ProductIntegrityMonitorRule& rule, const char16_t* id, bool withPaths) {
        SetW(rule.m_id, id);
        SetW(rule.m_name, u"rule");
        rule.m_severity = 1;
        if (withPaths) {
            SetW(Append(rule.m_fileScope.m_includes).m_path, u"C:\\Windows");
            SetW(Append(rule.m_fileScope.m_excludes).m_path, u"C:\\Windows\\Temp");
        }
        SetW(Append(rule.m_fileScope.m_trustedSids), u"S-1-5-18");
        SetW(Append(rule.m_fileScope.m_trustedLogins), u"admin");
        ProductRegistryMonitoringObject& key = Append(rule.m_registryScope.m_includes);
        SetW(key.m_name, u"HKLM\\Software");
        key.m_flags = 1;
        rule.m_denyOperations = 1;
    }
    // The monitor enabled with on-access monitoring on, options 3 in both scopes, two on-access
    // rules (the second without included paths) and file-and-registry monitoring as given.
    void AddSimProfile(bool filesOn = true) {
        ProductSystemIntegrityMonitorSettings s;
        s.m_onAccessMonitoringEnabled = 1;
        s.m_onAccessScope.m_options = 3;
        s.m_onDemandScope.m_options = 3;
        s.m_onAccessScope.m_fileAndRegistry.m_enabled = filesOn ? 1 : 0;
        s.m_onAccessScope.m_device.m_severity = 2;
        FillRule(Append(s.m_onAccessScope.m_fileAndRegistry.m_rules), u"sim-1", true);
        FillRule(Append(s.m_onAccessScope.m_fileAndRegistry.m_rules), u"sim-registry", false);
        AddWithSettings("SystemIntegrityMonitor", "sim", *s.object())->m_profile.m_data.m_enabled = 1;
    }
    void AddFimProfile() {
        ProductFileIntegrityMonitorSettings s;
        FillRule(Append(s.m_fileAndRegistry.m_rules), u"fim-1", true);
        AddWithSettings("FileIntegrityMonitor", "file_integrity_monitor", *s.object())->m_profile.m_data.m_enabled = 1;
    }
    void AddPlavoProfile() {
        ProductPlavoSettings s;
        s.m_connection.m_serverConnectionMode = 1;
        s.m_tags.m_useTags = 1;
        SetW(s.m_tags.m_tag, u"rack");
        SetW(Append(s.m_svmList.m_addresses), u"svm.example");
        SetW(s.m_server.m_address, u"dwix.example");
        s.m_server.m_port = 7271;
        s.m_credentials.m_password = Blob({9, 0, 8});
        s.m_locality.m_localityLevel = 2;
        AddWithSettings("PLAVO", "plavo", *s.object());
    }
    cTmProfileTree* AddIntegrityTask(const char* name, const char* type) {
        ProductIntegrityTaskSettings task;
        task.m_taskMode = 2;
        task.m_calculationMode = 1;
        cTmProfileTree* tree = AddWithSettings(name, type, *task.object());
        if (tree) tree->m_profile.m_base.m_flags = 1;
        return tree;
    }

    zul::anydescrptr_t Read(std::uint32_t serid, SettingsType type = SettingsType::WebApi) {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetSettings(serid, out, type), 0u) << Failures();
        return out;
    }
    template <class T>
    static T& As(zul::anydescrptr_t& p) {
        return *static_cast<T*>(p.get());
    }
};

// ---- System integrity monitor ------------------------------------------------------------

TEST_F(IntegrityLightAgentE2eTest, TheMonitorReadsAppliesAndReadsBack) {
    AddSimProfile();
    zul::anydescrptr_t read = Read(kSim);
    ASSERT_FALSE(read.empty());
    SIM::Settings& s = As<SIM::Settings>(read);
    EXPECT_TRUE(s.enabled.value);
    EXPECT_EQ(static_cast<std::uint32_t>(s.monitoringMode.value), 1u);
    const auto& rules = s.onAccessScope.fileAndRegistryMonitoringSettings.rules.value;
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(U(rules[0].id), u"sim-1");
    // SID principals first, then logins with the null SID.
    ASSERT_EQ(rules[0].fileMonitoringScope.trustedPrincipals.size(), 2u);
    EXPECT_EQ(Bytes(rules[0].fileMonitoringScope.trustedPrincipals[1].sid),
              (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(U(rules[0].fileMonitoringScope.trustedPrincipals[1].login), u"admin");

    s.monitoringMode.value = SIM::MonitoringMode{0};
    s.onAccessScope.fileAndRegistryMonitoringSettings.enabled.value = false;
    s.onAccessScope.fileAndRegistryMonitoringSettings.rules.value[0].fileMonitoringScope.includes.clear();
    ASSERT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u) << Failures();
    const auto* stored = Stored<ProductSystemIntegrityMonitorSettings>("SystemIntegrityMonitor");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->m_onAccessScope.m_options, 0u);
    EXPECT_EQ(stored->m_onDemandScope.m_options, 0u);
    EXPECT_EQ(stored->m_onAccessScope.m_fileAndRegistry.m_enabled, 0u);
    EXPECT_EQ(stored->m_onAccessScope.m_fileAndRegistry.m_enabledCopy, 0u);
    EXPECT_TRUE(stored->m_onAccessScope.m_fileAndRegistry.m_rules[0].m_fileScope.m_includes.empty());
    // Every flag set from the product's built mask: the rule updates the stored rule of its id,
    // which keeps the bits no flag stands for.
    EXPECT_EQ(stored->m_onAccessScope.m_fileAndRegistry.m_rules[0].m_fileScope.m_modificationMask, 0x3effe1fu);

    const zul::anydescrptr_t first = Read(kSim);
    ASSERT_EQ(Facade().ApplySettings(first, SettingsType::WebApi), 0u) << Failures();
    EXPECT_EQ(Json(first), Json(Read(kSim)));
}

TEST_F(IntegrityLightAgentE2eTest, AMonitoringModeWithoutARuleFailsAndSavesNothing) {
    AddSimProfile();
    zul::anydescrptr_t read = Read(kSim);
    ASSERT_FALSE(read.empty());
    As<SIM::Settings>(read).monitoringMode.value = SIM::MonitoringMode{2};
    As<SIM::Settings>(read).enabled.value = false;
    EXPECT_NE(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    EXPECT_EQ(tm.Find("SystemIntegrityMonitor")->m_profile.m_data.m_enabled, 1u);
    EXPECT_EQ(Stored<ProductSystemIntegrityMonitorSettings>("SystemIntegrityMonitor")->m_onAccessScope.m_options, 3u);
}

// ---- Its tasks ---------------------------------------------------------------------------

TEST_F(IntegrityLightAgentE2eTest, TheSnapshotTaskReadsAppliesAndReadsBack) {
    AddIntegrityTask("SystemIntegrityCreateSnapshotTask", "sim_create_snapshot");
    zul::anydescrptr_t task;
    ASSERT_EQ(Facade().GetTaskSettings(kSnapshotTaskId, task), 0u) << Failures();
    pex::TaskSettings& t = As<pex::TaskSettings>(task);
    ASSERT_EQ(t.settings.GetSerId(), 0x1f85112eu);
    auto& body = *static_cast<SIM::CreateSnapshotTask*>(t.settings.get());
    EXPECT_EQ(static_cast<std::uint32_t>(body.snapshotCreationMode.value), 0u);

    body.snapshotCreationMode.value = SIM::SnapshotCreationMode{1};
    ASSERT_EQ(Facade().ApplyTaskSettings(kSnapshotTaskId, task), 0u) << Failures();
    const auto* stored = Stored<ProductIntegrityTaskSettings>("SystemIntegrityCreateSnapshotTask");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->m_taskMode, 4u);
    EXPECT_EQ(stored->m_calculationMode, 1u);  // the other task's field

    zul::anydescrptr_t again;
    ASSERT_EQ(Facade().GetTaskSettings(kSnapshotTaskId, again), 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(
                  static_cast<const SIM::CreateSnapshotTask*>(As<pex::TaskSettings>(again).settings.get())
                      ->snapshotCreationMode.value),
              1u);

    body.snapshotCreationMode.value = SIM::SnapshotCreationMode{5};
    EXPECT_NE(Facade().ApplyTaskSettings(kSnapshotTaskId, task), 0u);
    EXPECT_EQ(Stored<ProductIntegrityTaskSettings>("SystemIntegrityCreateSnapshotTask")->m_taskMode, 4u);
}

TEST_F(IntegrityLightAgentE2eTest, TheOnDemandTaskReadsAppliesAndFailsOnAnUnknownCalculationMode) {
    AddIntegrityTask("SystemIntegrityMonitorOnDemandTask", "sim_on_demand");
    zul::anydescrptr_t task;
    ASSERT_EQ(Facade().GetTaskSettings(kOnDemandTaskId, task), 0u) << Failures();
    auto& body = *static_cast<SIM::OnDemandTask*>(As<pex::TaskSettings>(task).settings.get());
    EXPECT_EQ(static_cast<std::uint32_t>(body.verificationMode.value), 0u);
    body.verificationMode.value = SIM::VerificationMode{1};
    ASSERT_EQ(Facade().ApplyTaskSettings(kOnDemandTaskId, task), 0u) << Failures();
    EXPECT_EQ(Stored<ProductIntegrityTaskSettings>("SystemIntegrityMonitorOnDemandTask")->m_calculationMode, 3u);

    Stored<ProductIntegrityTaskSettings>("SystemIntegrityMonitorOnDemandTask")->m_calculationMode = 2;
    zul::anydescrptr_t failed;
    EXPECT_NE(Facade().GetTaskSettings(kOnDemandTaskId, failed), 0u);
}

TEST_F(IntegrityLightAgentE2eTest, TheTwoHeaderOnlyTasksCarryOnlyTheirHeader) {
    for (const auto& [id, name, type, serid] :
         {std::tuple{"3414cafa@sim_on_access@SystemIntegrityMonitorOnAccessTask", "SystemIntegrityMonitorOnAccessTask",
                     "sim_on_access", 0x3414cafau},
          std::tuple{"38d30edf@sim_reset_status@SystemIntegrityResetStatusTask", "SystemIntegrityResetStatusTask",
                     "sim_reset_status", 0x38d30edfu}}) {
        SCOPED_TRACE(name);
        cTmProfileTree* tree = tm.AddProfile(name, type);
        ASSERT_NE(tree, nullptr);
        tree->m_profile.m_base.m_flags = 1;
        zul::anydescrptr_t task;
        ASSERT_EQ(Facade().GetTaskSettings(id, task), 0u) << Failures();
        const pex::TaskSettings& t = As<pex::TaskSettings>(task);
        EXPECT_EQ(std::string(t.header.name.begin(), t.header.name.end()), name);
        EXPECT_EQ(t.settings.GetSerId(), serid);
        ASSERT_EQ(Facade().ApplyTaskSettings(id, task), 0u) << Failures();
        EXPECT_EQ(tm.Find(name)->m_profile.m_data.settings(), nullptr);  // no body was written
    }
}

// ---- File integrity monitor --------------------------------------------------------------

TEST_F(IntegrityLightAgentE2eTest, ThePolicyReadingWithoutTheMonitorEqualsTheConvertersReading) {
    AddFimProfile();
    tm.Find("FileIntegrityMonitor")->m_profile.m_base.m_flags = 1;  // also served as a local task
    const zul::anydescrptr_t policy = Read(kFim, SettingsType::WebApi);
    zul::anydescrptr_t task;
    ASSERT_EQ(Facade().GetTaskSettings(kFimTaskId, task), 0u) << Failures();
    const zul::anydescrptr_t& local = As<pex::TaskSettings>(task).settings;
    ASSERT_FALSE(policy.empty());
    ASSERT_EQ(local.GetSerId(), kFim);
    EXPECT_EQ(Json(policy), Json(local));
    const FIM::Settings& s = *static_cast<const FIM::Settings*>(policy.get());
    ASSERT_EQ(s.rules.value.size(), 1u);
    // A rule with registry parts reads as a file-only rule.
    EXPECT_EQ(U(s.rules.value[0].id), u"fim-1");
    ASSERT_EQ(s.rules.value[0].scope.size(), 1u);
    EXPECT_EQ(U(s.rules.value[0].scope[0]), u"C:\\Windows");
}

TEST_F(IntegrityLightAgentE2eTest, AFileRuleAppliedBackKeepsItsRegistryPartsAndDenyFlag) {
    AddFimProfile();
    zul::anydescrptr_t read = Read(kFim);
    ASSERT_FALSE(read.empty());
    FIM::Settings& s = As<FIM::Settings>(read);
    ASSERT_EQ(s.rules.value.size(), 1u);
    s.rules.value[0].severity = 2;
    ASSERT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u) << Failures();
    const auto* stored = Stored<ProductFileIntegrityMonitorSettings>("FileIntegrityMonitor");
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->m_fileAndRegistry.m_rules.size(), 1u);
    const ProductIntegrityMonitorRule& rule = stored->m_fileAndRegistry.m_rules[0];
    EXPECT_EQ(rule.m_severity, 2u);
    ASSERT_EQ(rule.m_registryScope.m_includes.size(), 1u);
    EXPECT_EQ(rule.m_registryScope.m_includes[0].m_flags, 1u);
    EXPECT_EQ(rule.m_denyOperations, 1u);
}

TEST_F(IntegrityLightAgentE2eTest, ThePolicyReadsTheMonitorAndAppliesIntoTheFileIntegrityMonitor) {
    AddFimProfile();
    AddSimProfile(false);
    tm.Find("FileIntegrityMonitor")->m_profile.m_base.m_flags = 1;
    zul::anydescrptr_t read = Read(kFim);
    ASSERT_FALSE(read.empty());
    FIM::Settings& s = As<FIM::Settings>(read);
    EXPECT_FALSE(s.enabled.value);  // file-and-registry monitoring is off
    ASSERT_EQ(s.rules.value.size(), 1u);  // the rule without included paths is left out
    EXPECT_EQ(U(s.rules.value[0].id), u"sim-1");

    s.enabled.value = true;
    ASSERT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u) << Failures();
    const auto* stored = Stored<ProductFileIntegrityMonitorSettings>("FileIntegrityMonitor");
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->m_fileAndRegistry.m_rules.size(), 1u);
    const ProductIntegrityMonitorRule& rule = stored->m_fileAndRegistry.m_rules[0];
    EXPECT_EQ(U(rule.m_id), u"sim-1");
    EXPECT_TRUE(rule.m_registryScope.m_includes.empty());  // the file-only view was written
    EXPECT_EQ(rule.m_denyOperations, 0u);
    EXPECT_EQ(tm.Find("FileIntegrityMonitor")->m_profile.m_data.m_enabled, 1u);
    // The monitor is unchanged, so the policy still reads it, not what was applied.
    read = Read(kFim);
    EXPECT_FALSE(As<FIM::Settings>(read).enabled.value);
    // The local task's plain converter reads what was applied, and round-trips it.
    zul::anydescrptr_t task;
    ASSERT_EQ(Facade().GetTaskSettings(kFimTaskId, task), 0u) << Failures();
    const auto& local = *static_cast<const FIM::Settings*>(As<pex::TaskSettings>(task).settings.get());
    EXPECT_TRUE(local.enabled.value);
    ASSERT_EQ(local.rules.value.size(), 1u);
    EXPECT_EQ(U(local.rules.value[0].id), u"sim-1");
    const std::string before = Json(As<pex::TaskSettings>(task).settings);
    ASSERT_EQ(Facade().ApplyTaskSettings(kFimTaskId, task), 0u) << Failures();
    zul::anydescrptr_t again;
    ASSERT_EQ(Facade().GetTaskSettings(kFimTaskId, again), 0u);
    EXPECT_EQ(Json(As<pex::TaskSettings>(again).settings), before);
}

// ---- Light agent -------------------------------------------------------------------------

TEST_F(IntegrityLightAgentE2eTest, TheLightAgentChainIsWrittenWithItsLastCertificateInTheChannel) {
    AddPlavoProfile();
    zul::anydescrptr_t read = Read(kPlavo);
    ASSERT_FALSE(read.empty());
    pex::PLAVO::Settings& s = As<pex::PLAVO::Settings>(read);
    EXPECT_EQ(static_cast<std::uint32_t>(s.svmDiscoveryMethod.value), 1u);
    EXPECT_EQ(U(s.tag.value), u"rack");
    EXPECT_EQ(s.dwixPort.value, 7271u);
    EXPECT_EQ(Bytes(s.dwixPassword.value), (std::vector<std::uint8_t>{9, 0, 8}));
    EXPECT_TRUE(s.certificateChain.value.empty());
    // The structure holds the integration server's password: its trace dump is withheld.
    EXPECT_TRUE(Traced(700, "<sensitive data was hidden>"));
    EXPECT_FALSE(Traced(700, "CQAI"));  // the password's bytes in base64

    pex::PLAVO::CertificateBlob a{};
    a.certificate = Blob({0xaa, 0x01});
    pex::PLAVO::CertificateBlob b{};
    b.certificate = Blob({0xbb, 0x02, 0x03});
    s.certificateChain.value.push_back(a);
    s.certificateChain.value.push_back(b);
    ASSERT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u) << Failures();
    const auto* stored = Stored<ProductPlavoSettings>("PLAVO");
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->m_server.m_certificateChain.size(), 2u);
    EXPECT_EQ(stored->m_server.m_certificateChain[1].m_bytes.size(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(stored->m_channel.m_certificate.begin(), stored->m_channel.m_certificate.end()),
              (std::vector<std::uint8_t>{0xbb, 0x02, 0x03}));

    const zul::anydescrptr_t first = Read(kPlavo);
    ASSERT_EQ(Facade().ApplySettings(first, SettingsType::WebApi), 0u) << Failures();
    EXPECT_EQ(Json(first), Json(Read(kPlavo)));

    s.certificateChain.value.clear();
    ASSERT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u) << Failures();
    EXPECT_TRUE(Stored<ProductPlavoSettings>("PLAVO")->m_server.m_certificateChain.empty());
    EXPECT_TRUE(Stored<ProductPlavoSettings>("PLAVO")->m_channel.m_certificate.empty());
}

TEST_F(IntegrityLightAgentE2eTest, ALightAgentModeWithoutARuleFailsTheApply) {
    AddPlavoProfile();
    zul::anydescrptr_t read = Read(kPlavo);
    ASSERT_FALSE(read.empty());
    As<pex::PLAVO::Settings>(read).svmSelectionPath.value = pex::PLAVO::SelectionPath{4};
    EXPECT_NE(Facade().ApplySettings(read, SettingsType::WebApi), 0u);
    EXPECT_EQ(Stored<ProductPlavoSettings>("PLAVO")->m_locality.m_localityLevel, 2u);
}

}  // namespace
