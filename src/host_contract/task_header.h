#pragma once
// The compatible task header (Task::Header) and its schedule: the leading part of every task
// kind's compatible root. One definition for the store (which creates missing task profiles from
// it and hands it to the converters as the request's task) and the task converters.
#include <cstdint>
#include <cstring>

#include "zul/types/basic_string.h"

namespace pex_settings_compatibility::Task {

enum class ProfileOrigin : std::uint32_t {};
enum class ScheduleMode : std::uint32_t {};
enum class ScheduleType : std::uint32_t {};
enum class ScheduleEvery : std::uint32_t {};

struct ScheduleUserData {
    bool useAutorandomization = false;
    std::uint32_t extra = 0;
};

struct Schedule {
    ScheduleMode mode{};
    ScheduleType type{};
    ScheduleEvery every{};
    std::uint16_t minutes = 0;
    std::uint16_t hours = 0;
    std::uint32_t days = 0;
    std::uint32_t months = 0;
    std::uint8_t weekDays = 0;
    bool useTime = false;
    std::int32_t firstRunTime = 0;
    std::int32_t lastRunTime = 0;
    bool raiseIfSkipped = false;
    std::uint32_t startDelta = 0;
    std::uint32_t prepareStartDelta = 0;
    std::uint32_t workingTimeout = 0;
    std::uint32_t startDelay = 0;
    bool needInternet = false;
    std::uint32_t extScheduleFlags = 0;
    ScheduleUserData userData;
};

struct Header {
    zul::string8_t name;
    zul::string8_t type;
    zul::string8_t tag;
    zul::string16_t displayName;
    bool profileFlagA = false;
    std::uint32_t profileFlags = 0;
    bool profileFlagB = false;
    Schedule schedule;
    bool accountEnabled = false;
    zul::string16_t accountName;
    zul::string16_t accountPassword;
    ProfileOrigin origin{};
};

}  // namespace pex_settings_compatibility::Task

namespace pex_settings_compatibility {

inline constexpr char kIocScanTaskType[] = "iocscan";

// Whether a task's type text is that of the IOC scan task, whose schedule the host's scheduler
// keeps instead of the schedule record.
inline bool IsIocScanType(const zul::string8_t& type) noexcept {
    return type.size() == sizeof kIocScanTaskType - 1 &&
           std::memcmp(type.data(), kIocScanTaskType, sizeof kIocScanTaskType - 1) == 0;
}

}  // namespace pex_settings_compatibility
