/*
 * Carries exclusion settings between the compatible structure and three profiles of a settings
 * storage, with a read and an apply function for each part. Each function first gets its profile's
 * record through a checked lookup, then converts the members. For the trusted zone, applying
 * builds each list outside the profile, consulting the exclusions or applications still stored
 * there, then swaps it in and sets its flags. Group lists are merged per scope on reading, written
 * to both group members of the scope on applying, and pruned last, once the lists they serve are
 * in place.
 */
#include "converters/app/trusted_zone/trusted_zone_profiles.h"

#include "bridge/ts_zul_conversion.h"
#include "converters/app/trusted_zone/edr_exclusion_rules.h"
#include "converters/app/trusted_zone/exclusion_groups.h"
#include "converters/app/trusted_zone/scan_exclusions.h"
#include "converters/app/trusted_zone/trusted_applications.h"
#include "converters/app/trusted_zone/trusted_zone_fields.h"
#include "converters/app/trusted_zone/trusted_zone_text.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/trusted_zone.h"

namespace pex_settings_compatibility::trusted_zone {
namespace {

constexpr char kSettingsHelper[] = "compatibility_layer/settings_helper";

const char kTrustedZoneProfile[] = "TrustedZoneTask";
const char kApplicationManagerProfile[] = "ApplicationManager";
const char kProductProfile[] = "Product";

// One row of the threat-category table: a category and its bit of the threat-category mask.
struct ThreatCategory {
    // Points into the ThreatsSettings the table was made from, so a table must not outlive it.
    PolicyValue<bool_t>* value;
    std::uint32_t bit;
};
// The struct lets the rows be returned by value, which a bare array cannot be.
struct ThreatCategoryTable {
    ThreatCategory rows[6];
};

// In the order in which the mask is read and written: the mask's flags end as the last row's.
ThreatCategoryTable GetThreatCategoryTable(ExclusionsSettings::ThreatsSettings& threats) {
    // Each bit belongs to one row. A mask of 5 (4 + 1) reads as maliciousTools and virusesAndWorms
    // on and the other four off.
    return {{{&threats.trojans, 2},
             {&threats.virusesAndWorms, 1},
             {&threats.maliciousTools, 4},
             {&threats.adware, 8},
             {&threats.autoDialers, 16},
             {&threats.other, 32}}};
}

constexpr std::uint32_t kPackedFiles = 1;
constexpr std::uint32_t kMultiPackedFiles = 2;

// The profile is looked up only after HasProfile has confirmed it. The two line arguments are
// passed on to the checks as the positions they report.
template <class Record>
const Record& SettingsForReading(const ISettingsStorage& storage, const char* profile, std::int32_t profileLine,
                                 std::int32_t recordLine) {
    const zul::string8_t name(profile);
    ZUL_CHECK_AT(kListsSource, profileLine, storage.HasProfile(name));
    const zul::SerializableObject* settings = storage[name].m_data.settings();
    // The cast below is valid only because of this check: the settings object must exist and be
    // based on the record type asked for.
    ZUL_CHECK_AT(kSettingsHelper, recordLine, settings != nullptr && settings->isBasedOn(Record::kSerId));
    return *reinterpret_cast<const Record*>(settings);
}

// As SettingsForReading, but the reference leads into the storage itself, so every write through
// it changes the profile at once.
template <class Record>
Record& SettingsForModification(ISettingsStorage& storage, const char* profile, std::int32_t profileLine,
                                std::int32_t recordLine) {
    const zul::string8_t name(profile);
    ZUL_CHECK_AT(kListsSource, profileLine, storage.HasProfile(name));
    zul::SerializableObject* settings = storage[name].m_data.settings();
    ZUL_CHECK_AT(kSettingsHelper, recordLine, settings != nullptr && settings->isBasedOn(Record::kSerId));
    return *reinterpret_cast<Record*>(settings);
}

// Any nonzero byte reads as true, and AssignSwitchField writes true as 1, so a stored 2 comes back
// as 1. The flags are looked up by the member's address, so member must be the field inside record
// and not a copy of it.
template <class Record, class Member>
PolicyValue<bool_t> ReadSwitch(const Record& record, const Member& member) {
    return {member != 0, ts_zul::IsFieldMandatory(record, &member), ts_zul::IsFieldLocked(record, &member)};
}

}  // namespace

void ReadTrustedZoneTask(const ISettingsStorage& storage, ExclusionsSettings::Settings& settings) {
    const TrustedZoneSettings& profile = SettingsForReading<TrustedZoneSettings>(storage, kTrustedZoneProfile, 101, 40);

    // Whatever settings held is dropped here, so anything else read into the same object has to
    // come after this call. The lookup above comes first: when it fails, settings is still
    // untouched.
    settings = ExclusionsSettings::Settings();
    ExclusionsSettings::ThreatsSettings& threats = settings.threats;
    ExclusionsSettings::ScanExclusionsAndTrustedZoneSettings& zone = settings.scanExclusionsAndTrustedZone;

    const bool packersMandatory = ts_zul::IsFieldMandatory(profile, &profile.m_packers);
    const bool packersLocked = ts_zul::IsFieldLocked(profile, &profile.m_packers);
    // Both switches live in one field and so share its flags. A value of 2 turns on
    // multiPackedFiles alone, 3 turns on both.
    threats.packedFiles = {(profile.m_packers & kPackedFiles) != 0, packersMandatory, packersLocked};
    threats.multiPackedFiles = {(profile.m_packers & kMultiPackedFiles) != 0, packersMandatory, packersLocked};
    const bool categoriesMandatory = ts_zul::IsFieldMandatory(profile, &profile.m_threatCategories);
    const bool categoriesLocked = ts_zul::IsFieldLocked(profile, &profile.m_threatCategories);
    for (const ThreatCategory& row : GetThreatCategoryTable(threats).rows) {
        *row.value = {(profile.m_threatCategories & row.bit) != 0, categoriesMandatory, categoriesLocked};
    }

    zone.scanExclusions = GetScanExclusions(profile, profile.m_scanExclusions, false);
    zone.allowUseLocalScanExclusions = ReadSwitch(profile, profile.m_allowLocalScanExclusions);
    // The switch must be read before this line: when local exclusions are not allowed, the local
    // list is converted as disabled. The local applications below depend on their own switch in
    // the same way.
    zone.localScanExclusions =
        GetScanExclusions(profile, profile.m_localScanExclusions, !zone.allowUseLocalScanExclusions.value);
    zone.trustedApplications = GetTrustedApplications(profile, profile.m_trustedApplications, false);
    zone.allowUseLocalTrustedApps = ReadSwitch(profile, profile.m_allowLocalTrustedApplications);
    zone.localTrustedApplications =
        GetTrustedApplications(profile, profile.m_localTrustedApplications, !zone.allowUseLocalTrustedApps.value);

    // The groups are merged into copies of the group lists, never into the profile; the flags
    // stay those of the scan exclusions' group list.
    cVector<TrustedZoneExclusionGroup> groups;
    // The copy can fail for want of memory; the check then ends the reading instead of going on
    // with a partial list.
    CheckRecordOperation(groups.assign(profile.m_scanExclusionGroups), __LINE__);
    MergeExclusionGroups(groups, profile.m_trustedApplicationGroups);
    zone.exclusionGroups = GetExclusionGroups(profile, profile.m_scanExclusionGroups, groups);
    CheckRecordOperation(groups.assign(profile.m_localScanExclusionGroups), __LINE__);
    MergeExclusionGroups(groups, profile.m_localTrustedApplicationGroups);
    zone.localExclusionGroups = GetExclusionGroups(profile, profile.m_localScanExclusionGroups, groups);

    // Splitting comes after the whole list has been read. It shortens trustedApplications in place
    // and reorders it, so nothing may rely on element positions from before this step.
    zone.trustedApplicationsWithHash = SplitTrustedApplicationsWithHash(zone.trustedApplications);
    zone.localTrustedApplicationsWithHash = SplitTrustedApplicationsWithHash(zone.localTrustedApplications);
}

// Members are replaced one after another in the live profile. An exception partway leaves the
// earlier ones in their new state, as nothing here rolls them back.
void ApplyTrustedZoneTask(const ExclusionsSettings::Settings& settings, ISettingsStorage& storage) {
    TrustedZoneSettings& profile = SettingsForModification<TrustedZoneSettings>(storage, kTrustedZoneProfile, 151, 40);
    // The table walks a structure it may point into; the settings are not changed.
    ExclusionsSettings::ThreatsSettings threats = settings.threats;
    const ExclusionsSettings::ScanExclusionsAndTrustedZoneSettings& zone = settings.scanExclusionsAndTrustedZone;

    for (const ThreatCategory& row : GetThreatCategoryTable(threats).rows) {
        ts_zul::SetFieldMandatory(profile.object(), &profile.m_threatCategories, row.value->mandatory);
        ts_zul::SetFieldLocked(profile.object(), &profile.m_threatCategories, row.value->locked);
        if (row.value->value) {
            // Only the row's own bit changes, so bits outside the table survive: a mask of 65 with
            // all six categories off becomes 64.
            profile.m_threatCategories |= row.bit;
        } else {
            profile.m_threatCategories &= ~row.bit;
        }
    }
    // Unlike the category mask, this one is built anew from its two switches: both on gives 3,
    // both off gives 0, whatever was stored before.
    profile.m_packers =
        (threats.multiPackedFiles.value ? kMultiPackedFiles : 0) | (threats.packedFiles.value ? kPackedFiles : 0);
    // One field can carry one pair of flags; those of packedFiles are used, and those of
    // multiPackedFiles are not written.
    SetMemberFlags(profile, profile.m_packers, threats.packedFiles.mandatory, threats.packedFiles.locked);

    // Each list is built whole before its member is replaced.
    cVector<TrustedZoneExclusion> exclusions;
    // The stored list is consulted while it is still in the profile, so this must run before the
    // swap on the next line.
    MakeProductScanExclusions(zone.scanExclusions, false, exclusions, &profile.m_scanExclusions);
    MoveListIntoField(profile, profile.m_scanExclusions, exclusions, zone.scanExclusions.mandatory,
                    zone.scanExclusions.locked);
    const PolicyValue<bool_t>& allowLocalExclusions = zone.allowUseLocalScanExclusions;
    AssignSwitchField(profile, profile.m_allowLocalScanExclusions, allowLocalExclusions.value,
                      allowLocalExclusions.mandatory, allowLocalExclusions.locked);
    // After the swap above, exclusions holds the former global elements. Using it again relies on
    // MakeProductScanExclusions starting its output afresh. The disabled state must come from the
    // same switch that was just written, since the next reading interprets the list by it.
    MakeProductScanExclusions(zone.localScanExclusions, !allowLocalExclusions.value, exclusions,
                              &profile.m_localScanExclusions);
    MoveListIntoField(profile, profile.m_localScanExclusions, exclusions, zone.localScanExclusions.mandatory,
                    zone.localScanExclusions.locked);

    cVector<TrustedZoneExclusionGroup> groups;
    // The full group list goes in first; groups that end up unused are taken out at the end of the
    // function.
    MakeProductExclusionGroups(zone.exclusionGroups, groups);
    MoveListIntoField(profile, profile.m_scanExclusionGroups, groups, zone.exclusionGroups.mandatory,
                    zone.exclusionGroups.locked);
    MakeProductExclusionGroups(zone.localExclusionGroups, groups);
    MoveListIntoField(profile, profile.m_localScanExclusionGroups, groups, zone.localExclusionGroups.mandatory,
                    zone.localExclusionGroups.locked);

    // Each scope's list is its plain elements, then those with a hash, with the plain list's flags.
    const TrustedApplicationList& global = zone.trustedApplications;
    const TrustedApplicationList& local = zone.localTrustedApplications;
    cVector<TrustedApplication> applications;
    // With the split order of SplitTrustedApplicationsWithHash, a stored [A*, B, C*, D] that was
    // read and not edited arrives here as [D, B] and [C, A], so it is taken in the order D, B, C,
    // A.
    MakeProductTrustedApplications(global, zone.trustedApplicationsWithHash, false, applications,
                                   &profile.m_trustedApplications);
    MoveListIntoField(profile, profile.m_trustedApplications, applications, global.mandatory, global.locked);
    const PolicyValue<bool_t>& allowLocalApps = zone.allowUseLocalTrustedApps;
    AssignSwitchField(profile, profile.m_allowLocalTrustedApplications, allowLocalApps.value, allowLocalApps.mandatory,
                      allowLocalApps.locked);
    MakeProductTrustedApplications(local, zone.localTrustedApplicationsWithHash, !allowLocalApps.value, applications,
                                   &profile.m_localTrustedApplications);
    MoveListIntoField(profile, profile.m_localTrustedApplications, applications, local.mandatory, local.locked);

    // The groups are converted a second time because the first result was swapped into the scan
    // exclusions' member, and each member needs a list of its own.
    MakeProductExclusionGroups(zone.exclusionGroups, groups);
    MoveListIntoField(profile, profile.m_trustedApplicationGroups, groups, zone.exclusionGroups.mandatory,
                    zone.exclusionGroups.locked);
    MakeProductExclusionGroups(zone.localExclusionGroups, groups);
    MoveListIntoField(profile, profile.m_localTrustedApplicationGroups, groups, zone.localExclusionGroups.mandatory,
                    zone.localExclusionGroups.locked);

    // Pruning needs both the new elements and the new groups in the profile, so it stays last.
    // Each group member is pruned against its own element list, so the two members of a scope may
    // end up different; reading merges them again.
    RemoveUnusedScanExclusionGroups(profile.m_scanExclusions, profile.m_scanExclusionGroups);
    RemoveUnusedScanExclusionGroups(profile.m_localScanExclusions, profile.m_localScanExclusionGroups);
    RemoveUnusedTrustedApplicationGroups(profile.m_trustedApplications, profile.m_trustedApplicationGroups);
    RemoveUnusedTrustedApplicationGroups(profile.m_localTrustedApplications, profile.m_localTrustedApplicationGroups);
}

void ReadCertificateStorage(const ISettingsStorage& storage, ExclusionsSettings::CertificateStorageSettings& out) {
    const ApplicationManagerSettings& record =
        SettingsForReading<ApplicationManagerSettings>(storage, kApplicationManagerProfile, 121, 40);
    out.use = ReadSwitch(record, record.m_useCertificateStorage);
    out.name = {StringObjToString16(record.m_certificateStorageName),
                ts_zul::IsFieldMandatory(record, &record.m_certificateStorageName),
                ts_zul::IsFieldLocked(record, &record.m_certificateStorageName)};
}

void ApplyCertificateStorage(const ExclusionsSettings::CertificateStorageSettings& in, ISettingsStorage& storage) {
    ApplicationManagerSettings& record =
        SettingsForModification<ApplicationManagerSettings>(storage, kApplicationManagerProfile, 190, 40);
    AssignSwitchField(record, record.m_useCertificateStorage, in.use.value, in.use.mandatory, in.use.locked);
    // The text is written before its flags are set; if that fails, the exception leaves before
    // SetMemberFlags is reached.
    CheckRecordOperation(String16ToStringObj(in.name.value, record.m_certificateStorageName,
                                             TextField(record, &record.m_certificateStorageName)),
                         __LINE__);
    SetMemberFlags(record, record.m_certificateStorageName, in.name.mandatory, in.name.locked);
}

void ReadEdrExclusions(const ISettingsStorage& storage, ExclusionsSettings::EDRExclusionsSettings& out) {
    const ProductSettings& product = SettingsForReading<ProductSettings>(storage, kProductProfile, 131, 40);
    ReadEdrExclusionRules(product.m_edrExclusions, out);
}

void ApplyEdrExclusions(const ExclusionsSettings::EDRExclusionsSettings& in, ISettingsStorage& storage) {
    ProductSettings& product = SettingsForModification<ProductSettings>(storage, kProductProfile, 200, 40);
    // The rule conversion receives only the exclusions member, so the rest of the product record
    // is out of its reach.
    ApplyEdrExclusionRules(in, product.m_edrExclusions);
}

}  // namespace pex_settings_compatibility::trusted_zone
