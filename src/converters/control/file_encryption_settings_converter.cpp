// File encryption, both directions, in the order of the product's field table.
#include "converters/control/file_encryption_settings_converter.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/control/encryption_rows.h"
#include "converters/control/encryption_rules.h"
#include "product/control/encryption_records.h"
#include "schema/gen/schema/encryption.h"

namespace product::file_encryption {
// The enum has a fixed 32-bit base and no enumerators, so any stored number can be put into it
// with braces. Which numbers are accepted is decided by kApplicationRuleRules alone.
enum ApplicationRule : std::uint32_t {};
}  // namespace product::file_encryption

// The text given here is not the C++ name of the type: the type stands for a wrapped enum value,
// and the text spells out that wrapper. Renaming the C++ type must therefore leave the text alone.
ZUL_ENUM_TYPE_NAME(product::file_encryption::ApplicationRule,
                   "zul::enum_value_t<file_encryption::ApplicationRule::Enum,unsigned int,0>");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FileEncryption::FixedEncryptionMode,
                   "pex_settings_compatibility::FileEncryption::FixedEncryptionMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FileEncryption::RemovableEncryptionMode,
                   "pex_settings_compatibility::FileEncryption::RemovableEncryptionMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FileEncryption::ApplicationRuleType,
                   "pex_settings_compatibility::FileEncryption::ApplicationRuleType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FileEncryption::DeviceIdType,
                   "pex_settings_compatibility::FileEncryption::DeviceIdType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FileEncryption::WellKnownFolder,
                   "pex_settings_compatibility::FileEncryption::WellKnownFolder");

namespace pex_settings_compatibility {

namespace {

namespace fe = FileEncryption;
using Texts = zul::types::vector_t<zul::string16_t>;

constexpr char kSourceFile[] = "file_encryption_settings_converter";
constexpr char kProfile[] = "FileEncryption";
// This number and kApplyLine go with kSourceFile into the record access as the place a failed
// check names. They are fixed values, so moving code in this file does not change them.
constexpr std::int32_t kReadLine = 150;
constexpr std::int32_t kApplyLine = 190;

// The values of cFileEncryptionRule::m_nKind, which decides the fields of an entry that count:
// m_strValue for folders and extensions, m_nCategoryId (with the name in m_strValue) for
// categories, m_nFolder for well-known folders.
enum RuleKind : std::uint32_t { kFolder = 1, kExtensions = 2, kCategory = 3, kWellKnownFolder = 4 };

// The numbers are the same on both sides, so the table mainly limits the range: 0 to 2 pass, and
// 3, which is valid for removable drives, has no row here.
constexpr ConversionRule<std::uint32_t, fe::FixedEncryptionMode> kFixedModeRules[] = {
    {0, fe::FixedEncryptionMode{0}}, {1, fe::FixedEncryptionMode{1}}, {2, fe::FixedEncryptionMode{2}}};
// Used for the default mode of removable drives and again for the mode of each removable rule, so
// a new row widens both.
constexpr ConversionRule<std::uint32_t, fe::RemovableEncryptionMode> kRemovableModeRules[] = {
    {0, fe::RemovableEncryptionMode{0}},
    {1, fe::RemovableEncryptionMode{1}},
    {2, fe::RemovableEncryptionMode{2}},
    {3, fe::RemovableEncryptionMode{3}}};
constexpr ConversionRule<product::file_encryption::ApplicationRule, fe::ApplicationRuleType> kApplicationRuleRules[] = {
    {product::file_encryption::ApplicationRule{0}, fe::ApplicationRuleType{0}},
    {product::file_encryption::ApplicationRule{1}, fe::ApplicationRuleType{1}},
    {product::file_encryption::ApplicationRule{2}, fe::ApplicationRuleType{2}}};
// The two sides are shifted by one: product 1 is compatible 0, product 2 is compatible 1. A stored
// 0 has no row, so a record whose type was left at 0 fails the read.
constexpr ConversionRule<std::uint32_t, fe::DeviceIdType> kDeviceIdTypeRules[] = {{1, fe::DeviceIdType{0}},
                                                                                   {2, fe::DeviceIdType{1}}};
// Also shifted by one: product 3 reads as folder 2, and folder 2 is written as 3 again. Product 0
// and 8 lie outside the table.
constexpr ConversionRule<std::uint32_t, fe::WellKnownFolder> kWellKnownFolderRules[] = {
    {1, fe::WellKnownFolder{0}}, {2, fe::WellKnownFolder{1}}, {3, fe::WellKnownFolder{2}},
    {4, fe::WellKnownFolder{3}}, {5, fe::WellKnownFolder{4}}, {6, fe::WellKnownFolder{5}},
    {7, fe::WellKnownFolder{6}}};

// The scalar fields and the password rules as rows, in three runs around the lists, which stay
// code.
constexpr FieldRows kFixedDriveRows{
    CompatPartRows{&fe::Settings::fixedDriveSettings,
                   FieldRows{EnumRow{&fe::FixedDriveSettings::encryptionMode,
                                     &cFileEncryptionSettings::m_nFixedEncryptionMode, kFixedModeRules}}},
};
// A run of its own because the fixed-drive lists are converted before it and the removable rules
// after it; merging it with a neighbour would change the order in which fields are converted.
constexpr FieldRows kRemovableDriveRows{
    CompatPartRows{&fe::Settings::removableDriveSettings,
                   FieldRows{EnumRow{&fe::RemovableDriveSettings::defaultEncryptionMode,
                                     &cFileEncryptionSettings::m_nRemovableEncryptionMode, kRemovableModeRules},
                             SwitchRow{&fe::RemovableDriveSettings::defaultPortableMode,
                                       &cFileEncryptionSettings::m_bRemovablePortableMode}}},
};
// A set of password rules has no bitmaps: one leaf of the settings record, whose flags every
// value reads and which takes the flags of minLength.
template <class PM>
constexpr auto PasswordRules(PM member) {
    using P = fe::PasswordSettings;
    using R = cEncryptionPasswordSettings;
    return LeafRows{member,
                                        FieldRows{CopyRow{&P::minLength, &R::m_nMinLength},
                                                  SwitchRow{&P::checkComplexity, &R::m_bCheckComplexity},
                                                  SwitchRow{&P::forceUseCapitals, &R::m_bForceCapitals},
                                                  SwitchRow{&P::forceUseDigits, &R::m_bForceDigits},
                                                  SwitchRow{&P::forceUseSymbols, &R::m_bForceSymbols},
                                                  SwitchRow{&P::preventPrevious, &R::m_bPreventPrevious},
                                                  SwitchRow{&P::forceChangeAfter, &R::m_bForceChange},
                                                  CopyRow{&P::daysToChangeAfter, &R::m_nDaysToChange}},
                                        LeafFlagsFrom{&P::minLength}};
}

// The first row enters removableDriveSettings a second time, now only for the portable mode
// password, after the removable rules have been handled. Both password sets share the rows of
// PasswordRules and differ just in the record member they are bound to.
constexpr FieldRows kPasswordWipeAndTextRows{
    CompatPartRows{&fe::Settings::removableDriveSettings,
                   FieldRows{CompatPartRows{&fe::RemovableDriveSettings::portableModePasswordSettings,
                                            FieldRows{PasswordRules(&cFileEncryptionSettings::m_portablePassword)}}}},
    CompatPartRows{&fe::Settings::sfxPasswordSettings,
                   FieldRows{PasswordRules(&cFileEncryptionSettings::m_sfxPassword)}},
    SwitchRow{&fe::Settings::secureWipeOriginals, &cFileEncryptionSettings::m_bSecureWipe},
    TextRow{&fe::Settings::complaintBodyTemplate, &cFileEncryptionSettings::m_strComplaintBody},
    TextRow{&fe::Settings::complaintRecipient, &cFileEncryptionSettings::m_strComplaintRecipient},
    TextRow{&fe::Settings::complaintSubject, &cFileEncryptionSettings::m_strComplaintSubject},
    TextRow{&fe::Settings::adminMessageTemplate, &cFileEncryptionSettings::m_strAdminMessage},
};

// ---- Fixed-drive rule lists ----------------------------------------------------------------

fe::FixedEncryptionRules ReadRuleList(const cFileEncryptionSettings& s, const cVector<cFileEncryptionRule>& list) {
    // The product keeps one mixed list, the compatible side four separate ones. Order is kept
    // within a kind but lost between kinds: an extension entry, a folder and a second extension
    // entry come out as one folder list and one extension list. Entries of a kind outside RuleKind
    // are skipped without failing.
    fe::FixedEncryptionRules out{};
    zul::types::vector_t<fe::WellKnownFolder> folders;
    Texts paths;
    Texts extensions;
    zul::types::vector_t<std::uint32_t> categories;
    for (const cFileEncryptionRule& rule : list) {
        if (rule.m_nKind == kFolder) paths.push_back(ToString16(rule.m_strValue));
    }
    for (const cFileEncryptionRule& rule : list) {
        if (rule.m_nKind != kExtensions) continue;
        // One entry may hold several extensions, and each becomes an element of its own.
        // StoredRulesReadUnchanged has to split with the same option; otherwise a list written
        // back just as it was read could count as changed.
        for (auto& part : encryption::SplitTexts(rule.m_strValue, encryption::EmptyText::OneElement))
            extensions.push_back(std::move(part));
    }
    for (const cFileEncryptionRule& rule : list) {
        if (rule.m_nKind == kCategory) categories.push_back(rule.m_nCategoryId);
    }
    for (const cFileEncryptionRule& rule : list) {
        // Unlike an unknown kind, an unknown folder number is not skipped: the table lookup fails
        // and the whole read with it.
        if (rule.m_nKind == kWellKnownFolder) folders.push_back(ConvertEnum(kWellKnownFolderRules, rule.m_nFolder));
    }
    // All four lists come from the same record field, so each of them gets the flags of that one
    // field.
    out.predefinedFolders = ReadFlagged(s, list, std::move(folders));
    out.customFolders = ReadFlagged(s, list, std::move(paths));
    out.fileExtensions = ReadFlagged(s, list, std::move(extensions));
    out.fileExtensionCategories = ReadFlagged(s, list, std::move(categories));
    return out;
}

template <class A, class B, class Same>
bool SameSequence(const A& a, const B& b, Same same) {
    // Equal sizes are established first because the loop tests only the end of a; j could
    // otherwise run past the end of b.
    if (a.size() != b.size()) return false;
    auto j = b.begin();
    for (auto i = a.begin(); i != a.end(); ++i, ++j)
        if (!same(*i, *j)) return false;
    return true;
}

// Whether the stored list reads as the compatible lists being written and its category entries
// carry the names the write gives: then the stored entries (one extension entry holding several
// extensions, numbers a kind does not use, kinds the read skips) are kept as they are.
bool StoredRulesReadUnchanged(const cVector<cFileEncryptionRule>& stored, const cVector<cFileEncryptionRule>& built,
                              const fe::FixedEncryptionRules& in) {
    // Texts are gathered as ReadRuleList gathers them and compared with the input itself, while
    // categories and folders are compared with the built entries, which already hold the resolved
    // names and product numbers.
    Texts paths;
    Texts extensions;
    // These pointers lead into stored and built, so neither list may change before the comparison
    // is done.
    std::vector<const cFileEncryptionRule*> categories;
    std::vector<std::uint32_t> folders;
    for (const cFileEncryptionRule& rule : stored) {
        if (rule.m_nKind == kFolder) paths.push_back(ToString16(rule.m_strValue));
        if (rule.m_nKind == kExtensions)
            for (auto& part : encryption::SplitTexts(rule.m_strValue, encryption::EmptyText::OneElement))
                extensions.push_back(std::move(part));
        if (rule.m_nKind == kCategory) categories.push_back(&rule);
        // The raw product number is taken without a table lookup. A stored number that has no row,
        // such as 9, therefore makes the lists differ and be replaced, where a read would fail.
        if (rule.m_nKind == kWellKnownFolder) folders.push_back(rule.m_nFolder);
    }
    std::vector<const cFileEncryptionRule*> builtCategories;
    std::vector<std::uint32_t> builtFolders;
    for (const cFileEncryptionRule& rule : built) {
        if (rule.m_nKind == kCategory) builtCategories.push_back(&rule);
        if (rule.m_nKind == kWellKnownFolder) builtFolders.push_back(rule.m_nFolder);
    }
    const auto sameText = [](const zul::string16_t& a, const zul::string16_t& b) {
        return std::u16string_view(a.data(), a.size()) == std::u16string_view(b.data(), b.size());
    };
    // The name counts as well as the id: when a category is renamed in the input, the entries that
    // refer to it differ and the list is rebuilt with the new name.
    const auto sameCategory = [&](const cFileEncryptionRule* a, const cFileEncryptionRule* b) {
        return a->m_nCategoryId == b->m_nCategoryId && sameText(ToString16(a->m_strValue), ToString16(b->m_strValue));
    };
    // One stored entry with two extensions equals two built entries with one each, as both sides
    // yield the same two texts, so the stored form stays. The order between kinds is not compared,
    // but a different order within a kind makes the lists differ.
    return SameSequence(paths, in.customFolders.value, sameText) &&
           SameSequence(extensions, in.fileExtensions.value, sameText) &&
           SameSequence(categories, builtCategories, sameCategory) && folders == builtFolders;
}

// Sets the kind and the text only. The category and folder numbers keep what the record's
// constructor gives them until WriteRuleList fills in the id of a category entry.
cFileEncryptionRule MakeRule(std::uint32_t kind, const zul::string16_t& value) {
    cFileEncryptionRule rule;
    rule.m_nKind = kind;
    AssignText(rule.m_strValue, value, rule);
    return rule;
}

// Entries by kind: folders, extensions (one per entry), categories (carrying the name of the
// first category of the root with that id), well-known folders. The field is replaced only
// when the whole list could be built.
void WriteRuleList(const fe::FixedEncryptionRules& in, const PolicyValue<zul::types::vector_t<fe::FileExtensionCategory>>& categories,
                   cFileEncryptionSettings& s, cVector<cFileEncryptionRule>& field) {
    std::unordered_map<std::uint32_t, const zul::string16_t*> names;
    // emplace does nothing for an id that is already present, which is what makes the first
    // category win. The map holds pointers to the names inside categories, so it must not outlive
    // that argument.
    for (const fe::FileExtensionCategory& c : categories.value) names.emplace(c.id, &c.name);

    cVector<cFileEncryptionRule> built;
    for (const zul::string16_t& path : in.customFolders.value) PushBack(built, MakeRule(kFolder, path));
    for (const zul::string16_t& extension : in.fileExtensions.value) {
        // ReadRuleList splits the text of an extension entry, so one extension containing a
        // separator would come back as two. Folder paths are not split on reading and need no such
        // check.
        encryption::RequireNoListSeparator(extension, "fileExtensions");
        PushBack(built, MakeRule(kExtensions, extension));
    }
    const zul::string16_t none;
    for (const std::uint32_t id : in.fileExtensionCategories.value) {
        const auto found = names.find(id);
        // An id that no category defines is not an error: the entry is written with an empty name
        // and keeps its id.
        cFileEncryptionRule rule = MakeRule(kCategory, found == names.end() ? none : *found->second);
        rule.m_nCategoryId = id;
        PushBack(built, rule);
    }
    for (const fe::WellKnownFolder folder : in.predefinedFolders.value) {
        cFileEncryptionRule rule;
        rule.m_nKind = kWellKnownFolder;
        rule.m_nFolder = ConvertEnum(kWellKnownFolderRules, folder);
        PushBack(built, rule);
    }
    // The comparison needs the finished built list, so every input value has passed its checks and
    // table lookups by now, even when the stored entries are kept in the end.
    if (!StoredRulesReadUnchanged(field, built, in)) AssignList(field, built);
    // One field has room for one set of flags, and those of customFolders are taken; flags on the
    // other three lists are not written. This happens also when the entries themselves were kept.
    SetFlags(s, field, in.customFolders);
}

// ---- Categories, application rules, removable rules ---------------------------------------

PolicyValue<zul::types::vector_t<fe::FileExtensionCategory>> ReadCategories(const cFileEncryptionSettings& s) {
    zul::types::vector_t<fe::FileExtensionCategory> out;
    out.reserve(s.m_vecCategories.size());
    for (const cFileExtensionCategory& c : s.m_vecCategories) {
        fe::FileExtensionCategory element{};
        element.id = c.m_nId;
        element.name = ToString16(c.m_strName);
        // The split option differs from that of the rule lists: an empty text here means a
        // category without extensions, not a category with one empty extension.
        element.extensions = encryption::SplitTexts(c.m_strExtensions, encryption::EmptyText::NoElement);
        out.push_back(std::move(element));
    }
    return ReadFlagged(s, s.m_vecCategories, std::move(out));
}

void WriteCategories(const PolicyValue<zul::types::vector_t<fe::FileExtensionCategory>>& in, cFileEncryptionSettings& s) {
    // Built aside and assigned last, so an element that throws leaves the stored categories as
    // they were. The application and removable rules are written in the same way.
    cVector<cFileExtensionCategory> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.value.size())));
    for (const fe::FileExtensionCategory& c : in.value) {
        cFileExtensionCategory element;
        element.m_nId = c.id;
        AssignText(element.m_strName, c.name, element);
        // The product has one text for all extensions of a category. Joining refuses an extension
        // that contains a separator, since ReadCategories could not tell it from two.
        AssignText(element.m_strExtensions, encryption::JoinTexts(c.extensions, "fileExtensionCategories.extensions"),
                   element);
        PushBack(built, element);
    }
    AssignList(s.m_vecCategories, built);
    SetFlags(s, s.m_vecCategories, in);
}

PolicyValue<zul::types::vector_t<fe::ApplicationRule>> ReadApplicationRules(const cFileEncryptionSettings& s) {
    zul::types::vector_t<fe::ApplicationRule> out;
    out.reserve(s.m_vecApplicationRules.size());
    for (const cFileEncryptionApplicationRule& r : s.m_vecApplicationRules) {
        fe::ApplicationRule element{};
        // The compatible field is a plain number, so the table's result is cast back. The lookup
        // still matters: it lets 0 to 2 through and fails the read for anything else.
        element.type = static_cast<std::uint32_t>(
            ConvertEnum(kApplicationRuleRules, product::file_encryption::ApplicationRule{r.m_nType}));
        element.description = ToString16(r.m_strDescription);
        element.applications = encryption::SplitTexts(r.m_strApplications, encryption::EmptyText::NoElement);
        out.push_back(std::move(element));
    }
    return ReadFlagged(s, s.m_vecApplicationRules, std::move(out));
}

void WriteApplicationRules(const PolicyValue<zul::types::vector_t<fe::ApplicationRule>>& in, cFileEncryptionSettings& s) {
    cVector<cFileEncryptionApplicationRule> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.value.size())));
    for (const fe::ApplicationRule& r : in.value) {
        cFileEncryptionApplicationRule element;
        // The braces only give the number its enum type and accept any value; the range check is
        // the table lookup, where a type of 3 finds no row and fails the apply.
        element.m_nType = ConvertEnum(kApplicationRuleRules, fe::ApplicationRuleType{r.type});
        AssignText(element.m_strDescription, r.description, element);
        AssignText(element.m_strApplications, encryption::JoinTexts(r.applications, "applicationRules.applications"),
                   element);
        PushBack(built, element);
    }
    AssignList(s.m_vecApplicationRules, built);
    SetFlags(s, s.m_vecApplicationRules, in);
}

PolicyValue<zul::types::vector_t<fe::RemovableEncryptionRule>> ReadRemovableRules(const cFileEncryptionSettings& s) {
    zul::types::vector_t<fe::RemovableEncryptionRule> out;
    out.reserve(s.m_vecRemovableRules.size());
    for (const cRemovableEncryptionRule& r : s.m_vecRemovableRules) {
        fe::RemovableEncryptionRule element{};
        element.encryptionMode = static_cast<std::uint32_t>(ConvertEnum(kRemovableModeRules, r.m_nEncryptionMode));
        element.deviceName = ToString16(r.m_strDeviceName);
        element.deviceId = ToString16(r.m_strDeviceId);
        // The number changes on the way: a stored 2 becomes 1, and WriteRemovableRules turns the 1
        // into 2 again.
        element.deviceIdType = static_cast<std::uint32_t>(ConvertEnum(kDeviceIdTypeRules, r.m_nDeviceIdType));
        // Only a stored 1 counts as on; any other number, 2 for instance, reads as off.
        element.usePortableMode = r.m_bUsePortableMode == 1;
        out.push_back(std::move(element));
    }
    return ReadFlagged(s, s.m_vecRemovableRules, std::move(out));
}

void WriteRemovableRules(const PolicyValue<zul::types::vector_t<fe::RemovableEncryptionRule>>& in,
                         cFileEncryptionSettings& s) {
    cVector<cRemovableEncryptionRule> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.value.size())));
    for (const fe::RemovableEncryptionRule& r : in.value) {
        cRemovableEncryptionRule element;
        element.m_nEncryptionMode = ConvertEnum(kRemovableModeRules, fe::RemovableEncryptionMode{r.encryptionMode});
        AssignText(element.m_strDeviceName, r.deviceName, element);
        AssignText(element.m_strDeviceId, r.deviceId, element);
        element.m_nDeviceIdType = ConvertEnum(kDeviceIdTypeRules, fe::DeviceIdType{r.deviceIdType});
        // Every built rule carries 1 here. ReadRemovableRules does not take this field over, so a
        // different stored number does not survive a read followed by an apply.
        element.m_nValue56 = 1;
        element.m_bUsePortableMode = ToWord(r.usePortableMode);
        PushBack(built, element);
    }
    AssignList(s.m_vecRemovableRules, built);
    SetFlags(s, s.m_vecRemovableRules, in);
}

}  // namespace

FileEncryption::Settings FileEncryptionSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // s refers to the record inside the storage and is not a copy made here, so the storage has to
    // stay alive and unchanged until out is filled.
    const auto& s = encryption::ReadSettingsRecord<cFileEncryptionSettings>(storage, kProfile, kSourceFile, kReadLine);
    Settings out{};
    ReadRows(kFixedDriveRows, RecordFields(s), out);
    // A reference into out, so the lists land beside the encryption mode that the rows have just
    // filled.
    auto& fixed = out.fixedDriveSettings;
    fixed.encryptionRules = ReadRuleList(s, s.m_vecEncryptionRules);
    fixed.exclusionRules = ReadRuleList(s, s.m_vecExclusionRules);
    fixed.fileExtensionCategories = ReadCategories(s);
    fixed.applicationRules = ReadApplicationRules(s);
    ReadRows(kRemovableDriveRows, RecordFields(s), out);
    auto& removable = out.removableDriveSettings;
    removable.encryptionRules = ReadRemovableRules(s);
    ReadRows(kPasswordWipeAndTextRows, RecordFields(s), out);
    return out;
}

void FileEncryptionSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& s = encryption::ModifySettingsRecord<cFileEncryptionSettings>(storage, kProfile, kSourceFile, kApplyLine);
    ApplyRows(kFixedDriveRows, in, RecordFieldsToWrite(s));
    const auto& fixed = in.fixedDriveSettings;
    // Both rule lists take category names from the input, not from the stored categories, so the
    // names are right although WriteCategories runs later.
    WriteRuleList(fixed.encryptionRules, fixed.fileExtensionCategories, s, s.m_vecEncryptionRules);
    WriteRuleList(fixed.exclusionRules, fixed.fileExtensionCategories, s, s.m_vecExclusionRules);
    WriteCategories(fixed.fileExtensionCategories, s);
    WriteApplicationRules(fixed.applicationRules, s);
    ApplyRows(kRemovableDriveRows, in, RecordFieldsToWrite(s));
    const auto& removable = in.removableDriveSettings;
    WriteRemovableRules(removable.encryptionRules, s);
    // These rows come last, so a failure in any list above leaves the password rules, the wipe
    // switch and the texts at their old values, while the parts before the failing one are already
    // changed in the loaded profile.
    ApplyRows(kPasswordWipeAndTextRows, in, RecordFieldsToWrite(s));
}

}  // namespace pex_settings_compatibility
