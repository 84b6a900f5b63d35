// Disk encryption, both directions, in the order of the product's field tables. Each value takes
// its flags from the record that holds its field directly: the embedded records based on the
// settings base have bitmaps of their own; the password policy has none and is one leaf of the
// settings record.
#include "converters/control/disk_encryption_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/control/encryption_rows.h"
#include "converters/control/encryption_rules.h"
#include "product/control/encryption_records.h"
#include "schema/gen/schema/encryption.h"

// The product's enumerations of the disk encryption records: plain value sets.
namespace product::disk_encryption {
// These enumerations name no values, but their fixed 32-bit base lets a record's word be
// brace-initialized into them whatever it holds; the rule tables below decide which values are
// accepted. Being unscoped, they turn back into a word without a cast, which the plain assignments
// in WriteRemovableDisks rely on.
enum EncryptionTechnology : std::uint32_t {};
enum FixedDiskEncryptionModes : std::uint32_t {};
enum SpecificDiskEncryptionModes : std::uint32_t {};
enum AuthenticationModes : std::uint32_t {};
enum DiskSerialIDTypes : std::uint32_t {};
}  // namespace product::disk_encryption

ZUL_ENUM_TYPE_NAME(product::disk_encryption::EncryptionTechnology, "EncryptionTechnology::Type");
ZUL_ENUM_TYPE_NAME(product::disk_encryption::FixedDiskEncryptionModes, "FixedDiskEncryptionModes::Type");
ZUL_ENUM_TYPE_NAME(product::disk_encryption::SpecificDiskEncryptionModes, "SpecificDiskEncryptionModes::Type");
ZUL_ENUM_TYPE_NAME(product::disk_encryption::AuthenticationModes, "AuthenticationModes::Type");
ZUL_ENUM_TYPE_NAME(product::disk_encryption::DiskSerialIDTypes, "DiskSerialIDTypes::Type");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DiskEncryption::EncryptionTechnology,
                   "pex_settings_compatibility::DiskEncryption::EncryptionTechnology");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DiskEncryption::EncryptionMode,
                   "pex_settings_compatibility::DiskEncryption::EncryptionMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DiskEncryption::AuthenticationMode,
                   "pex_settings_compatibility::DiskEncryption::AuthenticationMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DiskEncryption::DeviceIdType,
                   "pex_settings_compatibility::DiskEncryption::DeviceIdType");

namespace pex_settings_compatibility {

namespace {

namespace de = DiskEncryption;
namespace pd = product::disk_encryption;

// The place passed along with the record checks is a fixed name and one fixed number for each
// direction. The numbers do not follow the position of the calls, so moving code does not change
// them.
constexpr char kSourceFile[] = "disk_encryption_settings_converter";
// This must stay equal to the name in GetDependentProfiles: the encryption task asks the storage
// for that name and then calls this converter, which opens the profile under this one.
constexpr char kProfile[] = "DiskEncryption";
constexpr std::int32_t kReadLine = 180;
constexpr std::int32_t kApplyLine = 240;

// The numbers are equal on both sides, yet the table is still needed: it limits the value to 0, 1
// and 2, so a stored 3 fails the read instead of passing through as an unknown technology.
constexpr ConversionRule<pd::EncryptionTechnology, de::EncryptionTechnology> kTechnologyRules[] = {
    {pd::EncryptionTechnology{0}, de::EncryptionTechnology{0}},
    {pd::EncryptionTechnology{1}, de::EncryptionTechnology{1}},
    {pd::EncryptionTechnology{2}, de::EncryptionTechnology{2}}};
// The numbering is rotated, so a plain cast between the two sides would pick the wrong mode:
// product 0 reads as 1, 1 as 2 and 2 as 0. Each value occurs once per side, so a written mode
// reads back unchanged. The operating system's record uses this table as well.
constexpr ConversionRule<pd::FixedDiskEncryptionModes, de::EncryptionMode> kFixedModeRules[] = {
    {pd::FixedDiskEncryptionModes{0}, de::EncryptionMode{1}},
    {pd::FixedDiskEncryptionModes{1}, de::EncryptionMode{2}},
    {pd::FixedDiskEncryptionModes{2}, de::EncryptionMode{0}}};
// The pairs equal those of kFixedModeRules, but the product type differs, so the tables cannot
// stand in for each other. This one serves both the general mode for removable disks and the mode
// of each specific rule.
constexpr ConversionRule<pd::SpecificDiskEncryptionModes, de::EncryptionMode> kSpecificModeRules[] = {
    {pd::SpecificDiskEncryptionModes{0}, de::EncryptionMode{1}},
    {pd::SpecificDiskEncryptionModes{1}, de::EncryptionMode{2}},
    {pd::SpecificDiskEncryptionModes{2}, de::EncryptionMode{0}}};
// Product 2 is 0 with the password failover; writing 0 gives the first row.
constexpr ConversionRule<pd::AuthenticationModes, de::AuthenticationMode> kAuthenticationRules[] = {
    {pd::AuthenticationModes{0}, de::AuthenticationMode{0}},
    {pd::AuthenticationModes{1}, de::AuthenticationMode{1}},
    {pd::AuthenticationModes{2}, de::AuthenticationMode{0}}};
// The product counts from 1 here and the compatible side from 0. Product 0 has no row, so one
// stored rule with a zero id type fails the whole read.
constexpr ConversionRule<pd::DiskSerialIDTypes, de::DeviceIdType> kDeviceIdTypeRules[] = {
    {pd::DiskSerialIDTypes{1}, de::DeviceIdType{0}}, {pd::DiskSerialIDTypes{2}, de::DeviceIdType{1}}};
// Compared with and written to the raw product word, because kAuthenticationRules folds 2 into 0
// and the difference is gone once the table has been applied.
constexpr std::uint32_t kAuthenticationWithFailover = 2;

// The inclusion switches and the bit of each in cFdeAccountsGeneration::m_nInclusion.
enum InclusionBit : std::uint32_t {
    // These values are the stored form of the word: renumbering one changes the meaning of records
    // already written. ReadAccounts and WriteAccounts must pair each bit with the same switch.
    kAllLocalProfiles = 0x1,
    kDomainLocalProfiles = 0x2,
    kAllLocalUsers = 0x4,
    kLocalAdministrator = 0x8,
    kHostManager = 0x10,
    kActiveUsers = 0x20,
    kServiceAccount = 0x40,
};
// The password policy switches and the bit of each in cFdePasswordPolicy::m_nPolicy.
enum PolicyBit : std::uint32_t {
    // The bits are the stored form and are used only by the BitRow entries of kPasswordPolicyRows.
    // For example, a word of 0x105 means complexity check, digits and single sign-on.
    // Auto-wrapping of single sign-on has no bit, since it lives in a field of its own.
    kCheckComplexity = 0x1,
    kCapitals = 0x2,
    kDigits = 0x4,
    kSpecialSymbols = 0x8,
    kDenyPrevious = 0x10,
    kForceChange = 0x20,
    kLimitInputAttempts = 0x40,
    kAskToChangeDefault = 0x80,
    kSingleSignOn = 0x100,
};

using TervaluneFixed = de::TervaluneFdeFixedDisksSettings;
using Preboot = de::PrebootSettings;
using Accounts = de::AccountsGenerationSettings;
using Inclusion = de::SpecificAccountsInclusionSettings;
using SystemFixed = de::BitLockerFixedDisksSettings;
using TervaluneRemovable = de::TervaluneFdeRemovableDisksSettings;

// Each set of rows maps the fields of one embedded record, which reads and writes their flags
// in its own bitmaps (the password policy, which has none, is one leaf of the settings record);
// the lists, the word of inclusion bits and the failover stay code.

constexpr FieldRows kRootRows{
    EnumRow{&de::Settings::fixedDisksEncryptionTechnology, &cDiskEncryptionSettings::m_nFixedDisksTechnology,
            kTechnologyRules},
};

constexpr FieldRows kFixedDisksRows{
    EnumRow{&TervaluneFixed::encryptionMode, &cFdeFixedDisksSettings::m_nEncryptionMode, kFixedModeRules},
    SwitchRow{&TervaluneFixed::encryptOnlyUsedSpace, &cFdeFixedDisksSettings::m_bEncryptOnlyUsedSpace},
    SwitchRow{&TervaluneFixed::useUsbLegacySupport, &cFdeFixedDisksSettings::m_bUsbLegacySupport},
    SwitchRow{&TervaluneFixed::addAccountsForProfiles, &cFdeFixedDisksSettings::m_bAddAccountsForProfiles},
};

constexpr FieldRows kPrebootRows{
    SwitchRow{&Preboot::saveUserName, &cFdePrebootSettings::m_bSaveUserName},
    TextRow{&Preboot::logonText, &cFdePrebootSettings::m_strLogonText},
    TextRow{&Preboot::passwordChangeText, &cFdePrebootSettings::m_strPasswordChangeText},
    TextRow{&Preboot::passwordRecoveryText, &cFdePrebootSettings::m_strPasswordRecoveryText},
};

// The accounts' switch comes before the word of inclusion bits, the rest after it.
constexpr FieldRows kAccountsSwitchRows{
    SwitchRow{&Accounts::enableInclusion, &cFdeAccountsGeneration::m_bEnableInclusion},
};
// The three parts share one compatible type, while the product keeps their values side by side in
// a single record, so each part needs its own inner rows naming its own pair of fields. The
// include member of each part is left out on purpose: it comes from m_nInclusion, and a row for it
// here would compete with that code.
constexpr FieldRows kAccountsRows{
    CompatPartRows{&Accounts::allLocalProfiles,
                   FieldRows{SwitchRow{&Inclusion::shouldBeActive, &cFdeAccountsGeneration::m_bAllProfilesActive},
                             CopyRow{&Inclusion::lastActivityDays, &cFdeAccountsGeneration::m_nAllProfilesDays}}},
    CompatPartRows{&Accounts::domainLocalProfiles,
                   FieldRows{SwitchRow{&Inclusion::shouldBeActive, &cFdeAccountsGeneration::m_bDomainProfilesActive},
                             CopyRow{&Inclusion::lastActivityDays, &cFdeAccountsGeneration::m_nDomainProfilesDays}}},
    CompatPartRows{&Accounts::allLocalUsers,
                   FieldRows{SwitchRow{&Inclusion::shouldBeActive, &cFdeAccountsGeneration::m_bAllUsersActive},
                             CopyRow{&Inclusion::lastActivityDays, &cFdeAccountsGeneration::m_nAllUsersDays}}},
    TextRow{&Accounts::serviceAccountName, &cFdeAccountsGeneration::m_strServiceAccountName},
};

// The authentication mode's failover shares its product word: code after these two rows.
constexpr FieldRows kSystemModeRows{
    EnumRow{&SystemFixed::encryptionMode, &cBitLockerFixedDisksSettings::m_nEncryptionMode, kFixedModeRules},
    EnumRow{&SystemFixed::authenticationMode, &cBitLockerFixedDisksSettings::m_nAuthenticationMode,
            kAuthenticationRules},
};
// No row here touches m_nAuthenticationMode, so the failover value that WriteSystemEncryption puts
// there before this run survives it.
constexpr FieldRows kSystemRows{
    SwitchRow{&SystemFixed::usePin, &cBitLockerFixedDisksSettings::m_bUsePin},
    SwitchRow{&SystemFixed::allowEnhancedPin, &cBitLockerFixedDisksSettings::m_bAllowEnhancedPin},
    SwitchRow{&SystemFixed::allowInputProtectorsOnSlates,
              &cBitLockerFixedDisksSettings::m_bAllowInputProtectorsOnSlates},
    SwitchRow{&SystemFixed::useHardwareEncryption, &cBitLockerFixedDisksSettings::m_bUseHardwareEncryption},
    SwitchRow{&SystemFixed::encryptOnlyUsedSpace, &cBitLockerFixedDisksSettings::m_bEncryptOnlyUsedSpace},
    CopyRow{&SystemFixed::minimumPinLength, &cBitLockerFixedDisksSettings::m_nMinimumPinLength},
    CopyRow{&SystemFixed::minimumPasswordLength, &cBitLockerFixedDisksSettings::m_nMinimumPasswordLength},
    SwitchRow{&SystemFixed::autoRenewPassword, &cBitLockerFixedDisksSettings::m_bAutoRenewPassword},
    CopyRow{&SystemFixed::autoRenewPasswordDays, &cBitLockerFixedDisksSettings::m_nAutoRenewPasswordDays},
    SwitchRow{&SystemFixed::autoRenewRecovery, &cBitLockerFixedDisksSettings::m_bAutoRenewRecovery},
    CopyRow{&SystemFixed::autoRenewRecoveryDays, &cBitLockerFixedDisksSettings::m_nAutoRenewRecoveryDays},
};

// The password policy has no bitmaps: one leaf of the settings record, whose flags every value
// reads and which takes the flags of enableSingleSignOn. Its switches are bits of one word, the
// word's other bits kept.
using Policy = de::PasswordPolicySettings;
using PolicyRecord = cFdePasswordPolicy;
// Run these rows against the settings record, not against m_passwordPolicy, because the flags are
// looked up in the settings record's bitmaps. Since the policy is a single leaf, flags that differ
// between its values do not survive a write: read back, each value carries those given to
// enableSingleSignOn.
constexpr FieldRows kPasswordPolicyRows{
    LeafRows{
        &cDiskEncryptionSettings::m_passwordPolicy,
        FieldRows{
            BitRow{&Policy::enableSingleSignOn, &PolicyRecord::m_nPolicy, kSingleSignOn},
            SwitchRow{&Policy::autoWrapSingleSignOn, &PolicyRecord::m_bAutoWrapSingleSignOn},
            BitRow{&Policy::askActiveUserToChangeDefaultPassword, &PolicyRecord::m_nPolicy, kAskToChangeDefault},
            BitRow{&Policy::checkComplexity, &PolicyRecord::m_nPolicy, kCheckComplexity},
            CopyRow{&Policy::minimumLength, &PolicyRecord::m_nMinimumLength},
            BitRow{&Policy::forceUseCapitalSymbols, &PolicyRecord::m_nPolicy, kCapitals},
            BitRow{&Policy::forceUseDigits, &PolicyRecord::m_nPolicy, kDigits},
            BitRow{&Policy::forceUseSpecialSymbols, &PolicyRecord::m_nPolicy, kSpecialSymbols},
            BitRow{&Policy::denyPreviousPasswordUsage, &PolicyRecord::m_nPolicy, kDenyPrevious},
            BitRow{&Policy::forceChange, &PolicyRecord::m_nPolicy, kForceChange},
            CopyRow{&Policy::forceChangePasswordAfterDays, &PolicyRecord::m_nChangeAfterDays},
            BitRow{&Policy::limitInputAttempts, &PolicyRecord::m_nPolicy, kLimitInputAttempts},
            CopyRow{&Policy::maximumInputAttempts, &PolicyRecord::m_nMaximumInputAttempts},
        },
        LeafFlagsFrom{&Policy::enableSingleSignOn}},
};

// The encryption mode goes through kSpecificModeRules, the table that the individual rules use
// too, so the general mode and a rule's mode have the same numbering on both sides.
constexpr FieldRows kRemovableDisksRows{
    EnumRow{&TervaluneRemovable::encryptionMode, &cFdeRemovableDisksSettings::m_nEncryptionMode, kSpecificModeRules},
    SwitchRow{&TervaluneRemovable::encryptOnlyUsedSpace, &cFdeRemovableDisksSettings::m_bEncryptOnlyUsedSpace},
    SwitchRow{&TervaluneRemovable::enableDelayedRecoveryDelivering,
              &cFdeRemovableDisksSettings::m_bDelayedRecoveryDelivering},
};

// ---- The product's own encryption of fixed disks --------------------------------------------

void ReadFixedDisks(const cFdeFixedDisksSettings& f, de::TervaluneFdeFixedDisksSettings& out) {
    ReadRows(kFixedDisksRows, RecordFields(f), out);
    zul::types::vector_t<de::FixedDiskDescriptor> exclusions;
    exclusions.reserve(f.m_vecExclusions.size());
    // Only the serial id is carried over. Anything else a descriptor holds does not reach the
    // compatible side, and WriteFixedDisks, which starts from fresh elements, cannot restore it.
    for (const cFdeDiskDescriptor& d : f.m_vecExclusions) exclusions.push_back(de::FixedDiskDescriptor{ToString16(d.m_strSerialId)});
    // The list is one flagged value: its flags are found through the list field itself, and the
    // elements have none of their own.
    out.exclusions = ReadFlagged(f, f.m_vecExclusions, std::move(exclusions));
}

// The simple fields are written in place first, while the exclusions are built in a separate list
// and assigned only when complete. An exception during building therefore leaves the old
// exclusions as they were, although the rows before them are already changed.
void WriteFixedDisks(const de::TervaluneFdeFixedDisksSettings& in, cFdeFixedDisksSettings& f) {
    ApplyRows(kFixedDisksRows, in, RecordFieldsToWrite(f));
    cVector<cFdeDiskDescriptor> built;
    // The reservation reports failure through its result, so it has to be checked here for a
    // failure to stop the write before the stored list is touched.
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.exclusions.value.size())));
    for (const de::FixedDiskDescriptor& d : in.exclusions.value) {
        cFdeDiskDescriptor element;
        AssignText(element.m_strSerialId, d.serialId, element);
        PushBack(built, element);
    }
    // This replaces the stored list instead of merging into it: an exclusion absent from the input
    // disappears, and an empty input empties the list.
    AssignList(f.m_vecExclusions, built);
    // The flags are addressed by the record's own field, so this must name f.m_vecExclusions and
    // not the temporary list.
    SetFlags(f, f.m_vecExclusions, in.exclusions);
}

// The seven inclusion switches share the word of inclusion bits and its flags.
void ReadAccounts(const cFdeAccountsGeneration& a, de::AccountsGenerationSettings& out) {
    // One word yields seven values, so each gets its own bit but the same flags. With m_nInclusion
    // at 0x11, for example, allLocalProfiles.include and includeHostManager are on and the other
    // five are off.
    const auto included = [&](std::uint32_t bit) { return ReadFlagged(a, a.m_nInclusion, bool_t{(a.m_nInclusion & bit) != 0}); };
    ReadRows(kAccountsSwitchRows, RecordFields(a), out);
    out.allLocalProfiles.include = included(kAllLocalProfiles);
    out.domainLocalProfiles.include = included(kDomainLocalProfiles);
    out.allLocalUsers.include = included(kAllLocalUsers);
    out.includeLocalAdministrator = included(kLocalAdministrator);
    out.includeHostManager = included(kHostManager);
    out.includeActiveUsers = included(kActiveUsers);
    out.includeServiceAccount = included(kServiceAccount);
    // These rows fill the activity switch and the days in the same three parts whose include was
    // set above, then the service account name.
    ReadRows(kAccountsRows, RecordFields(a), out);
}

// The word of inclusion bits holds exactly the switches that are on; it takes the flags of
// allLocalProfiles.include.
void WriteAccounts(const de::AccountsGenerationSettings& in, cFdeAccountsGeneration& a) {
    ApplyRows(kAccountsSwitchRows, in, RecordFieldsToWrite(a));
    // The entries hold references into the input, not copies, which is fine because the table does
    // not outlive the call. Each pair must match its assignment in ReadAccounts, otherwise a
    // switch would read back as a different one.
    const struct {
        const PolicyValue<bool_t>& value;
        std::uint32_t bit;
    } switches[] = {
        {in.allLocalProfiles.include, kAllLocalProfiles},     {in.domainLocalProfiles.include, kDomainLocalProfiles},
        {in.allLocalUsers.include, kAllLocalUsers},           {in.includeLocalAdministrator, kLocalAdministrator},
        {in.includeHostManager, kHostManager},                {in.includeActiveUsers, kActiveUsers},
        {in.includeServiceAccount, kServiceAccount},
    };
    // Building starts from zero and not from the stored word, so a bit outside the seven is
    // cleared; the password policy word, in contrast, keeps its foreign bits. With only
    // allLocalProfiles.include and includeServiceAccount on, the result is 0x41.
    std::uint32_t bits = 0;
    for (const auto& s : switches) bits = WithBit(bits, s.bit, s.value.value);
    // The word has room for one set of flags, so those of the other six switches are dropped, and
    // a later read reports the flags of allLocalProfiles.include for all seven.
    WriteField(a, a.m_nInclusion, bits, in.allLocalProfiles.include);
    ApplyRows(kAccountsRows, in, RecordFieldsToWrite(a));
}

// ---- The operating system's encryption of fixed disks ---------------------------------------

void ReadSystemEncryption(const cBitLockerFixedDisksSettings& b, de::BitLockerFixedDisksSettings& out) {
    ReadRows(kSystemModeRows, RecordFields(b), out);
    // The raw word is tested because the converted mode cannot tell 0 from 2. Product 2 gives mode
    // 0 with failover on, product 0 gives mode 0 with it off, and product 1 gives mode 1 with it
    // off.
    out.allowPasswordFailover = ReadFlagged(b, b.m_nAuthenticationMode, bool_t{b.m_nAuthenticationMode == kAuthenticationWithFailover});
    ReadRows(kSystemRows, RecordFields(b), out);
}

// The failover is the product's mode 2: written over the table's value when the mode is 0; its
// own flags are not written.
void WriteSystemEncryption(const de::BitLockerFixedDisksSettings& in, cBitLockerFixedDisksSettings& b) {
    // This must run before the failover step: the table writes product 0 for mode 0, and run
    // afterwards it would overwrite the 2.
    ApplyRows(kSystemModeRows, in, RecordFieldsToWrite(b));
    // With mode 0 and failover on, the word goes from 0 to 2, and the flags stay those the row
    // took from authenticationMode. With mode 1 the failover switch has no effect and reads back
    // as off, because the product word has no value for that combination.
    if (in.authenticationMode.value == de::AuthenticationMode{0} && in.allowPasswordFailover.value)
        b.m_nAuthenticationMode = kAuthenticationWithFailover;
    ApplyRows(kSystemRows, in, RecordFieldsToWrite(b));
}

// ---- The product's own encryption of removable disks ----------------------------------------

void ReadRemovableDisks(const cFdeRemovableDisksSettings& r, de::TervaluneFdeRemovableDisksSettings& out) {
    ReadRows(kRemovableDisksRows, RecordFields(r), out);
    zul::types::vector_t<de::RemovableDiskEncryptionRule> rules;
    rules.reserve(r.m_vecRules.size());
    // The members of a rule are plain values without flags; only the finished list gets flags,
    // below.
    for (const cFdeRemovableDiskRule& rule : r.m_vecRules) {
        de::RemovableDiskEncryptionRule element{};
        element.deviceId = ToString16(rule.m_descriptor.m_strSerialId);
        element.deviceName = ToString16(rule.m_descriptor.m_strText32);
        // The compatible rule stores its enumerations as plain 32-bit numbers, hence the outer
        // cast. The conversion still goes through the table, so product 2 becomes 1, and a number
        // without a row fails the read instead of being copied.
        element.deviceIdType =
            static_cast<std::uint32_t>(ConvertEnum(kDeviceIdTypeRules, pd::DiskSerialIDTypes{rule.m_nDeviceIdType}));
        element.encryptionMode = static_cast<std::uint32_t>(
            ConvertEnum(kSpecificModeRules, pd::SpecificDiskEncryptionModes{rule.m_nEncryptionMode}));
        // The product keeps the switch as a number, and any nonzero value counts as on.
        element.encryptOnlyUsedSpace = rule.m_bEncryptOnlyUsedSpace != 0;
        rules.push_back(std::move(element));
    }
    out.specificRules = ReadFlagged(r, r.m_vecRules, std::move(rules));
}

// Works like WriteFixedDisks: rows first, then a list built aside and swapped in whole. Old rules
// are not matched with new ones, so whatever a stored rule held beyond the members set here is not
// carried over.
void WriteRemovableDisks(const de::TervaluneFdeRemovableDisksSettings& in, cFdeRemovableDisksSettings& r) {
    ApplyRows(kRemovableDisksRows, in, RecordFieldsToWrite(r));
    cVector<cFdeRemovableDiskRule> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.specificRules.value.size())));
    for (const de::RemovableDiskEncryptionRule& rule : in.specificRules.value) {
        cFdeRemovableDiskRule element;
        AssignText(element.m_descriptor.m_strSerialId, rule.deviceId, element);
        AssignText(element.m_descriptor.m_strText32, rule.deviceName, element);
        // The type of the argument selects the direction of the table: a compatible value gives
        // the product's. Id type 0 is stored as 1, and on the next statement encryption mode 0 is
        // stored as 2.
        element.m_nDeviceIdType = ConvertEnum(kDeviceIdTypeRules, de::DeviceIdType{rule.deviceIdType});
        element.m_nEncryptionMode = ConvertEnum(kSpecificModeRules, de::EncryptionMode{rule.encryptionMode});
        element.m_bEncryptOnlyUsedSpace = ToWord(rule.encryptOnlyUsedSpace);
        // No compatible member corresponds to this field and the read skips it, so each rebuilt
        // rule gets the same constant, whatever the stored rule had before.
        element.m_nValue56 = 255;
        PushBack(built, element);
    }
    // Reached only when every rule has been converted; until then the stored rules are unchanged.
    AssignList(r.m_vecRules, built);
    SetFlags(r, r.m_vecRules, in.specificRules);
}

}  // namespace

// Fills a fresh Settings value from the record and its embedded records, one helper or run of rows
// after another. The result is returned only at the end, so when a step throws, the caller gets no
// half-filled settings.
DiskEncryption::Settings DiskEncryptionSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& s = encryption::ReadSettingsRecord<cDiskEncryptionSettings>(storage, kProfile, kSourceFile, kReadLine);
    Settings out{};
    ReadRows(kRootRows, RecordFields(s), out);
    auto& own = out.tervaluneFdeFixedDisksSettings;
    ReadFixedDisks(s.m_fixedDisks, own);
    // The nesting differs between the sides: the preboot, accounts and password policy settings
    // are parts of the fixed disk settings here, but siblings of m_fixedDisks in the product
    // record. Preboot values take their flags from m_preboot.
    ReadRows(kPrebootRows, RecordFields(s.m_preboot), own.prebootSettings);
    ReadAccounts(s.m_accounts, own.accountsGenerationSettings);
    // The whole record is passed and not its policy member, which has no bitmaps to read flags
    // from; the rows step into m_passwordPolicy themselves.
    ReadRows(kPasswordPolicyRows, RecordFields(s), own.passwordPolicySettings);
    ReadSystemEncryption(s.m_systemFixedDisks, out.bitlockerFixedDisksSettings);
    ReadRemovableDisks(s.m_removableDisks, out.tervaluneFdeRemovableDisksSettings);
    return out;
}

// Mirrors GetSettings step by step, changing the loaded record in place. A field added to one
// direction needs its counterpart in the other, unless it is covered by a row, which serves both.
void DiskEncryptionSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    // The record is fetched and checked before the first write, so a failed check leaves the
    // profile unchanged.
    auto& s = encryption::ModifySettingsRecord<cDiskEncryptionSettings>(storage, kProfile, kSourceFile, kApplyLine);
    ApplyRows(kRootRows, in, RecordFieldsToWrite(s));
    const auto& own = in.tervaluneFdeFixedDisksSettings;
    WriteFixedDisks(own, s.m_fixedDisks);
    ApplyRows(kPrebootRows, own.prebootSettings, RecordFieldsToWrite(s.m_preboot));
    WriteAccounts(own.accountsGenerationSettings, s.m_accounts);
    // As in the read, the target is the settings record itself, since the flags of the policy leaf
    // are written there.
    ApplyRows(kPasswordPolicyRows, own.passwordPolicySettings, RecordFieldsToWrite(s));
    WriteSystemEncryption(in.bitlockerFixedDisksSettings, s.m_systemFixedDisks);
    WriteRemovableDisks(in.tervaluneFdeRemovableDisksSettings, s.m_removableDisks);
}

}  // namespace pex_settings_compatibility
