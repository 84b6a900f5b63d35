#pragma once
// The task functors that the task operations' dispatch runs. They come with the task headers
// and schedules (converters/tasks/); until those headers are in the tree, every task kind fails
// as not implemented, through the same helper as every other conversion not built yet.
#if __has_include("converters/tasks/get_task_settings_functor.h") && \
    __has_include("converters/tasks/apply_task_settings_functor.h")
#include "converters/tasks/apply_task_settings_functor.h"
#include "converters/tasks/get_task_settings_functor.h"
#else
#include "bridge/dependent_profile.h"
#include "manager/converter_traits.h"
#include "manager/not_implemented.h"
#include "manager/settings_dispatch_table.h"
#include "meta/any_ptr.h"
#include "storage/settings_storage.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

template <class Traits>
struct GetTaskSettingsFunctor {
    static zul::anydescrptr_t Call(zul::IServiceLocator*, const DependentProfile&, ISettingsStorage&,
                                   const TaskNameProvider&) {
        ThrowNotImplemented();
    }
};

template <class Traits>
struct ApplyTaskSettingsFunctor {
    static zul::types::vector_t<DependentProfile> Call(zul::IServiceLocator*, const zul::anydescrptr_t&,
                                                       ISettingsStorage&) {
        ThrowNotImplemented();
    }
};

}  // namespace pex_settings_compatibility
#endif
