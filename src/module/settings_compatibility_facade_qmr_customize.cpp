/*
 * Wraps a settings facade and brings a customisation service into four of its operations; the
 * other operations are handed straight on. The order differs by direction: the two applies ask the
 * service before the facade runs, while the two list readers let the facade fill the list before
 * the service edits it in place. Those four turn a failed step into an exception, which their own
 * catch block traces and converts back to a result code. Each method borrows its objects through
 * Facade() and Customization(), which give null for an absent one, so that the method answers a
 * failure code instead of dereferencing it.
 */
#include "module/settings_compatibility_facade_qmr_customize.h"

#include "module/host_tracer.h"
#include "module/source_locations.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

// Each prefix names the operation in the trace of a caught exception. Only the four operations
// that catch for themselves need one.
constexpr char kApplySettingsPrefix[] =
    "[pex_settings_compatibility::SettingsCompatibilityFacadeQmrCustomize::ApplySettings] ";
constexpr char kApplyTaskSettingsPrefix[] =
    "[pex_settings_compatibility::SettingsCompatibilityFacadeQmrCustomize::ApplyTaskSettings] ";
constexpr char kGetCurrentTaskListPrefix[] =
    "[pex_settings_compatibility::SettingsCompatibilityFacadeQmrCustomize::GetCurrentTaskList] ";
constexpr char kGetSupportedSettingsPrefix[] =
    "[pex_settings_compatibility::SettingsCompatibilityFacadeQmrCustomize::GetSupportedSettings] ";

// The constructor and both accessors test against this one gate, which is not a member of the
// wrapper, so they share its report instead of each making their own.
ZUL_SHARED_GATE(WrappedObjectGate)

// What a pass-through answers when there is nothing to pass to (after the one report).
constexpr zul::result_t kNothingWrapped = zul::eInvalidArgument;

}  // namespace

// An absent facade or service does not stop the creation; it shows later in the result codes of
// the operations.
zul::interface_ptr_t<ISettingsCompatibilityFacade> SettingsCompatibilityFacadeQmrCustomize::Create(
    zul::interface_ptr_t<zul::IServiceLocator>&& serviceLocator,
    zul::interface_ptr_t<ISettingsCompatibilityFacade>&& facade,
    zul::interface_ptr_t<ISettingsCompatibilityCustomization>&& customization) {
    // This has to come before the next statement, which gives the locator away. An empty locator
    // is passed on as null.
    zul::interface_ptr_t<zul::ITracer> tracer = TakeHostTracer(serviceLocator.empty() ? nullptr : serviceLocator.raw());
    // adopt takes over the reference that the new object starts with, so none is added. The
    // std::move calls are only casts: the references change owner inside the constructor, after
    // the allocation has succeeded.
    return zul::interface_ptr_t<ISettingsCompatibilityFacade>::adopt(new SettingsCompatibilityFacadeQmrCustomize(
        std::move(serviceLocator), std::move(tracer), std::move(facade), std::move(customization)));
}

SettingsCompatibilityFacadeQmrCustomize::SettingsCompatibilityFacadeQmrCustomize(
    zul::interface_ptr_t<zul::IServiceLocator>&& serviceLocator, zul::interface_ptr_t<zul::ITracer>&& tracer,
    zul::interface_ptr_t<ISettingsCompatibilityFacade>&& facade,
    zul::interface_ptr_t<ISettingsCompatibilityCustomization>&& customization)
    : m_serviceLocator(std::move(serviceLocator)),
      m_tracer(std::move(tracer)),
      m_facade(std::move(facade)),
      m_customization(std::move(customization)) {
    // One condition covers both objects, so the report does not tell which of them is absent. It
    // tests the members, because the parameters have been moved from by now.
    ZUL_ASSERT_SHARED(WrappedObjectGate(), m_facade && m_customization, "m_p");
}

// Members go in reverse: the customisation service, the facade, the tracer, the locator.
SettingsCompatibilityFacadeQmrCustomize::~SettingsCompatibilityFacadeQmrCustomize() = default;

// The pointer is borrowed: no reference is added, and it is good only while this wrapper holds its
// own. Callers must test it for null.
ISettingsCompatibilityFacade* SettingsCompatibilityFacadeQmrCustomize::Facade() const {
    ZUL_ASSERT_SHARED(WrappedObjectGate(), static_cast<bool>(m_facade), "m_p");
    return m_facade ? m_facade.raw() : nullptr;
}

// Works as Facade() does, with the same gate. Null makes the four customised operations fail, even
// when there is a facade.
ISettingsCompatibilityCustomization* SettingsCompatibilityFacadeQmrCustomize::Customization() const {
    ZUL_ASSERT_SHARED(WrappedObjectGate(), static_cast<bool>(m_customization), "m_p");
    return m_customization ? m_customization.raw() : nullptr;
}

// The service edits the very vector that the facade filled. Callers should use the list only on
// success, since a failure in the second step leaves it filled but not adjusted.
zul::result_t SettingsCompatibilityFacadeQmrCustomize::GetSupportedSettings(
    zul::types::vector_t<SupportedSettingsEntry>& out, SettingsType type) {
    try {
        ISettingsCompatibilityFacade* facade = Facade();
        ISettingsCompatibilityCustomization* customization = Customization();
        // A failure code throws here, so the service is never asked to adjust a list that the
        // facade could not deliver.
        ZUL_CHECK_RESULT_AT(source::kFacade, 883, facade ? facade->GetSupportedSettings(out, type) : kNothingWrapped);
        ZUL_CHECK_RESULT_AT(source::kFacade, 884,
                            customization ? customization->AdjustSupportedSettings(out, type) : kNothingWrapped);
        // Other success codes of the two calls are not passed on; the caller sees plain sOk.
        return zul::sOk;
    } catch (...) {
        // Must be called from within the catch block, as it works on the exception in flight. Its
        // result code becomes the answer.
        return zul::TraceCurrentException(TracerOf(m_tracer), kGetSupportedSettingsPrefix);
    }
}

// Both objects are fetched first, but the facade is used only after the service has agreed.
zul::result_t SettingsCompatibilityFacadeQmrCustomize::ApplySettings(const zul::anydescrptr_t& settings,
                                                                     SettingsType type) {
    try {
        ISettingsCompatibilityFacade* facade = Facade();
        ISettingsCompatibilityCustomization* customization = Customization();
        // The check must stay ahead of the apply, because an apply is not undone here. An absent
        // service counts as a refusal: the answer comes from kNothingWrapped and the settings are
        // not applied unchecked.
        ZUL_CHECK_RESULT_AT(source::kFacade, 843,
                            customization ? customization->CheckApplySettings(settings, type) : kNothingWrapped);
        // The facade's code is returned as it is, success or failure. It is not thrown, so a
        // failed apply gets no second trace from this wrapper.
        return facade ? facade->ApplySettings(settings, type) : kNothingWrapped;
    } catch (...) {
        return zul::TraceCurrentException(TracerOf(m_tracer), kApplySettingsPrefix);
    }
}

// Keeps the order of ApplySettings. The service also receives the task id, so its decision can
// depend on the task and not just on the settings.
zul::result_t SettingsCompatibilityFacadeQmrCustomize::ApplyTaskSettings(const zul::string8_t& taskId,
                                                                         const zul::anydescrptr_t& settings) {
    try {
        ISettingsCompatibilityFacade* facade = Facade();
        ISettingsCompatibilityCustomization* customization = Customization();
        ZUL_CHECK_RESULT_AT(source::kFacade, 856,
                            customization ? customization->CheckApplyTaskSettings(taskId, settings) : kNothingWrapped);
        return facade ? facade->ApplyTaskSettings(taskId, settings) : kNothingWrapped;
    } catch (...) {
        return zul::TraceCurrentException(TracerOf(m_tracer), kApplyTaskSettingsPrefix);
    }
}

// Follows the pattern of GetSupportedSettings: fill, then adjust in place, with the list to be
// used only on success.
zul::result_t SettingsCompatibilityFacadeQmrCustomize::GetCurrentTaskList(zul::types::vector_t<TaskInfo>& out) {
    try {
        ISettingsCompatibilityFacade* facade = Facade();
        ISettingsCompatibilityCustomization* customization = Customization();
        ZUL_CHECK_RESULT_AT(source::kFacade, 869, facade ? facade->GetCurrentTaskList(out) : kNothingWrapped);
        // Reached only with a list that the facade reported successfully. Without a service the
        // call fails, although out already holds the tasks.
        ZUL_CHECK_RESULT_AT(source::kFacade, 870,
                            customization ? customization->AdjustCurrentTaskList(out) : kNothingWrapped);
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(TracerOf(m_tracer), kGetCurrentTaskListPrefix);
    }
}

// The pass-throughs: the wrapped facade traces and catches for itself.

zul::result_t SettingsCompatibilityFacadeQmrCustomize::GetSupportedSettingsDescription(std::uint32_t settingsId,
                                                                                       SettingsType type,
                                                                                       zul::string16_t& out) {
    // With no facade, out keeps whatever the caller had in it; the same holds for the other
    // forwarders that fill an output.
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->GetSupportedSettingsDescription(settingsId, type, out) : kNothingWrapped;
}

zul::result_t SettingsCompatibilityFacadeQmrCustomize::GetSettings(std::uint32_t settingsId, zul::anydescrptr_t& out,
                                                                   SettingsType type) {
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->GetSettings(settingsId, out, type) : kNothingWrapped;
}

// The entry comes from the facade alone. A change that the service made to the same entry in
// GetSupportedSettings does not appear here.
zul::result_t SettingsCompatibilityFacadeQmrCustomize::GetSettingsInfo(std::uint32_t settingsId,
                                                                       SupportedSettingsEntry& out, SettingsType type) {
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->GetSettingsInfo(settingsId, out, type) : kNothingWrapped;
}

// Unlike the applies, a deletion is not put to the service first.
zul::result_t SettingsCompatibilityFacadeQmrCustomize::DeletePolicyProfile(const zul::string8_t& profileType) {
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->DeletePolicyProfile(profileType) : kNothingWrapped;
}

zul::result_t SettingsCompatibilityFacadeQmrCustomize::GetTaskSettings(const zul::string8_t& taskId,
                                                                       zul::anydescrptr_t& out) {
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->GetTaskSettings(taskId, out) : kNothingWrapped;
}

// Reports the facade's view of the task, which can differ from the adjusted entry in
// GetCurrentTaskList.
zul::result_t SettingsCompatibilityFacadeQmrCustomize::GetTaskInfo(const zul::string8_t& taskId, TaskInfo& out,
                                                                   bool withProgress) {
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->GetTaskInfo(taskId, out, withProgress) : kNothingWrapped;
}

zul::result_t SettingsCompatibilityFacadeQmrCustomize::GetTaskInfoById(std::int32_t taskManagerId, TaskInfo& out) {
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->GetTaskInfoById(taskManagerId, out) : kNothingWrapped;
}

zul::result_t SettingsCompatibilityFacadeQmrCustomize::GetTaskInfoByRuntimeId(std::int32_t taskManagerId, TaskInfo& out,
                                                                              zul::anydescrptr_t& statistics) {
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->GetTaskInfoByRuntimeId(taskManagerId, out, statistics) : kNothingWrapped;
}

zul::result_t SettingsCompatibilityFacadeQmrCustomize::GetTaskInfoByProfileName(const zul::string8_t& profileName,
                                                                                TaskInfo& out) {
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->GetTaskInfoByProfileName(profileName, out) : kNothingWrapped;
}

// The service has no say here either, so a task that it removed from the list can still be named
// and passed on for deletion.
zul::result_t SettingsCompatibilityFacadeQmrCustomize::DeleteTask(const zul::string8_t& taskId) {
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->DeleteTask(taskId) : kNothingWrapped;
}

zul::result_t SettingsCompatibilityFacadeQmrCustomize::GetTaskStatistics(const zul::string8_t& profileName,
                                                                         zul::anydescrptr_t& out) {
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->GetTaskStatistics(profileName, out) : kNothingWrapped;
}

// The pointer is handed on untested, and nothing is written through it when there is no facade.
zul::result_t SettingsCompatibilityFacadeQmrCustomize::IsSupportedTaskStatistics(const zul::string8_t& profileName,
                                                                                 bool* out) {
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->IsSupportedTaskStatistics(profileName, out) : kNothingWrapped;
}

// The one forwarder that answers eNotImplemented, not kNothingWrapped, when there is no facade.
zul::result_t SettingsCompatibilityFacadeQmrCustomize::Reserved19() {
    ISettingsCompatibilityFacade* facade = Facade();
    return facade ? facade->Reserved19() : zul::eNotImplemented;
}

}  // namespace pex_settings_compatibility
