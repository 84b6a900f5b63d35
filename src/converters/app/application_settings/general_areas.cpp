/*
 * Translates general application settings between the product's records and the compatible form,
 * in both directions. Most fields are pairs of member pointers in constant row tables, and the
 * same table drives the Read function through ReadRows and the Apply function through ApplyRows,
 * so a mapping is stated once. Values that a row cannot express are handled in code beside the row
 * call: the remote tools access, the battery pair, the four interface words and the last warning
 * flag. The functions keep no state; each works on the records it is given.
 */
#include "converters/app/application_settings/general_areas.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "bridge/enum_conversion.h"
#include "converters/app/application_settings/application_settings_rows.h"
#include "converters/app/application_settings/member_writes.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "schema/gen/schema/application.h"

// The enum has no enumerators but a fixed underlying type, so any 32-bit number is a valid value
// and enDriveScanMode{2} can be written in the rules. Those rules shift the numbers: product mode
// 2 pairs with compatible mode 1, and 3 with 2, so a cast between the two types would give the
// wrong mode.
enum enDriveScanMode : std::uint32_t {};
// The name is passed as a separate string, so renaming the enum does not change the text.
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
// Each number maps to itself, yet the rules are more than a cast: 3 finds no rule and is rejected,
// while a cast would carry it through as a status that the other side does not know.
constexpr ConversionRule<std::uint32_t, VraxStatus> kStatusRules[] = {{0, VraxStatus{0}}, {1, VraxStatus{1}}, {2, VraxStatus{2}}};

namespace as = ApplicationSettings;
using P = ProductSettings;

// The plain fields of each area as rows over the settings record, each with the flags of its own
// field; the fields of an area that stay code are said where they run.

// The remote-admin-tools access follows these rows.
constexpr FieldRows kOperatingModeAndSelfDefenceRows{
    CompatPartRows{&as::Settings::operatingMode,
                   FieldRows{SwitchRow{&as::OperatingMode::runAtSystemStartup, &P::m_runAtStartup}}},
    CompatPartRows{&as::Settings::selfDefense,
                   FieldRows{SwitchRow{&as::SelfDefense::enableSelfDefence, &P::m_selfDefence},
                             SwitchRow{&as::SelfDefense::undefendSystemProcesses, &P::m_undefendSystemProcesses},
                             SwitchRow{&as::SelfDefense::enableExternalManagement, &P::m_externalManagement}}},
};
// The battery-safe-mode pair comes before these rows.
constexpr FieldRows kPerformanceRows{
    SwitchRow{&as::Performance::useCpuLimitForScanningThreads, &P::m_cpuLimit},
    CopyRow{&as::Performance::cpuUpperLimit, &P::m_cpuUpperLimit},
};
// Both values are on or off and so use SwitchRow; numbers such as cpuUpperLimit use CopyRow.
constexpr FieldRows kDebugInformationRows{
    SwitchRow{&as::DebugInformation::enableDumpWriting, &P::m_dumpWriting},
    SwitchRow{&as::DebugInformation::enableSensitiveFilesProtection, &P::m_sensitiveFilesProtection},
};
// The local interface, joined from four words, comes before these rows.
constexpr FieldRows kUserInteractionRows{
    SwitchRow{&as::UserInteraction::useSimplifiedInterface, &P::m_simplifiedInterface},
    SwitchRow{&as::UserInteraction::hideActivityMonitor, &P::m_hideActivityMonitor},
};
// The periods are numbers, so they are copied as they stand; a SwitchRow would reduce them to on
// or off.
constexpr FieldRows kBasesValidityRows{
    CopyRow{&as::AvBasesValidity::oldBasesPeriod, &P::m_oldBasesPeriod},
    CopyRow{&as::AvBasesValidity::veryOldBasesPeriod, &P::m_veryOldBasesPeriod},
};
// The member pointers start at TaskControl, so these rows run on the area itself. Tables whose
// pointers start at Settings, such as kOperatingModeAndSelfDefenceRows, step down with
// CompatPartRows and need the whole settings object.
constexpr FieldRows kTaskControlRows{
    SwitchRow{&as::TaskControl::allowLocalTasks, &P::m_allowLocalTasks},
    SwitchRow{&as::TaskControl::allowGroupTasksDisplay, &P::m_allowGroupTasksDisplay},
    SwitchRow{&as::TaskControl::allowGroupTasksControl, &P::m_allowGroupTasksControl},
};
constexpr FieldRows kBackgroundScanRows{
    SwitchRow{&as::BackgroundScan::enableIdleScan, &P::m_idleScan},
};
// Both statuses share one rule table, which is used for reading and for applying.
constexpr FieldRows kStatusRows{
    EnumRow{&as::VraxStatusSettings::statusForPolicyCompatibilityIssues, &P::m_policyCompatibilityStatus, kStatusRules},
    EnumRow{&as::VraxStatusSettings::statusForTaskCompatibilityIssues, &P::m_taskCompatibilityStatus, kStatusRules},
};
// The warning flags have no bitmaps: every warning reads the flags of the whole flag record,
// which takes those of basesProblems. Its last flag, without a compatible field, is set after.
using WarningFlags = ProductWarningFlags;
// LeafRows steps into m_flags and treats it as one member. The lambda selects the compatible value
// whose flags stand for that member, so flags set on threatsUntreated alone are not carried over.
// Its explicit reference return type matters: without it the lambda would return a copy of the
// value.
constexpr FieldRows kWarningRows{
    LeafRows{&ProductWarnings::m_flags,
                    FieldRows{SwitchRow{&as::Warnings::threatsUntreated, &WarningFlags::m_threatsUntreated},
                              SwitchRow{&as::Warnings::rebootRequired, &WarningFlags::m_rebootRequired},
                              SwitchRow{&as::Warnings::basesProblems, &WarningFlags::m_basesProblems},
                              SwitchRow{&as::Warnings::protectionProblems, &WarningFlags::m_protectionProblems},
                              SwitchRow{&as::Warnings::updatesAvailable, &WarningFlags::m_updatesAvailable}},
                    WholeMemberFlags{[](const as::Warnings& in) -> const PolicyValue<bool_t>& { return in.basesProblems; }}},
};
// The removable drives' record has no bitmaps either: every field reads the flags of the whole
// member, which takes those of driveMaxSizeLimit.enabled; its last value is kept. The scan mode
// comes first, so a mode without a product mode fails the apply before a value is written.
using Drives = as::RemovableDrivesScan;
using DrivesRecord = ProductRemovableDrivesScan;
using DriveLimit = as::RemovableDriveSizeLimit;
// The compatible side nests the limit in driveMaxSizeLimit while the product record is flat, so
// the inner CompatPartRows steps down on the compatible side alone: driveMaxSizeLimit.size pairs
// with m_sizeLimit. Keep the EnumRow first when adding rows, as the early failure depends on it.
constexpr FieldRows kRemovableDrivesRows{
    LeafRows{
        &P::m_removableDrivesScan,
        FieldRows{EnumRow{&Drives::onConnectScanAction, &DrivesRecord::m_scanMode, kDriveScanModeRules},
                  CompatPartRows{&Drives::driveMaxSizeLimit,
                                 FieldRows{SwitchRow{&DriveLimit::enabled, &DrivesRecord::m_sizeLimitEnabled},
                                           CopyRow{&DriveLimit::size, &DrivesRecord::m_sizeLimit}}},
                  SwitchRow{&Drives::showProgressBar, &DrivesRecord::m_showProgressBar},
                  SwitchRow{&Drives::disableScanStopping, &DrivesRecord::m_disableStopping}},
        WholeMemberFlags{[](const Drives& in) -> const PolicyValue<bool_t>& { return in.driveMaxSizeLimit.enabled; }}},
};
// Two areas with one field each share a table, so the functions using it take the whole Settings
// object.
constexpr FieldRows kAdditionalAndCompatibilityRows{
    CompatPartRows{&as::Settings::additional,
                   FieldRows{SwitchRow{&as::Additional::upgradeWithoutReboot, &P::m_upgradeWithoutReboot}}},
    CompatPartRows{&as::Settings::compatibility,
                   FieldRows{SwitchRow{&as::Compatibility::compatibleWithRemoteAdminTool,
                                       &P::m_compatibleWithRemoteAdminTool}}},
};

}  // namespace

// Fills two areas, operatingMode and selfDefense, hence the whole Settings object as output. The
// access field has no row and is set by hand: a stored value of 1 still comes out as false, with
// the flags of the stored field.
void ReadOperatingModeAndSelfDefence(const ProductSettings& product, ApplicationSettings::Settings& out) {
    ReadRows(kOperatingModeAndSelfDefenceRows, RecordFields(product), out);
    // Only the flags travel: the access itself is never reported as granted.
    out.selfDefense.allowAccessForRemoteAdminTools = ReadFlagged(product, product.m_remoteAdminToolsAccess, false);
}

// Element 0 of the battery pair is the switch and element 1 its number. A stored pair {1, 30}
// reads as on, and the 30 is not reported.
void ReadPerformance(const ProductSettings& product, ApplicationSettings::Performance& out) {
    // The pair's number is not part of the compatible switch.
    out.enableBatterySafeMode = ReadFlagged(product, product.m_batterySafeMode, product.m_batterySafeMode[0] != 0);
    ReadRows(kPerformanceRows, RecordFields(product), out);
}

void ReadDebugInformation(const ProductSettings& product, ApplicationSettings::DebugInformation& out) {
    ReadRows(kDebugInformationRows, RecordFields(product), out);
}

void ReadUserInteraction(const ProductSettings& product, ApplicationSettings::UserInteraction& out) {
    // Any non-zero word counts as on, so 0, 0, 1, 0 reads as on although the first word is off.
    // Looking at the first word alone would report the interface as off.
    const bool local = product.m_localInterface != 0 || product.m_localInterface2 != 0 ||
                       product.m_localInterface3 != 0 || product.m_localInterface4 != 0;
    // The value comes from all four words but the flags from the first, so differing flags on the
    // other three do not show in the result.
    out.enableLocalInterface = ReadFlagged(product, product.m_localInterface, local);
    ReadRows(kUserInteractionRows, RecordFields(product), out);
}

// Takes the separate warnings record, not ProductSettings, because the row table starts at its
// m_flags member. The last flag, m_value36, has no row and is not reported.
void ReadWarnings(const ProductWarnings& warnings, ApplicationSettings::Warnings& out) {
    ReadRows(kWarningRows, RecordFields(warnings), out);
}

void ReadBasesValidity(const ProductSettings& product, ApplicationSettings::AvBasesValidity& out) {
    ReadRows(kBasesValidityRows, RecordFields(product), out);
}

void ReadTaskControl(const ProductSettings& product, ApplicationSettings::TaskControl& out) {
    ReadRows(kTaskControlRows, RecordFields(product), out);
}

void ReadBackgroundScan(const ProductSettings& product, ApplicationSettings::BackgroundScan& out) {
    ReadRows(kBackgroundScanRows, RecordFields(product), out);
}

// The rules run from product to compatible here: a stored scan mode of 3 comes out as 2.
void ReadRemovableDrives(const ProductSettings& product, ApplicationSettings::RemovableDrivesScan& out) {
    ReadRows(kRemovableDrivesRows, RecordFields(product), out);
}

void ReadStatusSettings(const ProductSettings& product, ApplicationSettings::VraxStatusSettings& out) {
    ReadRows(kStatusRows, RecordFields(product), out);
}

void ReadAdditionalAndCompatibility(const ProductSettings& product, ApplicationSettings::Settings& out) {
    ReadRows(kAdditionalAndCompatibilityRows, RecordFields(product), out);
}

// Covers in one call what two functions read, so it needs the whole Settings object: operatingMode
// and selfDefense through the first table, then performance.
void ApplyOperatingModeAndPerformance(const ApplicationSettings::Settings& in, ProductSettings& product) {
    ApplyRows(kOperatingModeAndSelfDefenceRows, in, RecordFieldsToWrite(product));
    // Access for remote administration tools is never granted from outside.
    WriteField(product, product.m_remoteAdminToolsAccess, 0u, in.selfDefense.allowAccessForRemoteAdminTools);
    const ApplicationSettings::Performance& perf = in.performance;
    // The compatible switch has no place for the pair's number, so the stored one is passed back
    // in. Turning the switch on changes {0, 30} to {1, 30}; a constant in its place would lose the
    // 30.
    WritePair(product, product.m_batterySafeMode, perf.enableBatterySafeMode.value, product.m_batterySafeMode[1],
              perf.enableBatterySafeMode);
    ApplyRows(kPerformanceRows, perf, RecordFieldsToWrite(product));
}

void ApplyDebugInformation(const ApplicationSettings::DebugInformation& in, ProductSettings& product) {
    ApplyRows(kDebugInformationRows, in, RecordFieldsToWrite(product));
}

void ApplyUserInteraction(const ApplicationSettings::UserInteraction& in, ProductSettings& product) {
    // The read joins the four words with a logical or, so it cannot show which of them are on:
    // while the switch reads as it did, each word stays as stored (their flags are written).
    std::uint32_t* const words[] = {&product.m_localInterface, &product.m_localInterface2,
                                    &product.m_localInterface3, &product.m_localInterface4};
    // The stored words must be saved before the first WriteSwitch overwrites them. The bound
    // follows the pointer array, but the four writes below and the condition in
    // ReadUserInteraction name the words one by one, so another word would have to be added there
    // too.
    std::uint32_t stored[std::size(words)];
    bool wasOn = false;
    for (std::size_t i = 0; i < std::size(words); ++i) {
        stored[i] = *words[i];
        wasOn = wasOn || stored[i] != 0;
    }
    // Each of the four words is written with the same compatible switch, which gives all of them
    // its value and its flags. The values may be put back below; the flags stay.
    WriteSwitch(product, product.m_localInterface, in.enableLocalInterface);
    WriteSwitch(product, product.m_localInterface3, in.enableLocalInterface);
    WriteSwitch(product, product.m_localInterface4, in.enableLocalInterface);
    WriteSwitch(product, product.m_localInterface2, in.enableLocalInterface);
    // With words 0, 1, 0, 0 and the switch on, the writes give 1, 1, 1, 1 and this restores 0, 1,
    // 0, 0; without it, applying an unchanged reading would turn on three more words. With the
    // switch off the comparison fails and all four stay 0. The cast makes any non-zero value count
    // as on, as it does for wasOn.
    if (static_cast<bool>(in.enableLocalInterface.value) == wasOn)
        for (std::size_t i = 0; i < std::size(words); ++i) *words[i] = stored[i];
    ApplyRows(kUserInteractionRows, in, RecordFieldsToWrite(product));
}

void ApplyTaskControl(const ApplicationSettings::TaskControl& in, ProductSettings& product) {
    ApplyRows(kTaskControlRows, in, RecordFieldsToWrite(product));
}

void ApplyWarnings(const ApplicationSettings::Warnings& in, ProductWarnings& warnings) {
    // The five warnings and the flags of the whole member are written here; the line after it
    // needs no flags of its own.
    ApplyRows(kWarningRows, in, RecordFieldsToWrite(warnings));
    // A plain assignment, made whatever the five warnings say, so the flag ends as 1 even when all
    // of them are off.
    warnings.m_flags.m_value36 = 1;
}

void ApplyBasesValidity(const ApplicationSettings::AvBasesValidity& in, ProductSettings& product) {
    ApplyRows(kBasesValidityRows, in, RecordFieldsToWrite(product));
}

void ApplyBackgroundScan(const ApplicationSettings::BackgroundScan& in, ProductSettings& product) {
    ApplyRows(kBackgroundScanRows, in, RecordFieldsToWrite(product));
}

// The rules run from compatible to product here: mode 1 is stored as 2 and mode 2 as 3. Product
// mode 1 is in no rule, so it cannot be written.
void ApplyRemovableDrives(const ApplicationSettings::RemovableDrivesScan& in, ProductSettings& product) {
    ApplyRows(kRemovableDrivesRows, in, RecordFieldsToWrite(product));
}

// Statuses 0, 1 and 2 are stored unchanged; 3 has no rule and fails.
void ApplyStatusSettings(const ApplicationSettings::VraxStatusSettings& in, ProductSettings& product) {
    ApplyRows(kStatusRows, in, RecordFieldsToWrite(product));
}

// Writes one switch from each of the two areas, additional and compatibility; the rest of the
// settings object is not used.
void ApplyAdditionalAndCompatibility(const ApplicationSettings::Settings& in, ProductSettings& product) {
    ApplyRows(kAdditionalAndCompatibilityRows, in, RecordFieldsToWrite(product));
}

}  // namespace pex_settings_compatibility::app_settings
