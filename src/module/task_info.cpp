/*
 * Turns a task manager profile record into the TaskInfo that consoles see. MakeTaskInfo copies
 * texts and words through TaskProfileFields, and only the full form goes on to the statistics
 * record and the two times. TaskTimeToDateTime moves those times from the 1970 epoch to the 1601
 * one.
 */
#include "module/task_info.h"

#include "bridge/tessel/string.h"
#include "bridge/tessel/types.h"

namespace pex_settings_compatibility {

namespace {

constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ull;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;
constexpr std::uint32_t kFlagABit = 1u << 4;

}  // namespace

const cTaskStatistics* TaskProfileFields::Statistics(const cTmProfile& p) {
    return tessel::RecordCast<cTaskStatistics>(p.m_extra.get());
}

zul::datetime_t TaskTimeToDateTime(std::uint32_t seconds) {
    // A 32-bit count of seconds always fits: no range check is needed.
    return zul::datetime_t::FromValue((std::uint64_t{seconds} + kSecondsFrom1601To1970) * kTicksPerSecond);
}

TaskInfo MakeTaskInfo(const cTmProfile& profile, TaskInfoForm form) {
    TaskInfo info;
    tessel::ToString8(info.name, profile.m_base.m_name);
    tessel::ToString8(info.type, profile.m_base.m_componentType);
    const cStringObj& text = profile.m_base.m_text;
    info.displayName = zul::string16_t(text.c_str(), text.c_str() + text.length());
    info.flagA = (TaskProfileFields::Flags(profile) & kFlagABit) != 0;
    // A stored word of 0 sets the flag, and progress below depends on it.
    info.flagB = TaskProfileFields::Word1(profile) == 0;
    info.value = TaskProfileFields::Word4(profile);
    info.state = TaskProfileFields::State(profile);
    info.kind4 = TaskProfileFields::Kind(profile) == 4;
    if (form == TaskInfoForm::Full) {
        if (info.flagB && info.state == kTaskStateRunning) {
            const cTaskStatistics* statistics = TaskProfileFields::Statistics(profile);
            // A running task without a task statistics record keeps kNoProgress.
            info.progress = statistics ? statistics->m_value20 : kNoProgress;
        }
        // A stored 0 becomes 116444736000000000 ticks, the start of 1970, and not the 0 of the
        // basic form.
        info.startTime = TaskTimeToDateTime(TaskProfileFields::StartSeconds(profile));
        info.finishTime = TaskTimeToDateTime(TaskProfileFields::FinishSeconds(profile));
    }
    return info;
}

}  // namespace pex_settings_compatibility
