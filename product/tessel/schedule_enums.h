#pragma once
// The enumerations of the older framework's schedule record (cTmSchedule): how a schedule is
// switched, what kind of schedule it is, and its repetition. Stored as 32-bit words.
#include <cstdint>

namespace product {

// Values 0, 1 and 2; their meanings are the product's own.
enum class enScheduleMode : std::uint32_t {};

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

// Values 0, 1 and 2, as above.
enum class enScheduleEvery : std::uint32_t {};

}  // namespace product
