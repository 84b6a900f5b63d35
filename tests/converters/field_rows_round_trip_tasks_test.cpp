// Read, apply, read over the task kinds, and the firewall and HIPS switches, whose plain fields
// are rows, with every row-mapped field away from what the stored profile reads, in its value and
// in its two flags. Lists, identities, feature masks, presets and the other fields that stay code
// keep what the first reading gave.
#include <cstdint>
#include <set>
#include <string>

#include "../support/scan_update_task_profiles.h"
#include "converters/hips/chips_settings_converter.h"
#include "converters/hips/firewall_enabled_converter.h"
#include "converters/tasks/delete_file_settings_converter.h"
#include "converters/tasks/get_file_settings_converter.h"
#include "converters/tasks/inventory_scan_settings_converter.h"
#include "converters/tasks/ioc_scan_settings_converter.h"
#include "converters/tasks/kill_process_settings_converter.h"
#include "converters/tasks/modify_installation_settings_converter.h"
#include "converters/tasks/network_isolation_settings_converter.h"
#include "converters/tasks/network_isolation_start_settings_converter.h"
#include "converters/tasks/network_isolation_stop_settings_converter.h"
#include "converters/tasks/objects_scan_settings_converter.h"
#include "converters/tasks/pex_server_binding_settings_converter.h"
#include "converters/tasks/quarantine_file_settings_converter.h"
#include "converters/tasks/run_program_settings_converter.h"
#include "converters/tasks/updater_settings_converter.h"
#include "converters/tasks/wipe_settings_converter.h"
#include "field_rows_round_trip.h"
#include "product/tasks/agent_task_records.h"
#include "product/tasks/response_task_records.h"
#include "product/tasks/scan_update_task_records.h"
#include "product/tessel/storage_records.h"
#include "response_task_fixture.h"
#include "schema/gen/schema/hips.h"
#include "schema/gen/schema/response_tasks.h"
#include "schema/gen/schema/tasks.h"

namespace threat_test {
namespace {

// Each test here stores a product record in a profile, fills a schema settings struct and passes
// it to ExpectRoundTrip, which reads, applies and reads again through the converter named in its
// template argument. Field initialisers hold the value, the mandatory flag and the locked flag, in
// that order. Strings in the second argument are the paths of fields kept out of the rows. A field
// newly mapped as a row should be given a value here and taken off that list.
class TaskRowsRoundTripTest : public FieldRowsRoundTripTest {
protected:
    // The converter's one profile, holding a copy of record (none when null).
    template <class X>
    void AddProfileOf(const zul::SerializableObject* record) {
        // The name and type come from the converter's own dependency list, so a test can't store
        // its record under a profile the converter doesn't ask for. Just the first entry is used,
        // so a converter that needs several profiles has to add them by hand with AddScanProfile.
        const auto profiles = X::GetDependentProfiles();
        // Stops before front() is called on an empty list. A fatal assertion leaves only this
        // helper and needs a void return type, so the helper can't return the profile.
        ASSERT_FALSE(profiles.empty());
        const auto& p = profiles.front();
        // The name and type are given as pointer and length, so they are copied into strings to
        // gain the ending zero that c_str() promises. The temporaries live until the call returns.
        AddScanProfile(std::string(p.name.data(), p.name.size()).c_str(),
                       std::string(p.type.data(), p.type.size()).c_str(), record);
    }
};

// The length comes from the list and not from an ending zero, so a blob can hold 0x00 at any
// place.
zul::blob_t Bytes(std::initializer_list<std::uint8_t> bytes) {
    zul::blob_t out;
    for (const std::uint8_t b : bytes) out.push_back(b);
    return out;
}

// The fields differ in their flag pairs: mandatory only, locked only, then both. A converter that
// swaps the two flags would pass on a field with both set, but not on the others.
TEST_F(TaskRowsRoundTripTest, RunProgram) {
    ProductRunProgramTask record;
    AddProfileOf<pex::RunProgramSettingsConverter>(record.object());
    pex::RunProgram::Settings s{};
    // The bytes of this number all differ, so a lost half or a changed byte order shows: cut to 32
    // bits it would read back as 0x55667788.
    s.responseId = {0x1122334455667788u, true, false};
    // Not UTF-8: the 8-bit texts pass byte for byte.
    s.image = {zul::string8_t("C:\\tools\\\xe9t\xe9.exe"), false, true};
    // The stored text is --all "x y", with the inner quotes and the space, and has to come back
    // without any quoting or splitting.
    s.commandLine = {zul::string8_t("--all \"x y\""), true, true};
    s.workingDirectory = {zul::string8_t("D:\\work"), true, false};
    ExpectRoundTrip<pex::RunProgramSettingsConverter>(s);
}

TEST_F(TaskRowsRoundTripTest, DeleteFile) {
    ProductDeleteFileTask record;
    AddProfileOf<pex::DeleteFileSettingsConverter>(record.object());
    pex::DeleteFile::Settings s{};
    s.responseId = {42u, false, true};
    // Both switches are true, so only their flags tell them apart: mandatory alone here, mandatory
    // and locked on the next one.
    s.forceDelete = {true, true, false};
    s.searchInSubfolders = {true, true, true};
    ExpectRoundTrip<pex::DeleteFileSettingsConverter>(s, {"fileId"});
}

TEST_F(TaskRowsRoundTripTest, KillProcess) {
    ProductKillProcessTask record;
    AddProfileOf<pex::KillProcessSettingsConverter>(record.object());
    pex::KillProcess::Settings s{};
    s.responseId = {7u, true, true};
    s.caseSensitive = {true, false, true};
    // 0x7fffffff is 2147483647, the greatest signed 32-bit value, so a narrower field on the way
    // would change it.
    s.pid = {0x7fffffff, true, false};
    ExpectRoundTrip<pex::KillProcessSettingsConverter>(s, {"image"});
}

// This kind and the quarantine kind below store the same product record type, but each has its own
// converter and its own schema enums, so each needs its own round trip.
TEST_F(TaskRowsRoundTripTest, GetFile) {
    ProductFileResponseTask record;
    AddProfileOf<pex::GetFileSettingsConverter>(record.object());
    pex::GetFile::Settings s{};
    s.responseId = {9u, true, false};
    // The enum values are built straight from numbers, which C++17 allows for an enum with a fixed
    // underlying type. What counts is that the number survives the trip.
    s.initiator = {pex::GetFile::InitiatorType{1}, false, true};
    s.objectAddedBy = {pex::GetFile::ObjectAddedBy{4}, true, true};
    ExpectRoundTrip<pex::GetFileSettingsConverter>(s, {"files"});
}

TEST_F(TaskRowsRoundTripTest, QuarantineFile) {
    ProductFileResponseTask record;
    AddProfileOf<pex::QuarantineFileSettingsConverter>(record.object());
    pex::QuarantineFile::Settings s{};
    // With all 64 bits set, a cut to 32 bits would read back as 0xffffffff, and a detour through a
    // signed type of that width would show as well.
    s.responseId = {0xffffffffffffffffu, true, true};
    s.initiator = {pex::QuarantineFile::InitiatorType{1}, true, false};
    s.objectAddedBy = {pex::QuarantineFile::ObjectAddedBy{2}, false, true};
    ExpectRoundTrip<pex::QuarantineFileSettingsConverter>(s, {"files"});
}

TEST_F(TaskRowsRoundTripTest, Wipe) {
    ProductWipeSettings record;
    AddProfileOf<pex::WipeSettingsConverter>(record.object());
    pex::WipeData::Settings s{};
    s.wipeAlgorithm = {pex::WipeData::WipeAlgorithm{1}, true, false};
    s.allowAutoWipe = {true, false, true};
    s.autoWipeAfterNoConnection = {30u, true, true};
    ExpectRoundTrip<pex::WipeSettingsConverter>(s, {"wipeScope"});
}

TEST_F(TaskRowsRoundTripTest, ServerBinding) {
    ProductServerBindingSettings record;
    AddProfileOf<pex::PexServerBindingSettingsConverter>(record.object());
    pex::PexServerBinding::Settings s{};
    s.type = {pex::PexServerBinding::BindingType{3}, true, false};
    // The blob opens with a zero byte, so code that took it for a C string would see length 0. The
    // bytes 0xfe and 0xff would show a change of sign or a text conversion.
    s.passwordHash = {Bytes({0x00, 0x01, 0xfe, 0xff}), false, true};
    s.passwordSalt = {Bytes({0x5a}), true, true};
    s.prevMasterPassword = {Bytes({0x10, 0x20, 0x30}), true, false};
    // Here the zero is in the middle: a copy that ended at it would keep 0xaa and lose 0xbb.
    s.passwordDynamicHash = {Bytes({0xaa, 0x00, 0xbb}), false, true};
    // 100000 doesn't fit 16 bits; cut to them it would come back as 34464.
    s.iterations = {100000u, true, true};
    ExpectRoundTrip<pex::PexServerBindingSettingsConverter>(s);
}

TEST_F(TaskRowsRoundTripTest, NetworkIsolation) {
    ProductNetworkIsolationSettings record;
    AddProfileOf<pex::NetworkIsolationSettingsConverter>(record.object());
    pex::NetworkIsolation::Settings s{};
    s.isolationDuration = {3600u, true, false};
    ExpectRoundTrip<pex::NetworkIsolationSettingsConverter>(s, {"exclusionRules"});
}

// Both converters run in one store, one after the other. Each AddProfileOf call uses the profile
// its own converter names, so the start record stays in place while the stop task is tested.
TEST_F(TaskRowsRoundTripTest, NetworkIsolationStartAndStop) {
    ProductNetworkIsolationStartSettings start;
    AddProfileOf<pex::NetworkIsolationStartSettingsConverter>(start.object());
    pex::NetworkIsolationStart::Settings s{};
    s.responseId = {11u, false, true};
    s.isolationDuration = {60u, true, true};
    ExpectRoundTrip<pex::NetworkIsolationStartSettingsConverter>(s, {"exclusionRules"});

    ProductNetworkIsolationStopSettings stop;
    AddProfileOf<pex::NetworkIsolationStopSettingsConverter>(stop.object());
    // The stop settings are a different struct with a single field set, and no path is left out of
    // the comparison.
    pex::NetworkIsolationStop::Settings t{};
    t.responseId = {12u, true, false};
    ExpectRoundTrip<pex::NetworkIsolationStopSettingsConverter>(t);
}

TEST_F(TaskRowsRoundTripTest, InventoryScan) {
    cInventoryScanSettings record;
    AddProfileOf<pex::InventoryScanSettingsConverter>(record.object());
    pex::InventoryScan::Settings s{};
    // Every switch in this test is true, so a mix-up between two of them can show only through the
    // flags. Neighbouring lines therefore carry different flag pairs wherever the limit pairs
    // leave a choice.
    s.scanDll = {true, true, false};
    s.scanScripts = {true, false, true};
    s.scanUnchanged = {true, true, true};
    // A limit pair is one field: its switch and value carry the same flags.
    s.useTimeLimit = {true, false, true};
    s.timeLimit = {120, false, true};
    s.scanArchived = {true, true, false};
    s.scanSfx = {true, false, true};
    // The size pair follows the same rule as the time pair: the switch and the number both get
    // mandatory and locked. Different flags on the two halves could not both read back.
    s.useSizeLimit = {true, true, true};
    s.sizeLimit = {2048, true, true};
    ExpectRoundTrip<pex::InventoryScanSettingsConverter>(s, {"scanObjects"});
}

TEST_F(TaskRowsRoundTripTest, UpdaterBothModes) {
    GroupUpdateTaskSettings record;
    AddProfileOf<pex::UpdaterSettingsConverter>(record.object());
    pex::Updater::Settings s{};
    // The bool sets the two modes apart, so that a converter which crosses them is caught. The
    // region is "fr", mandatory and locked, for local, but "de" and locked only for mobile. Where
    // the value is the same in both modes, as for useRegion, the flags differ; the
    // approved-updates switch alone is the same in both.
    auto fill = [](pex::Updater::PerModeSettings& m, bool second) {
        m.useRegion = {true, true, second};
        m.region = {Text16(second ? "de" : "fr"), !second, true};
        m.downloadUpdatesOfApplicationModules = {true, second, !second};
        // Stored as "install every update" = 0.
        m.installOnlyApprovedUpdates = {true, true, true};
        m.copyUpdatesToFolder = {true, !second, second};
        // The escapes stand for a network path with two leading backslashes in the mobile mode and
        // a drive path in the local one. The flags are equal here, so the text alone tells the
        // modes apart.
        m.copyUpdatesToFolderPath = {Text16(second ? "\\\\share\\upd" : "C:\\upd"), true, false};
    };
    fill(s.local, false);
    fill(s.mobile, true);
    // A dotted path reaches into a nested struct, so the source list of each mode has to be named
    // separately.
    ExpectRoundTrip<pex::UpdaterSettingsConverter>(s, {"local.sources", "mobile.sources"});
}

TEST_F(TaskRowsRoundTripTest, ModifyInstallation) {
    ProductModifyInstallationTask record;
    AddProfileOf<pex::ModifyInstallationSettingsConverterQor>(record.object());
    pex::ModifyInstallation::Settings s{};
    s.removeIncompatibleApplications = {true, true, false};
    s.useBiosSensorIdForGuestOS = {true, false, true};
    s.standaloneMode = {true, true, true};
    s.lightAgentMode = {true, true, false};
    s.vdiMode = {true, false, true};
    s.exclusionsCrypted = {Text16("AAECAw=="), true, true};
    s.checkIncompatibleApplications = {true, true, false};
    ExpectRoundTrip<pex::ModifyInstallationSettingsConverterQor>(
        s, {"productFeatures", "productFeaturesWorkstation", "productFeaturesServer", "passwordProtectionSettings"});
}

// Over a filled on-demand scan profile: the fields outside the rows are applied as first read.
TEST_F(TaskRowsRoundTripTest, ObjectsScan) {
    using Converter = pex::ObjectsScanSettingsConverter;
    cScanSettings record;
    // The record is filled first because an empty one would leave the fields outside the rows with
    // little to keep.
    task_test::FillObjectsScanSettings(record);
    AddProfileOf<Converter>(record.object());
    // Starting from a reading, not from an empty struct, means the fields outside the rows already
    // hold what the profile gives, and applying them asks for no change.
    pex::ObjectsScan::Settings s = Read<Converter>();
    // Each row-mapped field with another value, and its mandatory bit turned over.
    auto other = [](auto& field, auto value) { field = {value, !field.mandatory, field.locked}; };
    // The operator ! gives a bool, while the field holds bool_t, so the cast keeps the helper's
    // argument at the field's own type.
    other(s.forceAdvancedDisinfection, static_cast<pex::bool_t>(!s.forceAdvancedDisinfection.value));
    using pex::ObjectsScan::ScanFilter;
    // The choice depends on what was read: 2 becomes 1, and anything else becomes 2, so the new
    // filter differs whatever the filled record holds.
    other(s.scanFilter, s.scanFilter.value == ScanFilter{2} ? ScanFilter{1} : ScanFilter{2});
    other(s.scanUnchangedObjects, static_cast<pex::bool_t>(!s.scanUnchangedObjects.value));
    other(s.useZenvik, static_cast<pex::bool_t>(!s.useZenvik.value));
    other(s.useMorravel, static_cast<pex::bool_t>(!s.useMorravel.value));
    // Pins the value from the filled record, so that 3 below is known to be a change. If the fill
    // function is altered, the test stops here and doesn't go on to prove nothing.
    ASSERT_EQ(s.scanThreadPriority.value, pex::ObjectsScan::ThreadPriority{100});
    other(s.scanThreadPriority, pex::ObjectsScan::ThreadPriority{3});
    ASSERT_EQ(s.scanIoPriority.value, pex::ObjectsScan::IoPriority{1});
    other(s.scanIoPriority, pex::ObjectsScan::IoPriority{0});
    // Without the unchanged-objects scan an archive kind has only its first mode.
    if (!s.scanUnchangedObjects.value) {
        using pex::ObjectsScan::CompoundFilesScanMode;
        // The condition looks at the switch after it was flipped above, so this block has to stay
        // below that flip: the modes must suit the settings about to be applied, not those first
        // read. Mode 0 is kept and any other becomes 1, so a 2 turns into 1.
        auto& c = s.compoundFilesSettings;
        // The loop goes over addresses, so the assignment changes s itself; a list of the modes by
        // value would change copies.
        for (auto* mode : {&c.ordinaryArchivesScanMode, &c.installationPackagesScanMode, &c.officeArchivesScanMode})
            if (mode->value != CompoundFilesScanMode{0}) mode->value = CompoundFilesScanMode{1};
    }
    ExpectRoundTrip<Converter>(
        s, {"scanAction", "scanScope", "compoundFilesSettings", "timeLimits", "heuristicLevel", "heuristicOnlyLevel"});
}

TEST_F(TaskRowsRoundTripTest, FirewallEnabled) {
    // The null record leaves the profile without settings, so the switch has to be read from and
    // written to the profile data itself.
    AddProfileOf<pex::FirewallEnabledConverter>(nullptr);
    pex::Hips::EnabledSettings s{};
    s.enabled = {true, true, false};
    ExpectRoundTrip<pex::FirewallEnabledConverter>(s);
}

// Without the profile "Hips" only the task's switch is read and written; the record's options,
// trees and rules are code, tested with the HIPS converters.
TEST_F(TaskRowsRoundTripTest, HipsTaskEnabled) {
    // The name and type are written out because AddProfileOf would take whichever profile the
    // converter lists first, and "Hips" has to stay absent for this case.
    AddScanProfile("HipsTask", "hipstask", nullptr);
    pex::Hips::HipsSettings s{};
    s.enabled = {true, false, true};
    ExpectRoundTrip<pex::CHipsSettingsConverter>(
        s, {"resources", "privileges", "appGroups", "exclusions", "updateRulesFromWIM", "trustSignedApps",
            "moveAppGroupId", "deleteRulesForAppsNotStartedInMinutes", "defaultAppGroupId", "notifyOnly"});
}

}  // namespace
}  // namespace threat_test

namespace response_test {
namespace {

// The IOC scan task carries no flags on either side: its row-mapped fields read back with the
// values applied, both flags false, and the product fields take no flag bits.
TEST_F(ResponseTaskTest, IocScanRowsMoveValuesWithoutFlags) {
    using Converter = pex::IocScanSettingsConverter;
    // ExpectRoundTrip doesn't fit here, because the flags applied are meant to differ from those
    // read back. The steps are done by hand: read, change, apply, read again, then look into the
    // stored record.
    ProductIocScanTask filled;
    FillIocScanTask(filled);
    AddTask("IocScanTask", "iocscan", filled);
    pex::IocScanTask::Settings s = ReadTask<Converter>();
    // Both starting values are pinned, so that -7200 and false below are known to be changes.
    ASSERT_EQ(s.HistoricalScan.ScanningDepth.value, -3600);
    ASSERT_TRUE(s.AutoGenerated.value);
    s.HistoricalScan.ScanningDepth = {-7200, true, false};
    // The list read from the filled record is emptied first; otherwise its old entries would stay
    // ahead of the new ones and upset the size and index checks.
    s.RegistryItem.PredefinedKeyPaths.value.clear();
    s.RegistryItem.PredefinedKeyPaths.value.push_back(Wide(u"HKCU\\Run"));
    s.RegistryItem.PredefinedKeyPaths.value.push_back(Wide(u"HKLM\\Services"));
    s.RegistryItem.PredefinedKeyPaths.mandatory = true;
    s.EventLogItem.Channels.value.clear();
    s.EventLogItem.Channels.value.push_back(Wide(u"System"));
    s.EventLogItem.Channels.locked = true;
    s.AutoGenerated = {false, true, true};
    pex::Task::Header header;
    // The name and type have to match those given to AddTask, since the second reading and
    // SettingsOf both look at that task.
    header.name = zul::string8_t("IocScanTask");
    header.type = zul::string8_t("iocscan");
    ApplyTask<Converter>(s, header);

    const pex::IocScanTask::Settings read = ReadTask<Converter>();
    EXPECT_EQ(read.HistoricalScan.ScanningDepth.value, -7200);
    EXPECT_EQ(FlagsOf(read.HistoricalScan.ScanningDepth), kNone);
    // The size check is fatal, so that index 1 below is not read from a shorter list.
    ASSERT_EQ(read.RegistryItem.PredefinedKeyPaths.value.size(), 2u);
    EXPECT_EQ(Std16(read.RegistryItem.PredefinedKeyPaths.value[1]), u"HKLM\\Services");
    EXPECT_EQ(FlagsOf(read.RegistryItem.PredefinedKeyPaths), kNone);
    ASSERT_EQ(read.EventLogItem.Channels.value.size(), 1u);
    EXPECT_EQ(Std16(read.EventLogItem.Channels.value[0]), u"System");
    EXPECT_EQ(FlagsOf(read.EventLogItem.Channels), kNone);
    EXPECT_FALSE(read.AutoGenerated.value);
    EXPECT_EQ(FlagsOf(read.AutoGenerated), kNone);

    // This has to be a reference to the stored record, not a copy: the flag queries below take the
    // address of a member together with the object it belongs to.
    const ProductIocScanTask& stored = *SettingsOf<ProductIocScanTask>("IocScanTask");
    // The product field is unsigned, so the negative depth is kept as its two's complement: -7200
    // is stored as 18446744073709544416.
    EXPECT_EQ(stored.m_scanningDepth, static_cast<std::uint64_t>(std::int64_t{-7200}));
    EXPECT_EQ(stored.m_autoGenerated, 0u);
    EXPECT_EQ(stored.m_registryEmptyList, 0u);
    // The members have different types, so each address is cast to const void* to let one braced
    // list hold them.
    for (const void* field :
         {static_cast<const void*>(&stored.m_scanningDepth), static_cast<const void*>(&stored.m_registryKeyPaths),
          static_cast<const void*>(&stored.m_eventLogChannels), static_cast<const void*>(&stored.m_autoGenerated)}) {
        EXPECT_FALSE(ts_zul::IsFieldMandatory(stored.object(), field));
        EXPECT_FALSE(ts_zul::IsFieldLocked(stored.object(), field));
    }
}

}  // namespace
}  // namespace response_test
