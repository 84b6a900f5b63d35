#pragma once
// The task header that every task kind carries, between the product's task profile record and
// the compatible Task::Header, and the IOC scan task's schedule, which the host's scheduler keeps:
// read from the scheduler, and written through a schedule modifier that the profile store hands
// to the scheduler when it saves.
#include <functional>

#include "bridge/tessel/records.h"
#include "host_contract/zul_scheduler.h"
#include "host_contract/task_header.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility {

class TaskHeadersConverter {
public:
    using DisplayNameFunction = std::function<zul::string16_t(const cTmProfile&)>;

    // The header of a profile; the display-name function names a profile without a display name.
    // Enumeration values without a rule throw zul::CheckFailedException.
    static Task::Header GetTaskHeaders(zul::IServiceLocator* serviceLocator, const cTmProfile& profile,
                                       const DisplayNameFunction& displayName);
    // Checks that the header names this profile (name and type), then writes it. Throws
    // zul::CheckFailedException for another profile or a schedule that cannot be stored.
    static void ApplyTaskHeaders(zul::IServiceLocator* serviceLocator, const Task::Header& header, cTmProfile& profile);
    // A display name, account name or account password with a zero character, which the
    // profile's strings cannot hold whole, fails with zul::RuntimeError naming the header's field
    // (never the text) before anything is written.
    static void WriteTaskHeader(zul::IServiceLocator* serviceLocator, const Task::Header& header, bool isIocScan,
                                cTmProfile& profile);

    // The IOC scan task's schedule as the scheduler keeps it. A schedule that cannot be read is
    // traced and fails with zul::ResultCodeException 0xa07f0001: an empty schedule in its place
    // would be written back over the real one by a caller that reads, edits and applies.
    static Task::Schedule GetScheduleFromZulScheduler(zul::IServiceLocator* serviceLocator, const Task::Header& header,
                                                      const zul::string8_t& type);
    // A modifier that writes the schedule into the scheduler, with one reference for the caller
    // (the profile store's SetConfigurationModifier takes it over). One that cannot be built is traced
    // and fails with zul::ResultCodeException 0xa07f0001, so an apply never reports success while
    // the scheduler keeps its old schedule.
    static IZulScheduleModifier* CreateZulTaskScheduleModifier(zul::IServiceLocator* serviceLocator,
                                                               const Task::Header& header, const zul::string8_t& type,
                                                               const Task::Schedule& schedule);
};

// Live schedule modifiers (each also counts among the module's objects).
std::uint32_t ZulScheduleModifierCount() noexcept;

}  // namespace pex_settings_compatibility
