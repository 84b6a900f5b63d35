#pragma once
// SettingsManager: the one entry through which the facade, the adapter and settings by level
// read, apply and level-adjust settings and task settings of one settings source. A manager is
// bound to one SettingsType for its life; each operation traces its input, runs the converters'
// kind dispatch for its type (converters/settings_dispatch.h), traces what came back and hands
// the result over. No operation catches: every failure leaves as an exception, and whatever the
// operation built is gone by then.
//
//   SettingsManagerPtr manager = provider->CreateSettingsManager(SettingsType::Policy);
//   zul::anydescrptr_t settings = manager->GetSettings(0x4b741d57, storage);
//
// Traces are written at level 700 and only when the tracer takes that level. A dumped structure
// goes through SerializeSettingsForTrace in every operation and for every settings type; the
// application settings are dumped from a copy whose proxy password is reduced to one byte that
// tells only whether one is set. Structures handed in or returned keep their bytes.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "bridge/dependent_profile.h"
#include "kinds/supported_settings_entry.h"
#include "manager/kept_supported_profiles.h"
#include "manager/service_locator_and_tracer.h"
#include "manager/settings_dispatch_table.h"
#include "meta/any_ptr.h"
#include "meta/descriptors.h"
#include "host_contract/settings_storage.h"
#include "host_contract/trace_permission.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

// The older framework's statistics record of a task.
struct cTaskStatistics;

namespace pex_settings_compatibility {

// Maps a kind's settings name to its description.
using SettingsDescriptionProvider = std::function<zul::string16_t(const zul::string16_t& settingsName)>;
// Settings ids, ascending, with their descriptions.
using SettingsDescriptions = std::map<std::uint32_t, zul::string16_t>;

// Final: slot 0 frees exactly this class.
class SettingsManager final {
public:
    // Keeps a reference to serviceLocator (which must not be null), takes the host's tracer
    // (zul::GetInterfaceException when there is none) and, when the host offers it, the trace
    // permission service. type is not checked here: a type that an operation does not serve
    // fails in that operation.
    SettingsManager(zul::IServiceLocator* serviceLocator, SettingsType type);
    // Runs dispatch instead of the converters' dispatch: the seam of the manager's tests, which
    // settings by level passes on for its own. dispatch is borrowed and must outlive the manager.
    SettingsManager(zul::IServiceLocator* serviceLocator, SettingsType type, const SettingsDispatchTable& dispatch);
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    // 0: destroys and frees the manager (the owner's only way to end it).
    virtual void Destroy() noexcept;
    // 1: a new structure of the kind id, read from storage; the caller owns it.
    virtual zul::anydescrptr_t GetSettings(zul::types::serid_t id, ISettingsStorage& storage);
    // 2: a new TaskSettings of the task kind id for task; only types 2 and 3 serve it.
    virtual zul::anydescrptr_t GetTaskSettings(zul::types::serid_t id, ISettingsStorage& storage,
                                               const DependentProfile& task, const TaskNameProvider& taskNameProvider);
    // 3: applies settings (its descriptor's serid names the kind) to storage without saving;
    // answers the profiles the kind's converter declares.
    virtual zul::types::vector_t<DependentProfile> ApplySettings(const zul::anydescrptr_t& settings,
                                                                 ISettingsStorage& storage);
    // 4: applies a TaskSettings (its settings field names the kind) without saving; a structure
    // that is not a TaskSettings throws zul::CheckFailedException and applies nothing.
    virtual zul::types::vector_t<DependentProfile> ApplyTaskSettings(const zul::anydescrptr_t& task,
                                                                     ISettingsStorage& storage);
    // 5: what the product makes of settings: applied through a view that refuses saves, then
    // read back from storage; the caller owns the result.
    virtual zul::anydescrptr_t AdjustSettingsToLevel(const zul::anydescrptr_t& settings, ISettingsStorage& storage);
    // 6: every kind that the type serves, in the order of its chain, with its profiles.
    virtual zul::types::vector_t<SupportedSettingsEntry> GetSupportedSettings();
    // 7: every kind that the type serves, each described by describe from its settings name.
    virtual SettingsDescriptions GetSupportedSettingsDescriptions(const SettingsDescriptionProvider& describe);
    // 8: writes a task's compatible statistics into the older framework's record
    // (statistics::Convert).
    virtual void ConvertStatistics(const zul::anydescrptr_t& statistics, cTaskStatistics& record);

    SettingsType Type() const { return m_type; }
    // The kinds and profiles GetSupportedSettings lists, kept for the process and shared (not a
    // slot: the host never calls it). Traces nothing.
    std::shared_ptr<const KeptSupportedProfiles> GetKeptSupportedProfiles() const;

    // Kept on the process heap, like the library's other objects.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

protected:
    ~SettingsManager();

private:
    // The locator (borrowed by the functors) and the tracer.
    compatibility_layer::ServiceLocatorAndTracer m_host;
    SettingsType m_type;
    zul::interface_ptr_t<ITracePermission> m_tracePermission;
    const SettingsDispatchTable& m_dispatch;
};

// Ends a manager through its slot 0.
struct SettingsManagerDeleter {
    void operator()(SettingsManager* manager) const noexcept {
        if (manager) manager->Destroy();
    }
};
using SettingsManagerPtr = std::unique_ptr<SettingsManager, SettingsManagerDeleter>;

}  // namespace pex_settings_compatibility
