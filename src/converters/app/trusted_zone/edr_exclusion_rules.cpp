/*
 * Converts the rule lists in both directions with one pair of functions per rule kind: one builds
 * a compatible rule from a product rule, the other fills a product rule in place. The two entry
 * points at the end pass the lists and the matching function to GetRules or ApplyRules, which do
 * the looping and carry the policy flags. The pairs are built from small helpers for texts, hex
 * texts, flags and ranged numbers. No state is kept between calls. A new field needs a line in
 * both functions of its pair, and a new hex text also needs one in the Keep functions.
 */
#include "converters/app/trusted_zone/edr_exclusion_rules.h"

#include <vector>

#include "bridge/enum_conversion.h"
#include "bridge/ts_zul_conversion.h"
#include "converters/app/trusted_zone/trusted_zone_fields.h"
#include "converters/app/trusted_zone/trusted_zone_text.h"
#include "schema/gen/schema/trusted_zone.h"

namespace pex_settings_compatibility::trusted_zone {
namespace {

namespace ES = ExclusionsSettings;

// An enumeration of the rules: every value from 0 to max stands for itself on both sides.
struct EnumRange {
    // The largest accepted value, itself included.
    std::uint32_t max;
    // Both names serve only the failure report; the conversion never looks at them.
    const char* product;
    const char* compatible;
};

// Values 0 to 9 pass and 10 is refused. When either side gains a value, max has to grow with it,
// or rules that use the new value stop the conversion.
constexpr EnumRange kFileOperation{9, "enum cFileRule::OperationType",
                                   "enum ExclusionsSettings::FileRuleOperationType"};
constexpr EnumRange kDeviceOperation{1, "enum cDeviceRule::DeviceOperationType",
                                     "enum ExclusionsSettings::DeviceOperationType"};
// Three values, so this can't go through ReadFlag and WriteFlag: a stored 2 has to come back as 2,
// and those two would turn it into 1. The same holds for kRawSocket and kWmiIsRemote.
constexpr EnumRange kSystemDrive{2, "enum cDeviceRule::SystemDrive", "enum ExclusionsSettings::IsSystemDrive"};
constexpr EnumRange kAccessMethod{7, "enum cCodeInjectionSearchRule::AccessMethod",
                                  "enum ExclusionsSettings::AccessMethod"};
constexpr EnumRange kDirection{2, "enum cNetworkCommunicationRule::Direction", "enum ExclusionsSettings::Direction"};
constexpr EnumRange kProtocol{5, "enum cNetworkCommunicationRule::Protocol", "enum ExclusionsSettings::Protocol"};
constexpr EnumRange kRawSocket{2, "enum cNetworkCommunicationRule::RawSocket", "enum ExclusionsSettings::RawSocket"};
constexpr EnumRange kPipeOperation{2, "enum cNamedPipeRule::OperationType",
                                   "enum ExclusionsSettings::PipeOperationType"};
constexpr EnumRange kWmiOperation{2, "enum cWmiQueryRule::WmiOperationType",
                                  "enum ExclusionsSettings::WmiOperationType"};
constexpr EnumRange kWmiIsRemote{2, "enum cWmiQueryRule::WmiIsRemote", "enum ExclusionsSettings::WmiIsRemote"};
constexpr EnumRange kRegistryOperation{6, "enum cRegistryChangeRule::OperationType",
                                       "enum ExclusionsSettings::RegistryChangeOperationType"};
constexpr EnumRange kProcessAccessOperation{2, "enum cProcessAccessRule::OperationType",
                                            "enum ExclusionsSettings::ProcessAccessOperationType"};

// The value is unsigned, so the upper bound is the only check needed: with a max of 2, the values
// 0, 1 and 2 are returned unchanged and 3 fails. The failure gets the enumeration the value came
// from first and the one it was meant for second.
std::uint32_t FromProduct(const EnumRange& range, std::uint32_t value) {
    if (value > range.max) enum_conversion_detail::ThrowUnsupported(value, range.product, range.compatible);
    return value;
}
// The mirror of FromProduct with the two names swapped, because the value now comes from the
// compatible side. Both directions share one max, so a value that could be read can also be
// written back.
std::uint32_t ToProduct(const EnumRange& range, std::uint32_t value) {
    if (value > range.max) enum_conversion_detail::ThrowUnsupported(value, range.compatible, range.product);
    return value;
}

// Texts.
zul::string8_t Read(const cStringObj& text) {
    zul::string8_t out;
    tessel::ToString8(out, text);
    return out;
}
// target is a member of record, which names it when the text is refused.
template <class R>
void Write(cStringObj& target, const zul::string8_t& text, const R& record) {
    // The line number passed here is the same for every text written through this template, so it
    // is the field from TextField that tells one refused text from another.
    CheckRecordOperation(String8ToStringObj(text, target, TextField(record, &target)), __LINE__);
}

// Decodes the text into a plain byte vector first and then copies it over as a begin and end
// pointer pair. If no bytes come out, the two pointers are equal and the blob stays empty.
zul::blob_t ReadHex(const cStringObj& text) {
    std::vector<std::uint8_t> bytes;
    HexStringObjToBytes(text, bytes);
    zul::blob_t out;
    out.append(bytes.data(), bytes.data() + bytes.size());
    return out;
}
// Produces the text in the one form BytesToHexStringObj gives. The letter case the product had
// stored is not known here; ApplyRules restores it afterwards through KeepRuleHexTexts.
void WriteHex(cStringObj& target, const zul::blob_t& bytes) {
    CheckRecordOperation(BytesToHexStringObj(bytes.data(), bytes.size(), target), __LINE__);
}

// A hex text keeps its stored form (its letter case) when it names the bytes just written.
void KeepHexText(const cStringObj& stored, cStringObj& written) {
    // Both texts are decoded, so the new one must already be in place when this runs. Without this
    // step, reading the settings and applying them unchanged could still alter the stored hash
    // texts.
    std::vector<std::uint8_t> storedBytes;
    std::vector<std::uint8_t> writtenBytes;
    HexStringObjToBytes(stored, storedBytes);
    HexStringObjToBytes(written, writtenBytes);
    // Different bytes mean a different hash, and the new text stays as written. Comparing bytes
    // and not characters makes "aB12" and "AB12" the same hash, so a stored "aB12" survives when
    // the bytes AB 12 are written.
    if (storedBytes != writtenBytes) return;
    CheckRecordOperation(String16ToStringObj(StringObjToString16(stored), written), __LINE__);
}
// Covers the two hex texts of a cFileInfo. The description, original file name and version are
// plain texts, which Write already stores as given.
void KeepHexTexts(const cFileInfo& stored, cFileInfo& written) {
    KeepHexText(stored.m_md5, written.m_md5);
    KeepHexText(stored.m_sha256, written.m_sha256);
}

// Any nonzero number reads as set, but WriteFlag knows only 0 and 1: a stored 2 reads as true and
// is written back as 1. Use this pair only for fields where the exact number need not survive.
bool ReadFlag(std::uint32_t value) { return value != 0; }
std::uint32_t WriteFlag(bool value) { return value ? 1 : 0; }

// The shared parts.
ES::RuleSettings ToRuleSettings(const cRuleSettings& p) {
    // The braces fill the members by position, so this order must follow the declaration order in
    // the schema. All three are flags, and a swapped pair would compile without complaint.
    return {ReadFlag(p.m_applyToVEMO), ReadFlag(p.m_applyToTAFA), ReadFlag(p.m_applyToSIEM)};
}
void ToProductRuleSettings(const ES::RuleSettings& c, cRuleSettings& p) {
    p.m_applyToVEMO = WriteFlag(c.applyToVEMO);
    p.m_applyToTAFA = WriteFlag(c.applyToTAFA);
    p.m_applyToSIEM = WriteFlag(c.applyToSIEM);
}
// Filled by position as well: path first, command line second. Both are texts, so the compiler
// can't catch an exchange.
ES::ProcessInfo ToProcessInfo(const cProcessInfo& p) { return {Read(p.m_path), Read(p.m_commandLine)}; }
void ToProductProcessInfo(const ES::ProcessInfo& c, cProcessInfo& p) {
    Write(p.m_path, c.path, p);
    Write(p.m_commandLine, c.commandLine, p);
}
ES::FileInfo ToFileInfo(const cFileInfo& p) {
    ES::FileInfo c;
    c.description = Read(p.m_description);
    c.originalFileName = Read(p.m_originalFileName);
    c.version = Read(p.m_version);
    c.md5 = ReadHex(p.m_md5);
    c.sha256 = ReadHex(p.m_sha256);
    return c;
}
// The hex texts written here are not yet final: when the rule replaces a stored one with the same
// hash bytes, the stored text is put back later by KeepHexTexts.
void ToProductFileInfo(const ES::FileInfo& c, cFileInfo& p) {
    Write(p.m_description, c.description, p);
    Write(p.m_originalFileName, c.originalFileName, p);
    Write(p.m_version, c.version, p);
    WriteHex(p.m_md5, c.md5);
    WriteHex(p.m_sha256, c.sha256);
}

// The process and file information that most rules carry, in either direction.
template <class C, class P>
void ReadCommon(const P& p, C& c) {
    // Works for any pair of types that use these five member names on both sides. Device and
    // network rules don't use it and convert only their rule settings, by calling ToRuleSettings
    // directly.
    c.ruleSettings = ToRuleSettings(p.m_ruleSettings);
    c.process = ToProcessInfo(p.m_process);
    c.file = ToFileInfo(p.m_file);
    c.parentProcess = ToProcessInfo(p.m_parentProcess);
    c.parentFile = ToFileInfo(p.m_parentFile);
}
template <class C, class P>
void WriteCommon(const C& c, P& p) {
    // Keep this in step with ReadCommon: a part that is read there but not written here would be
    // lost when the rebuilt list replaces the stored one.
    ToProductRuleSettings(c.ruleSettings, p.m_ruleSettings);
    ToProductProcessInfo(c.process, p.m_process);
    ToProductFileInfo(c.file, p.m_file);
    ToProductProcessInfo(c.parentProcess, p.m_parentProcess);
    ToProductFileInfo(c.parentFile, p.m_parentFile);
}

// Element converters, one pair per kind.
ES::FileRule ToFileRule(const cFileRule& p) {
    ES::FileRule c;
    ReadCommon(p, c);
    c.ruleName = Read(p.m_ruleName);
    c.path = Read(p.m_path);
    c.previousPath = Read(p.m_previousPath);
    // A value above 9 throws here, which ends the reading of the whole list and not just of this
    // rule.
    c.operationType = FromProduct(kFileOperation, p.m_operationType);
    return c;
}
void ToProductFileRule(const ES::FileRule& c, cFileRule& p) {
    WriteCommon(c, p);
    Write(p.m_ruleName, c.ruleName, p);
    Write(p.m_path, c.path, p);
    Write(p.m_previousPath, c.previousPath, p);
    p.m_operationType = ToProduct(kFileOperation, c.operationType);
}

// The event flags of a process rule, product order against compatible order.
template <class C, class P>
auto ProcessRuleFlags(C& c, P& p) {
    using Pair = std::pair<decltype(&c.useRuleInFileChangeEvents), decltype(&p.m_useInFileChange)>;
    // The pairs hold addresses inside c and p, so the array must not outlive either. The pointer
    // types come from the arguments: whichever side is passed as const yields pointers to const,
    // so one table serves reading and writing, and the compiler refuses an assignment in the wrong
    // direction. A new flag needs a pair here and the array size raised from 12.
    return std::array<Pair, 12>{{{&c.useRuleInFileChangeEvents, &p.m_useInFileChange},
                                 {&c.useRuleInNetworkCommunication, &p.m_useInNetworkCommunication},
                                 {&c.useRuleInProcessConsoleInteractiveInput, &p.m_useInConsoleInteractiveInput},
                                 {&c.useRuleInProcessModuleLoadEvents, &p.m_useInModuleLoad},
                                 {&c.useRuleInRegistryChangeEvents, &p.m_useInRegistryChange},
                                 {&c.useRuleInDnsLookupEvents, &p.m_useInDnsLookup},
                                 {&c.useRuleInLDAPSearchEvents, &p.m_useInLdapSearch},
                                 {&c.useRuleInProcessAccessEvents, &p.m_useInProcessAccess},
                                 {&c.useRuleInWmiQueryEvents, &p.m_useInWmiQuery},
                                 {&c.useRuleInNamedPipeEvents, &p.m_useInNamedPipe},
                                 {&c.useRuleInCodeInjectionEvents, &p.m_useInCodeInjection},
                                 {&c.useRuleInAmsiScanEvents, &p.m_useInAmsiScan}}};
}

ES::ProcessRule ToProcessRule(const cProcessRule& p) {
    ES::ProcessRule c;
    ReadCommon(p, c);
    // Here p is const and c is not, so the product side can only be read. The loop in
    // ToProductProcessRule uses the same table with the roles reversed, which keeps the two
    // directions from drifting apart.
    for (const auto& [compatible, product] : ProcessRuleFlags(c, p)) *compatible = ReadFlag(*product);
    return c;
}
void ToProductProcessRule(const ES::ProcessRule& c, cProcessRule& p) {
    WriteCommon(c, p);
    for (const auto& [compatible, product] : ProcessRuleFlags(c, p)) *product = WriteFlag(*compatible);
}

ES::DeviceRule ToDeviceRule(const cDeviceRule& p) {
    ES::DeviceRule c;
    // A device rule has no process or file information to convert, so its parts are handled one by
    // one without ReadCommon.
    c.ruleSettings = ToRuleSettings(p.m_ruleSettings);
    c.ruleName = Read(p.m_ruleName);
    c.deviceOperationType = FromProduct(kDeviceOperation, p.m_operationType);
    c.deviceType = Read(p.m_deviceType);
    c.deviceId = Read(p.m_deviceId);
    c.deviceName = Read(p.m_deviceName);
    c.devicePath = Read(p.m_devicePath);
    // Kept as a number from 0 to 2 although the name sounds like a yes or no.
    c.isSystemDrive = FromProduct(kSystemDrive, p.m_systemDrive);
    return c;
}
void ToProductDeviceRule(const ES::DeviceRule& c, cDeviceRule& p) {
    ToProductRuleSettings(c.ruleSettings, p.m_ruleSettings);
    Write(p.m_ruleName, c.ruleName, p);
    p.m_operationType = ToProduct(kDeviceOperation, c.deviceOperationType);
    Write(p.m_deviceType, c.deviceType, p);
    Write(p.m_deviceId, c.deviceId, p);
    Write(p.m_deviceName, c.deviceName, p);
    Write(p.m_devicePath, c.devicePath, p);
    p.m_systemDrive = ToProduct(kSystemDrive, c.isSystemDrive);
}

ES::CodeInjectionRule ToCodeInjectionRule(const cCodeInjectionSearchRule& p) {
    ES::CodeInjectionRule c;
    c.ruleSettings = ToRuleSettings(p.m_ruleSettings);
    c.ruleName = Read(p.m_ruleName);
    c.accessMethod = FromProduct(kAccessMethod, p.m_accessMethod);
    c.callTrace = Read(p.m_callTrace);
    c.modifiedCommandLine = Read(p.m_modifiedCommandLine);
    c.injectedAddress = Read(p.m_injectedAddress);
    c.injectedDllImageName = Read(p.m_injectedDllImageName);
    c.injectedDllImagePath = Read(p.m_injectedDllImagePath);
    // Its place in the order doesn't matter: it touches only the shared parts, and gives
    // ruleSettings the same value as above.
    ReadCommon(p, c);
    return c;
}
void ToProductCodeInjectionRule(const ES::CodeInjectionRule& c, cCodeInjectionSearchRule& p) {
    ToProductRuleSettings(c.ruleSettings, p.m_ruleSettings);
    Write(p.m_ruleName, c.ruleName, p);
    p.m_accessMethod = ToProduct(kAccessMethod, c.accessMethod);
    Write(p.m_callTrace, c.callTrace, p);
    Write(p.m_modifiedCommandLine, c.modifiedCommandLine, p);
    Write(p.m_injectedAddress, c.injectedAddress, p);
    Write(p.m_injectedDllImageName, c.injectedDllImageName, p);
    Write(p.m_injectedDllImagePath, c.injectedDllImagePath, p);
    WriteCommon(c, p);
}

ES::NetworkCommunicationRule ToNetworkCommunicationRule(const cNetworkCommunicationRule& p) {
    ES::NetworkCommunicationRule c;
    c.ruleSettings = ToRuleSettings(p.m_ruleSettings);
    c.ruleName = Read(p.m_ruleName);
    c.direction = FromProduct(kDirection, p.m_direction);
    c.protocol = FromProduct(kProtocol, p.m_protocol);
    c.rawSocket = FromProduct(kRawSocket, p.m_rawSocket);
    // Copied as it is, with no range check, unlike the protocol enumeration two lines up. The
    // certificate check result further down is handled the same way.
    c.protocolNumber = p.m_protocolNumber;
    c.localPortRange = Read(p.m_localPortRange);
    c.remotePortRange = Read(p.m_remotePortRange);
    c.localAdress = Read(p.m_localAddress);
    c.remoteAdress = Read(p.m_remoteAddress);
    c.applyProcesses = ReadFlag(p.m_applyProcesses);
    // The process list is carried over whatever applyProcesses says, so entries kept under a
    // cleared flag are not lost on the way through.
    c.processes.reserve(p.m_processes.size());
    for (const cProcessEntry& entry : p.m_processes)
        c.processes.push_back(ES::ProcessWithEnable{Read(entry.m_process)});
    c.tlsSni = Read(p.m_tlsSni);
    // The only hex text of a network rule. It lies outside a cFileInfo, so KeepRuleHexTexts has a
    // line of its own for it.
    c.tlsCertificateMd5 = ReadHex(p.m_tlsCertificateMd5);
    c.tlsCertificateSubjectNames.reserve(p.m_tlsCertificateSubjectNames.size());
    for (const cTlsCertificateSubject& subject : p.m_tlsCertificateSubjectNames) {
        c.tlsCertificateSubjectNames.push_back(ES::TlsCertificateSubject{Read(subject.m_name)});
    }
    c.tlsCertificateIssuerName = Read(p.m_tlsCertificateIssuerName);
    c.tlsCertificateCheckResult = p.m_tlsCertificateCheckResult;
    return c;
}
void ToProductNetworkCommunicationRule(const ES::NetworkCommunicationRule& c, cNetworkCommunicationRule& p) {
    ToProductRuleSettings(c.ruleSettings, p.m_ruleSettings);
    Write(p.m_ruleName, c.ruleName, p);
    p.m_direction = ToProduct(kDirection, c.direction);
    p.m_protocol = ToProduct(kProtocol, c.protocol);
    p.m_rawSocket = ToProduct(kRawSocket, c.rawSocket);
    p.m_protocolNumber = c.protocolNumber;
    Write(p.m_localPortRange, c.localPortRange, p);
    Write(p.m_remotePortRange, c.remotePortRange, p);
    Write(p.m_localAddress, c.localAdress, p);
    Write(p.m_remoteAddress, c.remoteAdress, p);
    p.m_applyProcesses = WriteFlag(c.applyProcesses);
    // The entries are appended and the list is not cleared first, so p has to arrive with empty
    // lists. ApplyRules meets this by passing an element it has just appended to a new list.
    ReserveList(p.m_processes, c.processes.size());
    for (const ES::ProcessWithEnable& entry : c.processes) {
        auto& element = AppendElement(p.m_processes);
        // The record given to Write is the list element and not the rule, because the text is a
        // member of the element and TextField looks it up there.
        Write(element.m_process, entry.process, element);
    }
    Write(p.m_tlsSni, c.tlsSni, p);
    WriteHex(p.m_tlsCertificateMd5, c.tlsCertificateMd5);
    // The same rule as for the processes: entries are added to what p already holds, in the order
    // of the compatible list.
    ReserveList(p.m_tlsCertificateSubjectNames, c.tlsCertificateSubjectNames.size());
    for (const ES::TlsCertificateSubject& subject : c.tlsCertificateSubjectNames) {
        auto& element = AppendElement(p.m_tlsCertificateSubjectNames);
        Write(element.m_name, subject.name, element);
    }
    Write(p.m_tlsCertificateIssuerName, c.tlsCertificateIssuerName, p);
    p.m_tlsCertificateCheckResult = c.tlsCertificateCheckResult;
}

ES::DnsLookupRule ToDnsLookupRule(const cDnsLookupRule& p) {
    ES::DnsLookupRule c;
    ReadCommon(p, c);
    c.ruleName = Read(p.m_ruleName);
    c.dnsServerIpAddress = Read(p.m_dnsServerIpAddress);
    c.queryOptions = Read(p.m_queryOptions);
    c.queryStatus = Read(p.m_queryStatus);
    c.queryData.domainName = Read(p.m_queryData.m_domainName);
    // The type id, like the query status above, is a text on both sides, so no number range
    // applies and whatever is stored passes through.
    c.queryData.typeId = Read(p.m_queryData.m_typeId);
    c.answerData = Read(p.m_answerData);
    return c;
}
void ToProductDnsLookupRule(const ES::DnsLookupRule& c, cDnsLookupRule& p) {
    WriteCommon(c, p);
    Write(p.m_ruleName, c.ruleName, p);
    Write(p.m_dnsServerIpAddress, c.dnsServerIpAddress, p);
    Write(p.m_queryOptions, c.queryOptions, p);
    Write(p.m_queryStatus, c.queryStatus, p);
    // The nested query data has no converter of its own. Its texts are written with the whole rule
    // as their record, unlike list elements, which are records themselves.
    Write(p.m_queryData.m_domainName, c.queryData.domainName, p);
    Write(p.m_queryData.m_typeId, c.queryData.typeId, p);
    Write(p.m_answerData, c.answerData, p);
}

ES::LDAPSearchRule ToLDAPSearchRule(const cLdapSearchRule& p) {
    ES::LDAPSearchRule c;
    ReadCommon(p, c);
    c.ruleName = Read(p.m_ruleName);
    // The scope is a text here and not an enumeration, so there is no EnumRange for it and no
    // value is refused for being out of range.
    c.ldapSearchScope = Read(p.m_searchScope);
    c.ldapSearchFilter = Read(p.m_searchFilter);
    c.ldapSearchDn = Read(p.m_searchDn);
    c.ldapSearchAttributes = Read(p.m_searchAttributes);
    return c;
}
void ToProductLDAPSearchRule(const ES::LDAPSearchRule& c, cLdapSearchRule& p) {
    WriteCommon(c, p);
    Write(p.m_ruleName, c.ruleName, p);
    Write(p.m_searchScope, c.ldapSearchScope, p);
    Write(p.m_searchFilter, c.ldapSearchFilter, p);
    Write(p.m_searchDn, c.ldapSearchDn, p);
    Write(p.m_searchAttributes, c.ldapSearchAttributes, p);
}

ES::NamedPipeRule ToNamedPipeRule(const cNamedPipeRule& p) {
    ES::NamedPipeRule c;
    ReadCommon(p, c);
    c.ruleName = Read(p.m_ruleName);
    c.pipeName = Read(p.m_pipeName);
    c.operationType = FromProduct(kPipeOperation, p.m_operationType);
    return c;
}
void ToProductNamedPipeRule(const ES::NamedPipeRule& c, cNamedPipeRule& p) {
    WriteCommon(c, p);
    Write(p.m_ruleName, c.ruleName, p);
    Write(p.m_pipeName, c.pipeName, p);
    p.m_operationType = ToProduct(kPipeOperation, c.operationType);
}

ES::WmiQueryRule ToWmiQueryRule(const cWmiQueryRule& p) {
    ES::WmiQueryRule c;
    ReadCommon(p, c);
    c.ruleName = Read(p.m_ruleName);
    c.wmiOperationType = FromProduct(kWmiOperation, p.m_operationType);
    // Three-valued like the system drive of a device rule: 2 must stay distinct from 1, hence a
    // range and not ReadFlag.
    c.isRemote = FromProduct(kWmiIsRemote, p.m_isRemote);
    c.wmiMachineName = Read(p.m_machineName);
    c.wmiUserName = Read(p.m_userName);
    c.wmiQuery = Read(p.m_query);
    c.wmiNamespaceName = Read(p.m_namespaceName);
    c.wmiFilterName = Read(p.m_filterName);
    c.wmiConsumerName = Read(p.m_consumerName);
    c.wmiConsumerText = Read(p.m_consumerText);
    return c;
}
void ToProductWmiQueryRule(const ES::WmiQueryRule& c, cWmiQueryRule& p) {
    WriteCommon(c, p);
    Write(p.m_ruleName, c.ruleName, p);
    p.m_operationType = ToProduct(kWmiOperation, c.wmiOperationType);
    // Checked on writing too, so a value of 3 in the compatible structure fails before the list
    // being built reaches the record.
    p.m_isRemote = ToProduct(kWmiIsRemote, c.isRemote);
    Write(p.m_machineName, c.wmiMachineName, p);
    Write(p.m_userName, c.wmiUserName, p);
    Write(p.m_query, c.wmiQuery, p);
    Write(p.m_namespaceName, c.wmiNamespaceName, p);
    Write(p.m_filterName, c.wmiFilterName, p);
    Write(p.m_consumerName, c.wmiConsumerName, p);
    Write(p.m_consumerText, c.wmiConsumerText, p);
}

ES::RegistryChangeRule ToRegistryChangeRule(const cRegistryChangeRule& p) {
    ES::RegistryChangeRule c;
    ReadCommon(p, c);
    c.ruleName = Read(p.m_ruleName);
    // The two sides name this differently: path in the compatible rule is m_keyPath in the product
    // rule. Both functions of the pair have to keep that match.
    c.path = Read(p.m_keyPath);
    c.valueName = Read(p.m_valueName);
    c.valueData = Read(p.m_valueData);
    c.operationType = FromProduct(kRegistryOperation, p.m_operationType);
    c.registryFileFullName = Read(p.m_registryFileFullName);
    return c;
}
void ToProductRegistryChangeRule(const ES::RegistryChangeRule& c, cRegistryChangeRule& p) {
    WriteCommon(c, p);
    Write(p.m_ruleName, c.ruleName, p);
    Write(p.m_keyPath, c.path, p);
    Write(p.m_valueName, c.valueName, p);
    Write(p.m_valueData, c.valueData, p);
    p.m_operationType = ToProduct(kRegistryOperation, c.operationType);
    Write(p.m_registryFileFullName, c.registryFileFullName, p);
}

ES::ProcessAccessRule ToProcessAccessRule(const cProcessAccessRule& p) {
    ES::ProcessAccessRule c;
    ReadCommon(p, c);
    c.ruleName = Read(p.m_ruleName);
    // Three more process and file pairs besides the two from ReadCommon. With an MD5 and a SHA-256
    // text in each file part, one such rule carries ten hex texts, and any one that doesn't decode
    // fails the reading.
    c.targetProcess = ToProcessInfo(p.m_targetProcess);
    c.targetFile = ToFileInfo(p.m_targetFile);
    c.sourceHandleProcess = ToProcessInfo(p.m_sourceHandleProcess);
    c.sourceHandleFile = ToFileInfo(p.m_sourceHandleFile);
    c.targetHandleProcess = ToProcessInfo(p.m_targetHandleProcess);
    c.targetHandleFile = ToFileInfo(p.m_targetHandleFile);
    c.requestedAccess = Read(p.m_requestedAccess);
    c.operationType = FromProduct(kProcessAccessOperation, p.m_operationType);
    c.callTrace = Read(p.m_callTrace);
    return c;
}
void ToProductProcessAccessRule(const ES::ProcessAccessRule& c, cProcessAccessRule& p) {
    WriteCommon(c, p);
    Write(p.m_ruleName, c.ruleName, p);
    // The parts have identical types, so an exchanged source and target handle would compile. Keep
    // each line matched with its counterpart in ToProcessAccessRule.
    ToProductProcessInfo(c.targetProcess, p.m_targetProcess);
    ToProductFileInfo(c.targetFile, p.m_targetFile);
    ToProductProcessInfo(c.sourceHandleProcess, p.m_sourceHandleProcess);
    ToProductFileInfo(c.sourceHandleFile, p.m_sourceHandleFile);
    ToProductProcessInfo(c.targetHandleProcess, p.m_targetHandleProcess);
    ToProductFileInfo(c.targetHandleFile, p.m_targetHandleFile);
    Write(p.m_requestedAccess, c.requestedAccess, p);
    p.m_operationType = ToProduct(kProcessAccessOperation, c.operationType);
    Write(p.m_callTrace, c.callTrace, p);
}

// The list algorithm shared by every kind.
template <class Holder, class P, class Convert>
auto GetRules(const Holder& holder, const cVector<P>& member, Convert convert) {
    // The element type of the list is whatever convert returns, so the caller never names it. The
    // member must be passed by reference from the holder itself: its address is what selects the
    // flags, and a copy would have none.
    PolicyValue<zul::vector_t<decltype(convert(std::declval<const P&>()))>> list;
    list.locked = ts_zul::IsFieldLocked(holder, &member);
    list.mandatory = ts_zul::IsFieldMandatory(holder, &member);
    list.value.reserve(member.size());
    // One result per stored rule, in the same order and with nothing skipped. ApplyRules depends
    // on this when it pairs rules by their place.
    for (const P& rule : member) list.value.push_back(convert(rule));
    return list;
}

// The hex texts of a rule written at the place of a stored one, kept where their bytes match.
template <class P>
void KeepRuleHexTexts(const P& stored, P& written) {
    // The test is made at compile time for each rule type, and a type without the member simply
    // leaves the line out. A misspelled name therefore gives no error and only stops the letter
    // case from being kept. Add a line here for every new hex member.
    if constexpr (requires { stored.m_file; }) KeepHexTexts(stored.m_file, written.m_file);
    if constexpr (requires { stored.m_parentFile; }) KeepHexTexts(stored.m_parentFile, written.m_parentFile);
    if constexpr (requires { stored.m_targetFile; }) KeepHexTexts(stored.m_targetFile, written.m_targetFile);
    if constexpr (requires { stored.m_sourceHandleFile; })
        KeepHexTexts(stored.m_sourceHandleFile, written.m_sourceHandleFile);
    if constexpr (requires { stored.m_targetHandleFile; })
        KeepHexTexts(stored.m_targetHandleFile, written.m_targetHandleFile);
    if constexpr (requires { stored.m_tlsCertificateMd5; })
        KeepHexText(stored.m_tlsCertificateMd5, written.m_tlsCertificateMd5);
}

// Builds the whole product list first, then replaces the member and sets its flags.
template <class Holder, class C, class P, class Convert>
void ApplyRules(const PolicyValue<zul::vector_t<C>>& list, Holder& holder, cVector<P>& member, Convert convert) {
    // Everything is converted into a separate list, so a rule that throws halfway leaves the
    // member and its flags as they were. The stored list also has to stay intact during the loop,
    // because its hex texts are still consulted.
    cVector<P> built;
    ReserveList(built, list.value.size());
    for (const C& rule : list.value) {
        P& written = AppendElement(built);
        convert(rule, written);
        // Rules are read one for one, so the stored rule at the same place is the one read.
        const std::uint32_t at = built.size() - 1;
        // Rules past the end of the stored list have nothing to compare with: with 3 stored and 5
        // new rules, places 0 to 2 are compared and 3 and 4 keep the written form. If rules have
        // moved, a rule meets another one's hashes; where the bytes differ nothing is changed, so
        // at worst a letter case is not kept.
        if (at < member.size()) KeepRuleHexTexts(*member.at(at), written);
    }
    // Value and flags are stored together, and only after the last rule has converted.
    MoveListIntoField(holder, member, built, list.mandatory, list.locked);
}

}  // namespace

void ReadEdrExclusionRules(const cEdrExclusions& p, ES::EDRExclusionsSettings& out) {
    out.fileRules = GetRules(p, p.m_fileRules, ToFileRule);
    out.networkCommunicationRules = GetRules(p, p.m_networkCommunicationRules, ToNetworkCommunicationRule);
    out.dnsLookupRules = GetRules(p, p.m_dnsLookupRules, ToDnsLookupRule);
    out.deviceRules = GetRules(p, p.m_deviceRules, ToDeviceRule);
    out.namedPipeRules = GetRules(p, p.m_namedPipeRules, ToNamedPipeRule);
    out.ldapSearchRules = GetRules(p, p.m_ldapSearchRules, ToLDAPSearchRule);
    out.processAccessRules = GetRules(p, p.m_processAccessRules, ToProcessAccessRule);
    out.wmiQueryRules = GetRules(p, p.m_wmiQueryRules, ToWmiQueryRule);
    out.codeInjectionRules = GetRules(p, p.m_codeInjectionRules, ToCodeInjectionRule);
    out.registryChangeRules = GetRules(p, p.m_registryChangeRules, ToRegistryChangeRule);
    // The flags of these two members belong to cProcessRules, so it must be the holder from here
    // on and not p.
    const cProcessRules& processRules = p.m_processRules;
    // Filled by position: value, mandatory, locked. The last two are both flags, so mind the order
    // when editing.
    out.processRules.optimizeTelemetry = {ReadFlag(processRules.m_optimizeTelemetry),
                                          ts_zul::IsFieldMandatory(processRules, &processRules.m_optimizeTelemetry),
                                          ts_zul::IsFieldLocked(processRules, &processRules.m_optimizeTelemetry)};
    out.processRules.rules = GetRules(processRules, processRules.m_rules, ToProcessRule);
}

void ApplyEdrExclusionRules(const ES::EDRExclusionsSettings& in, cEdrExclusions& p) {
    // Each call replaces one list, so all or nothing holds for a single list and not for the
    // record: if a later list throws, the earlier ones are already replaced. The order of the
    // calls decides nothing else.
    ApplyRules(in.networkCommunicationRules, p, p.m_networkCommunicationRules, ToProductNetworkCommunicationRule);
    ApplyRules(in.fileRules, p, p.m_fileRules, ToProductFileRule);
    ApplyRules(in.dnsLookupRules, p, p.m_dnsLookupRules, ToProductDnsLookupRule);
    ApplyRules(in.deviceRules, p, p.m_deviceRules, ToProductDeviceRule);
    ApplyRules(in.namedPipeRules, p, p.m_namedPipeRules, ToProductNamedPipeRule);
    ApplyRules(in.ldapSearchRules, p, p.m_ldapSearchRules, ToProductLDAPSearchRule);
    ApplyRules(in.processAccessRules, p, p.m_processAccessRules, ToProductProcessAccessRule);
    ApplyRules(in.wmiQueryRules, p, p.m_wmiQueryRules, ToProductWmiQueryRule);
    ApplyRules(in.codeInjectionRules, p, p.m_codeInjectionRules, ToProductCodeInjectionRule);
    ApplyRules(in.registryChangeRules, p, p.m_registryChangeRules, ToProductRegistryChangeRule);
    cProcessRules& processRules = p.m_processRules;
    const PolicyValue<bool_t>& optimize = in.processRules.optimizeTelemetry;
    // A single value needs no list to be built, so it is assigned directly and its flags follow in
    // a separate call, where the lists get both from MoveListIntoField.
    processRules.m_optimizeTelemetry = WriteFlag(optimize.value);
    SetMemberFlags(processRules, processRules.m_optimizeTelemetry, optimize.mandatory, optimize.locked);
    ApplyRules(in.processRules.rules, processRules, processRules.m_rules, ToProductProcessRule);
}

}  // namespace pex_settings_compatibility::trusted_zone
