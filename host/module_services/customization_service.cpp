/*
 * Each hook appends its call to m_calls before it decides anything, so refused and failed calls
 * are in the record too. The two checks then answer under m_mutex from the stored refusals. The
 * two list hooks copy their adjustment under the mutex and run the copy after releasing it, so a
 * setter called meanwhile affects later calls, not the one under way.
 */
#include "host/module_services/customization_service.h"

#include "meta/any_ptr.h"

namespace host::module_services {

zul::result_t SettingsCompatibilityCustomization::CheckApplySettings(const zul::anydescrptr_t& settings,
                                                                     SettingsType type) {
    const std::uint32_t settingsId = settings.GetSerId();
    std::lock_guard lock(m_mutex);
    m_calls.push_back({Hook::CheckApplySettings, settingsId, static_cast<std::uint32_t>(type), {}});
    // The general refusal comes ahead of the one for an id: with 5 set for every apply and 9 for
    // id 7, settings 7 get 5, and get 9 once the general one is back to 0.
    if (m_refuseApply) return m_refuseApply;
    if (const auto it = m_refuseApplyOf.find(settingsId); it != m_refuseApplyOf.end()) return it->second;
    return zul::sOk;
}

zul::result_t SettingsCompatibilityCustomization::CheckApplyTaskSettings(const zul::string8_t& taskId,
                                                                         const zul::anydescrptr_t& settings) {
    std::lock_guard lock(m_mutex);
    // The text is copied by its size, so the record does not depend on the caller's string and
    // keeps embedded nulls.
    m_calls.push_back({Hook::CheckApplyTaskSettings, settings.GetSerId(), 0, std::string(taskId.data(), taskId.size())});
    return m_refuseApplyTask;
}

zul::result_t SettingsCompatibilityCustomization::AdjustCurrentTaskList(TaskList& tasks) {
    TaskListAdjustment adjustment;
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({Hook::AdjustCurrentTaskList, 0, 0, {}});
        // A set failure hides the adjustment without removing it; it works again once the failure
        // is 0.
        if (m_failTaskList) return m_failTaskList;
        adjustment = m_taskListAdjustment;
    }
    // Outside the lock: an adjustment may ask this service what it was called with.
    return adjustment ? adjustment(tasks) : zul::sOk;
}

zul::result_t SettingsCompatibilityCustomization::AdjustSupportedSettings(SupportedSettings& settings,
                                                                          SettingsType type) {
    SupportedSettingsAdjustment adjustment;
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({Hook::AdjustSupportedSettings, 0, static_cast<std::uint32_t>(type), {}});
        if (m_failSupportedSettings) return m_failSupportedSettings;
        adjustment = m_supportedSettingsAdjustment;
    }
    // The mutex is not recursive, so an adjustment that called a setter or Calls() while it was
    // held would lock it twice. Two threads may therefore run the same adjustment at once, and
    // state it captures by reference needs its own protection.
    return adjustment ? adjustment(settings, type) : zul::sOk;
}

void SettingsCompatibilityCustomization::RefuseApplySettings(zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_refuseApply = rc;
}

void SettingsCompatibilityCustomization::RefuseApplySettingsOf(std::uint32_t settingsId, zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    // Zero removes the entry, so the map holds just the refused ids; erasing an id that was not
    // refused does nothing.
    if (rc == 0)
        m_refuseApplyOf.erase(settingsId);
    else
        m_refuseApplyOf[settingsId] = rc;
}

void SettingsCompatibilityCustomization::RefuseApplyTaskSettings(zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_refuseApplyTask = rc;
}

void SettingsCompatibilityCustomization::FailAdjustCurrentTaskList(zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_failTaskList = rc;
}

void SettingsCompatibilityCustomization::FailAdjustSupportedSettings(zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_failSupportedSettings = rc;
}

void SettingsCompatibilityCustomization::SetSupportedSettingsAdjustment(SupportedSettingsAdjustment adjustment) {
    std::lock_guard lock(m_mutex);
    // The adjustment replaced here is destroyed with the mutex held, so the destructors of what it
    // captured must not call this service.
    m_supportedSettingsAdjustment = std::move(adjustment);
}

void SettingsCompatibilityCustomization::SetTaskListAdjustment(TaskListAdjustment adjustment) {
    std::lock_guard lock(m_mutex);
    m_taskListAdjustment = std::move(adjustment);
}

std::vector<SettingsCompatibilityCustomization::Call> SettingsCompatibilityCustomization::Calls() const {
    std::lock_guard lock(m_mutex);
    // The copy is complete before the lock is released, so later calls do not alter what the
    // caller holds.
    return m_calls;
}

}  // namespace host::module_services
