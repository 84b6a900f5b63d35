#pragma once
// ApplyTaskSettingsFunctor<ConverterTraits<X>>::Call: writes one TaskSettings into the product task
// of its name: the header through the task-header converter, the kind's structure through X (on
// the caller's storage itself), and for a task of type "iocscan" the schedule through a schedule
// modifier that the storage keeps under the task's name. Never saves. Every std::exception of the
// work is traced under the instance's name and replaced by zul::ResultCodeException 0xa07f0001;
// a modifier that cannot be built fails the apply like any other failure.
#include <exception>

#include "converters/tasks/task_headers_converter.h"
#include "host_contract/task_settings.h"
#include "kinds/apply_settings_functor.h"
#include "kinds/converter_traits.h"
#include "host_contract/settings_storage.h"
#include "storage/task_header_writer.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace task_functor_detail {

inline constexpr std::string_view kApplyTaskSettingsFunctorName = "ApplyTaskSettingsFunctor";
ZUL_SHARED_GATE(TaskWithoutObjectGate)

// Releases a modifier that was not handed over.
class ModifierHolder {
public:
    explicit ModifierHolder(IZulScheduleModifier* modifier) : m_modifier(modifier) {}
    ModifierHolder(const ModifierHolder&) = delete;
    ModifierHolder& operator=(const ModifierHolder&) = delete;
    ~ModifierHolder() {
        if (m_modifier) m_modifier->Release();
    }
    IZulScheduleModifier* release() {
        IZulScheduleModifier* m = m_modifier;
        m_modifier = nullptr;
        return m;
    }

private:
    IZulScheduleModifier* m_modifier;
};

template <class Traits>
struct ApplyTaskTracePrefix {
    static constexpr auto kParts =
        converter_traits_detail::FunctorTracePrefixParts(kApplyTaskSettingsFunctorName, Traits::kRow);
    static constexpr auto kText = converter_traits_detail::Join<converter_traits_detail::TotalLength(kParts)>(kParts);
};

}  // namespace task_functor_detail

template <class Traits>
struct ApplyTaskSettingsFunctor;

template <class X>
struct ApplyTaskSettingsFunctor<ConverterTraits<X>> {
    using Traits = ConverterTraits<X>;

    static zul::types::vector_t<DependentProfile> Call(zul::IServiceLocator* serviceLocator,
                                                       const zul::anydescrptr_t& taskSettings,
                                                       ISettingsStorage& storage) {
        try {
            ZUL_CHECK_GATED(task_functor_detail::TaskWithoutObjectGate(), functor_detail::kSettingsManagerFile, 0,
                            taskSettings.get() != nullptr);
            const TaskSettings& task = *static_cast<const TaskSettings*>(taskSettings.get());
            TaskHeadersConverter::ApplyTaskHeaders(serviceLocator, task.header, storage[task.header.name]);
            functor_detail::RunApplyStep<Traits>(serviceLocator, task.settings, storage);
            if (IsIocScanType(task.header.type)) {
                task_functor_detail::ModifierHolder modifier(TaskHeadersConverter::CreateZulTaskScheduleModifier(
                    serviceLocator, task.header, task.header.type, task.header.schedule));
                storage.SetConfigurationModifier(task.header.name, modifier.release());
            }
        } catch (const std::exception&) {
            zul::TraceCurrentException(serviceLocator,
                                       task_functor_detail::ApplyTaskTracePrefix<Traits>::kText.c_str());
            throw zul::ResultCodeException();
        }
        return functor_detail::ToFrameworkVector(X::GetDependentProfiles());
    }
};

}  // namespace pex_settings_compatibility
