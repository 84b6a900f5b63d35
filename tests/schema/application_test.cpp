// Application-wide settings and the notification settings: the defaults of the whole root, the
// 60 components of a notification preset, and deep copies of the notification lists.
#include <gtest/gtest.h>

#include <string>

#include "schema/gen/schema/application.h"
#include "schema_test_support.h"
#include "host/counting_allocator.h"
#include "zul/allocator.h"

namespace {

using namespace pex_settings_compatibility;
using namespace schema_test;

// The list names only the exceptions, by dotted path from the root. A new setting with a default
// other than zero needs an entry here.
TEST(ApplicationSchema, RootHoldsEveryDefaultOfTheArea) {
    // Everything not listed is 0, false or empty, including the 480 notification lists.
    const std::size_t leaves = ExpectDefaults<ApplicationSettings::Settings>({
        {"performance.cpuUpperLimit", 100},
        {"proxy.authenticationType", 1},
        {"vraxStatus.statusForPolicyCompatibilityIssues", 2},
        {"vraxStatus.statusForTaskCompatibilityIssues", 2},
        {"syslogReports.format", 1},
        {"syslogReports.primaryServer", "127.0.0.1"},
        {"syslogReports.primaryPort", "514"},
        {"syslogReports.secondaryServer", "127.0.0.1"},
        {"syslogReports.secondaryPort", "514"},
        {"notifications.email.mailSchedule.type", 2},
        {"passwordProtection.areas.exitPolicy", 1},
        {"passwordProtection.areas.restoreFromBackup", 1},
        {"passwordProtection.areas.changeZRAdmin", 1},
        {"passwordProtection.areas.remoteConnection", 1},
        {"passwordProtection.howLongStoreExpiredPassword", 1},
        {"quarantineStorage.quarantineLimitMB", 200},
        {"quarantineStorage.quarantineWarningThresholdPercent", 90},
    });
    // Two presets of 60 components with 4 severities each make 2 * 240 = 480 lists. The other
    // settings add leaves of their own, so the count has to be strictly greater.
    EXPECT_GT(leaves, 2u * 240u);
    EXPECT_EQ(SchemaTraits<ApplicationSettings::Settings>::slot, nullptr);  // described by the host
    // The number is pinned as a literal, so a changed identifier of the root shows up here.
    EXPECT_EQ(DescriptorOf<ApplicationSettings::Settings>().serid, 0x1d3e35bdu);
}

// Paths are relative to the structure under test, so the four areas set to 1 under
// passwordProtection.areas in the root appear here without that prefix.
TEST(ApplicationSchema, ProtectionAreasAndAllowedAreasDifferInTheirDefaults) {
    // Standing alone as they do inside the lists of accounts and master passwords.
    ExpectDefaults<ApplicationSettings::ProtectionAreas>(
        {{"exitPolicy", 1}, {"restoreFromBackup", 1}, {"changeZRAdmin", 1}, {"remoteConnection", 1}});
    // An empty list of exceptions demands that the whole structure starts at 0, false or empty.
    ExpectDefaults<ApplicationSettings::AllowedAreas>({});
    ExpectDefaults<ApplicationSettings::MasterPasswordData>({});
    ExpectDefaults<ApplicationSettings::CustomProtectionSettings>({});
    ExpectDefaults<ApplicationSettings::PrincipalAllowedAreas>({});
    ExpectDefaults<ApplicationSettings::CustomLink>({});
    ExpectDefaults<ApplicationSettings::EventNotifications>({});

    // The two lists name the same operations, in the same order.
    const StructDescriptor& guarded = DescriptorOf<ApplicationSettings::ProtectionAreas>();
    const StructDescriptor& allowed = DescriptorOf<ApplicationSettings::AllowedAreas>();
    // The loop below indexes both field tables up to 13, so a wrong count has to stop the test
    // before it reads past the end of one.
    ASSERT_EQ(FieldCount(guarded), 14u);
    ASSERT_EQ(FieldCount(allowed), 14u);
    for (std::size_t i = 0; i < 14; ++i) EXPECT_STREQ(guarded.fields[i].name, allowed.fields[i].name);
    // 14 fields in 14 bytes leave one byte for each, so these are bare flags without room for the
    // mandatory and locked marks of a policy value.
    EXPECT_EQ(allowed.size, 14u);
}

TEST(ApplicationSchema, ComponentsNotificationsHasSixtyComponentsOfOneType) {
    // The order matters: entry i is compared with field i and also decides the expected offset.
    static const char* const kComponents[] = {
        "systemAudit", "wim", "antiCryptor", "behaviorDetection", "exploitPrevention",
        "adaptiveAnomaliesControl", "hips", "fileMonitoring", "webMonitoring", "mailMonitoring",
        "firewall", "networkThreatProtection", "keyboardAuthorization", "enterpriseApplicationControl",
        "deviceControl", "webControl", "endpointSensor", "updater", "scanObjects", "integrityCheck",
        "encryption", "amsi", "casb", "wipe", "antiBanner", "antiSpam", "brisvane", "wifiProtection",
        "safeBanking", "dnt", "af", "lumoBackup", "cordalex", "gvn", "gvnUpdate", "healthMonitoring",
        "backup", "qemScan", "qemCleanScheduled", "restore", "hidden", "sandbox", "edr", "edrVemo",
        "cloudXdr", "logInspector", "fim", "sim", "simOnAccess", "simOnDemand", "simCreateSnapshot",
        "simResetStatus", "tafa", "ndr", "plcInvestigate", "plcCheck", "plavo", "siem",
        "pexServerBinding", "sigmaEventsMonitoring",
    };
    const StructDescriptor& d = DescriptorOf<ApplicationSettings::ComponentsNotifications>();
    const StructDescriptor& severity = DescriptorOf<ApplicationSettings::SeverityNotifications>();
    ASSERT_EQ(FieldCount(d), 60u);
    // Four policy values of 40 bytes give 160 bytes per component, and 60 components give 9600.
    // Growth of the policy value or of the list inside it breaks both sums.
    EXPECT_EQ(severity.size, 4u * 40u);
    EXPECT_EQ(d.size, 60u * severity.size);
    for (std::size_t i = 0; i < 60; ++i) {
        SCOPED_TRACE(kComponents[i]);
        EXPECT_STREQ(d.fields[i].name, kComponents[i]);
        EXPECT_EQ(d.fields[i].type, 0x7ac8ce81u);
        EXPECT_EQ(d.fields[i].flags, 0x20010000u);
        // Components lie back to back without padding: firewall, at index 10, starts at 10 * 160 =
        // 1600.
        EXPECT_EQ(d.fields[i].offset, i * severity.size);
        EXPECT_EQ(d.fields[i].extension, d.fields[0].extension);  // one shared extension
    }
    // Pointers are compared, so it must be the very same descriptor object. Looking at the first
    // field is enough, because the loop has shown that type, flags and extension are alike in the
    // 60 fields.
    EXPECT_EQ(NestedDescriptor(d.fields[0]), &severity);

    static const char* const kSeverities[] = {"critical", "functionalFailure", "important", "informational"};
    ASSERT_EQ(FieldCount(severity), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(severity.fields[i].name, kSeverities[i]);
        EXPECT_EQ(severity.fields[i].type, 0x1b6c0bd4u);
    }
    // The registered name spells the list as zul::vector_t, although the code below reaches the
    // type through zul::types.
    EXPECT_STREQ(NestedDescriptor(severity.fields[0])->name,
                 "pex_settings_compatibility::PolicyValue<zul::vector_t<pex_settings_compatibility::ApplicationSettings::EventNotifications>>");
}

TEST(ApplicationSchema, CopyOfNotificationsOwnsItsLists) {
    // Declared outside the inner block, because the allocator has to outlive the containers that
    // return their memory to it, and because the count is read after they are gone.
    host::CountingAllocator heap;
    {
        const zul::abi_v1_allocator alloc(&heap);
        Constructed<ApplicationSettings::Notifications> source;
        ApplicationSettings::EventNotifications event{};
        event.id = 0x1234;
        event.showBalloon = true;
        // A reference into the source, so the writes below change the instance that is copied
        // later.
        auto& list = source->preset.firewall.critical;
        // The default list is replaced by one bound to the counting allocator, so that blocks of
        // the elements pushed next show up in the heap's count.
        list.value = zul::types::vector_t<ApplicationSettings::EventNotifications>(alloc);
        list.value.push_back(event);
        list.locked = true;
        // The last severity of the last component, in the other preset: a copy that covers just
        // the first preset or stops early would miss it.
        auto& last = source->defaultPreset.sigmaEventsMonitoring.informational;
        last.value = zul::types::vector_t<ApplicationSettings::EventNotifications>(alloc);
        // The event is reused safely since push_back stored a copy; the first list still holds
        // 0x1234.
        event.id = 7;
        last.value.push_back(event);
        last.mandatory = true;
        source->email.smtpServer.value = zul::string16_t(u"smtp.example.org, a name too long to be inline", alloc);

        // Passing a value makes the wrapper copy it instead of building a default instance.
        Constructed<ApplicationSettings::Notifications> copy(*source);
        // Fatal on a wrong size, as the next lines read element 0.
        ASSERT_EQ(copy->preset.firewall.critical.value.size(), 1u);
        EXPECT_EQ(copy->preset.firewall.critical.value.data()[0].id, 0x1234u);
        EXPECT_TRUE(copy->preset.firewall.critical.value.data()[0].showBalloon);
        EXPECT_TRUE(copy->preset.firewall.critical.locked);
        EXPECT_FALSE(copy->preset.firewall.critical.mandatory);
        ASSERT_EQ(copy->defaultPreset.sigmaEventsMonitoring.informational.value.size(), 1u);
        EXPECT_TRUE(copy->defaultPreset.sigmaEventsMonitoring.informational.mandatory);
        // A list that was not filled must stay empty, which rules out contents landing in a
        // neighbouring component.
        EXPECT_TRUE(copy->preset.hips.critical.value.empty());
        // The source never set this value, so the 2 is the structure's default carried through the
        // copy.
        EXPECT_EQ(copy->email.mailSchedule.type.value, ApplicationSettings::ScheduleType{2});

        // Writing through the copy and reading the source shows that the two do not share element
        // storage.
        copy->preset.firewall.critical.value.data()[0].id = 99;
        EXPECT_EQ(source->preset.firewall.critical.value.data()[0].id, 0x1234u);
        EXPECT_NE(copy->email.smtpServer.value.data(), source->email.smtpServer.value.data());

        // Copy-assignment onto a default instance gives the same lists.
        Constructed<ApplicationSettings::Notifications> target;
        // The source is the first argument and the destination the second, the reverse of memcpy.
        // The target is already constructed, so its old contents are replaced rather than raw
        // memory filled.
        Constructed<ApplicationSettings::Notifications>::Ops().Copy(source.raw(), target.raw());
        ASSERT_EQ(target->defaultPreset.sigmaEventsMonitoring.informational.value.size(), 1u);
        EXPECT_EQ(target->defaultPreset.sigmaEventsMonitoring.informational.value.data()[0].id, 7u);
    }
    // By now source, copy and target are destroyed; a block freed by none of them would leave the
    // count above 0.
    EXPECT_EQ(heap.LiveBlocks(), 0u);
}

// Each policy value over an enum is a separate instance with its own identifier and a name built
// from the enum. Similar enums such as ProxyAuthenticationMode and ProxyAuthenticationModeEx must
// not end up sharing one.
TEST(ApplicationSchema, EnumInstancesAreNamedAfterTheirEnum) {
    struct Case {
        const StructDescriptor* d;
        std::uint32_t serid;
        const char* enumName;
    };
    const Case cases[] = {
        {&DescriptorOf<PolicyValue<ApplicationSettings::HowLongStoreExpiredPassword>>(), 0x713cad5e, "HowLongStoreExpiredPassword"},
        {&DescriptorOf<PolicyValue<ApplicationSettings::SyslogProtocol>>(), 0x86df003a, "SyslogProtocol"},
        {&DescriptorOf<PolicyValue<ApplicationSettings::SyslogFormat>>(), 0x1c408fa1, "SyslogFormat"},
        {&DescriptorOf<PolicyValue<ApplicationSettings::VraxStatus>>(), 0x1f5ca799, "VraxStatus"},
        {&DescriptorOf<PolicyValue<ApplicationSettings::DriveScanMode>>(), 0x695b3a4a, "DriveScanMode"},
        {&DescriptorOf<PolicyValue<ApplicationSettings::ProxyAuthenticationMode>>(), 0x2a325534, "ProxyAuthenticationMode"},
        {&DescriptorOf<PolicyValue<ApplicationSettings::ProxyAuthenticationModeEx>>(), 0x9fd107a5, "ProxyAuthenticationModeEx"},
        {&DescriptorOf<PolicyValue<ApplicationSettings::PresetType>>(), 0x3714f2f6, "PresetType"},
        {&DescriptorOf<PolicyValue<ApplicationSettings::ConnectionSecurity>>(), 0x17436605, "ConnectionSecurity"},
        {&DescriptorOf<PolicyValue<ApplicationSettings::ScheduleMode>>(), 0x215a0961, "ScheduleMode"},
        {&DescriptorOf<PolicyValue<ApplicationSettings::ScheduleType>>(), 0x22f7ff7d, "ScheduleType"},
        {&DescriptorOf<PolicyValue<ApplicationSettings::ScheduleEvery>>(), 0xb6b9852d, "ScheduleEvery"},
    };
    // The table holds the bare enum name; the enclosing structure is put in front, as in
    // ApplicationSettings::ScheduleType.
    for (const Case& c : cases) ExpectEnumInstance(*c.d, c.serid, std::string("ApplicationSettings::") + c.enumName);
}

}  // namespace
