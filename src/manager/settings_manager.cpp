/*
 * Runs the settings operations through a dispatch table and traces around them. Reads and level
 * adjustments trace their input, call the table's entry for the manager's type, trace the result
 * and return a copy of it; the apply operations trace the structure and return the entry's profile
 * list as it is. A structure's serid selects the kind, for a task that of the body inside it.
 * ConvertStatistics goes past the table. Nothing is caught here, so exceptions from checks and
 * entries reach the caller.
 */
#include "manager/settings_manager.h"

#include <string_view>

#include "kinds/unsupported_settings_id.h"
#include "manager/settings_manager_trace.h"
#include "manager/statistics/statistics_convert.h"
#include "meta/meta_info.h"
#include "meta/zul_ser_traversal.h"
#include "zul/allocator.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

constexpr zul::types::serid_t kApplicationSettingsId = 0x1d3e35bd;
// What the manager asks the trace-permission service about: the application settings.
constexpr std::uint32_t kApplicationSettingsTraceQuestion = 1;
constexpr int kTaskStructureCheckLine = 372;

constexpr char kConstructor[] = "pex_settings_compatibility::SettingsManager::SettingsManager";
constexpr char kGetSettings[] = "pex_settings_compatibility::SettingsManager::GetSettings";
constexpr char kGetTaskSettings[] = "pex_settings_compatibility::SettingsManager::GetTaskSettings";
constexpr char kApplySettings[] = "pex_settings_compatibility::SettingsManager::ApplySettings";
constexpr char kApplyTaskSettings[] = "pex_settings_compatibility::SettingsManager::ApplyTaskSettings";
constexpr char kAdjustSettingsToLevel[] = "pex_settings_compatibility::SettingsManager::AdjustSettingsToLevel";

ZUL_SHARED_GATE(TaskTypeGate)  // the task operations' check of the manager's type

void CheckTaskType(SettingsType type) {
    ZUL_ASSERT_SHARED(TaskTypeGate(), type == SettingsType::LocalTask || type == SettingsType::GroupTask,
                      "m_type == SettingsType::LocalTask || m_type == SettingsType::GroupTask");
}

// The serid of the kind's structure that a TaskSettings carries in its field "settings" (the
// first single any-structure field when none has that key); 0 when it carries none.
zul::types::serid_t TaskBodySerid(const zul::anydescrptr_t& task) {
    const zul::StructDescriptor* descriptor = task.descriptor();
    if (task.get() == nullptr || descriptor == nullptr || descriptor->fields == nullptr) return 0;
    const zul::FieldDescriptor* chosen = nullptr;
    // The field list has no count; an entry with type 0 ends it.
    for (const zul::FieldDescriptor* field = descriptor->fields; field->type != 0; ++field) {
        // Containers are passed over because the cast at the end reads the field's memory as one
        // any_struct_t, which a container's is not.
        if (!meta::helpers::IsAnyStruct(*field) || (field->flags & zul::field_flags::Container)) continue;
        // The name beats the position: with the fields "extra" and "settings", "extra" is noted
        // first and then replaced, and the search ends.
        if (field->name != nullptr && std::string_view(field->name) == "settings") {
            chosen = field;
            break;
        }
        if (chosen == nullptr) chosen = field;
    }
    if (chosen == nullptr) return 0;
    return reinterpret_cast<const zul::any_struct_t*>(static_cast<const char*>(task.get()) + chosen->offset)
        ->GetSerId();
}

// The caller's own copy, made with the structure's allocator; the dispatch's goes with source.
zul::anydescrptr_t CopyForCaller(zul::anydescrptr_t&& source) {
    zul::anydescrptr_t copy;
    copy.copy(source);
    return copy;
}

// GetSettings alone passes withholdData; the other operations take the default.
void WriteStructure(zul::trace_stream_t& stream, zul::IServiceLocator* serviceLocator,
                    const zul::anydescrptr_t& settings, bool withholdData = false) {
    manager_trace::WriteText(stream, manager_trace::StructureText(serviceLocator, settings, withholdData));
}

}  // namespace

SettingsManager::SettingsManager(zul::IServiceLocator* serviceLocator, SettingsType type)
    : SettingsManager(serviceLocator, type, ConverterDispatchTable()) {}

SettingsManager::SettingsManager(zul::IServiceLocator* serviceLocator, SettingsType type,
                                 const SettingsDispatchTable& dispatch)
    : m_host(serviceLocator), m_type(type), m_dispatch(dispatch) {
    manager_trace::TraceLine(m_host.Tracer(), kConstructor, [&](zul::trace_stream_t& stream) {
        manager_trace::WriteText(stream, "type = ");
        stream << static_cast<std::uint32_t>(m_type);
    });
    // An optional service: its absence (whatever the locator answers) leaves the field empty.
    zul::IServiceLocator* locator = m_host.ServiceLocator();
    if (locator != nullptr) {
        const zul::result_t rc = locator->GetInterface(ITracePermission::kIid, 0, m_tracePermission.put());
        // This put() is called for its effect of emptying the pointer, in case the failed call
        // left something in it. GetSettings takes an empty pointer as a reason to withhold data.
        if (zul::Failed(rc)) m_tracePermission.put();
    }
}

SettingsManager::~SettingsManager() = default;

// The object must come from the class's operator new, because delete gives the memory back through
// the matching operator below. No member may be used after this call.
void SettingsManager::Destroy() noexcept { delete this; }

// Size and alignment have to be the same here and in operator delete, as both are handed to the
// allocator. A null answer becomes zul::bad_alloc, so a new expression never yields null.
void* SettingsManager::operator new(std::size_t size) {
    void* p = zul::detail::HeapAllocate(size, alignof(SettingsManager));
    if (!p) throw zul::bad_alloc();
    return p;
}

void SettingsManager::operator delete(void* p, std::size_t size) noexcept {
    zul::detail::HeapDeallocate(p, size, alignof(SettingsManager));
}

zul::anydescrptr_t SettingsManager::GetSettings(zul::types::serid_t id, ISettingsStorage& storage) {
    zul::IServiceLocator* locator = m_host.ServiceLocator();
    // Traced ahead of the dispatch, so that the id is on record even when the dispatch throws.
    manager_trace::TraceLine(m_host.Tracer(), kGetSettings, [&](zul::trace_stream_t& stream) {
        manager_trace::WriteText(stream, "id: ");
        manager_trace::WriteId(stream, id);
    });
    zul::anydescrptr_t dispatched = m_dispatch.getSettings(m_type, id, locator, storage);
    manager_trace::TraceLine(m_host.Tracer(), kGetSettings, [&](zul::trace_stream_t& stream) {
        // A local read of the application settings shows their data only where the host allows
        // it; every dump hides what may be secret whatever the host says.
        bool withhold = false;
        // Both conditions must hold: the same id read by a manager of another type, or another id
        // read locally, is dumped without withholding.
        if (id == kApplicationSettingsId && m_type == SettingsType::Local) {
            // A missing service counts as a refusal, and testing for it first keeps the call off
            // an empty pointer.
            withhold = m_tracePermission.empty() ||
                       m_tracePermission->IsTraceForbidden(kApplicationSettingsTraceQuestion) != 0;
        }
        WriteStructure(stream, locator, dispatched, withhold);
    });
    // Comes after the trace, which still reads the dispatched structure.
    return CopyForCaller(std::move(dispatched));
}

zul::anydescrptr_t SettingsManager::GetTaskSettings(zul::types::serid_t id, ISettingsStorage& storage,
                                                    const DependentProfile& task,
                                                    const TaskNameProvider& taskNameProvider) {
    zul::IServiceLocator* locator = m_host.ServiceLocator();
    // Comes before the first trace, so a manager of another type is stopped before it writes the
    // id or reaches the dispatch.
    CheckTaskType(m_type);
    manager_trace::TraceLine(m_host.Tracer(), kGetTaskSettings, [&](zul::trace_stream_t& stream) {
        manager_trace::WriteText(stream, "id: ");
        manager_trace::WriteId(stream, id);
    });
    // The entry takes the task before the storage, the reverse of this method's own parameters.
    zul::anydescrptr_t dispatched = m_dispatch.getTaskSettings(m_type, id, locator, task, storage, taskNameProvider);
    manager_trace::TraceLine(m_host.Tracer(), kGetTaskSettings,
                             [&](zul::trace_stream_t& stream) { WriteStructure(stream, locator, dispatched); });
    return CopyForCaller(std::move(dispatched));
}

// The kind is taken from the structure itself, so there is no separate id that could disagree with
// it. The manager's type is not checked here; refusing a type is left to the dispatch.
zul::types::vector_t<DependentProfile> SettingsManager::ApplySettings(const zul::anydescrptr_t& settings,
                                                                      ISettingsStorage& storage) {
    zul::IServiceLocator* locator = m_host.ServiceLocator();
    manager_trace::TraceLine(m_host.Tracer(), kApplySettings,
                             [&](zul::trace_stream_t& stream) { WriteStructure(stream, locator, settings); });
    return m_dispatch.applySettings(m_type, settings.GetSerId(), locator, settings, storage);
}

zul::types::vector_t<DependentProfile> SettingsManager::ApplyTaskSettings(const zul::anydescrptr_t& task,
                                                                          ISettingsStorage& storage) {
    zul::IServiceLocator* locator = m_host.ServiceLocator();
    // Traced before the checks, unlike in GetTaskSettings, so that a structure they refuse is
    // still on record.
    manager_trace::TraceLine(m_host.Tracer(), kApplyTaskSettings,
                             [&](zul::trace_stream_t& stream) { WriteStructure(stream, locator, task); });
    CheckTaskType(m_type);
    // The descriptor is tested first, so a task without one fails before its serid is asked for.
    ZUL_CHECK_AT(kSettingsManagerSourceFile, kTaskStructureCheckLine,
                 task.descriptor() != nullptr && task.GetSerId() == meta::helpers::kTaskSettingsSerid);
    // The task's own serid is the same for each kind, as the check above demands, so only the body
    // can tell the kind. A task without a body goes on with 0 and is left to the dispatch.
    return m_dispatch.applyTaskSettings(m_type, TaskBodySerid(task), locator, task, storage);
}

// The caller's structure is const and stays as it is; the adjusted one is a separate result. Input
// and result are both traced, so the effect of the level can be read from the two dumps.
zul::anydescrptr_t SettingsManager::AdjustSettingsToLevel(const zul::anydescrptr_t& settings,
                                                          ISettingsStorage& storage) {
    zul::IServiceLocator* locator = m_host.ServiceLocator();
    manager_trace::TraceLine(m_host.Tracer(), kAdjustSettingsToLevel,
                             [&](zul::trace_stream_t& stream) { WriteStructure(stream, locator, settings); });
    zul::anydescrptr_t adjusted = m_dispatch.adjustSettingsToLevel(m_type, settings.GetSerId(), locator, settings, storage);
    manager_trace::TraceLine(m_host.Tracer(), kAdjustSettingsToLevel,
                             [&](zul::trace_stream_t& stream) { WriteStructure(stream, locator, adjusted); });
    return CopyForCaller(std::move(adjusted));
}

// Fills the caller's record in place. Neither the manager's type nor the table plays a part, and
// no trace is written at this level.
void SettingsManager::ConvertStatistics(const zul::anydescrptr_t& statistics, cTaskStatistics& record) {
    statistics::Convert(m_host.ServiceLocator(), statistics, record);
}

}  // namespace pex_settings_compatibility
