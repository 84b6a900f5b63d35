#include "converters/detection/log_inspector_settings_converter.h"

#include <cstdint>

#include "converters/common/converter_toolkit.h"
#include "product/detection/log_inspector_records.h"
#include "schema/gen/schema/integrity_monitoring.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {


constexpr char kSourceFile[] = "log_inspector_settings_converter";
constexpr char kProfile[] = "LogInspector";
constexpr std::int32_t kReadLine = 92;
constexpr std::int32_t kApplyLine = 156;

template <class R>
PolicyValue<bool_t> ReadEnable(const R& record) {
    return ReadFlagged(record, record.m_enable, static_cast<bool_t>(record.m_enable != 0));
}
template <class R>
void WriteEnable(R& record, const PolicyValue<bool_t>& value) {
    WriteField(record, record.m_enable, ToByte(value.value), value);
}

LogInspector::PredefinedRules ReadPredefined(const ProductLogInspectorPredefinedRules& p) {
    LogInspector::PredefinedRules out{};
    const ProductLogInspectorBruteForceRule& b = p.m_bruteForce;
    out.bruteForce.enable = ReadEnable(b);
    out.bruteForce.countFailure = ReadFlagged(b, b.m_countFailure, b.m_countFailure);
    out.bruteForce.periodSecond = ReadFlagged(b, b.m_periodSecond, b.m_periodSecond);
    out.windowsEventLogAbuse.enable = ReadEnable(p.m_windowsEventLogAbuse);
    out.newServiceInstalled.enable = ReadEnable(p.m_newServiceInstalled);
    out.explicitCredentialsDetected.enable = ReadEnable(p.m_explicitCredentialsDetected);
    out.possibleKerberosForged.enable = ReadEnable(p.m_possibleKerberosForged);
    out.changesPrivilegedAdmGroup.enable = ReadEnable(p.m_changesPrivilegedAdmGroup);
    const ProductLogInspectorNetworkLogonRule& n = p.m_networkLogonSession;
    LogInspector::NetworkLogonRule& logon = out.networkLogonSession;
    logon.enable = ReadEnable(n);
    logon.startTime = ReadFlagged(n, n.m_startTime, n.m_startTime);
    logon.endTime = ReadFlagged(n, n.m_endTime, n.m_endTime);
    using Converter = LogInspectorSettingsConverter;
    logon.trustedUsers = ReadFlagged(n, n.m_trustedUsers, Converter::ConvertStringList(n.m_trustedUsers));
    logon.loginsOfTrustedUsers =
        ReadFlagged(n, n.m_loginsOfTrustedUsers, Converter::ConvertStringList(n.m_loginsOfTrustedUsers));
    logon.trustedIps = ReadFlagged(n, n.m_trustedIps, Converter::ConvertStringList(n.m_trustedIps));
    return out;
}

// A fresh record with the given values and flags, so that no flag bit of the product's record
// without a compatible counterpart survives the copy.
void BuildPredefined(const LogInspector::PredefinedRules& in, ProductLogInspectorPredefinedRules& p) {
    ProductLogInspectorBruteForceRule& b = p.m_bruteForce;
    WriteEnable(b, in.bruteForce.enable);
    WriteField(b, b.m_countFailure, in.bruteForce.countFailure.value, in.bruteForce.countFailure);
    WriteField(b, b.m_periodSecond, in.bruteForce.periodSecond.value, in.bruteForce.periodSecond);
    WriteEnable(p.m_windowsEventLogAbuse, in.windowsEventLogAbuse.enable);
    WriteEnable(p.m_newServiceInstalled, in.newServiceInstalled.enable);
    WriteEnable(p.m_explicitCredentialsDetected, in.explicitCredentialsDetected.enable);
    WriteEnable(p.m_possibleKerberosForged, in.possibleKerberosForged.enable);
    WriteEnable(p.m_changesPrivilegedAdmGroup, in.changesPrivilegedAdmGroup.enable);
    ProductLogInspectorNetworkLogonRule& n = p.m_networkLogonSession;
    const LogInspector::NetworkLogonRule& logon = in.networkLogonSession;
    WriteEnable(n, logon.enable);
    WriteField(n, n.m_startTime, logon.startTime.value, logon.startTime);
    WriteField(n, n.m_endTime, logon.endTime.value, logon.endTime);
    using Converter = LogInspectorSettingsConverter;
    Converter::ConvertStringListBack(logon.trustedUsers, n.m_trustedUsers);
    SetFlags(n, n.m_trustedUsers, logon.trustedUsers);
    Converter::ConvertStringListBack(logon.loginsOfTrustedUsers, n.m_loginsOfTrustedUsers);
    SetFlags(n, n.m_loginsOfTrustedUsers, logon.loginsOfTrustedUsers);
    Converter::ConvertStringListBack(logon.trustedIps, n.m_trustedIps);
    SetFlags(n, n.m_trustedIps, logon.trustedIps);
}

}  // namespace

LogInspector::CustomRule LogInspectorSettingsConverter::ConvertCustomRule(const ProductLogInspectorCustomRule& rule) {
    LogInspector::CustomRule out{};
    out.enable = rule.m_enable != 0;
    out.ruleName = rule.m_ruleName;
    out.logName = rule.m_logName;
    out.source = rule.m_source;
    out.eventIds.reserve(rule.m_eventIds.size());
    for (const std::uint32_t id : rule.m_eventIds) out.eventIds.push_back(id);
    return out;
}

void LogInspectorSettingsConverter::ConvertCustomRuleBack(const LogInspector::CustomRule& rule,
                                                          ProductLogInspectorCustomRule& out) {
    out.m_enable = ToByte(rule.enable);
    out.m_ruleName = rule.ruleName;
    out.m_logName = rule.logName;
    out.m_source = rule.source;
    cVector<std::uint32_t> ids;
    ThrowIfFailed(ids.reserve(static_cast<std::uint32_t>(rule.eventIds.size())));
    for (const std::uint32_t id : rule.eventIds) PushBack(ids, id);
    AssignList(out.m_eventIds, ids);
}

zul::types::vector_t<zul::string16_t> LogInspectorSettingsConverter::ConvertStringList(const cVector<cStringObj>& list) {
    zul::types::vector_t<zul::string16_t> out;
    out.reserve(list.size());
    for (const cStringObj& text : list) out.push_back(ToString16(text));
    return out;
}

void LogInspectorSettingsConverter::ConvertStringListBack(const PolicyValue<zul::types::vector_t<zul::string16_t>>& list,
                                                          cVector<cStringObj>& out) {
    cVector<cStringObj> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(list.value.size())));
    for (const zul::string16_t& text : list.value) {
        cStringObj element;
        AssignText(element, text);
        PushBack(built, element);
    }
    AssignList(out, built);
}

LogInspector::Settings LogInspectorSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfile)].m_data;
    const auto& s = SettingsRecord<ProductLogInspectorSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadLine));

    Settings out{};
    out.enabled = ReadProfileEnabled(data);
    out.predefinedRules = ReadPredefined(s.m_predefinedRules);
    const ProductLogInspectorCustomRules& custom = s.m_customRules;
    zul::types::vector_t<LogInspector::CustomRule> rules;
    rules.reserve(custom.m_rules.size());
    for (const ProductLogInspectorCustomRule& rule : custom.m_rules) rules.push_back(ConvertCustomRule(rule));
    out.customRules.rules = ReadFlagged(custom, custom.m_rules, std::move(rules));
    return out;
}

void LogInspectorSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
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
            ProductLogInspectorCustomRule element;
            ConvertCustomRuleBack(rule, element);
            PushBack(rules, element);
        }
        AssignList(custom.m_rules, rules);
        SetFlags(custom, custom.m_rules, in.customRules.rules);
    }

    WriteProfileEnabled(data, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
    ThrowIfFailed(ProductLogInspectorPredefinedRules::CopyFields(s.m_predefinedRules, predefined));
    ThrowIfFailed(ProductLogInspectorCustomRules::CopyFields(s.m_customRules, custom));
}

}  // namespace pex_settings_compatibility
