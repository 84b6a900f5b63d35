/*
 * Converts an installation change between the settings and the product record, where a component's
 * state is one bit in an install mask and one in a remove mask. Tables of rows pair components
 * with bits, and the same loops run them over three groups, each with its own masks. Reading and
 * applying both take the record twice: first for the bulk of the features, the password record and
 * the plain rows, then for two more switches and the NDR features. Applying writes in place, so a
 * failure midway leaves the earlier writes in the record.
 */
#include "converters/tasks/modify_installation_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "product/tasks/agent_task_records.h"
#include "schema/gen/schema/application_web_control.h"
#include "schema/gen/schema/device_control.h"
#include "schema/gen/schema/edr.h"
#include "schema/gen/schema/encryption.h"
#include "schema/gen/schema/integrity_monitoring.h"
#include "schema/gen/schema/network_protection.h"
#include "schema/gen/schema/tasks.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

using Features = ModifyInstallation::ProductFeatures;
using Action = ModifyInstallation::ActionType;

constexpr char kSourceFile[] = "modify_installation_settings_converter";
constexpr char kProfile[] = "ModifyInstallation";
// Each of the four record lookups hands its own value to ZUL_CHECK_AT, so a failed check tells
// which pass of reading or applying it came from.
constexpr std::int32_t kReadLine = 196;
constexpr std::int32_t kReadAgainLine = 228;
constexpr std::int32_t kApplyLine = 250;
constexpr std::int32_t kApplyAgainLine = 290;

constexpr std::uint32_t kRemove = 0xffffffffu;
constexpr std::uint32_t kInstall = 1;

// One feature: a switch (installed or not) or an action (install, remove, leave), and its bit.
struct FeatureRow {
    // Exactly one of the two member pointers is set, by B or by A. ReadFeature and WriteFeature
    // test feature alone, so a row with both null would be undefined behaviour.
    PolicyValue<bool_t> Features::*feature;
    PolicyValue<Action> Features::*action;
    std::uint32_t bit;
};
constexpr FeatureRow B(PolicyValue<bool_t> Features::*feature, std::uint32_t bit) { return {feature, nullptr, bit}; }
constexpr FeatureRow A(PolicyValue<Action> Features::*action, std::uint32_t bit) { return {nullptr, action, bit}; }

// In the order they are written; the last write of a group decides its mask fields' flags.
// ProactiveDefense and MDR have no bit; FileIntegrityMonitor only reads SystemIntegrityMonitor's.
constexpr FeatureRow kFeatures[] = {
    B(&Features::AntiApt, 25),
    B(&Features::StandaloneVEMO, 33),
    B(&Features::StandaloneMDR, 34),
    B(&Features::Antispam, 11),
    B(&Features::ApplicationControl, 14),
    B(&Features::BadUsbAttackPrevention, 24),
    A(&Features::AntiCryptor, 51),
    B(&Features::BehaviorDetection, 16),
    B(&Features::BitlockerDiskEncryption, 23),
    B(&Features::CoreAndAnvivirusScanner, 1),
    B(&Features::CriticalAreasScanTask, 19),
    B(&Features::DeviceControl, 13),
    B(&Features::EdrCalivar, 7),
    B(&Features::EdrZorvexCloud, 29),
    B(&Features::ExploitPrevention, 5),
    B(&Features::FileEncryption, 21),
    B(&Features::FileThreatProtection, 2),
    B(&Features::Firewall, 9),
    B(&Features::FullScanTask, 18),
    B(&Features::HostIntrusionPrevention, 8),
    B(&Features::TervaluneDiskEncryption, 22),
    B(&Features::PexConnector, 15),
    B(&Features::MailThreatProtection, 3),
    B(&Features::NetworkThreatProtection, 10),
    B(&Features::RemediationEngine, 6),
    B(&Features::Sandbox, 27),
    B(&Features::Updater, 20),
    B(&Features::WebControl, 12),
    B(&Features::WebThreatProtection, 4),
    B(&Features::WholeProduct, 0),
    A(&Features::AmsiIoav, 17),
    A(&Features::AdaptiveAnomaliesControl, 30),
    A(&Features::LogInspector, 32),
    A(&Features::SiemTelemetry, 36),
    A(&Features::StandaloneSiemTelemetry, 44),
    A(&Features::SystemIntegrityMonitor, 35),
    A(&Features::MDRFull, 37),
};
// WriteFeature never runs over this table, so a FileIntegrityMonitor value in the applied settings
// has no effect. Moved into kFeatures, it would give bit 35 two writers, and the later row would
// win.
constexpr FeatureRow kReadOnlyFeatures[] = {A(&Features::FileIntegrityMonitor, 35)};
// Written after the switches and texts of the task, group by group.
constexpr FeatureRow kNdrFeatures[] = {A(&Features::NDR, 43), A(&Features::StandaloneNDR, 42)};

// The two mask fields of one group.
struct MaskPair {
    std::uint64_t ProductModifyInstallationTask::*install;
    std::uint64_t ProductModifyInstallationTask::*remove;
};
struct Group {
    Features ModifyInstallation::Settings::*features;
    MaskPair masks;
};
constexpr Group kGroups[] = {
    {&ModifyInstallation::Settings::productFeatures,
     {&ProductModifyInstallationTask::m_installMask1, &ProductModifyInstallationTask::m_removeMask1}},
    {&ModifyInstallation::Settings::productFeaturesWorkstation,
     {&ProductModifyInstallationTask::m_installMask2, &ProductModifyInstallationTask::m_removeMask2}},
    {&ModifyInstallation::Settings::productFeaturesServer,
     {&ProductModifyInstallationTask::m_installMask3, &ProductModifyInstallationTask::m_removeMask3}},
};

// The one is 64 bits wide because the tables go up to bit 51, and shifting a 32-bit one by 32 or
// more is undefined. For the same reason a row's bit must stay below 64.
constexpr std::uint64_t Bit(std::uint32_t bit) { return std::uint64_t{1} << bit; }

// A switch looks at the install mask alone; an action looks at both, and the remove bit wins. For
// AntiCryptor, bit 51 set in both masks gives 0xffffffff, set only in the install mask gives 1,
// and set in neither gives 0. The flags come from the install mask even when the remove mask
// decides the action.
void ReadFeature(const ProductModifyInstallationTask& s, const MaskPair& masks, const FeatureRow& row, Features& out) {
    const std::uint64_t& install = s.*masks.install;
    const bool installed = (install & Bit(row.bit)) != 0;
    if (row.feature) {
        out.*row.feature = ReadFlagged(s, install, static_cast<bool_t>(installed));
        return;
    }
    const bool removed = ((s.*masks.remove) & Bit(row.bit)) != 0;
    const std::uint32_t action = removed ? kRemove : (installed ? kInstall : 0u);
    out.*row.action = ReadFlagged(s, install, Action{action});
}

// Changes one bit and writes the whole mask back, keeping the other features' bits: mask 5 with
// bit 1 set becomes 7, with bit 0 cleared 4. The flags, however, belong to the whole mask, so each
// call replaces those of the feature before.
template <class T>
void WriteMask(ProductModifyInstallationTask& s, std::uint64_t& mask, std::uint32_t bit, bool set,
               const PolicyValue<T>& flagsFrom) {
    WriteField(s, mask, set ? (mask | Bit(bit)) : (mask & ~Bit(bit)), flagsFrom);
}

void WriteFeature(ProductModifyInstallationTask& s, const MaskPair& masks, const FeatureRow& row, const Features& in) {
    if (row.feature) {
        const PolicyValue<bool_t>& value = in.*row.feature;
        WriteMask(s, s.*masks.install, row.bit, value.value, value);
        // Cleared whether the switch is on or off, so a switch that is off leaves neither bit set.
        // In the first group this also undoes the bit that the all-ones start put there.
        WriteMask(s, s.*masks.remove, row.bit, false, value);
        return;
    }
    const PolicyValue<Action>& value = in.*row.action;
    const auto action = static_cast<std::uint32_t>(value.value);
    // The two comparisons cannot both hold, so a write never leaves both bits set. An action of 2
    // would clear both and read back as 0.
    WriteMask(s, s.*masks.install, row.bit, action == kInstall, value);
    WriteMask(s, s.*masks.remove, row.bit, action == kRemove, value);
}

// The switches and the exclusions text. The features (bits of shared mask words, written in their
// own order) and the password record (one field whose five values share its flags, replaced
// whole) are code beside the rows. Switch 1 stands first: the apply writes it before the others.
using InstallSettings = ModifyInstallation::Settings;
using InstallRecord = ProductModifyInstallationTask;
constexpr FieldRows kRows{
    SwitchRow{&InstallSettings::checkIncompatibleApplications, &InstallRecord::m_checkIncompatibleApplications},
    SwitchRow{&InstallSettings::removeIncompatibleApplications, &InstallRecord::m_removeIncompatibleApplications},
    SwitchRow{&InstallSettings::useBiosSensorIdForGuestOS, &InstallRecord::m_useBiosSensorIdForGuestOS},
    SwitchRow{&InstallSettings::standaloneMode, &InstallRecord::m_standaloneMode},
    TextRow{&InstallSettings::exclusionsCrypted, &InstallRecord::m_exclusions},
};
// Switches 5 and 6, read and written through the profile taken again.
constexpr FieldRows kAgainRows{
    SwitchRow{&InstallSettings::lightAgentMode, &InstallRecord::m_lightAgentMode},
    SwitchRow{&InstallSettings::vdiMode, &InstallRecord::m_vdiMode},
};

// The const storage selects the reading access. A cast that yields null fails the check before the
// record is dereferenced, and line tells the two calls apart.
const ProductModifyInstallationTask& ReadRecord(const ISettingsStorage& reader, std::int32_t line) {
    const auto* record = tessel::RecordCast<ProductModifyInstallationTask>(
        static_cast<const zul::SerializableObject*>(reader[zul::string8_t(kProfile)].m_data.settings()));
    ZUL_CHECK_AT(kSourceFile, line, record != nullptr);
    return *record;
}
ProductModifyInstallationTask& WriteRecord(ISettingsStorage& storage, std::int32_t line) {
    auto* record = tessel::RecordCast<ProductModifyInstallationTask>(storage[zul::string8_t(kProfile)].m_data.settings());
    ZUL_CHECK_AT(kSourceFile, line, record != nullptr);
    return *record;
}

}  // namespace

ModifyInstallation::Settings ModifyInstallationSettingsConverterQor::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const ProductModifyInstallationTask& s = ReadRecord(reader, kReadLine);
    Settings out{};
    for (const Group& group : kGroups) {
        for (const FeatureRow& row : kFeatures) ReadFeature(s, group.masks, row, out.*group.features);
        for (const FeatureRow& row : kReadOnlyFeatures) ReadFeature(s, group.masks, row, out.*group.features);
    }
    const ProductInstallPasswordProtection& p = s.m_passwordProtection;
    ModifyInstallation::PasswordProtectionSettings& password = out.passwordProtectionSettings;
    // The password record is one field: its five values share its flags.
    password.usePasswordProtection =
        ReadFlagged(s, s.m_passwordProtection, static_cast<bool_t>(p.m_usePassword != 0));
    password.login = ReadFlagged(s, s.m_passwordProtection, ToString16(p.m_login));
    password.encryptedPassword = ReadFlagged(s, s.m_passwordProtection, ToString16(p.m_password));
    password.useUnlockPassword =
        ReadFlagged(s, s.m_passwordProtection, static_cast<bool_t>(p.m_useUnlockPassword != 0));
    password.encryptedUnlockPassword = ReadFlagged(s, s.m_passwordProtection, ToString16(p.m_unlockPassword));
    ReadRows(kRows, RecordFields(s), out);

    const ProductModifyInstallationTask& again = ReadRecord(reader, kReadAgainLine);
    ReadRows(kAgainRows, RecordFields(again), out);
    for (const Group& group : kGroups) {
        for (const FeatureRow& row : kNdrFeatures) ReadFeature(again, group.masks, row, out.*group.features);
    }
    return out;
}

void ModifyInstallationSettingsConverterQor::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    ProductModifyInstallationTask& s = WriteRecord(storage, kApplyLine);
    // Only the first group starts from fixed masks; the rows then set or clear their own bits. Bit
    // 26 is in no table, so it stays set in m_removeMask1, while the other two groups keep
    // whatever the record held there. The reset must precede every WriteFeature call, or it would
    // wipe bits already written.
    s.m_installMask1 = 0;
    s.m_removeMask1 = ~std::uint64_t{0};
    for (const Group& group : kGroups) {
        for (const FeatureRow& row : kFeatures) WriteFeature(s, group.masks, row, in.*group.features);
    }

    const ModifyInstallation::PasswordProtectionSettings& password = in.passwordProtectionSettings;
    // Filled apart from the record, so a failure while assigning a text leaves the stored password
    // record as it was, though the masks are already changed.
    ProductInstallPasswordProtection fresh;
    fresh.m_usePassword = ToWord(password.usePasswordProtection.value);
    AssignText(fresh.m_login, password.login.value, fresh);
    AssignText(fresh.m_password, password.encryptedPassword.value, fresh);
    fresh.m_useUnlockPassword = ToWord(password.useUnlockPassword.value);
    AssignText(fresh.m_unlockPassword, password.encryptedUnlockPassword.value, fresh);
    ThrowIfFailed(ProductInstallPasswordProtection::CopyFields(s.m_passwordProtection, fresh));
    // One field holds one set of flags, and usePasswordProtection supplies it. Flags given on the
    // other four values are dropped: a locked login beside an unlocked switch reads back unlocked.
    SetFlags(s, s.m_passwordProtection, password.usePasswordProtection);

    ApplyRows(kRows, in, RecordFieldsToWrite(s));

    ProductModifyInstallationTask& again = WriteRecord(storage, kApplyAgainLine);
    ApplyRows(kAgainRows, in, RecordFieldsToWrite(again));
    // StandaloneNDR is the last row written, so its flags end up on both masks of each group, and
    // every feature of the group then reads with them. Until this loop runs, bits 42 and 43 are
    // still set in m_removeMask1 from the reset.
    for (const Group& group : kGroups) {
        for (const FeatureRow& row : kNdrFeatures) WriteFeature(again, group.masks, row, in.*group.features);
    }
}

}  // namespace pex_settings_compatibility
