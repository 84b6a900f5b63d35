#pragma once
// The host's scheduler as the task converters reach it, and the newer framework's schedule that
// it keeps for a task: scheduler settings (ZulScheduleSettings) built of condition structures
// that the host's meta-info describes, the task's configuration record of kind 8, the scheduled
// task, the scheduler access of the task manager, the task option service, and the schedule
// modifier that the scheduler calls back. Interfaces are declared in the order of their slots.
#include <cstdint>

#include "host_contract/host_services.h"
#include "meta/any_ptr.h"
#include "zul/datetime.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

namespace scheduler_iid {
inline constexpr std::uint32_t ITaskOptionService = 0x35f98b90;
inline constexpr std::uint32_t IZulScheduleModifier = 0x5ae6bc1a;
}  // namespace scheduler_iid

// The configuration kind of a task's scheduler settings.
inline constexpr std::uint32_t kSchedulerConfigurationKind = 8;

// Condition kinds by structure id.
namespace condition_serid {
inline constexpr std::uint32_t AllOfCondition = 0xd49ffb0a;
inline constexpr std::uint32_t PeriodicCondition = 0x714a749c;
inline constexpr std::uint32_t OnceCondition = 0x99ce1a0c;
inline constexpr std::uint32_t DailyCondition = 0xe993e438;
inline constexpr std::uint32_t WeeklyCondition = 0xdbde94b3;
inline constexpr std::uint32_t MonthlyCondition = 0x844bc241;
inline constexpr std::uint32_t StartedUpCondition = 0xe33cb101;
inline constexpr std::uint32_t InternetCondition = 0x4ebf1554;
inline constexpr std::uint32_t ExtFlagCondition = 0xd4d29b2a;
inline constexpr std::uint32_t TrailingCondition = 0xc965e7d3;
inline constexpr std::uint32_t WorkingTimeoutLimit = 0x8d3ea652;
// Compound kinds that the conversion refuses.
inline constexpr std::uint32_t RefusedCompoundA = 0xa123e9e0;
inline constexpr std::uint32_t RefusedCompoundB = 0xdb6f9d12;
}  // namespace condition_serid

// Flags of the common head of every time condition.
namespace condition_flags {
inline constexpr std::uint32_t RunIfSkipped = 0x2;
inline constexpr std::uint32_t RunIfSkippedReadBack = 0x4;
inline constexpr std::uint32_t RepeatInterval = 0x8;
}  // namespace condition_flags

// The head every time condition begins with: flags and a start window in milliseconds.
struct TimeCondition {
    std::uint32_t flags = 0;
    std::uint32_t windowStart = 0;
    std::uint32_t windowEnd = 0;
};

struct AllOfCondition {
    zul::types::vector_t<zul::anydescrptr_t> conditions;
};
struct PeriodicCondition : TimeCondition {
    std::uint64_t start = 0;  // datetime, UTC
    std::uint32_t periodInSeconds = 0;
};
struct OnceCondition : TimeCondition {
    std::uint32_t repeatInterval = 0;  // milliseconds, with RepeatInterval
    std::uint64_t datetime = 0;        // UTC
};
struct DailyCondition : TimeCondition {
    std::uint32_t days = 0;
    std::uint32_t timeOfDay = 0;  // seconds, UTC
};
struct WeeklyCondition : TimeCondition {
    std::uint8_t weekDays = 0;
    std::uint32_t timeOfDay = 0;
};
struct MonthlyCondition : TimeCondition {
    std::uint32_t days = 0;  // bit n-1 for day n
    std::uint32_t timeOfDay = 0;
};
struct StartedUpCondition : TimeCondition {};
struct InternetCondition : TimeCondition {};
struct ExtFlagCondition : TimeCondition {};
struct TrailingCondition : TimeCondition {};
struct WorkingTimeoutLimit {
    std::uint32_t head = 0;
    std::uint32_t timeout = 0;
    std::uint32_t timeoutAgain = 0;
};

// A task's schedule as the scheduler keeps it.
struct ZulScheduleSettings {
    std::uint32_t flags = 1;  // bit 0: the schedule is on
    zul::anydescrptr_t condition;
    zul::anydescrptr_t spareCondition;
    zul::anydescrptr_t limit;
    std::uint32_t value80 = 3;
    std::uint32_t value84 = 2;
    std::uint32_t value88 = 2;
    zul::string16_t text96;
    zul::string16_t text144;
    zul::blob_t userData;
};

// A scheduled task's configuration record of kind 8.
struct TaskSchedulerConfiguration {
    std::uint32_t value0 = 0;
    std::uint32_t value4 = 0;
    std::uint32_t value8 = 3;
    zul::anydescrptr_t extra;
    ZulScheduleSettings settings;
    zul::string16_t text1;
    zul::string16_t text2;
    zul::blob_t bytes1;
    zul::blob_t bytes2;
};

// The scheduler's call-back object of a configuration update. It is also the modifier that the
// profile store keeps under a profile name (its first two slots are the store's interface).
class IZulScheduleModifier : public IConfigurationModifier {
public:
    static constexpr std::uint32_t kIid = scheduler_iid::IZulScheduleModifier;
    virtual zul::result_t QueryInterface(std::uint32_t iid, void** out) = 0;
    // Fills the configuration of the update.
    virtual zul::result_t UpdateTaskConfiguration(std::uint32_t kind, TaskSchedulerConfiguration& configuration) = 0;
    // Tells the outcome of the update.
    virtual zul::result_t ConfigurationUpdateRequestCompleted(zul::result_t result) = 0;

protected:
    ~IZulScheduleModifier() = default;
};

// Reached from the task manager, never by id.
class IScheduledTask : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = zul::iid::IObject;
    // Asks for an update of the configuration of kind; the scheduler calls the modifier back.
    virtual zul::result_t RequestConfigurationUpdate(zul::IObject** outRecord, std::uint32_t kind,
                                                     IZulScheduleModifier* modifier, std::uint32_t reserved) = 0;
    // Reads the configuration of kind into out.
    virtual zul::result_t ReadConfiguration(std::uint32_t kind, TaskSchedulerConfiguration* out, void* unused,
                                            std::uint32_t reserved) = 0;

protected:
    ~IScheduledTask() = default;
};

class ISchedulerAccess : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = zul::iid::IObject;
    // The scheduled task of a profile name, one reference for the caller.
    virtual zul::result_t FindTask(const char* profileName, IScheduledTask** out) = 0;

protected:
    ~ISchedulerAccess() = default;
};

class ITaskOptionService : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = scheduler_iid::ITaskOptionService;
    // flag: null when absent.
    virtual zul::result_t SetTaskOption(const char* profileName, const bool* flag) = 0;

protected:
    ~ITaskOptionService() = default;
};

}  // namespace pex_settings_compatibility
