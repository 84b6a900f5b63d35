/*
 * Converts the event log inspection profile between the product's stored records and the
 * compatible settings, in both directions. Single values travel through row tables that serve
 * reading and writing alike, while string lists and custom rules are converted element by element
 * in code. GetSettings looks up the profile, checks its record and assembles a result from the
 * rows, the predefined rules and the custom rules. ApplySettings runs the other way, but fills
 * local records first and copies them into the profile at the end. Flags travel beside the values:
 * a list carries one set for the whole list, not one per element.
 */
#include "converters/detection/log_inspector_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "product/detection/log_inspector_records.h"
#include "schema/gen/schema/integrity_monitoring.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kSourceFile[] = "log_inspector_settings_converter";
// The key by which both GetSettings and ApplySettings look up the profile. GetDependentProfiles in
// the header declares the same name, so the two have to change together.
constexpr char kProfile[] = "LogInspector";
// Handed to the record check together with kSourceFile, this one by GetSettings and kApplyLine by
// ApplySettings. Both are fixed literals and do not follow the code when it moves.
constexpr std::int32_t kReadLine = 92;
constexpr std::int32_t kApplyLine = 156;

namespace LI = LogInspector;
using ProductRules = ProductLogInspectorPredefinedRules;
using ProductRule = ProductLogInspectorPredefinedRule;
using ProductBruteForce = ProductLogInspectorBruteForceRule;
using ProductLogon = ProductLogInspectorNetworkLogonRule;

// The enabled state belongs to the profile data and not to the settings record inside it, so it
// has a table of its own, applied to ProfileDataFields rather than RecordFields.
constexpr FieldRows kProfileRows{
    ProfileEnabledRow{&LI::Settings::enabled},
};

// The switch of a predefined rule that has nothing else.
constexpr FieldRows kRuleSwitchRows{
    SwitchRow{&LI::PredefinedRule::enable, &ProductRule::m_enable},
};

// The predefined rules in the order of writing, each an embedded record with its own bits. The
// trusted users, logins and addresses of the network logon rule are lists and stay code.
constexpr FieldRows kPredefinedRows{
    EmbeddedRecordRows{&ProductRules::m_bruteForce, FieldRows{
        CompatPartRows{&LI::PredefinedRules::bruteForce, FieldRows{
            SwitchRow{&LI::BruteForceRule::enable, &ProductBruteForce::m_enable},
            CopyRow{&LI::BruteForceRule::countFailure, &ProductBruteForce::m_countFailure},
            CopyRow{&LI::BruteForceRule::periodSecond, &ProductBruteForce::m_periodSecond},
        }},
    }},
    EmbeddedRecordRows{&ProductRules::m_windowsEventLogAbuse, FieldRows{
        CompatPartRows{&LI::PredefinedRules::windowsEventLogAbuse, kRuleSwitchRows},
    }},
    EmbeddedRecordRows{&ProductRules::m_newServiceInstalled, FieldRows{
        CompatPartRows{&LI::PredefinedRules::newServiceInstalled, kRuleSwitchRows},
    }},
    EmbeddedRecordRows{&ProductRules::m_explicitCredentialsDetected, FieldRows{
        CompatPartRows{&LI::PredefinedRules::explicitCredentialsDetected, kRuleSwitchRows},
    }},
    EmbeddedRecordRows{&ProductRules::m_possibleKerberosForged, FieldRows{
        CompatPartRows{&LI::PredefinedRules::possibleKerberosForged, kRuleSwitchRows},
    }},
    EmbeddedRecordRows{&ProductRules::m_changesPrivilegedAdmGroup, FieldRows{
        CompatPartRows{&LI::PredefinedRules::changesPrivilegedAdmGroup, kRuleSwitchRows},
    }},
    EmbeddedRecordRows{&ProductRules::m_networkLogonSession, FieldRows{
        CompatPartRows{&LI::PredefinedRules::networkLogonSession, FieldRows{
            SwitchRow{&LI::NetworkLogonRule::enable, &ProductLogon::m_enable},
            CopyRow{&LI::NetworkLogonRule::startTime, &ProductLogon::m_startTime},
            CopyRow{&LI::NetworkLogonRule::endTime, &ProductLogon::m_endTime},
        }},
    }},
};

// The rows fill the switches, counters and times; the three lists of the network logon rule are
// added afterwards through logon, which refers into out.
LogInspector::PredefinedRules ReadPredefined(const ProductLogInspectorPredefinedRules& p) {
    LogInspector::PredefinedRules out{};
    ReadRows(kPredefinedRows, RecordFields(p), out);
    const ProductLogInspectorNetworkLogonRule& n = p.m_networkLogonSession;
    LogInspector::NetworkLogonRule& logon = out.networkLogonSession;
    using Converter = LogInspectorSettingsConverter;
    // The member itself is passed beside its converted content so that ReadFlagged can pair the
    // value with the flags the record n holds for that member. The record has to be the one that
    // contains the list, here n and not p.
    logon.trustedUsers = ReadFlagged(n, n.m_trustedUsers, Converter::ConvertStringList(n.m_trustedUsers));
    logon.loginsOfTrustedUsers =
        ReadFlagged(n, n.m_loginsOfTrustedUsers, Converter::ConvertStringList(n.m_loginsOfTrustedUsers));
    logon.trustedIps = ReadFlagged(n, n.m_trustedIps, Converter::ConvertStringList(n.m_trustedIps));
    return out;
}

// A fresh record with the given values and flags, so that no flag bit of the product's record
// without a compatible counterpart survives the copy.
void BuildPredefined(const LogInspector::PredefinedRules& in, ProductLogInspectorPredefinedRules& p) {
    // The same table as in ReadPredefined, so a row added there takes effect in both directions. A
    // new list needs code in both functions instead.
    ApplyRows(kPredefinedRows, in, RecordFieldsToWrite(p));
    ProductLogInspectorNetworkLogonRule& n = p.m_networkLogonSession;
    const LogInspector::NetworkLogonRule& logon = in.networkLogonSession;
    using Converter = LogInspectorSettingsConverter;
    // Each list takes two steps: the content is converted, with TextField identifying the member
    // for a refused text, and then SetFlags transfers the flags of the same setting. Leaving out
    // the second step would lose the flags, since the list conversion does not touch them.
    Converter::ConvertStringListBack(logon.trustedUsers, n.m_trustedUsers, TextField(n, &n.m_trustedUsers));
    SetFlags(n, n.m_trustedUsers, logon.trustedUsers);
    Converter::ConvertStringListBack(logon.loginsOfTrustedUsers, n.m_loginsOfTrustedUsers,
                                     TextField(n, &n.m_loginsOfTrustedUsers));
    SetFlags(n, n.m_loginsOfTrustedUsers, logon.loginsOfTrustedUsers);
    Converter::ConvertStringListBack(logon.trustedIps, n.m_trustedIps, TextField(n, &n.m_trustedIps));
    SetFlags(n, n.m_trustedIps, logon.trustedIps);
}

}  // namespace

// The fields of a custom rule are plain values without flags; the flags belong to the whole rule
// list and are read in GetSettings.
LogInspector::CustomRule LogInspectorSettingsConverter::ConvertCustomRule(const ProductLogInspectorCustomRule& rule) {
    LogInspector::CustomRule out{};
    // Any nonzero byte counts as enabled, so 1 and 2 both read as true.
    out.enable = rule.m_enable != 0;
    out.ruleName = rule.m_ruleName;
    out.logName = rule.m_logName;
    out.source = rule.m_source;
    out.eventIds.reserve(rule.m_eventIds.size());
    for (const std::uint32_t id : rule.m_eventIds) out.eventIds.push_back(id);
    return out;
}

// Overwrites all five fields of out. The record is also passed to AssignText as the owner of the
// text being assigned.
void LogInspectorSettingsConverter::ConvertCustomRuleBack(const LogInspector::CustomRule& rule,
                                                          ProductLogInspectorCustomRule& out) {
    out.m_enable = ToByte(rule.enable);
    AssignText(out.m_ruleName, rule.ruleName, out);
    AssignText(out.m_logName, rule.logName, out);
    AssignText(out.m_source, rule.source, out);
    // The identifiers are collected in a separate list that replaces the old one, so nothing is
    // appended to earlier content. Order and duplicates are kept: 7, 3, 7 is written as 7, 3, 7,
    // and an empty list clears the field.
    cVector<std::uint32_t> ids;
    ThrowIfFailed(ids.reserve(static_cast<std::uint32_t>(rule.eventIds.size())));
    for (const std::uint32_t id : rule.eventIds) PushBack(ids, id);
    AssignList(out.m_eventIds, ids);
}

// Keeps order, duplicates and empty texts, so the index of an element is the same on both sides.
zul::types::vector_t<zul::string16_t> LogInspectorSettingsConverter::ConvertStringList(const cVector<cStringObj>& list) {
    zul::types::vector_t<zul::string16_t> out;
    out.reserve(list.size());
    for (const cStringObj& text : list) out.push_back(ToString16(text));
    return out;
}

// Uses only the value of list; transferring its flags is left to the caller.
void LogInspectorSettingsConverter::ConvertStringListBack(
    const PolicyValue<zul::types::vector_t<zul::string16_t>>& list, cVector<cStringObj>& out, const TextField& field) {
    cVector<cStringObj> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(list.value.size())));
    for (std::size_t i = 0; i < list.value.size(); ++i) {
        cStringObj element;
        // field.Element(i) ties a refusal to the position in the list. If the second of three
        // texts is refused, index 1 is named and AssignList below is not reached, so out keeps its
        // previous content.
        AssignText(element, list.value[i], field.Element(i));
        PushBack(built, element);
    }
    AssignList(out, built);
}

LogInspector::Settings LogInspectorSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference selects the storage's reading access; indexing storage directly would
    // select the modifying one, as ApplySettings does.
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfile)].m_data;
    const auto& s = SettingsRecord<ProductLogInspectorSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadLine));

    Settings out{};
    ReadRows(kProfileRows, ProfileDataFields(data), out);
    out.predefinedRules = ReadPredefined(s.m_predefinedRules);
    const ProductLogInspectorCustomRules& custom = s.m_customRules;
    zul::types::vector_t<LogInspector::CustomRule> rules;
    rules.reserve(custom.m_rules.size());
    for (const ProductLogInspectorCustomRule& rule : custom.m_rules) rules.push_back(ConvertCustomRule(rule));
    // The rules are converted whatever their flags say, and the flags of the list as a whole are
    // then attached to the result.
    out.customRules.rules = ReadFlagged(custom, custom.m_rules, std::move(rules));
    return out;
}

void LogInspectorSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    // The non-const storage gives modifying access, so data and s refer to the profile itself and
    // the writes at the end need no separate store step.
    cTmProfileData& data = storage[zul::string8_t(kProfile)].m_data;
    auto& s = SettingsRecord<ProductLogInspectorSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyLine));

    // Both parts are built apart first: a list that cannot grow fails the call before the
    // product's records change.
    ProductLogInspectorPredefinedRules predefined;
    BuildPredefined(in.predefinedRules, predefined);
    ProductLogInspectorCustomRules custom;
    {
        cVector<ProductLogInspectorCustomRule> rules;
        static_cast<void>(rules.reserve(static_cast<std::uint32_t>(in.customRules.rules.value.size())));
        for (const LogInspector::CustomRule& rule : in.customRules.rules.value) {
            // A new element for each rule, so no text or identifier of the previous rule carries
            // over into the next.
            ProductLogInspectorCustomRule element;
            ConvertCustomRuleBack(rule, element);
            PushBack(rules, element);
        }
        AssignList(custom.m_rules, rules);
        SetFlags(custom, custom.m_rules, in.customRules.rules);
    }

    // From here on the profile changes. Conversions that can refuse a value belong above this
    // point.
    ApplyRows(kProfileRows, in, ProfileDataFieldsToWrite(data));
    // CopyFields reports failure through its result, which has to be checked here to become an
    // exception.
    ThrowIfFailed(ProductLogInspectorPredefinedRules::CopyFields(s.m_predefinedRules, predefined));
    ThrowIfFailed(ProductLogInspectorCustomRules::CopyFields(s.m_customRules, custom));
}

}  // namespace pex_settings_compatibility
