// Spot checks of the log inspector and the integrity monitors: the predefined rules start on, the
// three ready-made custom rules, and the monitoring blocks and modification types that default
// to on.
#include "schema/log_inspector_defaults.h"
#include "schema/gen/schema/integrity_monitoring.h"
#include "schema_test_support.h"

namespace {

namespace li = pex_settings_compatibility::LogInspector;
namespace sim = pex_settings_compatibility::SystemIntegrityMonitor;
namespace fim = pex_settings_compatibility::FileIntegrityMonitor;
using schema_test::Constructed;
using schema_test::Text;

TEST(LogInspectorSchema, PredefinedRulesStartOn) {
    Constructed<li::PredefinedRules> rules;
    EXPECT_TRUE(rules->bruteForce.enable.value);
    // Besides being on, this rule carries non-zero limits, 10 failures and 300 seconds, so zeroing
    // the structure would not give its defaults.
    EXPECT_EQ(rules->bruteForce.countFailure.value, 10u);
    EXPECT_EQ(rules->bruteForce.periodSecond.value, 300u);
    // These five share the plain PredefinedRule type and can be checked through one pointer; the
    // brute force and network logon rules have further fields and are checked separately.
    for (const li::PredefinedRule* r : {&rules->windowsEventLogAbuse, &rules->newServiceInstalled,
                                        &rules->explicitCredentialsDetected, &rules->possibleKerberosForged,
                                        &rules->changesPrivilegedAdmGroup}) {
        EXPECT_TRUE(r->enable.value);
        EXPECT_FALSE(r->enable.mandatory);
        EXPECT_FALSE(r->enable.locked);
    }
    // This rule is on although its start and end times are both 0 and its three trusted lists are
    // empty, so empty parameters do not imply a disabled rule.
    const li::NetworkLogonRule& logon = rules->networkLogonSession;
    EXPECT_TRUE(logon.enable.value);
    EXPECT_EQ(logon.startTime.value, 0u);
    EXPECT_EQ(logon.endTime.value, 0u);
    EXPECT_TRUE(logon.trustedUsers.value.empty());
    EXPECT_TRUE(logon.loginsOfTrustedUsers.value.empty());
    EXPECT_TRUE(logon.trustedIps.value.empty());
}

// The expected values use plain literals and a standard vector, apart from the library's own rule
// type, so a mistake in the default rules cannot carry over into the expectation. The text
// pointers refer to string literals and own nothing.
struct ExpectedRule {
    bool enable;
    const char16_t* ruleName;
    const char16_t* logName;
    std::vector<std::uint32_t> eventIds;
};

// Shared by the test of a freshly constructed CustomRules and the test of MakeDefaultCustomRules,
// which ties the two sources to one table. A change to the ready-made rules has to be repeated
// here.
void ExpectDefaultRules(const li::CustomRules& rules) {
    const ExpectedRule expected[] = {
        {true, u"Application popup detection", u"System", {26}},
        {false, u"A service was installed in the system", u"System", {7045}},
        {false, u"A scheduled task was created", u"Security", {4698, 602}},
    };
    EXPECT_FALSE(rules.rules.mandatory);
    EXPECT_FALSE(rules.rules.locked);
    // This guards the indexing below. A failed ASSERT in a helper returns from the helper only, so
    // the calling test continues with its next statement.
    ASSERT_EQ(rules.rules.value.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const li::CustomRule& r = rules.rules.value[i];
        // Only the first of the three starts enabled, so the order of the table matters as well as
        // its content.
        EXPECT_EQ(r.enable, expected[i].enable);
        EXPECT_EQ(Text(r.ruleName), expected[i].ruleName);
        EXPECT_EQ(Text(r.logName), expected[i].logName);
        EXPECT_TRUE(r.source.empty());
        // Event ids are compared in stored order, and 4698 comes before 602, so sorting them would
        // fail the check.
        EXPECT_EQ(schema_test::Elements(r.eventIds), expected[i].eventIds);
    }
}

TEST(LogInspectorSchema, CustomRulesStartWithTheThreeReadyMadeRules) {
    Constructed<li::CustomRules> rules;
    ExpectDefaultRules(*rules);

    // A rule built alone is off and empty.
    Constructed<li::CustomRule> alone;
    EXPECT_FALSE(alone->enable);
    EXPECT_TRUE(alone->ruleName.empty());
    EXPECT_TRUE(alone->logName.empty());
    EXPECT_TRUE(alone->eventIds.empty());

    // So does the list instance alone: the three rules belong to CustomRules.
    Constructed<schema_test::psc::PolicyValue<zul::types::vector_t<li::CustomRule>>> list;
    EXPECT_TRUE(list->value.empty());
}

TEST(LogInspectorSchema, MakeDefaultCustomRulesGivesTheSameRulesEachTime) {
    li::CustomRules fromFunction{};
    // The assignment must replace whatever the constructor put in the list. Adding to three
    // existing rules would give six and fail the count in the helper.
    fromFunction.rules = li::MakeDefaultCustomRules();
    ExpectDefaultRules(fromFunction);

    // Each call hands out a value of its own.
    auto first = li::MakeDefaultCustomRules();
    auto second = li::MakeDefaultCustomRules();
    // The edits reach two levels, a nested id list and a plain flag. The first value now has 4698,
    // 602 and 4699 in its third rule while the second must still have two ids, which rules out a
    // shared static value or shared storage.
    first.value[2].eventIds.push_back(4699);
    first.value[0].enable = false;
    EXPECT_EQ(schema_test::Elements(second.value[2].eventIds), (std::vector<std::uint32_t>{4698, 602}));
    EXPECT_TRUE(second.value[0].enable);
}

TEST(IntegrityMonitorSchema, MonitoringBlocksAndRulesDefaultToOnWithSeverityZero) {
    Constructed<sim::FileAndRegistryMonitoringSettings> fileAndRegistry;
    EXPECT_TRUE(fileAndRegistry->enabled.value);
    EXPECT_TRUE(fileAndRegistry->rules.value.empty());

    Constructed<sim::DeviceMonitoringSettings> devices;
    EXPECT_TRUE(devices->enabled.value);
    // The value is cast to a 32-bit integer for this comparison, while the severity of the rules
    // below compares with 0u directly.
    EXPECT_EQ(static_cast<std::uint32_t>(devices->severity.value), 0u);

    Constructed<fim::Rule> fimRule;
    EXPECT_TRUE(fimRule->enabled);
    EXPECT_EQ(fimRule->severity, 0u);
    EXPECT_TRUE(fimRule->scope.empty());

    Constructed<sim::FileAndRegistryMonitorRule> rule;
    EXPECT_TRUE(rule->enabled);
    EXPECT_EQ(rule->severity, 0u);
    // Not every switch in the rule defaults to on: this one starts off beside an enabled flag that
    // starts on.
    EXPECT_FALSE(rule->denyOperations);
    EXPECT_TRUE(rule->id.empty());

    const sim::FileMonitoringScope& files = rule->fileMonitoringScope;
    EXPECT_TRUE(files.includes.empty());
    EXPECT_TRUE(files.excludes.empty());
    EXPECT_TRUE(files.trustedPrincipals.empty());
    EXPECT_EQ(files.hashMode, 0u);
    const sim::FileModificationType& f = files.objectModificationType;
    // The modification flags start set, so a narrower rule is made by clearing flags, not by
    // setting the wanted ones. A zero-filled structure would select nothing.
    for (bool b : {f.Created, f.Changed, f.Deleted, f.SecurityChanged, f.AttributesChanged}) EXPECT_TRUE(b);

    const sim::RegistryMonitoringScope& registry = rule->registryMonitoringScope;
    EXPECT_TRUE(registry.includes.empty());
    const sim::RegistryModificationType& r = registry.objectModificationType;
    for (bool b : {r.KeyOrValueCreated, r.ValueChanged, r.KeyOrValueDeleted, r.KeySecurityChanged, r.KeyMounted,
                   r.KeyUnmounted, r.KeyReplaced, r.KeyRestored})
        EXPECT_TRUE(b);

    // The scope block nests both blocks on.
    Constructed<sim::IntegrityMonitorScope> scope;
    // The defaults have to hold through nesting too: building the outer scope must run the
    // defaults of its inner blocks instead of zeroing them.
    EXPECT_TRUE(scope->fileAndRegistryMonitoringSettings.enabled.value);
    EXPECT_TRUE(scope->deviceMonitoringSettings.enabled.value);
}

TEST(IntegrityMonitorSchema, CopiedRuleKeepsItsScopes) {
    sim::FileAndRegistryMonitorRule source{};
    source.name = zul::string16_t(u"hosts file");
    // False is the opposite of the default, so a copy that was merely default-constructed would be
    // noticed. The cleared Deleted flag below serves the same purpose one level deeper.
    source.enabled = false;
    sim::FileMonitoringObject path{};
    path.path = zul::string16_t(u"%SystemRoot%\\System32\\drivers\\etc\\hosts");
    // The object is pushed as a copy because its path is still needed for the comparison at the
    // end.
    source.fileMonitoringScope.includes.push_back(path);
    source.fileMonitoringScope.objectModificationType.Deleted = false;
    sim::RegistryMonitoringObject key{};
    key.path = zul::string16_t(u"HKLM\\Software\\Run");
    key.recursive = true;
    // The file scope fills includes and the registry scope fills excludes, so a copy that mixed up
    // the lists would leave one of the size checks at 0.
    source.registryMonitoringScope.excludes.push_back(key);
    sim::SimPrincipal principal{};
    // The value has zero bytes from its third position on, so it must be copied by length.
    // Stopping at the first zero would keep 2 of the 12 bytes.
    principal.sid = schema_test::Bytes({1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0});
    source.registryMonitoringScope.trustedPrincipals.push_back(principal);

    Constructed<sim::FileAndRegistryMonitorRule> copy(source);
    EXPECT_FALSE(copy->enabled);
    EXPECT_EQ(Text(copy->name), u"hosts file");
    ASSERT_EQ(copy->fileMonitoringScope.includes.size(), 1u);
    EXPECT_EQ(Text(copy->fileMonitoringScope.includes[0].path), Text(path.path));
    EXPECT_FALSE(copy->fileMonitoringScope.objectModificationType.Deleted);
    // Created was never touched, so it must still be on; together with Deleted this shows that the
    // flags are copied one by one.
    EXPECT_TRUE(copy->fileMonitoringScope.objectModificationType.Created);
    ASSERT_EQ(copy->registryMonitoringScope.excludes.size(), 1u);
    EXPECT_TRUE(copy->registryMonitoringScope.excludes[0].recursive);
    ASSERT_EQ(copy->registryMonitoringScope.trustedPrincipals.size(), 1u);
    EXPECT_EQ(schema_test::Elements(copy->registryMonitoringScope.trustedPrincipals[0].sid), schema_test::Elements(principal.sid));
}

TEST(IntegrityMonitorSchema, TaskBodiesAreHostRootsOfOneFieldEach) {
    namespace psc = pex_settings_compatibility;
    EXPECT_TRUE(psc::SchemaTraits<sim::CreateSnapshotTask>::kHostRoot);
    EXPECT_EQ(psc::SchemaTraits<sim::CreateSnapshotTask>::kSerid, 0x1f85112eu);
    EXPECT_TRUE(psc::SchemaTraits<sim::OnDemandTask>::kHostRoot);
    EXPECT_EQ(psc::SchemaTraits<sim::OnDemandTask>::kSerid, 0xc5186368u);
    // Comparing the whole key list also proves that the body has no second field.
    EXPECT_EQ(schema_test::Keys(schema_test::DescriptorOf<sim::CreateSnapshotTask>()), (std::vector<std::string>{"snapshotCreationMode"}));
    EXPECT_EQ(schema_test::FindField(schema_test::DescriptorOf<sim::OnDemandTask>(), "verificationMode")->type, 0x1b03a627u);
    EXPECT_STREQ(schema_test::DescriptorOf<sim::OnDemandTask>().name, "pex_settings_compatibility__SystemIntegrityMonitor__OnDemandTask");
}

}  // namespace
