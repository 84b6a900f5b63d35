// The EDR exclusion rule lists of the "Product" settings record: field orders, enumeration
// ranges, hash texts, the process rules' flags and the flags of each list member.
#include <gtest/gtest.h>

#include <string>

#include "bridge/ts_zul_conversion.h"
#include "converters/app/trusted_zone/edr_exclusion_rules.h"
#include "trusted_zone_test_fixture.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/trusted_zone.h"

namespace trusted_zone_test {
namespace {

using namespace pex_settings_compatibility::trusted_zone;

// Uses the stored length, so the comparison does not depend on a terminator and would include
// embedded zeros.
std::string S(const zul::string8_t& text) { return std::string(text.data(), text.size()); }

// The product record is the shared state: a test fills it, Read turns it into the compatible
// structure, and an apply writes either back over it or into an empty record. The choice matters,
// because stored texts can be kept only where there are some.
class EdrRulesTest : public TrustedZoneTest {
protected:
    static void SetA(cStringObj& target, const char* text) { ASSERT_EQ(target.assign(text, tessel::cCP_ANSI), 0u); }

    // The message of the enumeration failure that fn ends with; empty when it does not fail so.
    static std::u16string EnumFailure(const std::function<void()>& fn) {
        // Only the check exception is turned into its message. Any other exception passes through
        // and fails the test, so a different error cannot pass for an enumeration failure.
        try {
            fn();
        } catch (const zul::CheckFailedException& e) {
            return std::u16string(e.GetMessage().data(), e.GetMessage().size());
        }
        return {};
    }

    // Starts from an empty structure each time, so nothing from an earlier reading can hide a
    // field that was not filled.
    ES::EDRExclusionsSettings Read() {
        ES::EDRExclusionsSettings out;
        ReadEdrExclusionRules(edr, out);
        return out;
    }

    // The test framework builds a new fixture for each test, so each one begins with an empty
    // record.
    cEdrExclusions edr;
};

TEST_F(EdrRulesTest, FileRulesTravelWholeAndEqualRulesStayTwo) {
    // Two rules with identical contents. Neither direction may treat them as duplicates, so two
    // must be read and two stored.
    for (int i = 0; i < 2; ++i) {
        cFileRule& rule = Append(edr.m_fileRules);
        // A flag of 2 must read as true and come back as 1.
        rule.m_ruleSettings.m_applyToVEMO = 2;
        SetA(rule.m_ruleName, "name");
        SetA(rule.m_path, "C:\\a");
        SetA(rule.m_previousPath, "C:\\b");
        rule.m_operationType = 9;
        SetA(rule.m_process.m_path, "p.exe");
        SetA(rule.m_process.m_commandLine, "p.exe -x");
        // The compatible rule has no member for this text, so it cannot reach the record written
        // below.
        SetA(rule.m_process.m_text48, "kept only in the product");
        // Parent file and file get different hashes of different kinds, so mixing up the two
        // blocks would show.
        SetA(rule.m_parentFile.m_md5, "0AFF");
        SetA(rule.m_file.m_sha256, "00ff");
        SetA(rule.m_file.m_version, "1.0");
    }
    const ES::EDRExclusionsSettings read = Read();
    ASSERT_EQ(read.fileRules.value.size(), 2u);
    // The second rule is inspected, which shows that it was converted in full and not just
    // counted.
    const ES::FileRule& r = read.fileRules.value[1];
    EXPECT_TRUE(r.ruleSettings.applyToVEMO);
    EXPECT_FALSE(r.ruleSettings.applyToTAFA);
    EXPECT_EQ(S(r.ruleName), "name");
    EXPECT_EQ(S(r.path), "C:\\a");
    EXPECT_EQ(S(r.previousPath), "C:\\b");
    EXPECT_EQ(r.operationType, 9u);
    EXPECT_EQ(S(r.process.commandLine), "p.exe -x");
    EXPECT_EQ(S(r.file.version), "1.0");
    // Each pair of digits gives one byte, "0A" to 0x0a and "FF" to 0xff, and upper case is
    // accepted.
    EXPECT_EQ(std::vector<std::uint8_t>(r.parentFile.md5.begin(), r.parentFile.md5.end()),
              (std::vector<std::uint8_t>{0x0a, 0xff}));

    // The target is empty, so there is no stored hash text to keep. The hashes are therefore
    // written from their bytes, and "0AFF" turns into "0aff".
    cEdrExclusions applied;
    ApplyEdrExclusionRules(read, applied);
    ASSERT_EQ(applied.m_fileRules.size(), 2u);
    const cFileRule& stored = applied.m_fileRules[0];
    EXPECT_EQ(stored.m_ruleSettings.m_applyToVEMO, 1u);
    EXPECT_EQ(U(stored.m_parentFile.m_md5), u"0aff");
    EXPECT_EQ(U(stored.m_file.m_sha256), u"00ff");
    // A hash with no bytes is written as an empty text.
    EXPECT_TRUE(stored.m_file.m_md5.empty());
    EXPECT_TRUE(stored.m_process.m_text48.empty());
    ES::EDRExclusionsSettings again;
    ReadEdrExclusionRules(applied, again);
    EXPECT_EQ(S(again.fileRules.value[0].process.path), "p.exe");
}

// Applied over the record it was read from, a hash text keeps its stored letter case while its
// bytes are unchanged; changed bytes are written in lower case.
TEST_F(EdrRulesTest, AnUnchangedApplyKeepsTheStoredHashTexts) {
    cFileRule& rule = Append(edr.m_fileRules);
    SetA(rule.m_parentFile.m_md5, "0AFF");
    SetA(rule.m_file.m_sha256, "00FF");
    cProcessAccessRule& access = Append(edr.m_processAccessRules);
    SetA(access.m_targetHandleFile.m_md5, "ABCD");
    SetA(Append(edr.m_networkCommunicationRules).m_tlsCertificateMd5, "0AFF");
    ES::EDRExclusionsSettings read = Read();
    // The extra byte makes this hash differ from its stored text, while the others stay equal to
    // theirs. It also leaves a length no real SHA-256 has, which the apply accepts.
    read.fileRules.value[0].file.sha256.push_back(0x01);
    // Written over the record it was read from, so each hash can be compared with the text already
    // there.
    ApplyEdrExclusionRules(read, edr);

    EXPECT_EQ(U(edr.m_fileRules[0].m_parentFile.m_md5), u"0AFF");
    // The whole text is rewritten, not extended: the old "00FF" part turns to lower case as well.
    EXPECT_EQ(U(edr.m_fileRules[0].m_file.m_sha256), u"00ff01");
    EXPECT_EQ(U(edr.m_processAccessRules[0].m_targetHandleFile.m_md5), u"ABCD");
    EXPECT_EQ(U(edr.m_networkCommunicationRules[0].m_tlsCertificateMd5), u"0AFF");
}

TEST_F(EdrRulesTest, EnumerationsOutsideTheirRangesFailAndNameBothEnumerations) {
    // Each case spoils one field of an otherwise default rule. The message must hold the refused
    // number in quotes and then the two enumeration names, product side first, because the reading
    // converts in that direction.
    struct Case {
        std::function<void(cEdrExclusions&)> fill;
        const char16_t* value;
        const char16_t* from;
        const char16_t* to;
    } cases[] = {
        {[](cEdrExclusions& e) { Append(e.m_fileRules).m_operationType = 10; }, u"\"10\"",
         u"enum cFileRule::OperationType", u"enum ExclusionsSettings::FileRuleOperationType"},
        {[](cEdrExclusions& e) { Append(e.m_deviceRules).m_systemDrive = 3; }, u"\"3\"",
         u"enum cDeviceRule::SystemDrive", u"enum ExclusionsSettings::IsSystemDrive"},
        {[](cEdrExclusions& e) { Append(e.m_networkCommunicationRules).m_protocol = 6; }, u"\"6\"",
         u"enum cNetworkCommunicationRule::Protocol", u"enum ExclusionsSettings::Protocol"},
        {[](cEdrExclusions& e) { Append(e.m_registryChangeRules).m_operationType = 7; }, u"\"7\"",
         u"enum cRegistryChangeRule::OperationType", u"enum ExclusionsSettings::RegistryChangeOperationType"},
        {[](cEdrExclusions& e) { Append(e.m_codeInjectionRules).m_accessMethod = 8; }, u"\"8\"",
         u"enum cCodeInjectionSearchRule::AccessMethod", u"enum ExclusionsSettings::AccessMethod"},
    };
    for (const Case& c : cases) {
        // A new record for each case, since a bad rule left over from the case before could fail
        // first and give the wrong message.
        cEdrExclusions product;
        c.fill(product);
        ES::EDRExclusionsSettings out;
        const std::u16string message = EnumFailure([&] { ReadEdrExclusionRules(product, out); });
        EXPECT_NE(message.find(c.value), std::u16string::npos) << std::string(message.begin(), message.end());
        EXPECT_NE(message.find(std::u16string(c.from) + u" -> " + c.to), std::u16string::npos)
            << std::string(message.begin(), message.end());
    }

    // Applying names the compatible enumeration first, and fails before the list is stored.
    ES::EDRExclusionsSettings settings;
    settings.wmiQueryRules.value.resize(1);
    // The value 3 is refused. The next line sets isRemote to 7 as well, and the message must still
    // name WmiOperationType.
    settings.wmiQueryRules.value[0].wmiOperationType = 3;
    settings.wmiQueryRules.value[0].isRemote = 7;
    const std::u16string message = EnumFailure([&] { ApplyEdrExclusionRules(settings, edr); });
    EXPECT_NE(message.find(u"enum ExclusionsSettings::WmiOperationType -> enum cWmiQueryRule::WmiOperationType"),
              std::u16string::npos);
    ES::EDRExclusionsSettings devices;
    devices.deviceRules.value.resize(2);
    // The first of the two rules is fine and the second is not, so the conversion fails after part
    // of the list has been handled.
    devices.deviceRules.value[1].deviceOperationType = 2;
    Append(edr.m_deviceRules);
    EXPECT_FALSE(EnumFailure([&] { ApplyEdrExclusionRules(devices, edr); }).empty());
    // Still the single rule added above. The new list is converted in full before it replaces the
    // stored one, otherwise the size would have changed.
    EXPECT_EQ(edr.m_deviceRules.size(), 1u);  // the member kept its old content
}

// Tests one flag in each direction. The flags are many and alike, so a shift by one position would
// still compile and would show only as the wrong flag being set.
TEST_F(EdrRulesTest, ProcessRuleFlagsFollowTheProductOrder) {
    cProcessRule& rule = Append(edr.m_processRules.m_rules);
    rule.m_useInProcessAccess = 1;  // the eighth flag
    const ES::EDRExclusionsSettings read = Read();
    ASSERT_EQ(read.processRules.rules.value.size(), 1u);
    EXPECT_TRUE(read.processRules.rules.value[0].useRuleInProcessAccessEvents);
    EXPECT_FALSE(read.processRules.rules.value[0].useRuleInWmiQueryEvents);

    ES::EDRExclusionsSettings settings;
    settings.processRules.rules.value.resize(1);
    settings.processRules.rules.value[0].useRuleInWmiQueryEvents = true;
    // The stored rule still has its process access flag set, so this apply has to turn one flag on
    // and the other off.
    ApplyEdrExclusionRules(settings, edr);
    const cProcessRule& stored = edr.m_processRules.m_rules[0];
    EXPECT_EQ(stored.m_useInWmiQuery, 1u);
    EXPECT_EQ(stored.m_useInProcessAccess, 0u);
}

TEST_F(EdrRulesTest, ListFlagsAreTheBitsOfTheirOwnMember) {
    edr.m_processRules.m_optimizeTelemetry = 5;
    // The lock is set on the process rules object and the mandatory bit below on the outer record,
    // so the reading has to ask the right owner for each.
    ts_zul::SetFieldLocked(edr.m_processRules.object(), &edr.m_processRules.m_optimizeTelemetry, true);
    ts_zul::SetFieldMandatory(edr.object(), &edr.m_deviceRules, true);
    ES::EDRExclusionsSettings read = Read();
    EXPECT_TRUE(read.processRules.optimizeTelemetry.value);
    EXPECT_TRUE(read.processRules.optimizeTelemetry.locked);
    EXPECT_FALSE(read.processRules.optimizeTelemetry.mandatory);
    // An empty list still reports its mandatory flag: the flag belongs to the member, not to its
    // elements.
    EXPECT_TRUE(read.deviceRules.value.empty());
    EXPECT_TRUE(read.deviceRules.mandatory);
    EXPECT_FALSE(read.fileRules.mandatory);

    read.fileRules.locked = true;
    read.deviceRules.mandatory = false;
    // A record without any flags, so the bits found below can only come from the settings being
    // applied.
    cEdrExclusions applied;
    ApplyEdrExclusionRules(read, applied);
    EXPECT_EQ(applied.m_processRules.m_optimizeTelemetry, 1u);
    EXPECT_TRUE(ts_zul::IsFieldLocked(applied.m_processRules.object(), &applied.m_processRules.m_optimizeTelemetry));
    EXPECT_TRUE(ts_zul::IsFieldLocked(applied.object(), &applied.m_fileRules));
    EXPECT_FALSE(ts_zul::IsFieldMandatory(applied.object(), &applied.m_deviceRules));
}

// Mixes checked and unchecked fields: the protocol has a fixed range, while the protocol number,
// the certificate check result and the address text travel as they are.
TEST_F(EdrRulesTest, NetworkRulesCarryTheirInnerListsAndUnparsedTexts) {
    cNetworkCommunicationRule& rule = Append(edr.m_networkCommunicationRules);
    // The highest protocol accepted in these tests: 6 is refused in the range test above.
    rule.m_protocol = 5;
    rule.m_protocolNumber = 1000;
    // The top bit is set and all four bytes differ, so a narrowed value would not compare equal.
    rule.m_tlsCertificateCheckResult = 0xdeadbeef;
    rule.m_applyProcesses = 7;
    SetA(rule.m_remoteAddress, "not an address");
    SetA(rule.m_tlsCertificateMd5, "0AFF");
    // Three different names, so the check on the last one proves the order as well as the count.
    for (const char* p : {"a", "b", "c"}) SetA(Append(rule.m_processes).m_process, p);
    SetA(Append(rule.m_tlsCertificateSubjectNames).m_name, "CN=x");
    const ES::EDRExclusionsSettings read = Read();
    const ES::NetworkCommunicationRule& r = read.networkCommunicationRules.value[0];
    EXPECT_EQ(r.protocol, 5u);
    EXPECT_EQ(r.protocolNumber, 1000u);
    EXPECT_EQ(r.tlsCertificateCheckResult, 0xdeadbeefu);
    EXPECT_TRUE(r.applyProcesses);
    EXPECT_EQ(S(r.remoteAdress), "not an address");
    ASSERT_EQ(r.processes.size(), 3u);
    EXPECT_EQ(S(r.processes[2].process), "c");
    EXPECT_EQ(r.tlsCertificateMd5.size(), 2u);

    cEdrExclusions applied;
    ApplyEdrExclusionRules(read, applied);
    const cNetworkCommunicationRule& stored = applied.m_networkCommunicationRules[0];
    EXPECT_EQ(stored.m_applyProcesses, 1u);
    EXPECT_EQ(stored.m_processes.size(), 3u);
    // Lower case because the target record was empty and held no text to keep.
    EXPECT_EQ(U(stored.m_tlsCertificateMd5), u"0aff");
    EXPECT_EQ(U(stored.m_tlsCertificateSubjectNames[0].m_name), u"CN=x");
}

TEST_F(EdrRulesTest, ProcessAccessRulesKeepEachPairApart) {
    ES::EDRExclusionsSettings settings;
    settings.processAccessRules.value.resize(1);
    ES::ProcessAccessRule& r = settings.processAccessRules.value[0];
    // Five members of the same type, filled with the bytes 1 to 5 in turn. If any two were
    // exchanged on the way, the texts "01" to "05" below would land in the wrong places.
    ES::FileInfo* files[] = {&r.file, &r.parentFile, &r.targetFile, &r.sourceHandleFile, &r.targetHandleFile};
    for (std::uint8_t i = 0; i < 5; ++i) files[i]->md5.push_back(static_cast<std::uint8_t>(i + 1));
    // The access mask is a text here, not a number, and must pass both ways without being parsed
    // or reformatted.
    r.requestedAccess = zul::string8_t("0x1fffff");
    r.operationType = 2;
    ApplyEdrExclusionRules(settings, edr);
    const cProcessAccessRule& stored = edr.m_processAccessRules[0];
    EXPECT_EQ(U(stored.m_file.m_md5), u"01");
    EXPECT_EQ(U(stored.m_parentFile.m_md5), u"02");
    EXPECT_EQ(U(stored.m_targetFile.m_md5), u"03");
    EXPECT_EQ(U(stored.m_sourceHandleFile.m_md5), u"04");
    EXPECT_EQ(U(stored.m_targetHandleFile.m_md5), u"05");
    EXPECT_EQ(U(stored.m_requestedAccess), u"0x1fffff");
    EXPECT_EQ(S(Read().processAccessRules.value[0].requestedAccess), "0x1fffff");
}

TEST_F(EdrRulesTest, AHashTextThatIsNotHexadecimalEndsTheReading) {
    // The first two digits form a valid byte and the third character is not hexadecimal. The bad
    // character is what gets reported, although the text also has an odd length.
    SetA(Append(edr.m_dnsLookupRules).m_file.m_md5, "0ag");
    try {
        Read();
        // Reached only if the reading returns normally, that is, if the bad hash was skipped or
        // cut short without an error.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "non hex char");
    }
}

}  // namespace
}  // namespace trusted_zone_test
