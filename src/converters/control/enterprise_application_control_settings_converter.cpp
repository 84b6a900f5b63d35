#include "converters/control/enterprise_application_control_settings_converter.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/control/application_control_rules.h"
#include "converters/control/enterprise_application_control_elements.h"
#include "product/control/application_control_records.h"
#include "schema/gen/schema/application_web_control.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

namespace eac = EnterpriseApplicationControl;

constexpr char kSourceFile[] = "enterprise_application_control_settings_converter";
constexpr char kProfile[] = "EntAppControl";
constexpr std::int32_t kReadLine = 196;
constexpr std::int32_t kCategoriesLine = 262;
constexpr std::int32_t kApplyLine = 291;

std::u16string Key(const zul::string16_t& text) { return std::u16string(text.data(), text.size()); }

// A system rule of a category other than the two listed ones: a predefined rule.
bool IsPredefined(const cEntAppControlRule& rule) {
    return rule.m_bIsSystem != 0 && !app_control::IsListedSystemCategory(ToString16(rule.m_strCategoryUid));
}

// A category with no identifier, no texts and no criteria, as reading leaves a predefined rule
// whose category it did not find.
bool IsEmpty(const eac::CustomCategory& c) {
    return c.uid.empty() && c.name.empty() && c.description.empty() && c.criteria.empty();
}

void AppendRule(cVector<cEntAppControlRule>& list, const eac::Rule& rule) {
    cEntAppControlRule product;
    app_control::ConvertRuleToProduct(rule, product);
    PushBack(list, product);
}

void AppendCategory(cVector<cEntAppControlCategory>& list, const eac::CustomCategory& category) {
    cEntAppControlCategory product;
    app_control::ConvertCategoryToProduct(category, product);
    PushBack(list, product);
}

void ReadRules(const cEntAppControlSettings& s, EnterpriseApplicationControl::Settings& out) {
    out.blackListRules.value.reserve(s.m_vecBlackListRules.size());
    for (const cEntAppControlRule& rule : s.m_vecBlackListRules) {
        out.blackListRules.value.push_back(app_control::ConvertRuleToCompatible(rule));
    }
    TakeFlags(out.blackListRules, s, s.m_vecBlackListRules);

    std::uint32_t predefined = 0;
    for (const cEntAppControlRule& rule : s.m_vecWhiteListRules) predefined += IsPredefined(rule) ? 1 : 0;
    out.whiteListRules.value.reserve(s.m_vecWhiteListRules.size() - predefined);
    for (const cEntAppControlRule& rule : s.m_vecWhiteListRules) {
        if (!IsPredefined(rule)) out.whiteListRules.value.push_back(app_control::ConvertRuleToCompatible(rule));
    }
    TakeFlags(out.whiteListRules, s, s.m_vecWhiteListRules);

    out.predefinedWhiteListRules.value.reserve(predefined);
    for (const cEntAppControlRule& rule : s.m_vecWhiteListRules) {
        if (!IsPredefined(rule)) continue;
        eac::RuleWithCategory entry{};
        static_cast<eac::Rule&>(entry) = app_control::ConvertRuleToCompatible(rule);
        out.predefinedWhiteListRules.value.push_back(std::move(entry));
    }
    TakeFlags(out.predefinedWhiteListRules, s, s.m_vecWhiteListRules);
}

// Each predefined rule that is the first to name its category identifier receives that
// category (the last one of the list with the identifier); the others keep an empty one.
void ReadPredefinedCategories(const cEntAppControlCategoryList& n, EnterpriseApplicationControl::Settings& out) {
    std::map<std::u16string, eac::RuleWithCategory*> owners;
    for (eac::RuleWithCategory& rule : out.predefinedWhiteListRules.value) owners.emplace(Key(rule.categoryUid), &rule);
    for (const cEntAppControlCategory& category : n.m_vecCategories) {
        const auto owner = owners.find(Key(ToString16(category.m_strUid)));
        if (owner == owners.end()) continue;
        owner->second->category = app_control::ConvertCategoryToCompatible(category);
    }
}

void ReadCustomCategories(const cEntAppControlCategoryList& n, EnterpriseApplicationControl::Settings& out) {
    std::set<std::u16string> referenced;
    for (const eac::RuleWithCategory& rule : out.predefinedWhiteListRules.value) referenced.insert(Key(rule.categoryUid));
    ZUL_CHECK_AT(kSourceFile, kCategoriesLine, n.m_vecCategories.size() >= referenced.size());
    out.customCategories.value.reserve(n.m_vecCategories.size() - referenced.size());
    for (const cEntAppControlCategory& category : n.m_vecCategories) {
        if (referenced.count(Key(ToString16(category.m_strUid))) != 0) continue;
        out.customCategories.value.push_back(app_control::ConvertCategoryToCompatible(category));
    }
    TakeFlags(out.customCategories, n, n.m_vecCategories);
}

// The predefined rules' categories, then the custom ones. A predefined rule's category is
// written once: an empty one (a rule that shares its identifier with an earlier rule reads
// so) and a repeated identifier are left out, or every read and apply would add a category.
void WriteCategories(const EnterpriseApplicationControl::Settings& in, cEntAppControlCategoryList& n) {
    cVector<cEntAppControlCategory> categories;
    ThrowIfFailed(categories.reserve(
        static_cast<std::uint32_t>(in.predefinedWhiteListRules.value.size() + in.customCategories.value.size())));
    std::set<std::u16string> written;
    for (const eac::RuleWithCategory& rule : in.predefinedWhiteListRules.value) {
        if (IsEmpty(rule.category) || !written.insert(Key(rule.category.uid)).second) continue;
        AppendCategory(categories, rule.category);
    }
    for (const eac::CustomCategory& category : in.customCategories.value) AppendCategory(categories, category);
    AssignList(n.m_vecCategories, categories);
    SetFlags(n, n.m_vecCategories, in.customCategories);
}

// The listed-category system rules, the predefined rules, the other system rules, then the
// user rules, each group in its order. A system rule of another category that comes among the
// allow rules is kept with the system rules rather than lost.
void WriteAllowList(const EnterpriseApplicationControl::Settings& in, cEntAppControlSettings& s) {
    const auto& allow = in.whiteListRules.value;
    cVector<cEntAppControlRule> list;
    ThrowIfFailed(list.reserve(static_cast<std::uint32_t>(in.predefinedWhiteListRules.value.size() + allow.size())));
    for (const eac::Rule& rule : allow) {
        if (rule.isSystem && app_control::IsListedSystemCategory(rule.categoryUid)) AppendRule(list, rule);
    }
    for (const eac::RuleWithCategory& rule : in.predefinedWhiteListRules.value) AppendRule(list, rule);
    for (const eac::Rule& rule : allow) {
        if (rule.isSystem && !app_control::IsListedSystemCategory(rule.categoryUid)) AppendRule(list, rule);
    }
    for (const eac::Rule& rule : allow) {
        if (!rule.isSystem) AppendRule(list, rule);
    }
    AssignList(s.m_vecWhiteListRules, list);
    SetFlags(s, s.m_vecWhiteListRules, in.whiteListRules);
}

// ---- Plain fields ---------------------------------------------------------------------------

// Each set of rows runs where its fields stand among the lists in both directions; the
// identifier is a row of the category list, its own embedded record.
constexpr FieldRows kEnabledRows{
    ProfileEnabledRow{&eac::Settings::enabled},
};
constexpr FieldRows kModeRows{
    SwitchRow{&eac::Settings::defaultDenyMode, &cEntAppControlSettings::m_bDefaultDenyMode},
    EnumRow{&eac::Settings::testMode, &cEntAppControlSettings::m_eTestMode, app_control::kTestModeRules},
    EnumRow{&eac::Settings::moduleControl, &cEntAppControlSettings::m_eModuleControl, app_control::kModuleControlRules},
    SwitchRow{&eac::Settings::useStrictSignatureCheck, &cEntAppControlSettings::m_bUseStrictSignatureCheck},
};
constexpr FieldRows kTemplateRows{
    CompatPartRows{&eac::Settings::messageTemplates,
                   FieldRows{TextRow{&eac::MessageTemplates::messageDeny, &cEntAppControlSettings::m_strMessageDeny},
                             TextRow{&eac::MessageTemplates::messageWarn, &cEntAppControlSettings::m_strMessageWarn},
                             TextRow{&eac::MessageTemplates::complainBody, &cEntAppControlSettings::m_strComplainBody},
                             TextRow{&eac::MessageTemplates::complainRecipient,
                                     &cEntAppControlSettings::m_strComplainRecipient},
                             TextRow{&eac::MessageTemplates::complainSubject,
                                     &cEntAppControlSettings::m_strComplainSubject}}},
};
constexpr FieldRows kIdRows{
    CopyRow{&eac::Settings::id, &cEntAppControlCategoryList::m_qwId},
};

}  // namespace

EnterpriseApplicationControl::Settings EnterpriseApplicationControlSettingsConverter::GetSettings(
    ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfile)].m_data;
    const auto& s = SettingsRecord<cEntAppControlSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadLine));
    const cEntAppControlCategoryList& n = s.m_CategoryList;

    Settings out{};
    ReadRows(kEnabledRows, ProfileDataFields(data), out);
    ReadRows(kModeRows, RecordFields(s), out);
    ReadRules(s, out);
    ReadPredefinedCategories(n, out);
    ReadRows(kTemplateRows, RecordFields(s), out);
    ReadRows(kIdRows, RecordFields(n), out);
    ReadCustomCategories(n, out);
    return out;
}

void EnterpriseApplicationControlSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfile)].m_data;
    auto& s = SettingsRecord<cEntAppControlSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyLine));
    cEntAppControlCategoryList& n = s.m_CategoryList;

    ApplyRows(kEnabledRows, in, ProfileDataFieldsToWrite(data));
    ApplyRows(kIdRows, in, RecordFieldsToWrite(n));
    WriteCategories(in, n);
    ApplyRows(kModeRows, in, RecordFieldsToWrite(s));

    cVector<cEntAppControlRule> deny;
    ThrowIfFailed(deny.reserve(static_cast<std::uint32_t>(in.blackListRules.value.size())));
    for (const eac::Rule& rule : in.blackListRules.value) AppendRule(deny, rule);
    AssignList(s.m_vecBlackListRules, deny);
    SetFlags(s, s.m_vecBlackListRules, in.blackListRules);

    WriteAllowList(in, s);

    ApplyRows(kTemplateRows, in, RecordFieldsToWrite(s));
}

}  // namespace pex_settings_compatibility
