#pragma once
// The scheduler's settings of a task (a condition tree, a run-time limit and user data) to and
// from the compatible Task::Schedule. Refusals throw zul::CheckFailedException; the scheduler
// access catches them.
#include <functional>

#include "host_contract/zul_scheduler.h"
#include "host_contract/task_header.h"
#include "meta/any_ptr.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility {

inline constexpr char kZulScheduleConverterSource[] = "compatibility_layer/zul_schedule_converter";

// Where new condition objects come from: their descriptors and the allocator they live on.
struct MetaInfoContext {
    zul::IMetaInfoProvider* provider = nullptr;
    zul::IAllocator* allocator = nullptr;
};

Task::Schedule ZulSchedulerToTaskSchedule(zul::IServiceLocator* serviceLocator, const ZulScheduleSettings& settings);
ZulScheduleSettings TaskScheduleToZulScheduler(zul::IServiceLocator* serviceLocator, const MetaInfoContext& context,
                                               const Task::Schedule& schedule);

// A new condition of the structure id, filled by fill when given. A descriptor that cannot be
// found or an object that cannot be made throws zul::CheckResultFailedException.
zul::anydescrptr_t CreateCondition(const MetaInfoContext& context, std::uint32_t serid,
                                   const std::function<void(void*)>& fill = {});
// One condition requiring both: b joins a's list when a is an all-of (b is swapped in first when
// it is the all-of), else a new all-of holds a then b.
zul::anydescrptr_t CombineConditions(const MetaInfoContext& context, zul::anydescrptr_t a, zul::anydescrptr_t b);

}  // namespace pex_settings_compatibility
