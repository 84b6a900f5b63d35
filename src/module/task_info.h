#pragma once
// TaskInfo: a task of the task manager as the host's consoles see it, made from the task
// manager's profile record. Its descriptor is the host's (used only to dump it into traces).
//
// Two forms: the basic form leaves progress at 0xFFFFFFFF and both times at 0; the full form
// fills them from the profile's statistics header and its two times.
#include <cstdint>

#include "bridge/tessel/records.h"
#include "product/statistics/statistics_records.h"
#include "zul/datetime.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility {

inline constexpr std::uint32_t kTaskInfoSerid = 0x26a8617bu;
inline constexpr std::uint32_t kNoProgress = 0xffffffffu;

struct TaskInfo {
    std::uint32_t settingsId = 0;  // the serid of the task kind's structure, where the caller knows it
    zul::string8_t name;
    zul::string8_t type;
    zul::string16_t displayName;
    bool flagA = false;
    bool flagB = false;
    std::uint32_t progress = kNoProgress;
    std::uint32_t value = 0;
    std::uint32_t state = 0;
    bool kind4 = false;
    zul::datetime_t startTime;
    zul::datetime_t finishTime;
};

enum class TaskInfoForm { Basic, Full };

// The profile's fields as the task manager keeps them: six consecutive 32-bit words of the
// profile base, the statistics record that a request with flags 0x100 brings along, and the
// profile's two times in seconds since 1970.
struct TaskProfileFields {
    static std::uint32_t Kind(const cTmProfile& p) { return p.m_base.m_origin; }
    static std::uint32_t Word1(const cTmProfile& p) { return p.m_base.m_value76; }
    static std::uint32_t Word2(const cTmProfile& p) { return p.m_base.m_value80; }
    static std::uint32_t Flags(const cTmProfile& p) { return p.m_base.m_flags; }
    static std::uint32_t Word4(const cTmProfile& p) { return p.m_base.m_value88; }
    static std::uint32_t State(const cTmProfile& p) { return p.m_base.m_value92; }
    static std::uint32_t StartSeconds(const cTmProfile& p) { return p.m_base.m_values96[0]; }
    static std::uint32_t FinishSeconds(const cTmProfile& p) { return p.m_base.m_values96[1]; }
    // Null when the profile carries no statistics record (or one that is not task statistics).
    static const cTaskStatistics* Statistics(const cTmProfile& p);
};

// Profile records are requested with these flags: 0x100 has progress and statistics filled.
inline constexpr std::uint32_t kProfileRequestPlain = 0;
inline constexpr std::uint32_t kProfileRequestWithProgress = 0x100u;

// The running state whose progress the statistics header carries.
inline constexpr std::uint32_t kTaskStateRunning = 0x300031u;

// Throws what the text copies throw (zul::bad_alloc).
TaskInfo MakeTaskInfo(const cTmProfile& profile, TaskInfoForm form);

// Seconds since 1970 as 100-nanosecond ticks since 1601.
zul::datetime_t TaskTimeToDateTime(std::uint32_t seconds);

}  // namespace pex_settings_compatibility
