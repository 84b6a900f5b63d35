// The notifications of the application settings: the default table's expansion, the current
// preset through the component and severity maps, the preset type, the e-mail notification and
// its schedule, and the integrity-monitor events shared by two components.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "app_settings_fixture.h"
#include "converters/app/application_settings/default_event_notifications.h"
#include "converters/app/application_settings/notifications_area.h"
#include "threat_check_failure.h"
#include "schema/gen/schema/application.h"

namespace threat_test {
namespace {

namespace as = pex::ApplicationSettings;
using EventList = zul::types::vector_t<as::EventNotifications>;

// The tests write notification lists, options and mail settings into the stored product record,
// read the settings back and compare them with expected rows. An Event is such a row, an entry
// reduced to its id and five channel switches, and its defaulted equality lets whole vectors be
// compared at once. AddList writes the product side with raw numbers, ReadSettings converts it,
// and Events() flattens the result. The default preset is checked against the built-in table
// instead, first as raw table data, then expanded into a product record and finally as read.
// Profiles come from the fixture's constructor, which has to run before Product() or
// Notifications() is used.
struct Event {
    std::uint32_t id;
    bool local, eventLog, balloon, email, syslog;
    bool operator==(const Event&) const = default;
};

// Keeps order and duplicates, so comparing the vectors also checks the position and number of
// entries. The braces fill Event by position: its four last switches and the first are all bools,
// and a swapped pair would still compile.
std::vector<Event> Events(const EventList& list) {
    std::vector<Event> out;
    for (const auto& e : list)
        out.push_back({e.id, e.saveToLocalLog, e.saveToWindowsEventLog, e.showBalloon, e.sendEmail, e.syslog});
    return out;
}

// GoogleTest finds this by argument lookup and uses it in failure messages, so it has to stay in
// Event's namespace. Bools print as digits: event 301 with local log and balloon on shows as
// 301:10100.
void PrintTo(const Event& e, std::ostream* os) {
    *os << e.id << ":" << e.local << e.eventLog << e.balloon << e.email << e.syslog;
}

class AppSettingsNotificationsTest : public AppSettingsTest {
protected:
    AppSettingsNotificationsTest() { AddProduct(ProductSettings{}); }
    ProductSettings& Product() { return *SettingsOf<ProductSettings>("Product"); }
    ProductNotificationSettings& Notifications() { return Product().m_notifications; }

    // A component with one severity list of the given events (id, five channel flags).
    ProductNotificationSeverity& AddList(std::uint32_t component, std::uint32_t severity,
                                         std::initializer_list<std::array<std::uint32_t, 6>> events) {
        ProductNotificationComponent* c = nullptr;
        // A component already present is reused, so repeated calls with one id gather their lists
        // under a single component. A new one is appended only when the search finds none.
        for (auto& existing : Notifications().m_components)
            if (existing.m_componentId == component) c = &existing;
        if (!c) {
            EXPECT_EQ(Notifications().m_components.emplace_back(), tessel::errOK);
            c = Notifications().m_components.end() - 1;
            c->m_componentId = component;
        }
        // Always appends a new list, even when the component already has one of this severity. The
        // test of the current preset relies on that to build a duplicate.
        EXPECT_EQ(c->m_severities.emplace_back(), tessel::errOK);
        ProductNotificationSeverity& s = *(c->m_severities.end() - 1);
        s.m_severityId = severity;
        for (const auto& e : events) {
            EXPECT_EQ(s.m_events.emplace_back(), tessel::errOK);
            ProductEventNotification& n = *(s.m_events.end() - 1);
            // The event repeats the ids of the component and severity it is filed under, so both
            // are written again at this level.
            n.m_componentId = component;
            n.m_severityId = severity;
            n.m_eventId = e[0];
            // The channel numbers are stored raw and in the order local log, event log, balloon,
            // e-mail, syslog. A row can therefore hold a 2 to check that any non-zero number reads
            // as on.
            n.m_channels.m_saveToLocalLog = e[1];
            n.m_channels.m_saveToEventLog = e[2];
            n.m_channels.m_showBalloon = e[3];
            n.m_channels.m_sendEmail = e[4];
            n.m_channels.m_syslog = e[5];
        }
        return s;
    }
};

// Runs as a plain TEST because it only walks the table and grows no record, so it needs no task
// manager.
TEST(DefaultEventNotificationTable, HoldsTheComponentsListsAndEventsOfTheProduct) {
    const auto table = pex::app_settings::DefaultEventNotifications();
    ASSERT_EQ(table.size(), 36u);
    std::size_t lists = 0, events = 0;
    for (const auto& c : table) {
        lists += c.severities.size();
        for (const auto& s : c.severities) events += s.events.size();
    }
    // 102 lists over 36 components is fewer than four each, so some components lack a severity;
    // readers of the table can't assume all four.
    EXPECT_EQ(lists, 102u);
    EXPECT_EQ(events, 539u);
    EXPECT_EQ(table.front().component, 0u);
    // The last of 36 entries has id 143: component ids have gaps and can't serve as an index into
    // the table.
    EXPECT_EQ(table.back().component, 143u);
    // The channel bits the table uses are 0, 1, 3 and 7 only.
    for (const auto& c : table)
        for (const auto& s : c.severities)
            for (const auto& e : s.events) EXPECT_TRUE(e.channels == 0 || e.channels == 1 || e.channels == 3 || e.channels == 7);
}

// Records grow through the task manager's allocator, so the expansion runs over the host stand-in.
TEST_F(AppSettingsNotificationsTest, TheDefaultTableExpandsIntoAProductRecord) {
    ProductNotificationSettings record;
    pex::app_settings::BuildDefaultNotificationSettings(record);
    // Stops the test on a wrong count, because the iterators taken below need at least one
    // component.
    ASSERT_EQ(record.m_components.size(), 36u);
    EXPECT_EQ(record.m_options.m_saveToLocalLog, 1u);
    EXPECT_EQ(record.m_options.m_showBalloon, 1u);
    EXPECT_EQ(record.m_options.m_sendEmail, 0u);
    EXPECT_EQ(record.m_presetType, 0u);
    // Component 0, severity 1, its last event 2432 with channel bits 7.
    const ProductNotificationSeverity& critical = *record.m_components.begin()->m_severities.begin();
    EXPECT_EQ(critical.m_severityId, 1u);
    const ProductEventNotification& last = *(critical.m_events.end() - 1);
    EXPECT_EQ(last.m_eventId, 2432u);
    EXPECT_EQ(last.m_componentId, 0u);
    EXPECT_EQ(last.m_severityId, 1u);
    // Bits 7 switch the balloon on and leave e-mail and syslog at 0. As the table holds no value
    // above 7, its three bits never reach those two channels.
    EXPECT_EQ(last.m_channels.m_showBalloon, 1u);
    EXPECT_EQ(last.m_channels.m_sendEmail, 0u);
    EXPECT_EQ(last.m_channels.m_syslog, 0u);
}

TEST_F(AppSettingsNotificationsTest, TheDefaultPresetHoldsTheTablesRowsUnderTheirOwnSeverities) {
    // Nothing was written to the notifications before this read, so the rows found here come from
    // the table and not from the stored record.
    const Settings s = ReadSettings();
    const auto& d = s.notifications.defaultPreset;
    // Event 651 is listed under two severities of the same component, and each list must keep its
    // own copy.
    const Event localOnly651{651, true, false, false, false, false};
    EXPECT_EQ(Events(d.networkThreatProtection.critical.value), std::vector<Event>{localOnly651});
    EXPECT_EQ(Events(d.networkThreatProtection.important.value), std::vector<Event>{localOnly651});
    EXPECT_TRUE(d.networkThreatProtection.functionalFailure.value.empty());
    EXPECT_TRUE(d.networkThreatProtection.informational.value.empty());
    EXPECT_EQ(Events(d.integrityCheck.important.value), (std::vector<Event>{{2002, true, true, false, false, false}}));
    EXPECT_TRUE(d.integrityCheck.critical.value.empty());
    // The sandbox lists its severities out of order; each still lands under its own.
    ASSERT_EQ(d.sandbox.important.value.size(), 2u);
    EXPECT_EQ(d.sandbox.important.value[0].id, 2605u);
    ASSERT_EQ(d.sandbox.critical.value.size(), 14u);
    EXPECT_EQ(d.sandbox.critical.value[0].id, 2603u);
    EXPECT_EQ(d.sandbox.informational.value.size(), 11u);
    // An event without channels is still present, every channel off.
    bool found70 = false;
    for (const Event& e : Events(d.systemAudit.important.value))
        if (e.id == 70) found70 = e == Event{70, false, false, false, false, false};
    EXPECT_TRUE(found70);
    for (const auto* empty : {&d.tafa, &d.plcInvestigate, &d.plcCheck, &d.sigmaEventsMonitoring, &d.wim, &d.sim})
        EXPECT_TRUE(empty->critical.value.empty() && empty->important.value.empty() &&
                    empty->informational.value.empty() && empty->functionalFailure.value.empty());
    EXPECT_EQ(FlagsOf(d.systemAudit.critical), kNone);
}

TEST_F(AppSettingsNotificationsTest, TheCurrentPresetMapsComponentsAndSeveritiesWithTheMembersFlags) {
    // The balloon value 2 of event 301 must read as on. Both events stay in the order given here.
    AddList(1, 1, {{301, 1, 0, 2, 0, 0}, {302, 0, 1, 0, 1, 1}});
    AddList(1, 1, {{999, 1, 1, 1, 1, 1}});  // a second list of the same severity is not read
    AddList(1, 4, {{340, 1, 1, 0, 0, 0}});
    // An unknown component is passed over without ending the read, unlike an unknown preset type,
    // which does end it.
    AddList(500, 1, {{1, 1, 1, 1, 1, 1}});  // a component without a field
    // The whole notifications member is marked in the product, so one mark supplies the flags of
    // the mapped lists.
    Mark(Product(), Notifications(), true, false);
    const Settings s = ReadSettings();
    const auto& p = s.notifications.preset;
    EXPECT_EQ(Events(p.fileMonitoring.critical.value),
              (std::vector<Event>{{301, true, false, true, false, false}, {302, false, true, false, true, true}}));
    EXPECT_EQ(Events(p.fileMonitoring.informational.value), (std::vector<Event>{{340, true, true, false, false, false}}));
    EXPECT_EQ(FlagsOf(p.fileMonitoring.critical), kMandatory);
    // A component the record lacks reads four empty lists, still with the member's flags.
    EXPECT_TRUE(p.fim.critical.value.empty());
    EXPECT_EQ(FlagsOf(p.fim.informational), kMandatory);
    // Fields without a product component stay empty and unflagged.
    EXPECT_TRUE(p.antiSpam.critical.value.empty());
    EXPECT_EQ(FlagsOf(p.antiSpam.critical), kNone);
}

TEST_F(AppSettingsNotificationsTest, ThePresetTypeAndTheEmailSwitchComeFromTheRecord) {
    // The product's numbering has a gap: 0 and 1 stay, while 3, 4 and 5 become 2, 3 and 4.
    Notifications().m_presetType = 3;
    Notifications().m_options.m_sendEmail = 2;
    Mark(Product(), Notifications(), false, true);
    Settings s = ReadSettings();
    EXPECT_EQ(static_cast<std::uint32_t>(s.notifications.presetType.value), 2u);
    EXPECT_EQ(FlagsOf(s.notifications.presetType), kLocked);
    EXPECT_TRUE(s.notifications.email.enabled.value);
    EXPECT_EQ(FlagsOf(s.notifications.email.enabled), kLocked);
    for (const auto& [product, compatible] : {std::pair{0u, 0u}, {1u, 1u}, {4u, 3u}, {5u, 4u}}) {
        Notifications().m_presetType = product;
        EXPECT_EQ(static_cast<std::uint32_t>(ReadSettings().notifications.presetType.value), compatible);
    }
    // 2 is the gap inside the product's range and 6 lies just above it. Both must fail with the
    // raw number in the message instead of being moved to a neighbour.
    for (const std::uint32_t bad : {2u, 6u}) {
        SCOPED_TRACE(bad);
        Notifications().m_presetType = bad;
        const CheckFailure failure = CheckFailureOf([&] { ReadSettings(); });
        EXPECT_TRUE(failure.thrown);
        EXPECT_EQ(failure.message, "Unsupported value \"" + std::to_string(bad) +
                                       "\" for conversion[unsigned int -> enum "
                                       "pex_settings_compatibility::ApplicationSettings::PresetType]");
    }
}

TEST_F(AppSettingsNotificationsTest, TheEmailNotificationReadsItsTextsScheduleAndFlags) {
    ProductMailNotification& m = Product().m_mailNotification;
    m.m_mailFrom = zul::string16_t(u"agent@example.org");
    m.m_smtpServer = zul::string16_t(u"smtp.example.org");
    m.m_smtpPort = 587;
    m.m_mailTo = zul::string16_t(u"ops@example.org");
    m.m_senderName = zul::string16_t(u"Agent");
    m.m_connectionSecurity = 2;
    // This switch is inverted on the way: 0 in the product reads as true, and the 3 set at the end
    // of the test reads as false.
    m.m_sendOnEvent = 0;
    // The password is held by the product and not by the mail record, which is why its mark below
    // names the product as owner.
    SetText(Product().m_strMailPassword, "mail-pass");
    cTmSchedule& t = m.m_schedule;
    t.m_mode = 1;
    t.m_type = 3;
    t.m_every = 2;
    t.m_minutes = 30;
    t.m_hours = 6;
    // Day n sets bit n, so days 0 and 6 give 1 + 64 = 65. The 2 on day 5 is left out; counted as
    // on it would add 32 and give 97.
    t.m_weekDays = {1, 0, 0, 0, 0, 2, 1};
    // All 32 bits set must come out as -1, so the time is signed on the compatible side and the
    // bits carry over.
    t.m_firstRunTime = 0xffffffffu;
    t.m_needInternet = 1;
    Mark(m, m.m_smtpPort, true, false);
    Mark(m, m.m_schedule, false, true);
    Mark(Product(), Product().m_strMailPassword, true, true);
    Settings s = ReadSettings();
    const auto& e = s.notifications.email;
    EXPECT_EQ(Utf8(e.mailFrom.value), "agent@example.org");
    EXPECT_EQ(Utf8(e.smtpServer.value), "smtp.example.org");
    EXPECT_EQ(e.smtpPort.value, 587u);
    EXPECT_EQ(FlagsOf(e.smtpPort), kMandatory);
    EXPECT_EQ(FlagsOf(e.smtpServer), kNone);
    EXPECT_EQ(Utf8(e.mailTo.value), "ops@example.org");
    EXPECT_EQ(Utf8(e.mailSenderName.value), "Agent");
    EXPECT_TRUE(e.mailSenderPosition.value.empty());
    EXPECT_EQ(Utf8(e.userPassword.value), "mail-pass");
    EXPECT_EQ(FlagsOf(e.userPassword), kBoth);
    EXPECT_EQ(static_cast<std::uint32_t>(e.connectionSecurity.value), 2u);
    EXPECT_TRUE(e.sendOnEvent.value);
    const auto& sc = e.mailSchedule;
    EXPECT_EQ(static_cast<std::uint32_t>(sc.mode.value), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(sc.type.value), 3u);
    EXPECT_EQ(static_cast<std::uint32_t>(sc.every.value), 2u);
    EXPECT_EQ(sc.minutes.value, 30u);
    EXPECT_EQ(sc.hours.value, 6u);
    // Only flags of exactly 1 set their day's bit: days 0 and 6.
    EXPECT_EQ(sc.weekDays.value, 65u);
    EXPECT_EQ(sc.firstRunTime.value, -1);
    EXPECT_TRUE(sc.needInternet.value);
    EXPECT_EQ(FlagsOf(sc.weekDays), kLocked);
    EXPECT_EQ(FlagsOf(sc.mode), kLocked);

    Product().m_mailNotification.m_sendOnEvent = 3;
    EXPECT_FALSE(ReadSettings().notifications.email.sendOnEvent.value);
}

TEST_F(AppSettingsNotificationsTest, AnEmailValueWithoutARuleEndsTheRead) {
    struct Row {
        const char* name;
        void (*spoil)(ProductMailNotification&);
    };
    const Row rows[] = {
        {"connection security 3", [](ProductMailNotification& m) { m.m_connectionSecurity = 3; }},
        {"schedule mode 3", [](ProductMailNotification& m) { m.m_schedule.m_mode = 3; }},
        {"schedule type 8", [](ProductMailNotification& m) { m.m_schedule.m_type = 8; }},
        {"period unit 3", [](ProductMailNotification& m) { m.m_schedule.m_every = 3; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProductMailNotification& m = Product().m_mailNotification;
        // Clears what the previous row spoiled. Only the fact of a failure is checked below, not
        // its message, so these four must be values the read accepts; otherwise a row would pass
        // because of another field.
        m.m_connectionSecurity = 0;
        m.m_schedule.m_mode = 0;
        m.m_schedule.m_type = 2;
        m.m_schedule.m_every = 0;
        row.spoil(m);
        EXPECT_TRUE(CheckFailureOf([&] { ReadSettings(); }).thrown);
    }
}

TEST_F(AppSettingsNotificationsTest, TheSystemIntegrityMonitorsSharedEventsOverwriteTheFileIntegrityMonitors) {
    // Component 68 has channels on wherever component 60 has them all off, so a channel that is on
    // in the result can only have come from 68. Event 2950 is on in full here and must still not
    // carry over.
    AddList(68, 1, {{2901, 1, 0, 0, 0, 1}, {2950, 1, 1, 1, 1, 1}});
    AddList(68, 2, {{2901, 1, 0, 0, 0, 1}});
    AddList(60, 1, {{2901, 0, 0, 0, 0, 0}, {2950, 0, 0, 0, 0, 0}, {2901, 0, 0, 0, 0, 0}});
    // Severity 2 ends up in the functional-failure list. Both components hold 2901 there, so it
    // would be overwritten if the sharing covered that severity.
    AddList(60, 2, {{2901, 0, 0, 0, 0, 0}});
    const Settings s = ReadSettings();
    const auto& p = s.notifications.preset;
    // The first 2901 takes the on-access settings; an event outside the four and later
    // duplicates stay as read.
    EXPECT_EQ(Events(p.fim.critical.value),
              (std::vector<Event>{{2901, true, false, false, false, true},
                                  {2950, false, false, false, false, false},
                                  {2901, false, false, false, false, false}}));
    // The functional-failure lists are left alone.
    EXPECT_EQ(Events(p.fim.functionalFailure.value), (std::vector<Event>{{2901, false, false, false, false, false}}));
    // Nothing is added where the file integrity monitor lacks the event.
    EXPECT_TRUE(p.fim.important.value.empty());
}

}  // namespace
}  // namespace threat_test
