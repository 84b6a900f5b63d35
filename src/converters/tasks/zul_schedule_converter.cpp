/*
 * Translates a task's schedule into the scheduler's conditions and back. The writer makes one main
 * condition from the schedule type and, for a schedule that is switched on, joins it with extra
 * conditions in a single AllOf list. The main condition must stay first in that list, because the
 * reader takes the type from the first element and only options from the others. Times are local
 * seconds in the task's schedule and UTC in the conditions, and windows are kept in milliseconds.
 * User data and the working timeout travel beside the conditions.
 */
#include "converters/tasks/zul_schedule_converter.h"

#include <cstdio>
#include <limits>
#include <utility>

#include "converters/tasks/schedule_time_conversion.h"
#include "storage/schedule_user_data.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

namespace cs = condition_serid;
namespace cf = condition_flags;
namespace st = schedule_time;

constexpr const char* kSource = kZulScheduleConverterSource;
constexpr std::uint32_t kMillisecondsPerMinute = 60000;

// The reader looks one level deep, so a compound inside an AllOf list is refused, a nested AllOf
// included.
bool IsRefusedCompound(std::uint32_t serid) {
    return serid == cs::AllOfCondition || serid == cs::RefusedCompoundA || serid == cs::RefusedCompoundB;
}

// Views a condition through the window and flag fields its structure starts with. The pointer must
// not be empty, and the condition must be a timed one, not an AllOf list.
TimeCondition& Head(zul::anydescrptr_t& condition) { return *static_cast<TimeCondition*>(condition.get()); }
const TimeCondition& Head(const zul::anydescrptr_t& condition) {
    return *static_cast<const TimeCondition*>(condition.get());
}

// A start-up condition's window is the delay after start-up; an open window has no meaning.
std::uint32_t StartupDelayMinutes(const zul::anydescrptr_t& condition) {
    const TimeCondition& head = Head(condition);
    if (head.windowStart != head.windowEnd) {
        throw zul::CheckFailedException(kSource, 120) << "Unexpected StartedUp condition's delay";
    }
    // Whole minutes only: 300000 ms gives 5, and 90000 ms gives 1.
    return head.windowStart / kMillisecondsPerMinute;
}

std::uint16_t CutToMinutes(std::uint32_t minutes) {
    ZUL_ASSERT_TEXT(minutes <= (std::numeric_limits<std::uint16_t>::max)(),
                    "periodInMinutes <= (std::numeric_limits<uint16_t>::max)()");
    return static_cast<std::uint16_t>(minutes);
}

}  // namespace

// With an empty condition the type, times and options keep their defaults, but the user data and
// the timeout are still read.
Task::Schedule ZulSchedulerToTaskSchedule(zul::IServiceLocator* serviceLocator, const ZulScheduleSettings& settings) {
    Task::Schedule schedule;
    const zul::anydescrptr_t& c = settings.condition;
    if (!c.empty()) {
        const zul::anydescrptr_t* primary = &c;
        if (c.GetSerId() == cs::AllOfCondition) {
            const auto& list = static_cast<const AllOfCondition*>(c.get())->conditions;
            for (const zul::anydescrptr_t& element : list) {
                // An element without a descriptor has no type to compare, so it is passed over.
                if (!element.descriptor()) continue;
                const std::uint32_t kind = element.GetSerId();
                if (IsRefusedCompound(kind)) {
                    ZUL_CHECK_AT(kSource, 100, false) << "Condition is too complex";
                } else if (kind == cs::InternetCondition) {
                    schedule.needInternet = true;
                } else if (kind == cs::ExtFlagCondition) {
                    schedule.extScheduleFlags |= 1u;
                } else if (kind == cs::StartedUpCondition && !element.empty()) {
                    // Inside a list a start-up condition supplies the delay. The loop covers the
                    // first element too, so this also reads the delay of a start-up schedule that
                    // was written switched on.
                    schedule.startDelay = StartupDelayMinutes(element);
                }
            }
            // Must come before the next line, which takes the first element.
            ZUL_CHECK_AT(kSource, 110, !list.empty());
            // The writer puts the main condition here. Its TrailingCondition matches no branch of
            // the loop and so has no effect on the result.
            primary = &list.data()[0];
        } else if (c.GetSerId() == cs::RefusedCompoundA || c.GetSerId() == cs::RefusedCompoundB) {
            ZUL_CHECK_AT(kSource, 112, false);
        }
        const zul::anydescrptr_t& p = *primary;
        // An empty main condition becomes kind 0 and ends in the default case, so the code after
        // the switch can use its head.
        const std::uint32_t kind = p.empty() ? 0 : p.GetSerId();
        switch (kind) {
            case cs::PeriodicCondition: {
                const auto& periodic = *static_cast<const PeriodicCondition*>(p.get());
                ZUL_ASSERT_TEXT(periodic.periodInSeconds >= 60 && periodic.periodInSeconds % 60 == 0,
                                "periodic->periodInSeconds >= 60 && periodic->periodInSeconds % 60 == 0");
                const std::uint32_t minutes = periodic.periodInSeconds / 60;
                // The period alone decides between minutes and hours. 5400 s is 90 minutes and
                // gives type 1; 7200 s is 120 minutes and gives type 2 with 2 hours, even if it
                // was written as 120 minutes.
                if (minutes % 60 != 0) {
                    schedule.type = Task::ScheduleType(1);
                    schedule.minutes = CutToMinutes(minutes);
                } else {
                    schedule.type = Task::ScheduleType(2);
                    ZUL_ASSERT_TEXT(minutes / 60 <= (std::numeric_limits<std::uint16_t>::max)(),
                                    "periodInMinutes / 60 <= (std::numeric_limits<uint16_t>::max)()");
                    schedule.hours = static_cast<std::uint16_t>(minutes / 60);
                }
                schedule.firstRunTime = st::LocalSecondsOfUtc(periodic.start);
                schedule.useTime = true;
                break;
            }
            case cs::MonthlyCondition: {
                const auto& monthly = *static_cast<const MonthlyCondition*>(p.get());
                schedule.type = Task::ScheduleType(6);
                // The condition stores only a time of day, so today's date is added to form a full
                // time. The date part of firstRunTime therefore says nothing about the first run;
                // weekly and daily conditions are read the same way.
                schedule.firstRunTime = st::LocalSecondsOfUtc(st::TodayAtSecondsOfDay(monthly.timeOfDay));
                schedule.useTime = true;
                schedule.days = st::DayOfMonthFromMask(monthly.days);
                break;
            }
            case cs::OnceCondition: {
                const auto& once = *static_cast<const OnceCondition*>(p.get());
                // These two values mark a missing time and would otherwise be converted as if they
                // were a real date.
                if (once.datetime == 0 || once.datetime == st::kInvalidDatetime) {
                    throw zul::CheckFailedException(kSource, 140);
                }
                schedule.type = Task::ScheduleType(5);
                schedule.firstRunTime = st::LocalSecondsOfUtc(once.datetime);
                schedule.useTime = true;
                // A repeating one-time condition is reported as a periodic schedule, replacing
                // type 5. An interval of 1800000 ms is 1800 s, so type 1 with 30 minutes. Unlike
                // the periodic case, 60 minutes stays type 1 here.
                if (once.flags & cf::RepeatInterval) {
                    const std::uint32_t seconds = once.repeatInterval / 1000;
                    ZUL_ASSERT_TEXT(seconds % 60 == 0, "periodInSeconds % 60 == 0");
                    const std::uint32_t minutes = seconds / 60;
                    // The minutes field has 16 bits, so a longer interval must be whole hours:
                    // 90000 minutes becomes 1500 hours.
                    if (minutes >= 65536) {
                        ZUL_ASSERT_TEXT(
                            minutes % 60 == 0 && minutes / 60 <= (std::numeric_limits<std::uint16_t>::max)(),
                            "periodInMinutes % 60 == 0 && periodInMinutes / 60 <= "
                            "(std::numeric_limits<uint16_t>::max)()");
                        schedule.type = Task::ScheduleType(2);
                        schedule.hours = static_cast<std::uint16_t>(minutes / 60);
                    } else {
                        schedule.type = Task::ScheduleType(1);
                        schedule.minutes = static_cast<std::uint16_t>(minutes);
                    }
                }
                break;
            }
            case cs::WeeklyCondition: {
                const auto& weekly = *static_cast<const WeeklyCondition*>(p.get());
                schedule.type = Task::ScheduleType(4);
                schedule.firstRunTime = st::LocalSecondsOfUtc(st::TodayAtSecondsOfDay(weekly.timeOfDay));
                schedule.weekDays = weekly.weekDays;
                schedule.useTime = true;
                break;
            }
            case cs::DailyCondition: {
                const auto& daily = *static_cast<const DailyCondition*>(p.get());
                schedule.type = Task::ScheduleType(3);
                schedule.every = Task::ScheduleEvery(0);
                // Copied as it stands, whereas the monthly case turns a bit mask into a day number
                // for the same field.
                schedule.days = daily.days;
                schedule.firstRunTime = st::LocalSecondsOfUtc(st::TodayAtSecondsOfDay(daily.timeOfDay));
                schedule.useTime = true;
                break;
            }
            case cs::StartedUpCondition:
                schedule.type = Task::ScheduleType(7);
                // A start-up condition stored alone (a schedule written switched off) carries its
                // delay too; read it back so what was written reads the same.
                if (c.GetSerId() == cs::StartedUpCondition) schedule.startDelay = StartupDelayMinutes(p);
                break;
            default:
                ZUL_CHECK_AT(kSource, 170, false) << "Unknown type of condition: " << kind;
        }
        schedule.mode = Task::ScheduleMode(settings.flags & 1u);
        const TimeCondition& head = Head(p);
        // The window's width in seconds: 0 to 600000 ms gives 600. A start-up condition has equal
        // ends, so it gives 0.
        schedule.startDelta = (head.windowEnd - head.windowStart) / 1000;
        // RunIfSkipped cannot be tested instead: the writer sets it on a start-up condition
        // whatever raiseIfSkipped says, so such a schedule would read back as true.
        schedule.raiseIfSkipped = (head.flags & cf::RunIfSkippedReadBack) != 0;
    }
    schedule.userData = details::ScheduleUserDataFromBlob(serviceLocator, settings.userData);
    // A limit of another kind is ignored and leaves the timeout at its default.
    if (!settings.limit.empty() && settings.limit.GetSerId() == cs::WorkingTimeoutLimit) {
        schedule.workingTimeout = static_cast<const WorkingTimeoutLimit*>(settings.limit.get())->timeout;
    }
    return schedule;
}

// Finds the structure's descriptor by its number, allocates it and lets the optional fill function
// set the fields. The fill function gets an untyped pointer, so its cast must match the number
// passed here. It runs before the return, so it may capture locals by reference.
zul::anydescrptr_t CreateCondition(const MetaInfoContext& context, std::uint32_t serid,
                                   const std::function<void(void*)>& fill) {
    ZUL_CHECK_RESULT_AT(kSource, 200, context.provider ? zul::sOk : zul::eInvalidArgument);
    const zul::StructDescriptor* descriptor = nullptr;
    ZUL_CHECK_RESULT_AT(kSource, 202, context.provider->FindDescriptor(serid, &descriptor));
    // A successful lookup is not enough: creation needs both a descriptor and an allocator.
    ZUL_CHECK_RESULT_AT(kSource, 203, descriptor && context.allocator ? zul::sOk : zul::eNotFound);
    zul::anydescrptr_t condition;
    condition.create(descriptor, context.allocator);
    if (fill) fill(condition.get());
    return condition;
}

// Takes both conditions over and returns a list of them, extending an existing list instead of
// nesting it. The new element goes to the end, so a main condition passed as the first argument
// keeps its first place through repeated calls.
zul::anydescrptr_t CombineConditions(const MetaInfoContext& context, zul::anydescrptr_t a, zul::anydescrptr_t b) {
    if (b.GetSerId() == cs::AllOfCondition) std::swap(a, b);
    if (a.GetSerId() == cs::AllOfCondition) {
        static_cast<AllOfCondition*>(a.get())->conditions.push_back(std::move(b));
        return a;
    }
    zul::anydescrptr_t all = CreateCondition(context, cs::AllOfCondition);
    auto& list = static_cast<AllOfCondition*>(all.get())->conditions;
    list.reserve(2);
    list.push_back(std::move(a));
    list.push_back(std::move(b));
    return all;
}

ZulScheduleSettings TaskScheduleToZulScheduler(zul::IServiceLocator* serviceLocator, const MetaInfoContext& context,
                                               const Task::Schedule& schedule) {
    ZulScheduleSettings settings;
    const auto type = static_cast<std::uint32_t>(schedule.type);
    // The conversion to UTC comes before the date is cut off: 09:00 local time at UTC+3 gives
    // 06:00, which is 21600.
    auto timeOfDay = [&] { return st::SecondsOfDay(st::UtcOfLocalSeconds(schedule.firstRunTime)); };
    zul::anydescrptr_t main;
    switch (type) {
        case 0:
            break;
        case 1:
        case 2: {
            const std::uint64_t start = st::UtcOfLocalSeconds(schedule.firstRunTime);
            // The largest product, 65535 hours times 3600, is 235926000 and fits in 32 bits.
            const std::uint32_t period =
                type == 1 ? std::uint32_t{schedule.minutes} * 60 : std::uint32_t{schedule.hours} * 3600;
            main = CreateCondition(context, cs::PeriodicCondition, [&](void* p) {
                auto* c = static_cast<PeriodicCondition*>(p);
                c->start = start;
                c->periodInSeconds = period;
            });
            break;
        }
        case 3: {
            const std::uint32_t seconds = timeOfDay();
            main = CreateCondition(context, cs::DailyCondition, [&](void* p) {
                auto* c = static_cast<DailyCondition*>(p);
                c->days = schedule.days;
                c->timeOfDay = seconds;
            });
            break;
        }
        case 4: {
            const std::uint32_t seconds = timeOfDay();
            main = CreateCondition(context, cs::WeeklyCondition, [&](void* p) {
                auto* c = static_cast<WeeklyCondition*>(p);
                c->weekDays = schedule.weekDays;
                c->timeOfDay = seconds;
            });
            break;
        }
        case 5: {
            const std::uint64_t when = st::UtcOfLocalSeconds(schedule.firstRunTime);
            // RepeatInterval is not set here, so the reader keeps type 5 for this condition.
            main = CreateCondition(context, cs::OnceCondition,
                                   [&](void* p) { static_cast<OnceCondition*>(p)->datetime = when; });
            break;
        }
        case 6: {
            // Day 0 would become bit 31 (day 32) and day 33 would wrap onto day 1.
            ZUL_CHECK_AT(kSource, 260, schedule.days >= 1 && schedule.days <= 31)
                << "Unsupported day of month: " << schedule.days;
            const std::uint32_t seconds = timeOfDay();
            main = CreateCondition(context, cs::MonthlyCondition, [&](void* p) {
                auto* c = static_cast<MonthlyCondition*>(p);
                // Day 1 is bit 0 and day 31 is bit 30, so day 15 sets bit 14.
                c->days = 1u << ((schedule.days - 1) & 31);
                c->timeOfDay = seconds;
            });
            break;
        }
        case 7: {
            // The reader takes a start-up window only as a delay; a random start window on top of
            // it would write a schedule that cannot be read back.
            ZUL_CHECK_AT(kSource, 270, schedule.mode == Task::ScheduleMode(0) || schedule.startDelta == 0)
                << "StartedUp condition cannot have a start window";
            main = CreateCondition(context, cs::StartedUpCondition, [&](void* p) {
                auto* c = static_cast<StartedUpCondition*>(p);
                // Equal ends express a delay, which is what StartupDelayMinutes demands: 5 minutes
                // sets both to 300000. A zero delay leaves the window as created.
                if (schedule.startDelay != 0)
                    c->windowStart = c->windowEnd = schedule.startDelay * kMillisecondsPerMinute;
                c->flags |= cf::RunIfSkipped;
            });
            break;
        }
        case 8:
            ZUL_CHECK_AT(kSource, 280, false) << "Task::ScheduleType::AfterUpdate condition is not supported";
            break;
        default: {
            // Room for the longest text, 0xffffffff, and its closing zero.
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%x", type);
            ZUL_CHECK_AT(kSource, 284, false) << "Unknown type of codition: " << hex;
        }
    }
    // A schedule that is switched off is stored as its bare main condition, so its skip flag,
    // start window, internet need and other extras are not written. Type 0 has no main condition
    // to extend.
    if (schedule.mode != Task::ScheduleMode(0) && type != 0) {
        ZUL_CHECK_AT(kSource, 290, !main.empty()) << "condition is invalid";
        // The second flag is the one the reader looks at.
        if (schedule.raiseIfSkipped) Head(main).flags |= cf::RunIfSkipped | cf::RunIfSkippedReadBack;
        // Has to happen before the first CombineConditions call, after which main is the list and
        // no longer the timed condition. 600 s moves the end by 600000 ms.
        if (schedule.startDelta != 0) Head(main).windowEnd += schedule.startDelta * 1000;
        if (schedule.needInternet)
            main = CombineConditions(context, std::move(main), CreateCondition(context, cs::InternetCondition));
        if (schedule.extScheduleFlags & 1u)
            main = CombineConditions(context, std::move(main), CreateCondition(context, cs::ExtFlagCondition));
        // Type 7 already carries the delay in its own main condition, so it gets no second
        // start-up condition.
        if (schedule.startDelay != 0 && type != 7) {
            main = CombineConditions(context, std::move(main),
                                     CreateCondition(context, cs::StartedUpCondition, [&](void* p) {
                                         auto* c = static_cast<StartedUpCondition*>(p);
                                         c->windowStart = c->windowEnd = schedule.startDelay * kMillisecondsPerMinute;
                                         c->flags |= cf::RunIfSkipped | cf::RunIfSkippedReadBack;
                                     }));
        }
        // Added to each schedule that is switched on, so even one without options is stored as a
        // list of two: the main condition, then this one.
        main = CombineConditions(context, std::move(main), CreateCondition(context, cs::TrailingCondition));
    }
    if (!main.empty()) settings.condition = std::move(main);
    // Independent of the type and of the mode, so a schedule without a condition can still have a
    // limit. Zero means that no limit is stored. Both timeout fields get the same value, and the
    // reader uses only the first.
    if (schedule.workingTimeout != 0) {
        settings.limit = CreateCondition(context, cs::WorkingTimeoutLimit, [&](void* p) {
            auto* limit = static_cast<WorkingTimeoutLimit*>(p);
            limit->timeout = limit->timeoutAgain = schedule.workingTimeout;
        });
    }
    settings.userData = details::ScheduleUserDataToBlob(serviceLocator, schedule.userData);
    return settings;
}

}  // namespace pex_settings_compatibility
