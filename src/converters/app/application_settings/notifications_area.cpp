/*
 * Converts the event notifications and the e-mail notification between the product's settings
 * record and the compatible structure, in both directions. Reading finds product components and
 * severities by id and fills one fixed list for each mapped pair; applying merges those lists back
 * and carries over the components that have no compatible field. The same constant tables serve
 * both directions, so a changed row changes reading and applying together. Preset type, connection
 * security and schedule values go through rule tables, and a value without a rule throws. Nested
 * members without bitmaps of their own share one pair of flags, set once after their values.
 */
#include "converters/app/application_settings/notifications_area.h"

#include <cstdint>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "bridge/enum_conversion.h"
#include "converters/app/application_settings/default_event_notifications.h"
#include "converters/app/application_settings/member_writes.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "product/tessel/schedule_enums.h"
#include "schema/gen/schema/application.h"

enum enConnectionSecurity : std::uint32_t {};
ZUL_ENUM_TYPE_NAME(enConnectionSecurity, "enConnectionSecurity");
ZUL_ENUM_TYPE_NAME(product::enScheduleMode, "enScheduleMode");
ZUL_ENUM_TYPE_NAME(product::enScheduleType, "enScheduleType");
ZUL_ENUM_TYPE_NAME(product::enScheduleEvery, "enScheduleEvery");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ApplicationSettings::PresetType,
                   "pex_settings_compatibility::ApplicationSettings::PresetType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ApplicationSettings::ConnectionSecurity,
                   "pex_settings_compatibility::ApplicationSettings::ConnectionSecurity");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ApplicationSettings::ScheduleMode,
                   "pex_settings_compatibility::ApplicationSettings::ScheduleMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ApplicationSettings::ScheduleType,
                   "pex_settings_compatibility::ApplicationSettings::ScheduleType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ApplicationSettings::ScheduleEvery,
                   "pex_settings_compatibility::ApplicationSettings::ScheduleEvery");

namespace pex_settings_compatibility::app_settings {

namespace {

namespace as = ApplicationSettings;
using EventList = zul::types::vector_t<as::EventNotifications>;

// Ties one compatible field to one product component id. The pointer to member lets the same row
// serve ReadPreset, which assigns through it, and BuildComponents, which reads through it. The ids
// must stay unique, as BuildComponents indexes the rows by id and keeps only the first row of
// each.
struct ComponentRow {
    as::SeverityNotifications as::ComponentsNotifications::*field;
    std::uint32_t id;
};
// The components that have a product component id; the other fields stay empty.
constexpr ComponentRow kComponentMap[] = {
    {&as::ComponentsNotifications::systemAudit, 0},
    {&as::ComponentsNotifications::antiCryptor, 80},
    {&as::ComponentsNotifications::behaviorDetection, 43},
    {&as::ComponentsNotifications::exploitPrevention, 42},
    {&as::ComponentsNotifications::adaptiveAnomaliesControl, 44},
    {&as::ComponentsNotifications::hips, 11},
    {&as::ComponentsNotifications::fileMonitoring, 1},
    {&as::ComponentsNotifications::webMonitoring, 4},
    {&as::ComponentsNotifications::mailMonitoring, 2},
    {&as::ComponentsNotifications::firewall, 16},
    {&as::ComponentsNotifications::networkThreatProtection, 7},
    {&as::ComponentsNotifications::keyboardAuthorization, 38},
    {&as::ComponentsNotifications::enterpriseApplicationControl, 32},
    {&as::ComponentsNotifications::deviceControl, 34},
    {&as::ComponentsNotifications::webControl, 33},
    {&as::ComponentsNotifications::endpointSensor, 41},
    {&as::ComponentsNotifications::updater, 129},
    {&as::ComponentsNotifications::scanObjects, 128},
    {&as::ComponentsNotifications::integrityCheck, 138},
    {&as::ComponentsNotifications::encryption, 36},
    {&as::ComponentsNotifications::amsi, 45},
    {&as::ComponentsNotifications::casb, 46},
    {&as::ComponentsNotifications::wipe, 139},
    {&as::ComponentsNotifications::sandbox, 20},
    {&as::ComponentsNotifications::edr, 55},
    {&as::ComponentsNotifications::edrVemo, 59},
    {&as::ComponentsNotifications::cloudXdr, 72},
    {&as::ComponentsNotifications::logInspector, 58},
    {&as::ComponentsNotifications::fim, 60},
    {&as::ComponentsNotifications::simOnAccess, 68},
    {&as::ComponentsNotifications::simOnDemand, 140},
    {&as::ComponentsNotifications::simCreateSnapshot, 141},
    {&as::ComponentsNotifications::tafa, 61},
    {&as::ComponentsNotifications::ndr, 69},
    {&as::ComponentsNotifications::plcInvestigate, 63},
    {&as::ComponentsNotifications::plcCheck, 64},
    {&as::ComponentsNotifications::plavo, 62},
    {&as::ComponentsNotifications::siem, 66},
    {&as::ComponentsNotifications::pexServerBinding, 143},
    {&as::ComponentsNotifications::sigmaEventsMonitoring, 70},
};

// Applied to the SeverityNotifications that a ComponentRow picks, the pointer reaches one flagged
// event list.
struct SeverityRow {
    PolicyValue<EventList> as::SeverityNotifications::*field;
    std::uint32_t id;
};
// The order here is also the order in which BuildComponents writes the severities of a component
// it merges.
constexpr SeverityRow kSeverityMap[] = {
    {&as::SeverityNotifications::critical, 1},
    {&as::SeverityNotifications::functionalFailure, 2},
    {&as::SeverityNotifications::important, 3},
    {&as::SeverityNotifications::informational, 4},
};

// The product has no preset type 2.
constexpr ConversionRule<std::uint32_t, as::PresetType> kPresetTypeRules[] = {
    {0, as::PresetType{0}}, {1, as::PresetType{1}}, {3, as::PresetType{2}}, {4, as::PresetType{3}}, {5, as::PresetType{4}}};
// Both sides use equal numbers, so these rows act as a range check: 2 passes unchanged, while 3
// has no rule and throws.
constexpr ConversionRule<enConnectionSecurity, as::ConnectionSecurity> kSecurityRules[] = {
    {enConnectionSecurity{0}, as::ConnectionSecurity{0}},
    {enConnectionSecurity{1}, as::ConnectionSecurity{1}},
    {enConnectionSecurity{2}, as::ConnectionSecurity{2}}};
constexpr ConversionRule<product::enScheduleMode, as::ScheduleMode> kModeRules[] = {
    {product::enScheduleMode{0}, as::ScheduleMode{0}},
    {product::enScheduleMode{1}, as::ScheduleMode{1}},
    {product::enScheduleMode{2}, as::ScheduleMode{2}}};
constexpr ConversionRule<product::enScheduleType, as::ScheduleType> kTypeRules[] = {
    {product::enScheduleType{0}, as::ScheduleType{0}}, {product::enScheduleType{1}, as::ScheduleType{1}},
    {product::enScheduleType{2}, as::ScheduleType{2}}, {product::enScheduleType{3}, as::ScheduleType{3}},
    {product::enScheduleType{4}, as::ScheduleType{4}}, {product::enScheduleType{5}, as::ScheduleType{5}},
    {product::enScheduleType{6}, as::ScheduleType{6}}, {product::enScheduleType{7}, as::ScheduleType{7}}};
constexpr ConversionRule<product::enScheduleEvery, as::ScheduleEvery> kEveryRules[] = {
    {product::enScheduleEvery{0}, as::ScheduleEvery{0}},
    {product::enScheduleEvery{1}, as::ScheduleEvery{1}},
    {product::enScheduleEvery{2}, as::ScheduleEvery{2}}};

// The e-mail notification's plain members, each with the flags of its own member of the mail
// record, in three runs around what stays code: the password (a member of the settings record),
// the inverted send-on-event byte and the schedule (flagged as one member). The connection
// security is written after the schedule, so a schedule value without a rule fails first when
// applying as when reading.
using Mail = as::EmailNotification;
using MailRecord = ProductMailNotification;
constexpr FieldRows kMailServerRows{
    CopyRow{&Mail::mailFrom, &MailRecord::m_mailFrom},
    CopyRow{&Mail::smtpServer, &MailRecord::m_smtpServer},
    CopyRow{&Mail::smtpPort, &MailRecord::m_smtpPort},
    CopyRow{&Mail::userAccount, &MailRecord::m_userAccount},
};
constexpr FieldRows kMailToRows{
    CopyRow{&Mail::mailTo, &MailRecord::m_mailTo},
};
constexpr FieldRows kMailSenderRows{
    EnumRow{&Mail::connectionSecurity, &MailRecord::m_connectionSecurity, kSecurityRules},
    CopyRow{&Mail::mailSenderName, &MailRecord::m_senderName},
    CopyRow{&Mail::mailSenderPosition, &MailRecord::m_senderPosition},
};

constexpr std::uint32_t kSharedIntegrityEvents[] = {2900, 2901, 2902, 2903};

// Container calls report failure by return code; without this check a failed growth would go
// unnoticed and the following Last would not return the new element. Each failure code becomes
// std::bad_alloc, whatever its cause.
void Grow(tERROR rc) {
    if (tessel::Failed(rc)) throw std::bad_alloc();
}

// emplace_back returns only a status, so the new element is fetched here. Needs a non-empty list;
// callers call it right after a growth that Grow has checked.
template <class T>
T& Last(cVector<T>& list) {
    return *(list.end() - 1);
}

// Returns the first record with the id, so later duplicates are ignored, and null when there is
// none. The pointer refers into s and is valid only while its list is unchanged.
const ProductNotificationComponent* FindComponent(const ProductNotificationSettings& s, std::uint32_t id) {
    for (const ProductNotificationComponent& c : s.m_components)
        if (c.m_componentId == id) return &c;
    return nullptr;
}

// Accepts a null component, so the result of FindComponent can be passed on without a check; a
// missing component then looks just like a missing severity.
const ProductNotificationSeverity* FindSeverity(const ProductNotificationComponent* c, std::uint32_t id) {
    if (!c) return nullptr;
    for (const ProductNotificationSeverity& s : c->m_severities)
        if (s.m_severityId == id) return &s;
    return nullptr;
}

// Keeps the product's order and any duplicate ids. A null severity gives an empty list, and a
// channel word counts as on for every non-zero value.
EventList ToEventNotifications(const ProductNotificationSeverity* severity) {
    EventList out;
    if (!severity) return out;
    out.reserve(severity->m_events.size());
    for (const ProductEventNotification& e : severity->m_events) {
        const ProductNotificationChannels& c = e.m_channels;
        out.push_back(as::EventNotifications{e.m_eventId, c.m_saveToLocalLog != 0, c.m_saveToEventLog != 0,
                                             c.m_showBalloon != 0, c.m_sendEmail != 0, c.m_syslog != 0});
    }
    return out;
}

// Every mapped list of preset from the record, each with the given flags.
void ReadPreset(const ProductNotificationSettings& record, bool mandatory, bool locked,
                as::ComponentsNotifications& preset) {
    // Assigns all mapped lists, found or not, so a component missing from the record overwrites
    // earlier contents with four empty lists that still carry the flags.
    for (const ComponentRow& component : kComponentMap) {
        const ProductNotificationComponent* found = FindComponent(record, component.id);
        as::SeverityNotifications& lists = preset.*component.field;
        for (const SeverityRow& severity : kSeverityMap)
            lists.*severity.field =
                PolicyValue<EventList>{ToEventNotifications(FindSeverity(found, severity.id)), mandatory, locked};
    }
}

}  // namespace

// Copies the nested table level by level, reserving each list by the table's size before filling
// it. Entries are appended and nothing is cleared, so out is expected to be a fresh record; lists
// already filled would keep their old entries in front.
void BuildDefaultNotificationSettings(ProductNotificationSettings& out) {
    const auto table = DefaultEventNotifications();
    Grow(out.m_components.reserve(static_cast<std::uint32_t>(table.size())));
    for (const DefaultComponent& entry : table) {
        Grow(out.m_components.emplace_back());
        ProductNotificationComponent& component = Last(out.m_components);
        component.m_componentId = entry.component;
        Grow(component.m_severities.reserve(static_cast<std::uint32_t>(entry.severities.size())));
        for (const DefaultSeverity& s : entry.severities) {
            Grow(component.m_severities.emplace_back());
            ProductNotificationSeverity& severity = Last(component.m_severities);
            severity.m_severityId = s.severity;
            Grow(severity.m_events.reserve(static_cast<std::uint32_t>(s.events.size())));
            for (const DefaultEvent& e : s.events) {
                Grow(severity.m_events.emplace_back());
                ProductEventNotification& event = Last(severity.m_events);
                event.m_componentId = entry.component;
                event.m_severityId = s.severity;
                event.m_eventId = e.id;
                // The table's bit 3 is syslog and bit 4 e-mail: the record keeps e-mail first.
                ProductNotificationChannels& c = event.m_channels;
                // For example, channels 19 (binary 10011) turns on the local log, the event log
                // and e-mail and leaves the balloon and syslog off.
                c.m_saveToLocalLog = e.channels & 1u;
                c.m_saveToEventLog = (e.channels >> 1) & 1u;
                c.m_showBalloon = (e.channels >> 2) & 1u;
                c.m_sendEmail = (e.channels >> 4) & 1u;
                c.m_syslog = (e.channels >> 3) & 1u;
            }
        }
    }
    // These switches belong to the whole record and are independent of the channels of the single
    // events: an event may have e-mail on while m_sendEmail here is 0.
    out.m_options.m_saveToLocalLog = 1;
    out.m_options.m_saveToEventLog = 1;
    out.m_options.m_showBalloon = 1;
    out.m_options.m_sendEmail = 0;
    out.m_options.m_syslog = 0;
    out.m_presetType = 0;
}

void ReadNotificationPresets(const ProductSettings& product, as::Notifications& out) {
    {
        ProductNotificationSettings defaults;
        BuildDefaultNotificationSettings(defaults);
        ReadPreset(defaults, false, false, out.defaultPreset);
    }
    const ProductNotificationSettings& current = product.m_notifications;
    // Only the two flags of this result are used; the value passed in does not matter.
    const PolicyValue<bool_t> flags = ReadFlagged(product, current, true);
    ReadPreset(current, flags.mandatory, flags.locked, out.preset);
    // Converted after both presets are filled, so an unmapped type throws with out already partly
    // written. Product type 3, for example, reads as compatible type 2.
    out.presetType = ReadFlagged(product, current, ConvertEnum(kPresetTypeRules, current.m_presetType));
    out.email.enabled = ReadFlagged(product, current, current.m_options.m_sendEmail != 0);
}

void ReadEmailNotification(const ProductSettings& product, as::EmailNotification& out) {
    const ProductMailNotification& m = product.m_mailNotification;
    ReadRows(kMailServerRows, RecordFields(m), out);
    out.userPassword = ReadFlagged(product, product.m_strMailPassword, ToString16(product.m_strMailPassword));
    ReadRows(kMailToRows, RecordFields(m), out);
    // The product byte has the opposite sense: 0 reads as true and any other value as false.
    out.sendOnEvent = ReadFlagged(m, m.m_sendOnEvent, m.m_sendOnEvent == 0);
    ReadRows(kMailSenderRows, RecordFields(m), out);

    // The schedule has no bitmaps of its own: every field takes the flags of the whole member.
    const cTmSchedule& t = m.m_schedule;
    const auto flagged = [&](auto value) { return ReadFlagged(m, m.m_schedule, value); };
    as::MailSchedule& s = out.mailSchedule;
    s.mode = flagged(ConvertEnum(kModeRules, product::enScheduleMode{t.m_mode}));
    s.type = flagged(ConvertEnum(kTypeRules, product::enScheduleType{t.m_type}));
    s.every = flagged(ConvertEnum(kEveryRules, product::enScheduleEvery{t.m_every}));
    s.minutes = flagged(t.m_minutes);
    s.hours = flagged(t.m_hours);
    s.days = flagged(t.m_days);
    s.months = flagged(t.m_months);
    // Packs the product's array of day words into bits, entry i becoming bit i; entries 0 and 2
    // equal to 1 give 5. A word counts only when it is exactly 1.
    std::uint8_t weekDays = 0;
    for (std::size_t i = 0; i < t.m_weekDays.size(); ++i)
        if (t.m_weekDays[i] == 1) weekDays = static_cast<std::uint8_t>(weekDays | (1u << i));
    s.weekDays = flagged(weekDays);
    s.useTime = flagged(t.m_useTime != 0);
    // The compatible field is signed: the cast keeps the 32 bits, so 0xFFFFFFFF reads as -1, and
    // applying casts it back to the same number.
    s.firstRunTime = flagged(static_cast<std::int32_t>(t.m_firstRunTime));
    s.lastRunTime = flagged(static_cast<std::int32_t>(t.m_lastRunTime));
    s.raiseIfSkipped = flagged(t.m_raiseIfSkipped != 0);
    s.startDelta = flagged(t.m_startDelta);
    s.prepareStartDelta = flagged(t.m_prepareStartDelta);
    s.workingTimeout = flagged(t.m_workingTimeout);
    s.startDelay = flagged(t.m_startDelay);
    s.needInternet = flagged(t.m_needInternet != 0);
    s.extScheduleFlags = flagged(t.m_extScheduleFlags);
}

void CopySharedIntegrityEvents(as::ComponentsNotifications& preset) {
    const std::unordered_set<std::uint32_t> shared(std::begin(kSharedIntegrityEvents), std::end(kSharedIntegrityEvents));
    for (auto list : {&as::SeverityNotifications::critical, &as::SeverityNotifications::important,
                      &as::SeverityNotifications::informational}) {
        const EventList& from = (preset.simOnAccess.*list).value;
        EventList& to = (preset.fim.*list).value;
        // Each source entry starts its own search from the front, so when the source repeats an id
        // the last entry wins.
        for (const as::EventNotifications& entry : from) {
            if (!shared.count(entry.id)) continue;
            for (as::EventNotifications& target : to) {
                if (target.id != entry.id) continue;
                target = entry;
                break;
            }
        }
    }
}

namespace {

// The product's events of a severity with the compatible ones merged in, each at the place of the
// first product event with its id.
void MergeEvents(const ProductNotificationSeverity* current, const EventList& incoming, std::uint32_t componentId,
                 std::uint32_t severityId, cVector<ProductEventNotification>& out) {
    // The copy keeps the product events that incoming does not name. Without a current severity,
    // out stays as passed in, and the caller passes an empty list.
    if (current) AssignList(out, current->m_events);
    std::unordered_map<std::uint32_t, std::uint32_t> firstById;
    // emplace leaves an existing key alone, so a repeated id keeps its first index; later
    // duplicates stay in the list unchanged.
    for (std::uint32_t i = 0; i < out.size(); ++i) firstById.emplace(out[i].m_eventId, i);
    for (const as::EventNotifications& e : incoming) {
        // The size taken before the growth is the index the new event will get. With product ids
        // 10, 20 and incoming ids 20, 30, event 20 is overwritten at index 1, 30 is appended at
        // index 2 and 10 stays. A repeated incoming id finds the index again, so its last entry
        // wins.
        auto [place, added] = firstById.emplace(e.id, out.size());
        if (added) Grow(out.emplace_back());
        // Taken only after a possible growth, which may move the elements.
        ProductEventNotification& target = out[place->second];
        target.m_componentId = componentId;
        target.m_severityId = severityId;
        target.m_eventId = e.id;
        ProductNotificationChannels& c = target.m_channels;
        c.m_saveToLocalLog = ToWord(e.saveToLocalLog);
        c.m_saveToEventLog = ToWord(e.saveToWindowsEventLog);
        c.m_showBalloon = ToWord(e.showBalloon);
        c.m_sendEmail = ToWord(e.sendEmail);
        c.m_syslog = ToWord(e.syslog);
    }
}

// Builds the new list beside the current one, which it only reads: the found pointers refer into
// current while out grows. The set named written makes sure that a mapped id is written at most
// once, whether it comes from the product or from the map.
void BuildComponents(const ProductNotificationSettings& current, const as::ComponentsNotifications& preset,
                     cVector<ProductNotificationComponent>& out) {
    std::unordered_map<std::uint32_t, const ComponentRow*> rowById;
    for (const ComponentRow& row : kComponentMap) rowById.emplace(row.id, &row);
    // One mapped component: the product's record of its id (or none) with the compatible lists
    // merged in, the severities that end without events left out.
    const auto build = [&](const ComponentRow& row, const ProductNotificationComponent* found) {
        Grow(out.emplace_back());
        ProductNotificationComponent& component = Last(out);
        component.m_componentId = row.id;
        const as::SeverityNotifications& lists = preset.*row.field;
        for (const SeverityRow& severity : kSeverityMap) {
            // Merged into a local list first, so that a severity with no events never enters the
            // component.
            cVector<ProductEventNotification> events;
            MergeEvents(FindSeverity(found, severity.id), (lists.*severity.field).value, row.id, severity.id, events);
            if (events.empty()) continue;
            Grow(component.m_severities.emplace_back());
            ProductNotificationSeverity& added = Last(component.m_severities);
            added.m_severityId = severity.id;
            AssignList(added.m_events, events);
        }
        // A component the product lacks that gets no events reads as it did without a record:
        // none is added, so an unchanged apply adds no empty components.
        if (found == nullptr && component.m_severities.size() == 0) out.truncate(out.size() - 1);
    };
    // The product's components keep their order, so that an unchanged apply writes them as they
    // stood: a mapped one merged (the first record of an id stands for it, as reading takes it),
    // one the compatible side cannot show, which it therefore cannot have meant to drop, as it is.
    std::unordered_set<std::uint32_t> written;
    // With product ids 1, 999, 1, 4, for example, the first 1 is merged, 999 is copied as it is,
    // the second 1 is skipped and 4 is merged.
    for (const ProductNotificationComponent& c : current.m_components) {
        const auto row = rowById.find(c.m_componentId);
        if (row == rowById.end()) {
            Grow(out.push_back(c));
        } else if (written.insert(c.m_componentId).second) {
            // A component found in the product stays in the list even when it ends without
            // severities, unlike one the product lacks.
            build(*row->second, &c);
        }
    }
    // Then the mapped components the product lacks, in the map's order.
    for (const ComponentRow& row : kComponentMap)
        if (written.insert(row.id).second) build(row, nullptr);
}

}  // namespace

void ApplyNotificationPresets(const as::Notifications& in, const PolicyValue<bool_t>& syslogEnabled,
                              ProductSettings& product) {
    // Converted first, as a type without a rule throws and nothing may have been written by then.
    // Compatible type 2, for example, gives product type 3.
    const std::uint32_t presetType = ConvertEnum(kPresetTypeRules, in.presetType.value);
    ProductNotificationSettings& current = product.m_notifications;
    // A separate list is needed because BuildComponents still reads current.m_components while it
    // builds; a throw there also leaves the product's list as it was.
    cVector<ProductNotificationComponent> components;
    BuildComponents(current, in.preset, components);
    AssignList(current.m_components, components);
    current.m_options.m_sendEmail = ToWord(in.email.enabled.value);
    current.m_options.m_syslog = ToWord(syslogEnabled.value);
    current.m_presetType = presetType;
    // The notification record is one field of product, so a single pair of flags covers its lists,
    // options and type.
    FlagWholeMember(product, current, in.presetType);
}

// Members are written as the method goes, so a throw in the schedule or in the connection security
// leaves the earlier members already changed.
void ApplyEmailNotification(const as::EmailNotification& in, ProductSettings& product) {
    ProductMailNotification& m = product.m_mailNotification;
    ApplyRows(kMailServerRows, in, RecordFieldsToWrite(m));
    WriteText(product, product.m_strMailPassword, in.userPassword);
    ApplyRows(kMailToRows, in, RecordFieldsToWrite(m));
    // Negated to mirror the read: true is stored as 0 and false as 1.
    WriteField(m, m.m_sendOnEvent, ToByte(!in.sendOnEvent.value), in.sendOnEvent);

    const as::MailSchedule& s = in.mailSchedule;
    // All three conversions run before the first assignment to the schedule, so a value without a
    // rule throws while the schedule is still untouched.
    const product::enScheduleMode mode = ConvertEnum(kModeRules, s.mode.value);
    const product::enScheduleType type = ConvertEnum(kTypeRules, s.type.value);
    const product::enScheduleEvery every = ConvertEnum(kEveryRules, s.every.value);
    cTmSchedule& t = m.m_schedule;
    t.m_mode = static_cast<std::uint32_t>(mode);
    t.m_type = static_cast<std::uint32_t>(type);
    t.m_every = static_cast<std::uint32_t>(every);
    t.m_minutes = s.minutes.value;
    t.m_hours = s.hours.value;
    t.m_days = s.days.value;
    t.m_months = s.months.value;
    // Unpacks bit i into entry i as 0 or 1: a value of 5 sets entries 0 and 2 and clears the
    // others.
    for (std::size_t i = 0; i < t.m_weekDays.size(); ++i) t.m_weekDays[i] = (s.weekDays.value >> i) & 1u;
    t.m_useTime = ToWord(s.useTime.value);
    t.m_firstRunTime = static_cast<std::uint32_t>(s.firstRunTime.value);
    t.m_lastRunTime = static_cast<std::uint32_t>(s.lastRunTime.value);
    t.m_raiseIfSkipped = ToWord(s.raiseIfSkipped.value);
    t.m_startDelta = s.startDelta.value;
    t.m_prepareStartDelta = s.prepareStartDelta.value;
    t.m_workingTimeout = s.workingTimeout.value;
    t.m_startDelay = s.startDelay.value;
    t.m_needInternet = ToWord(s.needInternet.value);
    t.m_extScheduleFlags = s.extScheduleFlags.value;
    // The holder here is the mail record, whose field the schedule is, just as
    // ReadEmailNotification looks the flags up there. The flags of the other schedule values are
    // not used.
    FlagWholeMember(m, t, s.type);

    ApplyRows(kMailSenderRows, in, RecordFieldsToWrite(m));
}

}  // namespace pex_settings_compatibility::app_settings
