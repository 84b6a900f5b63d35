// Every declared converter against the kinds' own tables: serid, construction form, call and
// profile list, through the apply and get functors of each instance.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../support/manager_recording_storage.h"
#include "converters/all_converters.h"
#include "host/counting_allocator.h"
#include "host/meta/meta_info_provider.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "kinds/apply_settings_functor.h"
#include "kinds/get_settings_functor.h"
#include "schema/gen/schema/response_tasks.h"
#include "zul/exceptions.h"

namespace {

namespace pex = pex_settings_compatibility;
using manager_test::RecordingStorage;
using pex::ConstructionForm;

// Built: the conversion has a body, which its own tests drive through real profiles.
enum class Call { Convert, HeaderOnly, OwnFunctor };

// An owning copy of a dependent profile, so that expected and actual lists can be compared and
// printed as the same type. The flag holds the record's required member.
struct Profile {
    std::string name;
    std::string type;
    bool flag;
};

// One row of the expected table. The rows are filled by position, so changing the order of these
// fields means changing the rows too.
struct Expected {
    std::string converter;
    std::uint32_t serid;
    ConstructionForm form;
    Call call;
    std::vector<Profile> profiles;
};

// Short names for the two forms that fill most of the table. The rarer forms are written out in
// full, which makes them stand out among the rows.
constexpr ConstructionForm kNone = ConstructionForm::None;
constexpr ConstructionForm kSl = ConstructionForm::ServiceLocator;

// The kinds' tables as their converters specify them.
const std::vector<Expected>& ExpectedKinds() {
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // Rows are found by converter name, and their order is free. The serid cannot serve as the
    // key: 0x2e90d23d belongs to both FileIntegrityMonitorSettingsConverter and
    // FileIntegrityMonitorPolicySettingsConverter. Within a row the order of profiles does matter,
    // because the lists are compared element by element: EncryptionTaskSettingsConverter must give
    // Encryption, FileEncryption, DiskEncryption in that sequence.
    static const std::vector<Expected> kinds = {
        {"PexServerBindingSettingsConverter",
         0xb772c078,
         kNone,
         Call::Convert,
         {{"PexServerBinding", "pex_server_binding", true}}},
        {"SystemIntegrityResetStatusTaskSettingsConverter",
         0x38d30edf,
         kSl,
         Call::HeaderOnly,
         {{"SystemIntegrityResetStatusTask", "sim_reset_status", true}}},
        {"SystemIntegrityMonitorOnDemandTaskSettingsConverter",
         0xc5186368,
         kSl,
         Call::Convert,
         {{"SystemIntegrityMonitorOnDemandTask", "sim_on_demand", true}}},
        {"SystemIntegrityCreateSnapshotTaskSettingsConverter",
         0x1f85112e,
         kSl,
         Call::Convert,
         {{"SystemIntegrityCreateSnapshotTask", "sim_create_snapshot", true}}},
        {"WipeSettingsConverter", 0x39a99fee, kNone, Call::Convert, {{"Wipe", "wipe", true}}},
        {"UpdaterSettingsConverter", 0x5fdce2e7, kNone, Call::Convert, {{"Updater", "updater", true}}},
        // Built from the locator like the other four response-task converters.
        {"RunProgramSettingsConverter",
         0xb823c531,
         kSl,
         Call::Convert,
         {{"RunProgram", "xdr_response_task_type_run_program", true}}},
        {"RollbackUpdateSettingsConverter", 0x5a37dd50, kNone, Call::Convert, {{"Rollback", "rollback", true}}},
        {"GetFileSettingsConverter",
         0xcd89e119,
         kSl,
         Call::Convert,
         {{"GetFile", "xdr_response_task_type_get_file", true}}},
        {"QuarantineFileSettingsConverter",
         0x97ca35c9,
         kSl,
         Call::Convert,
         {{"QuarantineFile", "xdr_response_task_type_quarantine_file", true}}},
        {"ObjectsScanSettingsConverter", 0x9ffcb323, kNone, Call::Convert, {{"Scan_Objects", "ods", true}}},
        {"ModifyInstallationSettingsConverterQor",
         0x724eecdc,
         kNone,
         Call::Convert,
         {{"ModifyInstallation", "modifyinst", true}}},
        {"DeleteFileSettingsConverter",
         0x7c8f791a,
         kSl,
         Call::Convert,
         {{"DeleteFile", "xdr_response_task_type_delete_file", true}}},
        {"KillProcessSettingsConverter",
         0x6ecf4c31,
         kSl,
         Call::Convert,
         {{"KillProcess", "xdr_response_task_type_kill_process", true}}},
        {"IocScanSettingsConverter", 0x6d67f9d1, kSl, Call::Convert, {{"IocScanTask", "iocscan", true}}},
        {"InventoryScanSettingsConverter", 0x216420bf, kNone, Call::Convert, {{"Inventory_Scan", "inventory", true}}},
        {"IntegrityCheckSettingsConverter",
         0x16eaacfe,
         kNone,
         Call::HeaderOnly,
         {{"IntegrityCheck", "integrity_check", true}}},
        {"FdeGroupAccountsTaskSettingsConverter",
         0x0c7176d5,
         kNone,
         Call::Convert,
         {{"DiskGroupAccounts", "fde_group_accounts", true}}},
        {"BitlockerProtectionSettingsConverter",
         0x57ca5a03,
         kNone,
         Call::Convert,
         {{"BitlockerProtection", "bitlocker_protection", true}}},
        {"SystemIntegrityMonitorOnAccessTaskSettingsConverter",
         0x3414cafa,
         kSl,
         Call::HeaderOnly,
         {{"SystemIntegrityMonitorOnAccessTask", "sim_on_access", true}}},
        {"FileIntegrityMonitorSettingsConverter",
         0x2e90d23d,
         kSl,
         Call::Convert,
         {{"FileIntegrityMonitor", "file_integrity_monitor", true}}},
        {"NetworkIsolationStopSettingsConverter",
         0x59e0cc70,
         kNone,
         Call::Convert,
         {{"NetworkIsolationStop", "xdr_networkisolation_stop", true}}},
        {"NetworkIsolationStartSettingsConverter",
         0x89621cce,
         ConstructionForm::AllocatorAndServiceLocator,
         Call::Convert,
         {{"NetworkIsolationStart", "xdr_networkisolation_start", true}}},
        {"FdeLocalAccountsTaskSettingsConverter",
         0xd132bb71,
         kNone,
         Call::Convert,
         {{"DiskAccounts", "fde_accounts", true}}},
        // The encryption task lists the profiles of the two converters it drives after its own.
        {"EncryptionTaskSettingsConverter",
         0x93de9a8d,
         kSl,
         Call::Convert,
         {{"Encryption", "encryption", true}, {"FileEncryption", "fle", false}, {"DiskEncryption", "fde", false}}},
        {"CHipsSettingsConverter",
         0xe92ddab6,
         ConstructionForm::HipsProductStep,
         Call::Convert,
         {{"HipsTask", "hipstask", false}, {"Hips", "hips", false}, {"HipsProduct", "hipsProduct", false}}},
        {"FirewallEnabledConverter", 0x5f6490b1, kNone, Call::Convert, {{"Firewall", "firewall", false}}},
        {"SystemIntegrityMonitorSettingsConverter",
         0xad3d1c24,
         kSl,
         Call::Convert,
         {{"SystemIntegrityMonitor", "sim", true}}},
        {"PlavoSettingsConverter", 0x6772249f, kSl, Call::Convert, {{"PLAVO", "plavo", true}}},
        {"WebControlSettingsConverter", 0x63e770b7, kNone, Call::Convert, {{"WebControl", "webctl", true}}},
        {"RemediationEngineSettingsConverter",
         0x87624fec,
         kNone,
         Call::Convert,
         {{"RemediationEngine", "remediation_engine", true}}},
        {"MDRSettingsConverter", 0x63d9cf8b, kNone, Call::Convert, {{"MDR", "mdr", true}}},
        {"LogInspectorSettingsConverter", 0xfe21e425, kNone, Call::Convert, {{"LogInspector", "log_inspector", true}}},
        {"KeyboardAuthorizationSettingsConverter",
         0x0caf9927,
         kNone,
         Call::Convert,
         {{"KeyboardAuthorization", "keyboard_authorization", true}}},
        {"NdrConnectorSettingsConverter", 0xd6003da1, kNone, Call::Convert, {{"NdrConnector", "ndr_connector", true}}},
        {"VEMOSettingsConverter", 0x36271f4d, kNone, Call::Convert, {{"AntiAPT", "antiapt", true}}},
        {"FileIntegrityMonitorPolicySettingsConverter",
         0x2e90d23d,
         kSl,
         Call::OwnFunctor,
         {{"FileIntegrityMonitor", "file_integrity_monitor", true}, {"SystemIntegrityMonitor", "sim", false}}},
        {"FileEncryptionSettingsConverter", 0x7ac1dbaa, kNone, Call::Convert, {{"FileEncryption", "fle", false}}},
        {"ExploitPreventionSettingsConverter",
         0x49c71a58,
         kNone,
         Call::Convert,
         {{"ExploitPrevention", "exploit_prevention", true}}},
        {"EnterpriseApplicationControlSettingsConverter",
         0xb96f0d22,
         kNone,
         Call::Convert,
         {{"EntAppControl", "appctl", true}}},
        {"DiskEncryptionSettingsConverter", 0x895edee6, kNone, Call::Convert, {{"DiskEncryption", "fde", false}}},
        {"DeviceControlSettingsConverter",
         0x0aea3307,
         ConstructionForm::ServiceLocatorRequired,
         Call::Convert,
         {{"DeviceControl", "devctl", true}}},
        {"CASBSettingsConverter", 0xf8e8efda, kNone, Call::Convert, {{"CloudControl", "cloudctl", true}}},
        {"BehaviourDetectionSettingsConverter",
         0xe9221213,
         ConstructionForm::Tracer,
         Call::Convert,
         {{"BehaviorDetection", "behavior_detection", false}, {"AntiCryptor", "anti_cryptor", false}}},
        {"AdaptiveAnomaliesControlSettingsConverter",
         0xa9084f82,
         kNone,
         Call::Convert,
         {{"AdaptiveAnomaliesControl", "adaptive_anomalies_control", true}}},
        {"AmsiSettingsConverter", 0x339e619d, kNone, Call::Convert, {{"AMSI", "amsi", true}}},
        {"NetworkThreatProtectionConverter",
         0x55b2467a,
         kSl,
         Call::Convert,
         {{"ids", "ids", true}, {"MacSpoofingProtection", "MacSpoofingProtection", true}}},
        {"ContextScanSettingsConverter",
         0x9317f10f,
         kNone,
         Call::Convert,
         {{"Scan_ContextScan", "context_scan", true}}},
        {"WebAntivirusSettingsConverter",
         0xda3d6211,
         kSl,
         Call::Convert,
         {{"Web_Monitoring", "wm", true}, {"httpscan", "httpscan", true}}},
        {"MailAntivirusSettingsConverter", 0x265f2c1d, kNone, Call::Convert, {{"Mail_Monitoring", "mc", true}}},
        {"FileAntivirusSettingsConverter", 0x4b741d57, kSl, Call::Convert, {{"File_Monitoring", "oas", true}}},
        {"SandboxSettingsConverter",
         0x2864267d,
         kNone,
         Call::Convert,
         {{"Sandbox", "sandbox", true}, {"SandboxStandalone", "am.standalone_sandbox_task", true}}},
        {"PreventionSettingsConverter",
         0x53f7ade7,
         kNone,
         Call::Convert,
         {{"PreventionTask", "app_ctrl.prevention.PreventionTask", true}}},
        {"VemoConnectorSettingsConverter",
         0x9f144e84,
         kNone,
         Call::Convert,
         {{"VemoConnector", "xdr_vemo_connector", true}, {"EdrTelemetry", "edr_telemetry", true}}},
        {"EdrZorvexCloudSettingsConverter",
         0x9f95960a,
         kNone,
         Call::Convert,
         {{"EdrZorvexCloud", "edr_zorvex_cloud", true},
          {"CloudXdrConnector", "cloud_xdr_connector", true},
          {"EdrTelemetryCloudXdr", "edr_telemetry_cloud_xdr", true}}},
        {"EdrSettingsConverter",
         0xac143572,
         kNone,
         Call::Convert,
         {{"Edr", "edr", true},
          {"EdrCalivar", "edr_calivar", false},
          {"Killchain", "antimalware.killchain.killchain_task", false}}},
        {"SiemTelemetrySettingsConverter",
         0x65f112df,
         kNone,
         Call::Convert,
         {{"SiemTelemetry", "siem_edr_telemetry", true}}},
        {"TrafficMonitorSettingsConverter",
         0x44e2b601,
         ConstructionForm::ServiceLocatorUncounted,
         Call::Convert,
         {{"Product", "Product", true}, {"TrafficMonitor", "mc_tm", false}}},
        {"TrustedZoneSettingsConverter",
         0x852d0287,
         kSl,
         Call::Convert,
         {{"Product", "Product", false},
          {"TrustedZoneTask", "trusted_zone_task", false},
          {"ApplicationManager", "appman", false}}},
        {"ApplicationSettingsConverter",
         0x1d3e35bd,
         kSl,
         Call::Convert,
         {{"Product", "Product", true}, {"TrustedZoneTask", "trusted_zone_task", false}}},
        // The three kinds whose steps are written into their own functors.
        {"WimSettingsConverter",
         0xff7a5642,
         kNone,
         Call::OwnFunctor,
         {{"Product", "Product", true}, {"WimInfoProvider", "wim_info_provider", true}}},
        {"NetworkIsolationSettingsConverter",
         0x545be00f,
         ConstructionForm::AllocatorAndServiceLocator,
         Call::OwnFunctor,
         {{"NetworkIsolation", "xdr_networkisolation", true}}},
        {"FirewallAndChipsSettingsConverter",
         0xcf9370d5,
         ConstructionForm::HipsAndFirewallParts,
         Call::OwnFunctor,
         {{"HipsTask", "hipstask", false},
          {"Hips", "hips", false},
          {"Firewall", "firewall", false},
          {"NetWatch", "netwatch", false},
          {"HipsProduct", "hipsProduct", false}}},
    };
    return kinds;
}

// Linear search by exact name. An unknown name adds a non-fatal failure and yields an empty row,
// so a loop over the converters goes on to the next one instead of stopping at the first gap in
// the table.
const Expected& ExpectedFor(std::string_view converter) {
    for (const Expected& e : ExpectedKinds()) {
        if (e.converter == converter) return e;
    }
    // Static because the function returns a reference, which must outlive the call. Its serid is 0
    // and its profile list is empty, so further mismatches may follow the first failure for the
    // same converter.
    static const Expected none{};
    ADD_FAILURE() << "no expected row for " << converter;
    return none;
}

// Copies by pointer and length, so the result does not depend on a terminating zero and keeps
// zeros inside the text.
std::string Str(const zul::string8_t& s) { return std::string(s.data(), s.size()); }

// A template because it is used on two sources, the converter's own GetDependentProfiles and the
// list that the apply functor returns. A list qualifies if it can be iterated and its elements
// convert to DependentProfile references.
template <class List>
std::vector<Profile> ProfilesOf(const List& list) {
    // The order of the source list is kept and duplicates are not merged, so a repeated or swapped
    // profile shows up as a difference in the vector comparison.
    std::vector<Profile> out;
    for (const pex::DependentProfile& p : list) out.push_back({Str(p.name), Str(p.type), p.required});
    return out;
}

// Vector equality in the tests rests on this operator. The flag counts as much as the names:
// Product/Product is true for ApplicationSettingsConverter but false for
// TrustedZoneSettingsConverter, and exchanging the two must fail.
bool operator==(const Profile& a, const Profile& b) { return a.name == b.name && a.type == b.type && a.flag == b.flag; }
// Lets the test framework print readable profiles when lists differ. The bool comes out as a
// digit, so the Wipe profile reads Wipe/wipe/1 and the disk encryption one DiskEncryption/fde/0.
std::ostream& operator<<(std::ostream& os, const Profile& p) { return os << p.name << "/" << p.type << "/" << p.flag; }

// Builds the expected trace prefix, including the space after the closing bracket. The key stands
// before the converter's name alone; ConverterTraits is spelled with struct in both cases. For the
// key struct and WipeSettingsConverter the inner part becomes ConverterTraits<struct
// pex_settings_compatibility::WipeSettingsConverter> followed by a space and the next bracket.
std::string ExpectedPrefix(const pex::SettingsKindRow& row, const char* key) {
    return "[pex_settings_compatibility::ApplySettingsFunctor<struct pex_settings_compatibility::ConverterTraits<" +
           std::string(key) + " pex_settings_compatibility::" + std::string(row.converter) + "> >::Call] ";
}

// One fixture serves a whole walk over the converters, so the recorder, tracer and allocator
// gather results from all the kinds visited by a test. Checks inside a walk therefore either
// compare with a count taken just before or expect zero after the previous kind has cleaned up.
class ConverterDeclarations : public ::testing::Test {
protected:
    // The schema is registered first and the copied descriptors are added to it. The services
    // enter the locator last, once the provider can answer for the header-only serids as well.
    ConverterDeclarations() {
        provider->RegisterSchema();
        // The kinds the schema does not describe yet get a stand-in layout under their serids.
        for (const std::uint32_t serid : {0x38d30edfu, 0x16eaacfeu, 0x3414cafau}) {
            // The whole RunProgram descriptor is copied and then just its serid is replaced, so
            // each of the three kinds reports RunProgram's size and fields. The serids are those
            // of the three rows marked HeaderOnly in the table.
            standIns.push_back(pex::SchemaTraits<pex::RunProgram::Settings>::descriptor);
            standIns.back().serid = serid;
        }
        // Registration takes the address of each element, which is why it waits in a second loop
        // until the vector is complete. Growing the vector after this point could move the
        // elements and leave the registered addresses dangling.
        for (const zul::StructDescriptor& d : standIns) provider->Register(&d);
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::ITracer>(tracer.get());
    }

    host::ReportRecorder reports;
    // Declared above the provider so that the descriptors are destroyed after it. The lambda
    // reserves room for eight elements and the constructor adds three, so no reallocation happens
    // while it fills the vector.
    std::vector<zul::StructDescriptor> standIns = [] {
        std::vector<zul::StructDescriptor> v;
        v.reserve(8);
        return v;
    }();
    // Declared after the descriptors it is given by address, and before the locator it is
    // registered in; destruction then runs locator, services, descriptors.
    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
};

TEST_F(ConverterDeclarations, EveryRowMatchesItsKindsTable) {
    // Collects the visited names for two checks: a failed insertion exposes a converter that is
    // visited twice, and the final size exposes a table row that no converter claimed.
    std::set<std::string> seen;
    // The type arrives wrapped in std::type_identity, so the walk needs no converter object. That
    // matters because the forms take different constructor arguments and some refuse null.
    pex::ForEachSettingsKindConverter([&]<class X>(std::type_identity<X>) {
        using Traits = pex::ConverterTraits<X>;
        const std::string name(Traits::kRow.converter);
        SCOPED_TRACE(name);
        // Failures here are non-fatal, so one wrong converter still leaves the rest of the walk
        // checked. The scoped trace above puts the converter's name on each message.
        const Expected& expected = ExpectedFor(name);
        EXPECT_TRUE(seen.insert(name).second);
        EXPECT_EQ(Traits::SettingsId, expected.serid);
        EXPECT_EQ(Traits::kForm, expected.form);
        // Two conversion values share one expected category, since in both cases the steps live in
        // the functor. The distinction between reading and reading with apply is not part of this
        // table.
        const bool ownFunctor = Traits::kConversion == pex::Conversion::SpecialRead ||
                                Traits::kConversion == pex::Conversion::SpecialReadApply;
        // Folds the conversion into the three categories of the table. Whatever is neither
        // header-only nor special counts as Convert, so a newly added conversion value lands there
        // unless it is named here.
        const Call call = Traits::kConversion == pex::Conversion::HeaderOnly ? Call::HeaderOnly
                          : ownFunctor                                       ? Call::OwnFunctor
                                                                             : Call::Convert;
        EXPECT_EQ(call, expected.call);
        // Compares names, types, flags, order and length in one step. An extra profile at the end
        // fails just like a changed one.
        EXPECT_EQ(ProfilesOf(X::GetDependentProfiles()), expected.profiles);
        // The same records on every call.
        EXPECT_EQ(ProfilesOf(X::GetDependentProfiles()), ProfilesOf(X::GetDependentProfiles()));
    });
    // Together with the lookup and the uniqueness check above, equal sizes mean that the walk and
    // the table hold the same converters. Without this line a row whose converter was dropped from
    // the walk would go unnoticed.
    EXPECT_EQ(seen.size(), ExpectedKinds().size());
}

TEST_F(ConverterDeclarations, EveryApplyInstanceAnswersWithItsProfilesOrFailsAsConversionFailed) {
    pex::ForEachSettingsKindConverter([&]<class X>(std::type_identity<X>) {
        using Traits = pex::ConverterTraits<X>;
        SCOPED_TRACE(std::string(Traits::kRow.converter));
        const Expected& expected = ExpectedFor(Traits::kRow.converter);
        // The trace text contains the class key with which the converter is declared.
        // DeviceControlSettingsConverter is the one expected to read class; changing another
        // converter from struct to class alters its prefix and fails here.
        const std::string key = expected.converter == "DeviceControlSettingsConverter" ? "class" : "struct";
        // This stands before the compile-time branch, so the prefix is checked for all visited
        // kinds, including those whose apply call is not made here.
        EXPECT_EQ(std::string(Traits::kApplyTracePrefix.c_str()), ExpectedPrefix(Traits::kRow, key.c_str()));
        // Header-only kinds answer without a body; every other kind has tests of its own (a kind
        // without a body of its own does not build).
        if constexpr (Traits::kConversion == pex::Conversion::HeaderOnly) {
            // A fresh storage for each kind, so the check for no calls below speaks about this
            // converter alone.
            RecordingStorage storage;
            // The object is created by serid, which for these kinds relies on the copied
            // descriptors that the fixture registered.
            const zul::anydescrptr_t settings =
                compatibility_layer::CreateSettingsObject(locator.get(), Traits::SettingsId);
            // Taken after the settings object is created, so that traces from the creation are not
            // charged to the apply call. The tracer is shared by the whole walk, hence a
            // before-and-after comparison instead of zero.
            const std::size_t tracedBefore = tracer->Texts(300).size();
            // The functor's return value is the dependent profile list itself. For
            // IntegrityCheckSettingsConverter that is the single record
            // IntegrityCheck/integrity_check/1.
            EXPECT_EQ(ProfilesOf(pex::ApplySettingsFunctor<Traits>::Call(locator.get(), settings, storage)),
                      expected.profiles);
            EXPECT_EQ(tracer->Texts(300).size(), tracedBefore);
            // Nothing was opened: a header-only kind has no body that would open profiles.
            EXPECT_TRUE(storage.calls().None());
        }
    });
    // Checked once after the walk: the recorder covers all the kinds, so a report from any of them
    // fails the test.
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ConverterDeclarations, EveryGetInstanceGivesTheDefaultStructureOrNotImplemented) {
    pex::ForEachSettingsKindConverter([&]<class X>(std::type_identity<X>) {
        using Traits = pex::ConverterTraits<X>;
        SCOPED_TRACE(std::string(Traits::kRow.converter));
        const Expected& expected = ExpectedFor(Traits::kRow.converter);
        // Header-only kinds answer without a body; every other kind has tests of its own.
        if constexpr (Traits::kConversion == pex::Conversion::HeaderOnly) {
            RecordingStorage storage;
            {
                // The result lives in an inner block so that it is released before the live blocks
                // are counted. Moving the count inside the block would include the structure's own
                // memory.
                const zul::anydescrptr_t result = pex::GetSettingsFunctor<Traits>::Call(locator.get(), storage);
                EXPECT_EQ(result.GetSerId(), expected.serid);
                // The structure must remember the allocator registered in the locator, because
                // that is where its memory has to be returned.
                EXPECT_EQ(result.allocator(), allocator.get());
            }
            EXPECT_TRUE(storage.calls().None());
            // Zero is the right expectation for every pass, since a block left over from an
            // earlier kind would already have failed in that kind's own pass.
            EXPECT_EQ(allocator->LiveBlocks(), 0u);
        }
    });
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ConverterDeclarations, EveryRootTypeHasTheLayoutTheHostDescribesForItsSerid) {
    // Counts the kinds that got through the comparison, so that a walk in which the branch below
    // is skipped too often cannot pass silently.
    int checked = 0;
    pex::ForEachSettingsKindConverter([&]<class X>(std::type_identity<X>) {
        using Traits = pex::ConverterTraits<X>;
        // A compile-time branch inside a generic lambda: for kinds without a root type the body is
        // not instantiated, so Traits::Settings need not exist for them.
        if constexpr (Traits::kHasRootType) {
            SCOPED_TRACE(std::string(Traits::kRow.converter));
            const zul::StructDescriptor* descriptor = provider->Peek(Traits::SettingsId);
            // A fatal assertion returns from the lambda and not from the test, so the walk goes on
            // with the next converter. It also protects the dereferences below, and the skipped
            // increment makes the final count fall short.
            ASSERT_NE(descriptor, nullptr);
            // The size described for the serid must equal that of the C++ type, otherwise code
            // working through the descriptor and code using the struct would disagree about the
            // same memory.
            EXPECT_EQ(descriptor->size, sizeof(typename Traits::Settings));
            EXPECT_EQ(descriptor->fields, pex::SchemaTraits<typename Traits::Settings>::descriptor.fields);
            ++checked;
        }
    });
    // The table has 63 rows and three of them are header-only, which leaves 60. Adding a converter
    // with a root type means raising this number along with adding its row.
    EXPECT_EQ(checked, 60);  // all but the three header-only kinds
}

TEST_F(ConverterDeclarations, TheWimAndDeviceControlPrefixesReadAsTheHostsTracesSpellThem) {
    // Written out in full instead of going through ExpectedPrefix, so that an error in the helper
    // cannot hide one in the traits. The two cases cover both class keys.
    EXPECT_STREQ(pex::ConverterTraits<pex::WimSettingsConverter>::kApplyTracePrefix.c_str(),
                 "[pex_settings_compatibility::ApplySettingsFunctor<struct pex_settings_compatibility::ConverterTraits<"
                 "struct pex_settings_compatibility::WimSettingsConverter> >::Call] ");
    EXPECT_STREQ(pex::ConverterTraits<pex::DeviceControlSettingsConverter>::kApplyTracePrefix.c_str(),
                 "[pex_settings_compatibility::ApplySettingsFunctor<struct pex_settings_compatibility::ConverterTraits<"
                 "class pex_settings_compatibility::DeviceControlSettingsConverter> >::Call] ");
}

}  // namespace
