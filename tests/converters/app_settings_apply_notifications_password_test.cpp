// Applying the notification events (merged into the product's, components the map does not know
// kept), the preset type's flags, the e-mail notification, password protection and the master
// passwords with the rights reserved to "ZRAdmin", and the whole-record members.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app_settings_fixture.h"
#include "converters/app/application_settings/settings_applying.h"
#include "threat_check_failure.h"
#include "schema/gen/schema/application.h"

namespace threat_test {
namespace {

namespace as = pex::ApplicationSettings;
using pex::app_settings::ApplyApplicationSettings;

// Compared whole with the file name a failed check reports in the changeZRAdmin test, so it has to
// equal the converter's own string, whatever the path of this test is.
constexpr char kApplicationSettingsSource[] =
    "compatibility_layer/sources/lib/converters/application_settings_converter";

// S-1-5-32-544 in its binary form.
zul::blob_t AdministratorsSid() {
    zul::blob_t out;
    // The sub-authorities are little-endian: the closing 32, 2, 0, 0 is 32 + 2 * 256 = 544.
    for (const std::uint8_t b : {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 32, 2, 0, 0}) out.push_back(b);
    return out;
}

// Sets the balloon channel alone. The merge test relies on the event's other channels being off,
// since it expects saveToLocalLog and syslog to drop from 1 to 0.
as::EventNotifications Event(std::uint32_t id, bool balloon) {
    as::EventNotifications e{};
    e.id = id;
    e.showBalloon = balloon;
    return e;
}

// Starts each test with one default product profile. A test edits that profile through Product(),
// takes a structure from ReadSettings(), changes and applies it, then checks StoredProduct().
// Tests of a failing apply use ApplyOn() and Loaded() instead, because they look at records that
// were not saved.
class AppSettingsApplyAreasTest : public AppSettingsTest {
protected:
    AppSettingsApplyAreasTest() { AddProduct(ProductSettings{}); }
    // Dereferenced without a check: the constructor has already added the profile.
    ProductSettings& Product() { return *SettingsOf<ProductSettings>("Product"); }

    // Appends one component with one severity holding the given events. It returns void because
    // the ASSERT macros need that.
    void AddComponent(std::uint32_t id, std::uint32_t severity, std::initializer_list<std::uint32_t> events) {
        auto& list = Product().m_notifications.m_components;
        ASSERT_EQ(list.emplace_back(), tessel::errOK);
        // emplace_back returns an error code and not the element, so the new element is reached
        // through end() - 1; the severity and the events below are taken the same way.
        ProductNotificationComponent& c = *(list.end() - 1);
        c.m_componentId = id;
        ASSERT_EQ(c.m_severities.emplace_back(), tessel::errOK);
        ProductNotificationSeverity& s = *(c.m_severities.end() - 1);
        s.m_severityId = severity;
        for (const std::uint32_t event : events) {
            ASSERT_EQ(s.m_events.emplace_back(), tessel::errOK);
            ProductEventNotification& n = *(s.m_events.end() - 1);
            // An event record repeats the ids of the component and severity that hold it.
            n.m_componentId = id;
            n.m_severityId = severity;
            n.m_eventId = event;
            // Both log channels start at 1 so that a merge shows its work: an event that was
            // replaced from the input reads 0 here, one that was kept still reads 1.
            n.m_channels.m_saveToLocalLog = 1;
            n.m_channels.m_syslog = 1;
        }
    }
    // Returns the first component with this id, or nullptr when there is none. The pointer goes
    // into p's own list, so it is good only while p and that list stay as they are.
    static const ProductNotificationComponent* Component(const ProductSettings& p, std::uint32_t id) {
        for (const auto& c : p.m_notifications.m_components)
            if (c.m_componentId == id) return &c;
        return nullptr;
    }

    // The apply over a store of its own, kept so that what a failed apply left can be seen.
    CheckFailure ApplyOn(pex::LegacySettingsFacade& store, const Settings& in) {
        // Calls the apply directly and does not save, so the stored profile keeps its old content
        // while the caller's store shows how far the apply came.
        return CheckFailureOf([&] { ApplyApplicationSettings(in, store); });
    }
    // The reference points into the store's record, so the store must outlive it.
    static ProductSettings& Loaded(pex::LegacySettingsFacade& store) {
        return *tessel::RecordCast<ProductSettings>(store[S8("Product")].m_data.settings());
    }
};

// The product holds events 5 and 9 under component 1 and event 7 under component 99, while the
// input names event 5 alone. Event 5 takes the input's channels; 9 and 7 stay as they were.
TEST_F(AppSettingsApplyAreasTest, EventsMergeIntoTheProductsAndComponentsOutsideTheMapSurvive) {
    AddComponent(1, 1, {5, 9});
    AddComponent(99, 2, {7});
    Settings in = ReadSettings();
    // Drops what the read put in the list, so that event 9 is really absent from the input.
    in.notifications.preset.fileMonitoring.critical.value.clear();
    in.notifications.preset.fileMonitoring.critical.value.push_back(Event(5, true));
    // The lists' own flags change nothing.
    in.notifications.preset.fileMonitoring.critical.locked = true;
    Apply<Converter>(in);

    const ProductSettings& p = StoredProduct();
    const ProductNotificationComponent* file = Component(p, 1);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->m_severities.size(), 1u);
    const auto& events = file->m_severities[0].m_events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].m_eventId, 5u);
    EXPECT_EQ(events[0].m_channels.m_showBalloon, 1u);
    // The channels of a matched event are replaced together, so those the input leaves off are
    // cleared too.
    EXPECT_EQ(events[0].m_channels.m_saveToLocalLog, 0u);
    EXPECT_EQ(events[0].m_channels.m_syslog, 0u);
    // Absence from the input does not delete an event: the merge goes by event id and leaves the
    // rest of the list alone.
    EXPECT_EQ(events[1].m_eventId, 9u);
    EXPECT_EQ(events[1].m_channels.m_saveToLocalLog, 1u);
    EXPECT_EQ(events[1].m_channels.m_syslog, 1u);
    // The component the map does not know is carried over as it was.
    const ProductNotificationComponent* unknown = Component(p, 99);
    ASSERT_NE(unknown, nullptr);
    ASSERT_EQ(unknown->m_severities.size(), 1u);
    EXPECT_EQ(unknown->m_severities[0].m_severityId, 2u);
    ASSERT_EQ(unknown->m_severities[0].m_events.size(), 1u);
    EXPECT_EQ(unknown->m_severities[0].m_events[0].m_eventId, 7u);
    // The lock set on the critical list does not reach the member, whose flags come from
    // presetType.
    EXPECT_EQ(FlagsOf(p, p.m_notifications), kNone);
}

// The product starts without components. One event in the important list must create component 1
// with a single severity; the empty lists beside it create none.
TEST_F(AppSettingsApplyAreasTest, MappedComponentsAreAddedWithOnlyTheSeveritiesThatHaveEvents) {
    Settings in = ReadSettings();
    in.notifications.preset.fileMonitoring.important.value.push_back(Event(12, false));
    Apply<Converter>(in);
    const ProductNotificationComponent* file = Component(StoredProduct(), 1);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->m_severities.size(), 1u);
    // The important list is severity 3, as the critical list is severity 1 in the merge test.
    EXPECT_EQ(file->m_severities[0].m_severityId, 3u);
    // The apply has to fill in both parent ids itself, because the input event carries just its
    // own id.
    EXPECT_EQ(file->m_severities[0].m_events[0].m_componentId, 1u);
    EXPECT_EQ(file->m_severities[0].m_events[0].m_severityId, 3u);
}

// A mapped component the product lacks reads as empty lists, as one without severities does:
// an unchanged apply adds no empty component for it, keeps one the product holds empty, and
// leaves the product's components in their order (here not the order of the component map).
TEST_F(AppSettingsApplyAreasTest, AnUnchangedApplyKeepsTheComponentsAsTheProductHoldsThem) {
    AddComponent(1, 1, {5});
    ASSERT_EQ(Product().m_notifications.m_components.emplace_back(), tessel::errOK);
    (Product().m_notifications.m_components.end() - 1)->m_componentId = 80;  // held without severities
    // Component 0 goes in last, which gives the order 1, 80, 0; sorting by id or rebuilding the
    // list from the map would show up as another order.
    AddComponent(0, 1, {7});
    // The structure is applied exactly as read, so whatever differs afterwards was done by the
    // apply.
    Apply<Converter>(ReadSettings());
    const auto& components = StoredProduct().m_notifications.m_components;
    ASSERT_EQ(components.size(), 3u);
    EXPECT_EQ(components[0].m_componentId, 1u);
    EXPECT_EQ(components[1].m_componentId, 80u);
    EXPECT_EQ(components[1].m_severities.size(), 0u);
    EXPECT_EQ(components[2].m_componentId, 0u);
    ASSERT_EQ(components[2].m_severities.size(), 1u);
    EXPECT_EQ(components[2].m_severities[0].m_events[0].m_eventId, 7u);
}

// The options' syslog switch is written from syslogReports.enabled, which the read takes from
// the syslog record: it stays as stored while that switch reads as it did, and follows it when
// it turns.
TEST_F(AppSettingsApplyAreasTest, TheNotificationSyslogSwitchFollowsOnlyATurnedSyslogReportSwitch) {
    Product().m_syslog.m_enabled = 1;
    // The two stored switches disagree on purpose. The read gives true from the syslog record, so
    // an apply that wrote the option every time would turn this 0 into 1.
    Product().m_notifications.m_options.m_syslog = 0;
    Settings in = ReadSettings();
    ASSERT_TRUE(in.syslogReports.enabled.value);
    Apply<Converter>(in);
    EXPECT_EQ(StoredProduct().m_notifications.m_options.m_syslog, 0u);

    // Two applies are needed. The input is compared with what the store reads at that moment, so
    // true counts as a turn only after false has been stored.
    in.syslogReports.enabled.value = false;
    Apply<Converter>(in);
    in.syslogReports.enabled.value = true;
    Apply<Converter>(in);
    EXPECT_EQ(StoredProduct().m_notifications.m_options.m_syslog, 1u);
    EXPECT_EQ(StoredProduct().m_syslog.m_enabled, 1u);
}

TEST_F(AppSettingsApplyAreasTest, ThePresetTypeGivesItsValueAndFlagsToTheWholeNotificationMember) {
    // An option that the input below does not set; it has to survive the writing of sendEmail and
    // syslog beside it.
    Product().m_notifications.m_options.m_showBalloon = 1;
    Settings in = ReadSettings();
    // The braces hold value, mandatory, locked. Compatible type 2 is the product's 3, so the
    // number is converted and not copied.
    in.notifications.presetType = {static_cast<as::PresetType>(2), true, true};
    in.notifications.email.enabled.value = true;
    in.syslogReports.enabled.value = true;
    Apply<Converter>(in);
    const ProductSettings& p = StoredProduct();
    EXPECT_EQ(p.m_notifications.m_presetType, 3u);
    EXPECT_EQ(p.m_notifications.m_options.m_sendEmail, 1u);
    EXPECT_EQ(p.m_notifications.m_options.m_syslog, 1u);
    EXPECT_EQ(p.m_notifications.m_options.m_showBalloon, 1u);
    // Both flags come from presetType, though the e-mail and syslog switches that were written to
    // the same member carry none.
    EXPECT_EQ(FlagsOf(p, p.m_notifications), kBoth);
    const Settings back = ReadSettings();
    EXPECT_EQ(FlagsOf(back.notifications.presetType), kBoth);

    // Type 5 has no conversion, and such a value fails the apply instead of being stored as it is.
    in.notifications.presetType.value = static_cast<as::PresetType>(5);
    EXPECT_TRUE(ApplyFails<Converter>(in));
}

TEST_F(AppSettingsApplyAreasTest, PasswordProtectionAlwaysProtectsItsAreasAndTakesTheFlagsOfLogin) {
    Settings in = ReadSettings();
    auto& pp = in.passwordProtection;
    // An empty login that is locked but not mandatory. It decides two things: whether protection
    // is on, and the flags of the whole member.
    pp.login = {zul::string16_t(), false, true};
    pp.passwordHash.value = zul::string16_t(u"aGFzaA==");
    as::PrincipalAllowedAreas entry{};
    entry.principal.sid = AdministratorsSid();
    entry.allowedAreas.saveSettings = true;
    entry.allowedAreas.startFDERecovery = true;
    pp.acl.value.push_back(entry);
    as::CustomProtectionSettings custom{};
    // The login has to be exactly this one, since changeZRAdmin under another login makes the
    // apply fail, as the next test shows.
    custom.login = zul::string16_t(u"ZRAdmin");
    custom.allowedAreas.changeZRAdmin = true;
    pp.customProtection.value.push_back(custom);
    Apply<Converter>(in);

    const ProductSettings& p = StoredProduct();
    const ProductPasswordProtection& stored = p.m_passwordProtection;
    // An empty login leaves the protection off; the hash is stored all the same.
    EXPECT_EQ(stored.m_enabled, 0u);
    EXPECT_EQ(stored.m_value104, 0u);
    EXPECT_EQ(Utf8(pex::ToString16(stored.m_passwordHash)), "aGFzaA==");
    // 0x838 is 0x800 + 0x20 + 0x10 + 0x8. The test asks for none of these areas and protection is
    // off, yet the mask is there.
    EXPECT_EQ(stored.m_areaMask, 0x838u);
    EXPECT_EQ(stored.m_value112, 1u);
    ASSERT_EQ(stored.m_acl.size(), 1u);
    // The binary SID of the input is stored in its text form.
    EXPECT_EQ(Utf8(pex::ToString16(stored.m_acl[0].m_sid)), "S-1-5-32-544");
    // Two areas were granted above, but the expected mask holds the single bit 0x1.
    EXPECT_EQ(stored.m_acl[0].m_areaMask, 0x1u);
    ASSERT_EQ(stored.m_customProtection.size(), 1u);
    // changeZRAdmin is the top bit of the 32-bit mask.
    EXPECT_EQ(stored.m_customProtection[0].m_areaMask, 0x80000000u);
    EXPECT_EQ(FlagsOf(p, p.m_passwordProtection), kLocked);
}

// Three ways to hand out the right, each of which must fail before the first write to password
// protection or the master passwords, while areas that come earlier are already written to the
// loaded record.
TEST_F(AppSettingsApplyAreasTest, TheRightToChangeZRAdminIsRefusedToEveryoneElseBeforePasswordsAreWritten) {
    // A known old login: each case tries to replace it with "after", so a write that came too
    // early would be seen.
    SetText(Product().m_passwordProtection.m_login, "before");
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*give)(Settings&);
    };
    const Case cases[] = {
        {"acl",
         [](Settings& s) {
             as::PrincipalAllowedAreas e{};
             e.principal.sid = AdministratorsSid();
             e.allowedAreas.changeZRAdmin = true;
             s.passwordProtection.acl.value.push_back(e);
         }},
        {"custom protection of another login",
         [](Settings& s) {
             as::CustomProtectionSettings e{};
             // Differs from the accepted entry of the previous test in the login alone.
             e.login = zul::string16_t(u"operator");
             e.allowedAreas.changeZRAdmin = true;
             s.passwordProtection.customProtection.value.push_back(e);
         }},
        {"master password",
         [](Settings& s) {
             as::MasterPasswordData e{};
             e.allowedAreas.changeZRAdmin = true;
             s.masterPasswords.value.push_back(e);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, so that the entry added by one case does not make the next one
        // fail.
        Settings in = ReadSettings();
        in.passwordProtection.login.value = zul::string16_t(u"after");
        // Marks an area that is written before the refusal; it must read 42 in the loaded record.
        in.performance.cpuUpperLimit.value = 42;
        c.give(in);
        auto store = StoreFor<Converter>();
        const CheckFailure failure = ApplyOn(*store, in);
        EXPECT_TRUE(failure.thrown);
        EXPECT_EQ(failure.file, kApplicationSettingsSource);
        // The whole text is compared, the lambda's name included, so a reworded check fails here.
        EXPECT_EQ(failure.message,
                  "pex_settings_compatibility::ApplicationSettingsConverter::ApplySettings::<lambda_1>::operator () "
                  "changeZRAdmin field only for ZRAdmin");
        const ProductSettings& loaded = Loaded(*store);
        // Earlier areas were written; nothing of password protection or the master passwords.
        EXPECT_EQ(loaded.m_cpuUpperLimit, 42u);
        // This matters most in the master password case: its password protection is acceptable by
        // itself, yet the login stays, so the rights of both areas are checked before either is
        // written.
        EXPECT_EQ(Utf8(pex::ToString16(loaded.m_passwordProtection.m_login)), "before");
        EXPECT_EQ(loaded.m_masterPasswords.size(), 0u);
    }
    // The failed applies were not saved, so the profile also still has the old login.
    EXPECT_EQ(Utf8(pex::ToString16(StoredProduct().m_passwordProtection.m_login)), "before");
}

TEST_F(AppSettingsApplyAreasTest, MasterPasswordDatesTurnIntoProductTimes) {
    Settings in = ReadSettings();
    const std::uint64_t kNoEnd = ~std::uint64_t{0};
    // Covers the three branches of the date rule: 0 stays 0, all ones stays all ones, and another
    // date is moved by a fixed offset and multiplied by 10.
    for (const std::uint64_t date : {std::uint64_t{0}, std::uint64_t{1}, kNoEnd}) {
        as::MasterPasswordData e{};
        e.passwordCreationDate = zul::datetime_t::FromValue(date);
        e.passwordExpirationDate = zul::datetime_t::FromValue(kNoEnd);
        e.status = 3;
        e.allowedAreas.exportSettings = true;
        in.masterPasswords.value.push_back(e);
    }
    in.masterPasswords.mandatory = true;
    Apply<Converter>(in);
    const ProductSettings& p = StoredProduct();
    ASSERT_EQ(p.m_masterPasswords.size(), 3u);
    EXPECT_EQ(p.m_masterPasswords[0].m_creationTime, 0u);
    // For date 1 this is 504911232000000001 * 10 = 5049112320000000010, which fits in 64 bits. All
    // ones would wrap in the same sum, hence its own branch.
    EXPECT_EQ(p.m_masterPasswords[1].m_creationTime, (1 + 504911232000000000ull) * 10);
    EXPECT_EQ(p.m_masterPasswords[2].m_creationTime, kNoEnd);
    EXPECT_EQ(p.m_masterPasswords[1].m_expirationTime, kNoEnd);
    EXPECT_EQ(p.m_masterPasswords[1].m_status, 3u);
    EXPECT_EQ(p.m_masterPasswords[1].m_areaMask, 0x800000u);
    EXPECT_EQ(FlagsOf(p, p.m_masterPasswords), kMandatory);

    // A status without a rule fails; an empty list empties the product's and still sets its flags.
    in.masterPasswords.value[0].status = 4;
    // One entry with a bad status is enough to fail the whole apply, though the other two are
    // valid.
    EXPECT_TRUE(ApplyFails<Converter>(in));
    // This list replaces the product's, unlike the notification events, which are merged.
    in.masterPasswords = {{}, false, true};
    Apply<Converter>(in);
    EXPECT_EQ(StoredProduct().m_masterPasswords.size(), 0u);
    EXPECT_EQ(FlagsOf(StoredProduct(), StoredProduct().m_masterPasswords), kLocked);
}

TEST_F(AppSettingsApplyAreasTest, TheEmailNotificationAndItsScheduleTakeTheirOwnAndTheTypesFlags) {
    // Not among the schedule fields set below, so it must still be 77 after the schedule is
    // written.
    Product().m_mailNotification.m_schedule.m_firstRunTime = 77;
    Settings in = ReadSettings();
    as::EmailNotification& e = in.notifications.email;
    e.mailFrom.value = zul::string16_t(u"product@example.org");
    // The port keeps flags of its own, apart from those of the schedule.
    e.smtpPort = {587, true, false};
    e.userPassword.value = zul::string16_t(u"m4il");
    e.sendOnEvent.value = true;
    e.connectionSecurity.value = static_cast<as::ConnectionSecurity>(2);
    // The type's flags go to the whole schedule member; weekDays and hours are set without flags,
    // and theirs do not count.
    e.mailSchedule.type = {static_cast<as::ScheduleType>(5), false, true};
    // 0x41 has bits 0 and 6 set, which become entries 0 and 6 of the product's seven day words.
    e.mailSchedule.weekDays.value = 0x41;
    e.mailSchedule.hours.value = 6;
    Apply<Converter>(in);

    const ProductSettings& p = StoredProduct();
    const ProductMailNotification& m = p.m_mailNotification;
    EXPECT_EQ(Utf8(m.m_mailFrom), "product@example.org");
    EXPECT_EQ(m.m_smtpPort, 587u);
    EXPECT_EQ(FlagsOf(m, m.m_smtpPort), kMandatory);
    // Stored in the UI data protection's form, never in clear.
    EXPECT_EQ(Text(p.m_strMailPassword).find("m4il"), std::string::npos);
    EXPECT_EQ(UiOpened(Text(p.m_strMailPassword)), "m4il");
    // The product's word has the opposite sense: true is stored as 0, and false, further down, as
    // 1.
    EXPECT_EQ(m.m_sendOnEvent, 0u);
    EXPECT_EQ(m.m_connectionSecurity, 2u);
    EXPECT_EQ(m.m_schedule.m_type, 5u);
    EXPECT_EQ(m.m_schedule.m_hours, 6u);
    EXPECT_EQ(m.m_schedule.m_firstRunTime, 77u);
    for (std::size_t day = 0; day < 7; ++day) EXPECT_EQ(m.m_schedule.m_weekDays[day], day == 0 || day == 6 ? 1u : 0u);
    EXPECT_EQ(FlagsOf(m, m.m_schedule), kLocked);

    e.sendOnEvent.value = false;
    Apply<Converter>(in);
    EXPECT_EQ(StoredProduct().m_mailNotification.m_sendOnEvent, 1u);
    // The components and options are written before the e-mail record.
    e.connectionSecurity.value = static_cast<as::ConnectionSecurity>(3);
    // This switch lands in the notification options and not in the mail record, so it shows the
    // order: it reads 1 in the loaded record although connection security 3, which has no rule,
    // then fails the apply.
    in.notifications.email.enabled.value = true;
    auto store = StoreFor<Converter>();
    EXPECT_TRUE(ApplyOn(*store, in).thrown);
    EXPECT_EQ(Loaded(*store).m_notifications.m_options.m_sendEmail, 1u);
}

TEST_F(AppSettingsApplyAreasTest, RemovableDrivesSupportAndStatusesFollowTheirRules) {
    // Nothing in the input sets this word; it must come through the rewriting of the record around
    // it.
    Product().m_removableDrivesScan.m_value36 = 4;
    ProductSupportLink link;
    // A link is stored beforehand so that the empty list applied below visibly removes it.
    SetText(link.m_url, "https://old.example");
    ASSERT_EQ(Product().m_supportInfo.m_links.push_back(link), tessel::errOK);
    Settings in = ReadSettings();
    in.removableDrivesScan.onConnectScanAction.value = static_cast<as::DriveScanMode>(1);
    // The flags of this switch go to the whole removable-drives member; showProgressBar's, both
    // off, are not used.
    in.removableDrivesScan.driveMaxSizeLimit.enabled = {true, true, true};
    in.removableDrivesScan.driveMaxSizeLimit.size.value = 4096;
    in.removableDrivesScan.showProgressBar = {true, false, false};
    in.support.links = {{}, false, true};
    in.vraxStatus.statusForTaskCompatibilityIssues = {static_cast<as::VraxStatus>(2), true, false};
    Apply<Converter>(in);

    const ProductSettings& p = StoredProduct();
    const ProductRemovableDrivesScan& r = p.m_removableDrivesScan;
    // Scan mode is converted: compatible 1 is the product's 2.
    EXPECT_EQ(r.m_scanMode, 2u);
    EXPECT_EQ(r.m_sizeLimitEnabled, 1u);
    EXPECT_EQ(r.m_showProgressBar, 1u);
    EXPECT_EQ(r.m_sizeLimit, 4096u);
    EXPECT_EQ(r.m_value36, 4u);
    EXPECT_EQ(FlagsOf(p, p.m_removableDrivesScan), kBoth);
    EXPECT_EQ(p.m_supportInfo.m_links.size(), 0u);
    EXPECT_EQ(FlagsOf(p.m_supportInfo, p.m_supportInfo.m_links), kLocked);
    EXPECT_EQ(p.m_taskCompatibilityStatus, 2u);
    EXPECT_EQ(FlagsOf(p, p.m_taskCompatibilityStatus), kMandatory);

    // Modes without a rule; the value is printed with a failure to tell the two apart.
    for (const std::uint32_t mode : {3u, 4u}) {
        in.removableDrivesScan.onConnectScanAction.value = static_cast<as::DriveScanMode>(mode);
        EXPECT_TRUE(ApplyFails<Converter>(in)) << mode;
    }
}

}  // namespace
}  // namespace threat_test
