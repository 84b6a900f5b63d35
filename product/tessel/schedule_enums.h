#pragma once
// The enumerations of the older framework's schedule record (cTmSchedule): how a schedule is
// switched, what kind of schedule it is, and its repetition. Stored as 32-bit words.
#include <cstdint>

namespace product {

enum class enScheduleMode : std::uint32_t {
    Disabled = 0,
    Enabled = 1,
    Manual = 2,
};

enum class enScheduleType : std::uint32_t {
    Minutes = 0,
    Hours = 1,
    Days = 2,
    Weekly = 3,
    Once = 4,
    Monthly = 5,
    AfterStartup = 6,
    AfterUpdate = 7,
};

enum class enScheduleEvery : std::uint32_t {
    Every0 = 0,
    Every1 = 1,
    Every2 = 2,
};

}  // namespace product
