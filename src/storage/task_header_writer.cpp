/*
 * Translates between the compatible task header and the product's task profile records, in both
 * directions. The rule tables pair the enumeration values, and the same table serves a field
 * whichever way it is converted. Writing builds the account and schedule as local records and
 * assigns each to the profile only once it is complete, while reading returns a new schedule by
 * value. The two schedule functions mirror each other field by field, so a field added to one
 * needs its counterpart in the other.
 */
#include "storage/task_header_writer.h"


#include "bridge/enum_conversion.h"
#include "bridge/tessel_result.h"
#include "product/tessel/schedule_enums.h"
#include "storage/schedule_user_data.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility::task_header_detail {
// Has no enumerators, but the fixed underlying type lets it hold every 32-bit value, including the
// -1 that the origin rules need.
enum class ProductProfileOrigin : std::int32_t {};
}  // namespace pex_settings_compatibility::task_header_detail

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::task_header_detail::ProductProfileOrigin,
                   "cProfileBase::tProfileOrigin");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Task::ProfileOrigin, "pex_settings_compatibility::Task::ProfileOrigin");
ZUL_ENUM_TYPE_NAME(product::enScheduleMode, "enScheduleMode");
ZUL_ENUM_TYPE_NAME(product::enScheduleType, "enScheduleType");
ZUL_ENUM_TYPE_NAME(product::enScheduleEvery, "enScheduleEvery");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Task::ScheduleMode, "pex_settings_compatibility::Task::ScheduleMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Task::ScheduleType, "pex_settings_compatibility::Task::ScheduleType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Task::ScheduleEvery, "pex_settings_compatibility::Task::ScheduleEvery");

namespace pex_settings_compatibility {

namespace {

using task_header_detail::ProductProfileOrigin;

// Only the first row changes the number: product -1 is compatible 0, while 1 to 6 stay the same.
constexpr ConversionRule<ProductProfileOrigin, Task::ProfileOrigin> kOriginRules[] = {
    {ProductProfileOrigin(-1), Task::ProfileOrigin(0)}, {ProductProfileOrigin(1), Task::ProfileOrigin(1)},
    {ProductProfileOrigin(2), Task::ProfileOrigin(2)},  {ProductProfileOrigin(3), Task::ProfileOrigin(3)},
    {ProductProfileOrigin(4), Task::ProfileOrigin(4)},  {ProductProfileOrigin(5), Task::ProfileOrigin(5)},
    {ProductProfileOrigin(6), Task::ProfileOrigin(6)},
};

constexpr ConversionRule<product::enScheduleMode, Task::ScheduleMode> kModeRules[] = {
    {product::enScheduleMode(0), Task::ScheduleMode(0)},
    {product::enScheduleMode(1), Task::ScheduleMode(1)},
    {product::enScheduleMode(2), Task::ScheduleMode(2)},
};

// The compatible type is the product's plus one; compatible 0 (no schedule) has no product row.
constexpr ConversionRule<product::enScheduleType, Task::ScheduleType> kTypeRules[] = {
    {product::enScheduleType::Minutes, Task::ScheduleType(1)},
    {product::enScheduleType::Hours, Task::ScheduleType(2)},
    {product::enScheduleType::Days, Task::ScheduleType(3)},
    {product::enScheduleType::Weekly, Task::ScheduleType(4)},
    {product::enScheduleType::Once, Task::ScheduleType(5)},
    {product::enScheduleType::Monthly, Task::ScheduleType(6)},
    {product::enScheduleType::AfterStartup, Task::ScheduleType(7)},
    {product::enScheduleType::AfterUpdate, Task::ScheduleType(8)},
};

constexpr ConversionRule<product::enScheduleEvery, Task::ScheduleEvery> kEveryRules[] = {
    {product::enScheduleEvery(0), Task::ScheduleEvery(0)},
    {product::enScheduleEvery(1), Task::ScheduleEvery(1)},
    {product::enScheduleEvery(2), Task::ScheduleEvery(2)},
};

// Cleared in the profile's part mask when the header is written without a schedule.
constexpr std::uint32_t kPartMaskScheduleBit = 0x2;
// Bits 8 and 9, the only ones that stay in m_requestFlags after an IOC scan header is written.
constexpr std::uint32_t kRequestFlagsKept = 0x300;

// The caller passes the line to report, because every failure goes through this one helper and
// would otherwise carry the same place.
void Check(tERROR error, std::int32_t line) {
    ZUL_CHECK_RESULT_AT(kTaskConverterSource, line, ts_zul::TesselErrorToZulResult(error));
}

// Fills a record that the caller has default-constructed. A check that fails midway leaves it half
// filled, which does no harm to the profile because the caller assigns the record only after this
// returns.
void WriteScheduleRecord(zul::IServiceLocator* serviceLocator, const Task::Schedule& schedule, cTmSchedule& record) {
    record.m_mode = static_cast<std::uint32_t>(ConvertEnum(kModeRules, schedule.mode));
    if (schedule.type == Task::ScheduleType(0)) {
        // No schedule: only a switched-off or on-demand mode has a product form; the type keeps
        // its default.
        const auto mode = static_cast<std::uint32_t>(schedule.mode);
        ZUL_CHECK_AT(kTaskConverterSource, 180, mode == 0 || mode == 2);
    } else {
        // Looks the table up from the compatible side: type 3 finds the third row and stores Days.
        record.m_type = static_cast<std::uint32_t>(ConvertEnum(kTypeRules, schedule.type));
    }
    // A monthly day is a day of the month; anything else would be stored as a day that does not
    // exist (and the scheduler's form would wrap it onto another day).
    if (schedule.type == Task::ScheduleType(6)) {
        // Only the monthly type is limited: 31 passes and 32 fails, while for other types days is
        // stored as given.
        ZUL_CHECK_AT(kTaskConverterSource, 186, schedule.days >= 1 && schedule.days <= 31)
            << "Unsupported day of month: " << schedule.days;
    }
    record.m_every = static_cast<std::uint32_t>(ConvertEnum(kEveryRules, schedule.every));
    record.m_minutes = schedule.minutes;
    record.m_hours = schedule.hours;
    record.m_days = schedule.days;
    record.m_months = schedule.months;
    // Bit i of the mask becomes slot i, so a mask of 0x05 sets slots 0 and 2 to 1 and the rest to
    // 0.
    for (std::size_t i = 0; i < record.m_weekDays.size(); ++i) record.m_weekDays[i] = (schedule.weekDays >> i) & 1u;
    record.m_useTime = schedule.useTime ? 1 : 0;
    // The run times are signed here and unsigned in the record. The casts keep the bits, so -1 is
    // stored as 0xFFFFFFFF and ScheduleFromRecord turns it back into -1.
    record.m_firstRunTime = static_cast<std::uint32_t>(schedule.firstRunTime);
    record.m_lastRunTime = static_cast<std::uint32_t>(schedule.lastRunTime);
    record.m_raiseIfSkipped = schedule.raiseIfSkipped ? 1 : 0;
    record.m_startDelta = schedule.startDelta;
    record.m_prepareStartDelta = schedule.prepareStartDelta;
    record.m_workingTimeout = schedule.workingTimeout;
    record.m_startDelay = schedule.startDelay;
    record.m_needInternet = schedule.needInternet ? 1 : 0;
    record.m_extScheduleFlags = schedule.extScheduleFlags;
    // Empty stored bytes are the default user data: while it stays the default they stay empty,
    // so an unchanged apply does not turn them into the default's JSON text.
    const bool keepsEmptyDefault = record.m_userData.size() == 0 && !schedule.userData.useAutorandomization &&
                                   schedule.userData.extra == 0;
    // Takes the converted bytes when the record's own must stay empty; the conversion runs either
    // way and only its target changes.
    cVector<std::uint8_t> discarded;
    ScheduleUserDataToVector(serviceLocator, schedule.userData, keepsEmptyDefault ? discarded : record.m_userData);
}

}  // namespace

// The signed cast comes first so that a stored 0xFFFFFFFF becomes -1 and matches the rule for
// compatible 0.
Task::ProfileOrigin OriginFromProduct(std::uint32_t productOrigin) {
    return ConvertEnum(kOriginRules, ProductProfileOrigin(static_cast<std::int32_t>(productOrigin)));
}

// The reverse path: compatible 0 becomes -1 and is returned as 0xFFFFFFFF.
std::uint32_t ProductOrigin(Task::ProfileOrigin origin) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(ConvertEnum(kOriginRules, origin)));
}

// No type rule yields compatible 0, so a schedule written with type 0 does not read back as type
// 0.
Task::Schedule ScheduleFromRecord(zul::IServiceLocator* serviceLocator, const cTmSchedule& record) {
    Task::Schedule schedule;
    schedule.mode = ConvertEnum(kModeRules, product::enScheduleMode(record.m_mode));
    schedule.type = ConvertEnum(kTypeRules, product::enScheduleType(record.m_type));
    schedule.every = ConvertEnum(kEveryRules, product::enScheduleEvery(record.m_every));
    schedule.minutes = record.m_minutes;
    schedule.hours = record.m_hours;
    schedule.days = record.m_days;
    schedule.months = record.m_months;
    for (std::size_t i = 0; i < record.m_weekDays.size(); ++i) {
        // Only a slot holding exactly 1 counts as set, unlike the other flags, where any nonzero
        // value does. The cast narrows the result of the OR, which is computed as an int.
        if (record.m_weekDays[i] == 1) schedule.weekDays = static_cast<std::uint8_t>(schedule.weekDays | (1u << i));
    }
    schedule.useTime = record.m_useTime != 0;
    schedule.firstRunTime = static_cast<std::int32_t>(record.m_firstRunTime);
    schedule.lastRunTime = static_cast<std::int32_t>(record.m_lastRunTime);
    schedule.raiseIfSkipped = record.m_raiseIfSkipped != 0;
    schedule.startDelta = record.m_startDelta;
    schedule.prepareStartDelta = record.m_prepareStartDelta;
    schedule.workingTimeout = record.m_workingTimeout;
    schedule.startDelay = record.m_startDelay;
    schedule.needInternet = record.m_needInternet != 0;
    schedule.extScheduleFlags = record.m_extScheduleFlags;
    schedule.userData = ScheduleUserDataFromVector(serviceLocator, record.m_userData);
    return schedule;
}

// The parts are written in order, so a schedule that throws leaves the new display name and
// account already in the profile.
void WriteTaskHeader(zul::IServiceLocator* serviceLocator, const Task::Header& header, bool isIocScan,
                     cTmProfile& profile) {
    Check(profile.m_base.m_text.assign(header.displayName.c_str(), tessel::cCP_UNICODE), 160);

    // Starts from defaults rather than from the profile's present account, so the assignment
    // replaces the whole block.
    cTmRecord161400 account;
    account.m_flag80 = header.accountEnabled ? 1 : 0;
    Check(account.m_text88.assign(header.accountName.c_str(), tessel::cCP_UNICODE), 164);
    Check(account.m_text104.assign(header.accountPassword.c_str(), tessel::cCP_UNICODE), 165);
    Check(profile.m_data.m_record161400.Assign(account), 166);

    if (isIocScan) {
        // Both fields are merged before either is overwritten, since each new value depends on
        // both old ones. With request flags 0x100 and part mask 0x3 the merge is 0x103, giving a
        // part mask of 0x101 and request flags of 0x100.
        const std::uint32_t mask = profile.m_requestFlags | profile.m_data.m_mask;
        profile.m_data.m_mask = mask & ~kPartMaskScheduleBit;
        profile.m_requestFlags = mask & kRequestFlagsKept;
        // Leaves before the schedule is converted, so the profile's schedule record stays
        // untouched and header.schedule is not checked.
        return;
    }
    cTmSchedule schedule;
    WriteScheduleRecord(serviceLocator, header.schedule, schedule);
    Check(profile.m_data.m_schedule.Assign(schedule), 190);
}

}  // namespace pex_settings_compatibility
