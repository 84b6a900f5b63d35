// The file integrity monitor kind: the plain converter over "FileIntegrityMonitor" (the
// file-only view of the shared rule records) and the policy reading, which takes the rules of
// the system integrity monitor's on-access scope when that profile exists.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "converters/detection/file_integrity_monitor_policy_settings_converter.h"
#include "converters/detection/file_integrity_monitor_settings_converter.h"
#include "integrity_test_fixture.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace threat_test {
namespace {

using Converter = pex::FileIntegrityMonitorSettingsConverter;
using Policy = pex::FileIntegrityMonitorPolicySettingsConverter;
using Settings = pex::FileIntegrityMonitor::Settings;
namespace FIM = pex::FileIntegrityMonitor;

constexpr char kFimProfile[] = "FileIntegrityMonitor";
constexpr char kSimProfile[] = "SystemIntegrityMonitor";

FIM::Rule MakeRule(const char16_t* id, std::uint32_t severity, std::vector<const char16_t*> scope,
                   std::vector<const char16_t*> exclusions) {
    FIM::Rule rule{};
    rule.id = W(id);
    rule.name = W(u"watched");
    rule.enabled = true;
    rule.severity = severity;
    for (const char16_t* path : scope) rule.scope.push_back(W(path));
    for (const char16_t* path : exclusions) rule.exclusions.push_back(W(path));
    return rule;
}

class FileIntegrityMonitorTest : public ThreatScanTest {
protected:
    // An enabled profile (its state mandatory) with a full rule (registry parts, principals,
    // deny) and a disabled rule with one path; the rule list locked; the record's own enable
    // flags at 1.
    void AddFimProfile() {
        ProductFileIntegrityMonitorSettings s;
        ProductFileAndRegistryMonitoringSettings& files = s.m_fileAndRegistry;
        FillFullRule(Append(files.m_rules), u"full", 2);
        ProductIntegrityMonitorRule& second = Append(files.m_rules);
        SetText(second.m_id, u"second");
        second.m_enabled = 0;
        AddPath(second.m_fileScope.m_includes, u"D:\\logs");
        files.m_enabled = 1;
        files.m_enabledCopy = 1;
        Mark(files, files.m_rules, false, true);
        cTmProfileData& data = AddScanProfile(kFimProfile, "file_integrity_monitor", s.object());
        data.m_enabled = 1;
        Mark(data, data.m_enabled, true, false);
    }
    // The system integrity monitor with its three switches and three on-access rules: the
    // second has no included paths. Its enabled state is locked.
    void AddSimProfile(bool profileOn, bool onAccessOn, bool filesOn) {
        ProductSystemIntegrityMonitorSettings s;
        s.m_onAccessMonitoringEnabled = onAccessOn ? 1 : 0;
        ProductFileAndRegistryMonitoringSettings& files = s.m_onAccessScope.m_fileAndRegistry;
        files.m_enabled = filesOn ? 1 : 0;
        FillFullRule(Append(files.m_rules), u"a", 0);
        ProductIntegrityMonitorRule& empty = Append(files.m_rules);
        SetText(empty.m_id, u"registry only");
        ProductRegistryMonitoringObject& key = Append(empty.m_registryScope.m_includes);
        SetText(key.m_name, u"HKLM\\X");
        ProductIntegrityMonitorRule& last = Append(files.m_rules);
        SetText(last.m_id, u"c");
        AddPath(last.m_fileScope.m_includes, u"E:\\");
        FillFullRule(Append(s.m_onDemandScope.m_fileAndRegistry.m_rules), u"on demand", 1);
        Mark(files, files.m_rules, true, true);  // not the flags the policy reading gives
        cTmProfileData& data = AddScanProfile(kSimProfile, "sim", s.object());
        data.m_enabled = profileOn ? 1 : 0;
        Mark(data, data.m_enabled, false, true);
    }
    void DeleteSim() { EXPECT_EQ(tessel.DeleteProfile(kSimProfile, 0), 0u); }
    ProductFileIntegrityMonitorSettings& Stored() { return *SettingsOf<ProductFileIntegrityMonitorSettings>(kFimProfile); }

    // Every part of a product rule as one text, so that two rules compare whole.
    static std::u16string Describe(const ProductIntegrityMonitorRule& rule) {
        std::u16string out = U(rule.m_id) + u"|" + U(rule.m_name) + u"|";
        const auto number = [&out](std::uint32_t value) {
            for (char c : std::to_string(value)) out.push_back(static_cast<char16_t>(c));
            out.push_back(u'|');
        };
        const auto texts = [&out](const std::vector<std::u16string>& list) {
            for (const std::u16string& text : list) out += text + u",";
            out.push_back(u'|');
        };
        const auto keys = [&out, &number](const cVector<ProductRegistryMonitoringObject>& list) {
            for (const ProductRegistryMonitoringObject& key : list) {
                out += U(key.m_name) + u"," + U(key.m_mask) + u",";
                number(key.m_flags);
                number(key.m_mode);
            }
            out.push_back(u'|');
        };
        number(rule.m_enabled);
        number(rule.m_severity);
        const ProductFileMonitoringScope& file = rule.m_fileScope;
        texts(Paths(file.m_includes));
        texts(Paths(file.m_excludes));
        texts(Texts(file.m_trustedSids));
        texts(Texts(file.m_trustedLogins));
        number(file.m_hashMode);
        number(file.m_modificationMask);
        const ProductRegistryMonitoringScope& registry = rule.m_registryScope;
        keys(registry.m_includes);
        keys(registry.m_excludes);
        texts(Texts(registry.m_trustedSids));
        texts(Texts(registry.m_trustedLogins));
        number(registry.m_modificationMask);
        number(rule.m_denyOperations);
        return out;
    }
    std::vector<std::u16string> StoredRules() {
        std::vector<std::u16string> out;
        for (const ProductIntegrityMonitorRule& rule : Stored().m_fileAndRegistry.m_rules) out.push_back(Describe(rule));
        return out;
    }
    // The parts the file view does not show, as the full rule of the fixture holds them.
    static void ExpectFullRuleParts(const ProductIntegrityMonitorRule& rule) {
        EXPECT_EQ(rule.m_fileScope.m_hashMode, 2u);
        EXPECT_EQ(Texts(rule.m_fileScope.m_trustedSids), (std::vector<std::u16string>{u"S-1-5-32-544"}));
        EXPECT_EQ(Texts(rule.m_fileScope.m_trustedLogins), (std::vector<std::u16string>{u"DOMAIN\\admin"}));
        ASSERT_EQ(rule.m_registryScope.m_includes.size(), 1u);
        EXPECT_EQ(U(rule.m_registryScope.m_includes[0].m_name), u"HKLM\\Software\\Run");
        EXPECT_EQ(U(rule.m_registryScope.m_includes[0].m_mask), u"Shell");
        EXPECT_EQ(rule.m_registryScope.m_includes[0].m_mode, 1u);
        EXPECT_EQ(Texts(rule.m_registryScope.m_trustedLogins), (std::vector<std::u16string>{u"svc"}));
        EXPECT_EQ(rule.m_denyOperations, 1u);
    }
    // The built values of a rule that updates no stored rule.
    static void ExpectBuiltParts(const ProductIntegrityMonitorRule& rule) {
        EXPECT_EQ(rule.m_fileScope.m_hashMode, 0u);
        EXPECT_EQ(rule.m_fileScope.m_modificationMask, 0x3effe1fu);
        EXPECT_EQ(rule.m_registryScope.m_modificationMask, 0x2001efu);
        EXPECT_TRUE(rule.m_fileScope.m_trustedSids.empty());
        EXPECT_TRUE(rule.m_fileScope.m_trustedLogins.empty());
        EXPECT_TRUE(rule.m_registryScope.m_includes.empty());
        EXPECT_TRUE(rule.m_registryScope.m_trustedLogins.empty());
        EXPECT_EQ(rule.m_denyOperations, 0u);
    }

    static std::vector<std::u16string> Ids(const Settings& s) {
        std::vector<std::u16string> out;
        for (const FIM::Rule& rule : s.rules.value) out.push_back(U(rule.id));
        return out;
    }
};

TEST_F(FileIntegrityMonitorTest, ReadsTheRulesAsFileOnlyRules) {
    AddFimProfile();
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.enabled.value);
    EXPECT_EQ(FlagsOf(s.enabled), kMandatory);
    EXPECT_EQ(FlagsOf(s.rules), kLocked);
    ASSERT_EQ(s.rules.value.size(), 2u);
    const FIM::Rule& full = s.rules.value[0];
    EXPECT_EQ(U(full.id), u"full");
    EXPECT_EQ(U(full.name), u"system files");
    EXPECT_TRUE(full.enabled);
    EXPECT_EQ(full.severity, 2u);
    EXPECT_EQ(Texts16(full.scope), (std::vector<std::u16string>{u"C:\\Windows\\System32", u"C:\\Program Files"}));
    EXPECT_EQ(Texts16(full.exclusions), (std::vector<std::u16string>{u"C:\\Windows\\Temp"}));
    EXPECT_FALSE(s.rules.value[1].enabled);
    EXPECT_EQ(Texts16(s.rules.value[1].scope), (std::vector<std::u16string>{u"D:\\logs"}));
}

TEST_F(FileIntegrityMonitorTest, WritingKeepsWhatTheFileViewDoesNotShowOfTheRulesItUpdates) {
    AddFimProfile();
    Stored().m_fileAndRegistry.m_rules[0].m_fileScope.m_modificationMask = 0x40000007u;  // bits beyond the table
    Stored().m_fileAndRegistry.m_rules[0].m_registryScope.m_modificationMask = 0x31u;
    Settings s = Read<Converter>();
    s.enabled = {false, false, true};
    s.rules.mandatory = true;
    s.rules.locked = false;
    s.rules.value[0].name = W(u"renamed");
    s.rules.value[0].severity = 1;
    s.rules.value[0].scope.push_back(W(u"C:\\Drivers"));
    s.rules.value[0].exclusions.clear();
    s.rules.value.push_back(MakeRule(u"new", 1, {u"F:\\b", u"F:\\a"}, {u"F:\\a\\tmp", u"F:\\b\\tmp"}));
    Apply<Converter>(s);

    const ProductFileIntegrityMonitorSettings& stored = Stored();
    const ProductFileAndRegistryMonitoringSettings& files = stored.m_fileAndRegistry;
    EXPECT_EQ(DataOf(kFimProfile).m_enabled, 0u);
    EXPECT_EQ(FlagsOf(DataOf(kFimProfile), DataOf(kFimProfile).m_enabled), kLocked);
    EXPECT_EQ(FlagsOf(files, files.m_rules), kMandatory);
    // The record's own enable flags are not the kind's.
    EXPECT_EQ(files.m_enabled, 1u);
    EXPECT_EQ(files.m_enabledCopy, 1u);
    ASSERT_EQ(files.m_rules.size(), 3u);
    // The updated rule: the file view's values written, the rest kept from the stored rule.
    const ProductIntegrityMonitorRule& full = files.m_rules[0];
    EXPECT_EQ(U(full.m_name), u"renamed");
    EXPECT_EQ(full.m_severity, 1u);
    EXPECT_EQ(Paths(full.m_fileScope.m_includes),
              (std::vector<std::u16string>{u"C:\\Windows\\System32", u"C:\\Program Files", u"C:\\Drivers"}));
    EXPECT_TRUE(full.m_fileScope.m_excludes.empty());
    ExpectFullRuleParts(full);
    EXPECT_EQ(full.m_fileScope.m_modificationMask, 0x40000007u);
    EXPECT_EQ(full.m_registryScope.m_modificationMask, 0x31u);
    EXPECT_EQ(files.m_rules[1].m_enabled, 0u);
    // A new rule gets the built values.
    ExpectBuiltParts(files.m_rules[2]);
    EXPECT_EQ(files.m_rules[2].m_severity, 1u);
    EXPECT_EQ(Paths(files.m_rules[2].m_fileScope.m_includes), (std::vector<std::u16string>{u"F:\\b", u"F:\\a"}));
    EXPECT_EQ(Paths(files.m_rules[2].m_fileScope.m_excludes),
              (std::vector<std::u16string>{u"F:\\a\\tmp", u"F:\\b\\tmp"}));

    // Order and lengths survive a read.
    const Settings back = Read<Converter>();
    EXPECT_EQ(Ids(back), (std::vector<std::u16string>{u"full", u"second", u"new"}));
    EXPECT_EQ(Texts16(back.rules.value[2].scope), (std::vector<std::u16string>{u"F:\\b", u"F:\\a"}));
    EXPECT_EQ(Texts16(back.rules.value[2].exclusions), (std::vector<std::u16string>{u"F:\\a\\tmp", u"F:\\b\\tmp"}));
}

// A rule finds the stored rule it updates by its id, wherever either stands in its list; rules
// that share an id pair up in order.
TEST_F(FileIntegrityMonitorTest, RulesUpdateTheStoredRuleOfTheirIdWhateverTheirPlace) {
    AddFimProfile();
    ProductFileAndRegistryMonitoringSettings& files = Stored().m_fileAndRegistry;
    FillFullRule(Append(files.m_rules), u"twin", 0);
    ProductIntegrityMonitorRule& secondTwin = Append(files.m_rules);
    SetText(secondTwin.m_id, u"twin");
    secondTwin.m_denyOperations = 1;
    secondTwin.m_fileScope.m_hashMode = 1;
    // Stored: full, second, twin (full parts), twin (deny and hash mode 1).
    const std::vector<std::u16string> before = StoredRules();

    Settings s = Read<Converter>();
    ASSERT_EQ(s.rules.value.size(), 4u);
    const FIM::Rule full = s.rules.value[0];
    const FIM::Rule firstTwin = s.rules.value[2];
    const FIM::Rule lastTwin = s.rules.value[3];
    FIM::Rule renamed = s.rules.value[1];  // "second" under another id: a new rule
    renamed.id = W(u"second, renamed");
    s.rules.value.clear();
    for (const FIM::Rule& rule : {firstTwin, renamed, lastTwin, full, lastTwin}) s.rules.value.push_back(rule);
    Apply<Converter>(s);

    const std::vector<std::u16string> after = StoredRules();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[0], before[2]);  // the first "twin" read pairs with the first stored "twin"
    EXPECT_EQ(after[2], before[3]);
    EXPECT_EQ(after[3], before[0]);
    ExpectFullRuleParts(files.m_rules[3]);
    ExpectBuiltParts(files.m_rules[1]);
    EXPECT_EQ(U(files.m_rules[1].m_id), u"second, renamed");
    // A third "twin" finds no stored rule left: it is built.
    ExpectBuiltParts(files.m_rules[4]);
    EXPECT_EQ(U(files.m_rules[4].m_id), u"twin");
}

TEST_F(FileIntegrityMonitorTest, AnUnchangedApplyLeavesEveryRuleAsItWas) {
    AddFimProfile();
    ProductIntegrityMonitorRule& odd = Append(Stored().m_fileAndRegistry.m_rules);
    SetText(odd.m_id, u"odd masks");
    odd.m_fileScope.m_modificationMask = 0xffffffffu;
    odd.m_registryScope.m_modificationMask = 0x10u;
    AddText(odd.m_registryScope.m_trustedSids, u"S-1-5-18");
    const std::vector<std::u16string> before = StoredRules();
    Apply<Converter>(Read<Converter>());
    EXPECT_EQ(StoredRules(), before);
}

TEST_F(FileIntegrityMonitorTest, SeverityThreeFailsEitherWayAndAFailedWriteKeepsTheRules) {
    AddFimProfile();
    Settings s = Read<Converter>();
    s.enabled.value = false;
    s.rules.value.push_back(MakeRule(u"bad", 3, {u"X:\\"}, {}));
    auto store = StoreFor<Converter>();
    EXPECT_TRUE(CheckFailureOf([&] { Converter(locator.get()).ApplySettings(s, *store); }).thrown);
    // In the loaded profile: the enabled state is written, the rule list is as it was.
    const pex::ISettingsStorage& loaded = *store;
    const cTmProfileData& data = loaded[zul::string8_t(kFimProfile)].m_data;
    EXPECT_EQ(data.m_enabled, 0u);
    const auto* settings = tessel::RecordCast<ProductFileIntegrityMonitorSettings>(
        static_cast<const zul::SerializableObject*>(data.settings()));
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->m_fileAndRegistry.m_rules.size(), 2u);
    EXPECT_EQ(settings->m_fileAndRegistry.m_rules[0].m_registryScope.m_includes.size(), 1u);

    Stored().m_fileAndRegistry.m_rules[1].m_severity = 3;
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_NE(read.message.find("-> enum pex_settings_compatibility::FileIntegrityMonitor::SeverityType]"),
              std::string::npos)
        << read.message;
}

TEST_F(FileIntegrityMonitorTest, AProfileWithoutFimSettingsFailsBothWays) {
    ProductSystemIntegrityMonitorSettings other;
    AddScanProfile(kFimProfile, "file_integrity_monitor", other.object());
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_EQ(read.file, "file_integrity_monitor_settings_converter");
    EXPECT_TRUE(ApplyFails<Converter>(Settings{}));
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

TEST_F(FileIntegrityMonitorTest, ReadApplyReadGivesTheSameStructure) {
    AddFimProfile();
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

// ---- The policy reading ------------------------------------------------------------------

TEST_F(FileIntegrityMonitorTest, WithoutTheMonitorProfileThePolicyReadsAsThePlainConverter) {
    AddFimProfile();
    EXPECT_EQ(Json<Converter>(Read<Policy>()), Json<Converter>(Read<Converter>()));
}

TEST_F(FileIntegrityMonitorTest, WithTheMonitorProfileThePolicyReadsItsOnAccessRules) {
    // A FIM profile the reading would refuse: it is not read at all.
    ProductSystemIntegrityMonitorSettings notFim;
    AddScanProfile(kFimProfile, "file_integrity_monitor", notFim.object());
    AddSimProfile(true, true, true);
    const Settings s = Read<Policy>();
    EXPECT_TRUE(s.enabled.value);
    EXPECT_EQ(FlagsOf(s.enabled), kLocked);
    EXPECT_EQ(FlagsOf(s.rules), kLocked);  // the enabled state's flags, not the list's
    // The rule without included paths is left out; the others keep their order.
    EXPECT_EQ(Ids(s), (std::vector<std::u16string>{u"a", u"c"}));
    EXPECT_EQ(Texts16(s.rules.value[0].scope),
              (std::vector<std::u16string>{u"C:\\Windows\\System32", u"C:\\Program Files"}));
    EXPECT_EQ(Texts16(s.rules.value[1].scope), (std::vector<std::u16string>{u"E:\\"}));
    EXPECT_EQ(reports.CountOf("8000004b"), 0u);
}

TEST_F(FileIntegrityMonitorTest, ThePolicyIsEnabledOnlyWhenAllThreeSwitchesAreOn) {
    const std::tuple<bool, bool, bool, bool> cases[] = {
        {true, true, true, true},    {true, true, false, false},  {true, false, true, false},
        {false, true, true, false},  {false, false, false, false},
    };
    for (const auto& [profileOn, onAccessOn, filesOn, expected] : cases) {
        SCOPED_TRACE(testing::Message() << profileOn << onAccessOn << filesOn);
        AddSimProfile(profileOn, onAccessOn, filesOn);
        const Settings s = Read<Policy>();
        EXPECT_EQ(static_cast<bool>(s.enabled.value), expected);
        EXPECT_EQ(s.rules.value.size(), 2u);  // converted whatever the switches
        DeleteSim();
    }
}

TEST_F(FileIntegrityMonitorTest, AnEmptyMonitoringListGivesNoRules) {
    ProductSystemIntegrityMonitorSettings s;
    AddScanProfile(kSimProfile, "sim", s.object());
    const Settings read = Read<Policy>();
    EXPECT_TRUE(read.rules.value.empty());
    EXPECT_FALSE(read.enabled.value);
}

TEST_F(FileIntegrityMonitorTest, AMonitorProfileWithoutItsSettingsFailsThePolicyReading) {
    AddFimProfile();
    ProductFileIntegrityMonitorSettings other;
    AddScanProfile(kSimProfile, "sim", other.object());
    const CheckFailure failure = CheckFailureOf([&] { Read<Policy>(); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.file, "file_integrity_monitor_settings_converter");
    EXPECT_EQ(failure.line, 157);
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

TEST_F(FileIntegrityMonitorTest, AMonitorRuleWithoutASeverityRuleFailsThePolicyReading) {
    AddSimProfile(true, true, true);
    SettingsOf<ProductSystemIntegrityMonitorSettings>(kSimProfile)->m_onAccessScope.m_fileAndRegistry.m_rules[2].m_severity = 3;
    const CheckFailure failure = CheckFailureOf([&] { Read<Policy>(); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_NE(failure.message.find("Unsupported value \"3\""), std::string::npos) << failure.message;
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

// The policy chains apply through the plain converter's writing: the same rules are kept.
TEST_F(FileIntegrityMonitorTest, ThePolicyApplyKeepsWhatTheFileViewDoesNotShow) {
    AddFimProfile();
    const std::vector<std::u16string> before = StoredRules();
    Apply<Policy>(Read<Policy>());
    EXPECT_EQ(StoredRules(), before);

    AddSimProfile(true, true, true);
    Settings s = Read<Policy>();  // the monitor's rules "a" and "c"
    s.rules.value[0].id = W(u"full");
    Apply<Policy>(s);
    const ProductFileAndRegistryMonitoringSettings& files = Stored().m_fileAndRegistry;
    ASSERT_EQ(files.m_rules.size(), 2u);
    ExpectFullRuleParts(files.m_rules[0]);
    ExpectBuiltParts(files.m_rules[1]);
}

// While the monitor's profile exists the policy reading never shows the own profile: applying
// that reading unchanged must not replace the own rules by the monitor's.
TEST_F(FileIntegrityMonitorTest, AnUnchangedPolicyReadingAppliedBackLeavesTheOwnProfileAsItWas) {
    AddFimProfile();
    AddSimProfile(true, true, true);
    const std::vector<std::u16string> before = StoredRules();
    const std::uint32_t enabledBefore = DataOf(kFimProfile).m_enabled;
    Apply<Policy>(Read<Policy>());
    EXPECT_EQ(StoredRules(), before);
    EXPECT_EQ(DataOf(kFimProfile).m_enabled, enabledBefore);

    // Any change, a flag alone included, is written as before.
    Settings changed = Read<Policy>();
    changed.rules.mandatory = !changed.rules.mandatory;
    Apply<Policy>(changed);
    EXPECT_EQ(Ids(Read<Converter>()), (std::vector<std::u16string>{u"a", u"c"}));
}

TEST_F(FileIntegrityMonitorTest, AnAppliedPolicyDoesNotReadBackWhileTheMonitorProfileExists) {
    AddFimProfile();
    AddSimProfile(true, true, true);
    Settings s = Read<Converter>();
    s.rules.value.clear();
    s.rules.value.push_back(MakeRule(u"policy rule", 0, {u"P:\\"}, {}));
    Apply<Policy>(s);
    // Applied into the file integrity monitor's own profile ...
    ASSERT_EQ(Stored().m_fileAndRegistry.m_rules.size(), 1u);
    EXPECT_EQ(U(Stored().m_fileAndRegistry.m_rules[0].m_id), u"policy rule");
    // ... while the policy reading still answers the monitor's rules.
    EXPECT_EQ(Ids(Read<Policy>()), (std::vector<std::u16string>{u"a", u"c"}));
    EXPECT_EQ(Ids(Read<Converter>()), (std::vector<std::u16string>{u"policy rule"}));
}

}  // namespace
}  // namespace threat_test
