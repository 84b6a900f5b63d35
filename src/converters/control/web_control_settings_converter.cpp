/*
 * Converts web control settings between the product's profile and the compatible structure. Both
 * directions fetch the settings record first, then handle the profile's switch, the three lists,
 * the verdict and texts, the active-connections policy and the advanced switch, in that order.
 * ReadList and WriteList carry the lists and their flags, calling one element function per
 * direction, while plain fields go through row tables shared by both directions. An apply changes
 * the loaded profile step by step and does not save it, so a failure midway leaves the earlier
 * parts changed.
 */
#include "converters/control/web_control_settings_converter.h"

#include <algorithm>
#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/control/control_principals.h"
#include "converters/control/web_control_rules.h"
#include "product/control/web_control_records.h"
#include "schema/gen/schema/application_web_control.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

namespace wc = WebControl;

constexpr char kSourceFile[] = "web_control_settings_converter";
constexpr char kProfile[] = "WebControl";
constexpr std::int32_t kReadLine = 214;
constexpr std::int32_t kApplyLine = 246;
// Names the place of the schedule size check, as kNullSidLine does for the principals of a rule;
// like the two numbers above, it does not follow the real line.
constexpr std::int32_t kScheduleLine = 92;
constexpr std::int32_t kNullSidLine = 131;

ZUL_SHARED_GATE(NullSidGate)
ZUL_SHARED_GATE(EmptyPrincipalGate)

template <class E>
std::uint32_t Value(E e) {
    // Used behind a table lookup, because the compatible rule keeps its verdict and filter type as
    // plain numbers.
    return static_cast<std::uint32_t>(e);
}

// Order, duplicates and empty texts are all kept; nothing is trimmed or filtered.
zul::types::vector_t<zul::string16_t> ReadTexts(const cVector<cStringObj>& list) {
    zul::types::vector_t<zul::string16_t> out;
    out.reserve(list.size());
    for (const cStringObj& text : list) out.push_back(ToString16(text));
    return out;
}

// target is the field that names a refused text.
template <class R>
void WriteTexts(const zul::types::vector_t<zul::string16_t>& in, R& record, cVector<cStringObj>& target) {
    // The texts are collected aside, so one that is refused leaves target untouched.
    cVector<cStringObj> list;
    ThrowIfFailed(list.reserve(static_cast<std::uint32_t>(in.size())));
    const TextField field(record, &target);
    for (std::size_t i = 0; i < in.size(); ++i) {
        cStringObj product;
        // Element(i) ties a refused text to its position in the list, not just to the field as a
        // whole.
        AssignText(product, in[i], field.Element(i));
        PushBack(list, product);
    }
    AssignList(target, list);
}

// ---- Elements -------------------------------------------------------------------------------

wc::UrlCategory ConvertUrlCategoryToCompatible(const cWebControlUrlCategory& c) {
    wc::UrlCategory out{};
    out.name = ToString16(c.m_strName);
    out.urls = ReadTexts(c.m_vecUrls);
    return out;
}

void ConvertUrlCategoryToProduct(const wc::UrlCategory& in, cWebControlUrlCategory& out) {
    AssignText(out.m_strName, in.name, out);
    WriteTexts(in.urls, out, out.m_vecUrls);
}

wc::Schedule ConvertWebScheduleToCompatible(const cWebControlSchedule& s) {
    wc::Schedule out{};
    out.id = s.m_nId;
    out.name = ToString16(s.m_strName);
    out.data.reserve(s.m_abyData.size());
    for (const std::uint8_t b : s.m_abyData) out.data.push_back(b);
    return out;
}

void ConvertWebScheduleToProduct(const wc::Schedule& in, cWebControlSchedule& out) {
    // The copy below trusts the size of the input and writes straight into the record's bytes, so
    // the size has to be checked first. 7 x 24 hours are 168 bits, or 21 bytes; 20, 22 or no bytes
    // at all fail the whole apply.
    ZUL_CHECK_AT(kSourceFile, kScheduleLine, in.data.size() == web_control::kScheduleBytes);
    out.m_nId = in.id;
    AssignText(out.m_strName, in.name, out);
    std::copy(in.data.begin(), in.data.end(), out.m_abyData.begin());
}

wc::Rule ConvertWebRuleToCompatible(const cWebControlRule& r) {
    wc::Rule out{};
    // Any number but 0 counts as enabled, whereas the two filter switches below are on only for
    // exactly 1. A stored 2 thus enables the rule but does not turn on its URL filter.
    out.enabled = r.m_bEnabled != 0;
    out.name = ToString16(r.m_strName);
    out.verdict = Value(ConvertEnum(web_control::kVerdictRules, r.m_eVerdict));
    out.useUrlFilter = r.m_bUseUrlFilter == 1;
    out.urls = ReadTexts(r.m_vecUrls);
    out.urlCategories = ReadTexts(r.m_vecUrlCategories);
    out.categoryFilterType = Value(ConvertEnum(web_control::kCategoryFilterRules, r.m_eCategoryFilterType));
    out.contentCategories.reserve(r.m_vecContentCategories.size());
    for (const std::uint32_t c : r.m_vecContentCategories) {
        // One category without a row fails the read of all settings, not only of this rule; it is
        // not dropped from the list.
        out.contentCategories.push_back(ConvertEnum(web_control::kContentCategoryRules, c));
    }
    out.formatCategories.reserve(r.m_vecFormatCategories.size());
    for (const std::uint32_t c : r.m_vecFormatCategories) {
        out.formatCategories.push_back(ConvertEnum(web_control::kFormatCategoryRules, c));
    }
    out.usePrincipalFilter = r.m_bUsePrincipalFilter == 1;
    // The product keeps sids and accounts in two lists, the compatible rule in one;
    // ConvertWebRuleToProduct fills the two again.
    control_principals::AppendCompatiblePrincipals(r.m_vecPrincipalSids, r.m_vecPrincipalAccounts, out.principals,
                                                   NullSidGate(), kSourceFile, kNullSidLine);
    out.scheduleId = r.m_nScheduleId;
    return out;
}

// Fills a rule made with its defaults (verdict 1, everything else 0 or empty).
void ConvertWebRuleToProduct(const wc::Rule& in, cWebControlRule& r) {
    r.m_bEnabled = ToWord(in.enabled);
    AssignText(r.m_strName, in.name, r);
    // Braces accept any number as a verdict; it is the table that refuses an unknown one.
    r.m_eVerdict = ConvertEnum(web_control::kVerdictRules, wc::Verdict{in.verdict});
    r.m_bUseUrlFilter = ToWord(in.useUrlFilter);
    WriteTexts(in.urls, r, r.m_vecUrls);
    WriteTexts(in.urlCategories, r, r.m_vecUrlCategories);
    r.m_eCategoryFilterType =
        ConvertEnum(web_control::kCategoryFilterRules, wc::CategoryFilterType{in.categoryFilterType});
    // Collected in a list of its own, so r gets its content categories only when all of them have
    // converted; the format categories below follow the same pattern.
    cVector<std::uint32_t> content;
    ThrowIfFailed(content.reserve(static_cast<std::uint32_t>(in.contentCategories.size())));
    for (const wc::ContentCategory c : in.contentCategories)
        PushBack(content, ConvertEnum(web_control::kContentCategoryRules, c));
    AssignList(r.m_vecContentCategories, content);
    cVector<std::uint32_t> formats;
    ThrowIfFailed(formats.reserve(static_cast<std::uint32_t>(in.formatCategories.size())));
    for (const wc::FormatCategory c : in.formatCategories)
        PushBack(formats, ConvertEnum(web_control::kFormatCategoryRules, c));
    AssignList(r.m_vecFormatCategories, formats);
    r.m_bUsePrincipalFilter = ToWord(in.usePrincipalFilter);
    // The record's two lists are handed over directly instead of being built aside, so they are
    // expected to be empty. WriteList ensures that by making a new record for each rule.
    control_principals::AppendProductPrincipals(in.principals, r.m_vecPrincipalSids, r.m_vecPrincipalAccounts,
                                                TextField(r, &r.m_vecPrincipalAccounts),
                                                control_principals::EmptySid::Skip, EmptyPrincipalGate());
    // The id is copied as it is in both directions and not looked up among the schedules, so the
    // caller has to keep the two in step.
    r.m_nScheduleId = in.scheduleId;
}

// ---- Lists ----------------------------------------------------------------------------------

template <class C, class P, class Convert>
void ReadList(const cWebControlSettings& s, const cVector<P>& list, PolicyValue<zul::types::vector_t<C>>& out,
              Convert convert) {
    out.value.reserve(list.size());
    for (const P& element : list) out.value.push_back(convert(element));
    // The flags belong to the field as a whole, not to its elements, and are therefore taken once.
    TakeFlags(out, s, list);
}

// A fresh product list, one new record per element in order, replaces the old one whole.
template <class C, class P, class Convert>
void WriteList(cWebControlSettings& s, cVector<P>& target, const PolicyValue<zul::types::vector_t<C>>& in,
               Convert convert) {
    // If the third rule has an unknown verdict, the exception leaves before the assignment and the
    // stored rules stay complete, though the URL categories and schedules written earlier are
    // already replaced.
    cVector<P> list;
    ThrowIfFailed(list.reserve(static_cast<std::uint32_t>(in.value.size())));
    for (const C& element : in.value) {
        P product;
        convert(element, product);
        PushBack(list, product);
    }
    AssignList(target, list);
    // Flags follow the assignment, so they change only when the new list is in place.
    SetFlags(s, target, in);
}

// ---- Plain fields ---------------------------------------------------------------------------

// The profile's switch comes first, the lists after it; then these rows of the settings record,
// the active-connections policy (a product code read as a switch) and the advanced settings'
// switch, a row of its own embedded record.
constexpr FieldRows kEnabledRows{
    ProfileEnabledRow{&wc::Settings::enabled},
};
constexpr FieldRows kVerdictAndTextRows{
    EnumRow{&wc::Settings::defaultVerdict, &cWebControlSettings::m_eDefaultVerdict, web_control::kVerdictRules},
    TextRow{&wc::Settings::denyMessageTemplate, &cWebControlSettings::m_strDenyMessageTemplate},
    TextRow{&wc::Settings::warnMessageTemplate, &cWebControlSettings::m_strWarnMessageTemplate},
    TextRow{&wc::Settings::complaintBodyTemplate, &cWebControlSettings::m_strComplaintBodyTemplate},
    TextRow{&wc::Settings::complaintRecipient, &cWebControlSettings::m_strComplaintRecipient},
    TextRow{&wc::Settings::complaintSubject, &cWebControlSettings::m_strComplaintSubject},
};
// The record side of this row is the embedded advanced record, so the table must be run over the
// fields of s.m_Advanced and not over those of s.
constexpr FieldRows kAdvancedRows{
    CompatPartRows{&wc::Settings::advancedSettings,
                   FieldRows{SwitchRow{&wc::AdvancedSettings::enableWebSessionMonitor,
                                       &cWebControlAdvancedSettings::m_bEnableWebSessionMonitor}}},
};

}  // namespace

WebControl::Settings WebControlSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference selects the storage's reading access. Indexing storage itself, as
    // ApplySettings does, would ask for the modifying one.
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfile)].m_data;
    const auto& s = SettingsRecord<cWebControlSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadLine));

    Settings out{};
    // The switch belongs to the profile data and not to the settings record, hence the different
    // source of fields.
    ReadRows(kEnabledRows, ProfileDataFields(data), out);
    ReadList(s, s.m_vecUrlCategories, out.urlCategories, ConvertUrlCategoryToCompatible);
    ReadList(s, s.m_vecSchedules, out.schedules, ConvertWebScheduleToCompatible);
    ReadList(s, s.m_vecRules, out.rules, ConvertWebRuleToCompatible);
    ReadRows(kVerdictAndTextRows, RecordFields(s), out);
    // The stored policy is a code, but the compatible setting is a switch: the shared table gives
    // the value, and the flags come from the same record field.
    out.breakActiveConnections =
        ReadFlagged(s, s.m_eActiveConnectionsPolicy,
                    static_cast<bool_t>(ConvertEnum(web_control::kActiveConnectionsRules,
                                                    cActiveConnectionsPolicy{s.m_eActiveConnectionsPolicy})));
    ReadRows(kAdvancedRows, RecordFields(s.m_Advanced), out);
    return out;
}

void WebControlSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfile)].m_data;
    auto& s = SettingsRecord<cWebControlSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyLine));

    ApplyRows(kEnabledRows, in, ProfileDataFieldsToWrite(data));
    WriteList(s, s.m_vecUrlCategories, in.urlCategories, ConvertUrlCategoryToProduct);
    WriteList(s, s.m_vecSchedules, in.schedules, ConvertWebScheduleToProduct);
    WriteList(s, s.m_vecRules, in.rules, ConvertWebRuleToProduct);
    ApplyRows(kVerdictAndTextRows, in, RecordFieldsToWrite(s));
    // The way back through the same table: the first row whose compatible side equals the switch
    // supplies the code to store. A stored code is therefore replaced by that row's code, even if
    // another row reads as the same switch.
    WriteField(s, s.m_eActiveConnectionsPolicy,
               ConvertEnum(web_control::kActiveConnectionsRules, static_cast<bool>(in.breakActiveConnections.value)),
               in.breakActiveConnections);
    ApplyRows(kAdvancedRows, in, RecordFieldsToWrite(s.m_Advanced));
}

}  // namespace pex_settings_compatibility
