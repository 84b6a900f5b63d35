#pragma once
// GetTaskSettingsFunctor<ConverterTraits<X>>::Call: reads one product task as a TaskSettings: the
// header through the task-header converter, then a new structure of the kind's serid filled by X
// (on the caller's storage itself), and for a task of type "iocscan" the schedule that the host's
// scheduler keeps. It catches nothing; a result is whole or absent. An IOC scan schedule that the
// scheduler cannot give fails the read rather than reading as an empty schedule.
#include <utility>

#include "bridge/dependent_profile.h"
#include "bridge/settings_helper.h"
#include "converters/tasks/task_headers_converter.h"
#include "host_contract/task_settings.h"
#include "kinds/converter_traits.h"
#include "kinds/get_settings_functor.h"
#include "host_contract/settings_storage.h"
#include "storage/task_header_writer.h"

namespace pex_settings_compatibility {

template <class Traits>
struct GetTaskSettingsFunctor;

template <class X>
struct GetTaskSettingsFunctor<ConverterTraits<X>> {
    using Traits = ConverterTraits<X>;

    static zul::anydescrptr_t Call(zul::IServiceLocator* serviceLocator, const DependentProfile& task,
                                   ISettingsStorage& storage,
                                   const TaskHeadersConverter::DisplayNameFunction& taskNameProvider) {
        zul::anydescrptr_t result = compatibility_layer::CreateSettingsObject(serviceLocator, kTaskSettingsSerid);
        TaskSettings record = BuildTaskSettings(serviceLocator, task, storage, taskNameProvider);
        *static_cast<TaskSettings*>(result.get()) = std::move(record);
        return result;
    }

private:
    static TaskSettings BuildTaskSettings(zul::IServiceLocator* serviceLocator, const DependentProfile& task,
                                          ISettingsStorage& storage,
                                          const TaskHeadersConverter::DisplayNameFunction& taskNameProvider) {
        TaskSettings record;
        const ISettingsStorage& reader = storage;
        record.header = TaskHeadersConverter::GetTaskHeaders(serviceLocator, reader[task.name], taskNameProvider);
        record.settings = compatibility_layer::CreateSettingsObject(serviceLocator, Traits::SettingsId);
        functor_detail::RunGetStep<Traits>(serviceLocator, record.settings, storage);
        if (IsIocScanType(record.header.type)) {
            record.header.schedule =
                TaskHeadersConverter::GetScheduleFromZulScheduler(serviceLocator, record.header, record.header.type);
        }
        return record;
    }
};

}  // namespace pex_settings_compatibility
