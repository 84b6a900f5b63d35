#include "converters/app/application_settings/general_areas.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "bridge/enum_conversion.h"
#include "converters/app/application_settings/member_writes.h"
#include "converters/common/converter_toolkit.h"
#include "schema/gen/schema/application.h"

enum enDriveScanMode : std::uint32_t {};
ZUL_ENUM_TYPE_NAME(enDriveScanMode, "enDriveScanMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ApplicationSettings::DriveScanMode,
                   "pex_settings_compatibility::ApplicationSettings::DriveScanMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ApplicationSettings::VraxStatus,
                   "pex_settings_compatibility::ApplicationSettings::VraxStatus");

namespace pex_settings_compatibility::app_settings {

namespace {

using DriveScanMode = ApplicationSettings::DriveScanMode;
using VraxStatus = ApplicationSettings::VraxStatus;

// The product has no drive scan mode 1.
constexpr ConversionRule<enDriveScanMode, DriveScanMode> kDriveScanModeRules[] = {
    {enDriveScanMode{0}, DriveScanMode{0}}, {enDriveScanMode{2}, DriveScanMode{1}}, {enDriveScanMode{3}, DriveScanMode{2}}};
constexpr ConversionRule<std::uint32_t, VraxStatus> kStatusRules[] = {{0, VraxStatus{0}}, {1, VraxStatus{1}}, {2, VraxStatus{2}}};

PolicyValue<std::uint32_t> ReadNumber(const ProductSettings& product, const std::uint32_t& field) {
    return ReadFlagged(product, field, field);
}

}  // namespace

void ReadOperatingModeAndSelfDefence(const ProductSettings& product, ApplicationSettings::Settings& out) {
    out.operatingMode.runAtSystemStartup = ReadSwitchWord(product, product.m_runAtStartup);
    ApplicationSettings::SelfDefense& defence = out.selfDefense;
    defence.enableSelfDefence = ReadSwitchWord(product, product.m_selfDefence);
    defence.undefendSystemProcesses = ReadSwitchWord(product, product.m_undefendSystemProcesses);
    defence.enableExternalManagement = ReadSwitchWord(product, product.m_externalManagement);
    // Only the flags travel: the access itself is never reported as granted.
    defence.allowAccessForRemoteAdminTools = ReadFlagged(product, product.m_remoteAdminToolsAccess, false);
}

void ReadPerformance(const ProductSettings& product, ApplicationSettings::Performance& out) {
    // The pair's number is not part of the compatible switch.
    out.enableBatterySafeMode = ReadFlagged(product, product.m_batterySafeMode, product.m_batterySafeMode[0] != 0);
    out.useCpuLimitForScanningThreads = ReadSwitchWord(product, product.m_cpuLimit);
    out.cpuUpperLimit = ReadNumber(product, product.m_cpuUpperLimit);
}

void ReadDebugInformation(const ProductSettings& product, ApplicationSettings::DebugInformation& out) {
    out.enableDumpWriting = ReadSwitchWord(product, product.m_dumpWriting);
    out.enableSensitiveFilesProtection = ReadSwitchWord(product, product.m_sensitiveFilesProtection);
}

void ReadUserInteraction(const ProductSettings& product, ApplicationSettings::UserInteraction& out) {
    const bool local = product.m_localInterface != 0 || product.m_localInterface2 != 0 ||
                       product.m_localInterface3 != 0 || product.m_localInterface4 != 0;
    out.enableLocalInterface = ReadFlagged(product, product.m_localInterface, local);
    out.useSimplifiedInterface = ReadSwitchWord(product, product.m_simplifiedInterface);
    out.hideActivityMonitor = ReadSwitchWord(product, product.m_hideActivityMonitor);
}

void ReadWarnings(const ProductWarnings& warnings, ApplicationSettings::Warnings& out) {
    // Every warning carries the flags of the whole flag record.
    const ProductWarningFlags& f = warnings.m_flags;
    out.basesProblems = ReadFlagged(warnings, f, f.m_basesProblems != 0);
    out.protectionProblems = ReadFlagged(warnings, f, f.m_protectionProblems != 0);
    out.rebootRequired = ReadFlagged(warnings, f, f.m_rebootRequired != 0);
    out.threatsUntreated = ReadFlagged(warnings, f, f.m_threatsUntreated != 0);
    out.updatesAvailable = ReadFlagged(warnings, f, f.m_updatesAvailable != 0);
}

void ReadBasesValidity(const ProductSettings& product, ApplicationSettings::AvBasesValidity& out) {
    out.veryOldBasesPeriod = ReadNumber(product, product.m_veryOldBasesPeriod);
    out.oldBasesPeriod = ReadNumber(product, product.m_oldBasesPeriod);
}

void ReadTaskControl(const ProductSettings& product, ApplicationSettings::TaskControl& out) {
    out.allowLocalTasks = ReadSwitchWord(product, product.m_allowLocalTasks);
    out.allowGroupTasksDisplay = ReadSwitchWord(product, product.m_allowGroupTasksDisplay);
    out.allowGroupTasksControl = ReadSwitchWord(product, product.m_allowGroupTasksControl);
}

void ReadBackgroundScan(const ProductSettings& product, ApplicationSettings::BackgroundScan& out) {
    out.enableIdleScan = ReadSwitchWord(product, product.m_idleScan);
}

void ReadRemovableDrives(const ProductSettings& product, ApplicationSettings::RemovableDrivesScan& out) {
    // The member has no bitmaps of its own: every field takes the flags of the whole member.
    const ProductRemovableDrivesScan& r = product.m_removableDrivesScan;
    out.driveMaxSizeLimit.enabled = ReadFlagged(product, r, r.m_sizeLimitEnabled != 0);
    out.driveMaxSizeLimit.size = ReadFlagged(product, r, r.m_sizeLimit);
    out.showProgressBar = ReadFlagged(product, r, r.m_showProgressBar != 0);
    out.disableScanStopping = ReadFlagged(product, r, r.m_disableStopping != 0);
    out.onConnectScanAction = ReadFlagged(product, r, ConvertEnum(kDriveScanModeRules, enDriveScanMode{r.m_scanMode}));
}

void ReadStatusSettings(const ProductSettings& product, ApplicationSettings::VraxStatusSettings& out) {
    out.statusForPolicyCompatibilityIssues =
        ReadFlagged(product, product.m_policyCompatibilityStatus, ConvertEnum(kStatusRules, product.m_policyCompatibilityStatus));
    out.statusForTaskCompatibilityIssues =
        ReadFlagged(product, product.m_taskCompatibilityStatus, ConvertEnum(kStatusRules, product.m_taskCompatibilityStatus));
}

void ReadAdditionalAndCompatibility(const ProductSettings& product, ApplicationSettings::Settings& out) {
    out.additional.upgradeWithoutReboot = ReadSwitchWord(product, product.m_upgradeWithoutReboot);
    out.compatibility.compatibleWithRemoteAdminTool = ReadSwitchWord(product, product.m_compatibleWithRemoteAdminTool);
}

void ApplyOperatingModeAndPerformance(const ApplicationSettings::Settings& in, ProductSettings& product) {
    WriteSwitch(product, product.m_runAtStartup, in.operatingMode.runAtSystemStartup);
    const ApplicationSettings::SelfDefense& defence = in.selfDefense;
    WriteSwitch(product, product.m_selfDefence, defence.enableSelfDefence);
    WriteSwitch(product, product.m_undefendSystemProcesses, defence.undefendSystemProcesses);
    WriteSwitch(product, product.m_externalManagement, defence.enableExternalManagement);
    // Access for remote administration tools is never granted from outside.
    WriteField(product, product.m_remoteAdminToolsAccess, 0u, defence.allowAccessForRemoteAdminTools);
    const ApplicationSettings::Performance& perf = in.performance;
    WritePair(product, product.m_batterySafeMode, perf.enableBatterySafeMode.value, product.m_batterySafeMode[1],
              perf.enableBatterySafeMode);
    WriteSwitch(product, product.m_cpuLimit, perf.useCpuLimitForScanningThreads);
    WriteField(product, product.m_cpuUpperLimit, perf.cpuUpperLimit.value, perf.cpuUpperLimit);
}

void ApplyDebugInformation(const ApplicationSettings::DebugInformation& in, ProductSettings& product) {
    WriteSwitch(product, product.m_dumpWriting, in.enableDumpWriting);
    WriteSwitch(product, product.m_sensitiveFilesProtection, in.enableSensitiveFilesProtection);
}

void ApplyUserInteraction(const ApplicationSettings::UserInteraction& in, ProductSettings& product) {
    // The read joins the four words with a logical or, so it cannot show which of them are on:
    // while the switch reads as it did, each word stays as stored (their flags are written).
    std::uint32_t* const words[] = {&product.m_localInterface, &product.m_localInterface2,
                                    &product.m_localInterface3, &product.m_localInterface4};
    std::uint32_t stored[std::size(words)];
    bool wasOn = false;
    for (std::size_t i = 0; i < std::size(words); ++i) {
        stored[i] = *words[i];
        wasOn = wasOn || stored[i] != 0;
    }
    WriteSwitch(product, product.m_localInterface, in.enableLocalInterface);
    WriteSwitch(product, product.m_localInterface3, in.enableLocalInterface);
    WriteSwitch(product, product.m_localInterface4, in.enableLocalInterface);
    WriteSwitch(product, product.m_localInterface2, in.enableLocalInterface);
    if (static_cast<bool>(in.enableLocalInterface.value) == wasOn)
        for (std::size_t i = 0; i < std::size(words); ++i) *words[i] = stored[i];
    WriteSwitch(product, product.m_simplifiedInterface, in.useSimplifiedInterface);
    WriteSwitch(product, product.m_hideActivityMonitor, in.hideActivityMonitor);
}

void ApplyTaskControl(const ApplicationSettings::TaskControl& in, ProductSettings& product) {
    WriteSwitch(product, product.m_allowLocalTasks, in.allowLocalTasks);
    WriteSwitch(product, product.m_allowGroupTasksDisplay, in.allowGroupTasksDisplay);
    WriteSwitch(product, product.m_allowGroupTasksControl, in.allowGroupTasksControl);
}

void ApplyWarnings(const ApplicationSettings::Warnings& in, ProductWarnings& warnings) {
    ProductWarningFlags& f = warnings.m_flags;
    f.m_threatsUntreated = ToWord(in.threatsUntreated.value);
    f.m_rebootRequired = ToWord(in.rebootRequired.value);
    f.m_basesProblems = ToWord(in.basesProblems.value);
    f.m_protectionProblems = ToWord(in.protectionProblems.value);
    f.m_updatesAvailable = ToWord(in.updatesAvailable.value);
    f.m_value36 = 1;
    FlagWholeMember(warnings, f, in.basesProblems);
}

void ApplyBasesValidity(const ApplicationSettings::AvBasesValidity& in, ProductSettings& product) {
    WriteField(product, product.m_oldBasesPeriod, in.oldBasesPeriod.value, in.oldBasesPeriod);
    WriteField(product, product.m_veryOldBasesPeriod, in.veryOldBasesPeriod.value, in.veryOldBasesPeriod);
}

void ApplyBackgroundScan(const ApplicationSettings::BackgroundScan& in, ProductSettings& product) {
    WriteSwitch(product, product.m_idleScan, in.enableIdleScan);
}

void ApplyRemovableDrives(const ApplicationSettings::RemovableDrivesScan& in, ProductSettings& product) {
    const std::uint32_t mode = ConvertEnum(kDriveScanModeRules, in.onConnectScanAction.value);
    ProductRemovableDrivesScan& r = product.m_removableDrivesScan;
    r.m_scanMode = mode;
    r.m_sizeLimitEnabled = ToWord(in.driveMaxSizeLimit.enabled.value);
    r.m_showProgressBar = ToWord(in.showProgressBar.value);
    r.m_sizeLimit = in.driveMaxSizeLimit.size.value;
    r.m_disableStopping = ToWord(in.disableScanStopping.value);
    FlagWholeMember(product, r, in.driveMaxSizeLimit.enabled);
}

void ApplyStatusSettings(const ApplicationSettings::VraxStatusSettings& in, ProductSettings& product) {
    const auto& policy = in.statusForPolicyCompatibilityIssues;
    WriteField(product, product.m_policyCompatibilityStatus, ConvertEnum(kStatusRules, policy.value), policy);
    const auto& task = in.statusForTaskCompatibilityIssues;
    WriteField(product, product.m_taskCompatibilityStatus, ConvertEnum(kStatusRules, task.value), task);
}

void ApplyAdditionalAndCompatibility(const ApplicationSettings::Settings& in, ProductSettings& product) {
    WriteSwitch(product, product.m_upgradeWithoutReboot, in.additional.upgradeWithoutReboot);
    WriteSwitch(product, product.m_compatibleWithRemoteAdminTool, in.compatibility.compatibleWithRemoteAdminTool);
}

}  // namespace pex_settings_compatibility::app_settings
