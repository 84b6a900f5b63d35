/*
 * Keeps schedule settings in a map by task name and serves reads and updates of them through
 * reference-counted objects. GetSchedulerAccess gives out the scheduler, FindTask gives a
 * ScheduledTask for one name, and that object passes its calls back to Read and Update, where the
 * map is looked up again. An update runs the caller's modifier on a copy, outside the mutex, and
 * stores the copy if it holds no refused condition. The descriptors of the conditions are built
 * here too and registered separately.
 */
#include "host/scheduler/zul_scheduler.h"

#include <algorithm>
#include <utility>

#include "meta/container_accessor.h"
#include "schema/typed_operations.h"
#include "host_contract/schedule_user_data_descriptor.h"

namespace host {

namespace pc = pex_settings_compatibility;
namespace cs = pex_settings_compatibility::condition_serid;

namespace {

// Holds a name and a reference to the scheduler, not the settings, so it sees later changes to the
// task. The reference keeps the scheduler alive as long as this object. Once Replace has dropped
// the name, Read and Update no longer find it.
class ScheduledTask final : public RefCounted<pc::IScheduledTask> {
public:
    ScheduledTask(Scheduler* scheduler, std::string name) : m_scheduler(scheduler), m_name(std::move(name)) {
        m_scheduler->AddRef();
    }
    ~ScheduledTask() override { m_scheduler->Release(); }

    zul::result_t RequestConfigurationUpdate(zul::IObject** outRecord, std::uint32_t kind,
                                             pc::IZulScheduleModifier* modifier, std::uint32_t) override {
        // Cleared before the checks, so the caller finds null after a failure as well.
        if (outRecord) *outRecord = nullptr;
        if (kind != pc::kSchedulerConfigurationKind || !modifier) return zul::eInvalidArgument;
        return m_scheduler->Update(m_name, modifier);
    }
    zul::result_t ReadConfiguration(std::uint32_t kind, pc::TaskSchedulerConfiguration* out, void*,
                                    std::uint32_t) override {
        if (kind != pc::kSchedulerConfigurationKind || !out) return zul::eInvalidArgument;
        return m_scheduler->Read(m_name, out);
    }

private:
    Scheduler* m_scheduler;
    std::string m_name;
};

template <class T>
using Operations = pc::schema_detail::TypedObjectOperations<T>;

const zul::FieldDescriptor kNoFields[] = {zul::kEndField};
// The conditions are themselves any-structures, so they are described as a vector of those,
// reached through the container accessor.
const zul::FieldDescriptor kAllOfFields[] = {
    {zul::field_type::AnyStruct, 0, "conditions", zul::field_flags::KindAnyStructVector,
     static_cast<std::uint32_t>(offsetof(pc::AllOfCondition, conditions)), 32, 0, 0,
     &zul::meta::kContainerAccessor<zul::any_struct_t>, 0},
    zul::kEndField,
};

// Makes two constants per condition: OnceCondition gives kOpsOnceCondition and
// kDescriptorOnceCondition, the latter with the name "scheduler::OnceCondition".
#define HOST_CONDITION(T, FIELDS)      \
    const Operations<pc::T> kOps##T{}; \
    const zul::StructDescriptor kDescriptor##T{cs::T, "scheduler::" #T, sizeof(pc::T), FIELDS, &kOps##T};

HOST_CONDITION(AllOfCondition, kAllOfFields)
HOST_CONDITION(PeriodicCondition, kNoFields)
HOST_CONDITION(OnceCondition, kNoFields)
HOST_CONDITION(DailyCondition, kNoFields)
HOST_CONDITION(WeeklyCondition, kNoFields)
HOST_CONDITION(MonthlyCondition, kNoFields)
HOST_CONDITION(StartedUpCondition, kNoFields)
HOST_CONDITION(InternetCondition, kNoFields)
HOST_CONDITION(ExtFlagCondition, kNoFields)
HOST_CONDITION(TrailingCondition, kNoFields)
HOST_CONDITION(WorkingTimeoutLimit, kNoFields)
#undef HOST_CONDITION

}  // namespace

// A name already present gets the new settings in place of the old.
void Scheduler::AddTask(const std::string& name, const pc::ZulScheduleSettings& settings) {
    std::lock_guard lock(m_mutex);
    m_tasks[name] = settings;
}

std::optional<pc::ZulScheduleSettings> Scheduler::Settings(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_tasks.find(name);
    if (it == m_tasks.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, pc::ZulScheduleSettings> Scheduler::Tasks() const {
    std::lock_guard lock(m_mutex);
    return m_tasks;
}

void Scheduler::Replace(std::map<std::string, pc::ZulScheduleSettings> tasks) {
    std::lock_guard lock(m_mutex);
    m_tasks = std::move(tasks);
}

std::uint32_t Scheduler::UpdateCount() const {
    std::lock_guard lock(m_mutex);
    return m_updates;
}

// An injected failure is answered before the lookup, and *out is written only on success. The new
// object's count of 1 belongs to the caller, who must release it.
zul::result_t Scheduler::FindTask(const char* profileName, pc::IScheduledTask** out) {
    if (!profileName || !out) return zul::eInvalidArgument;
    {
        std::lock_guard lock(m_mutex);
        if (m_failFind) return m_failFind;
        if (m_tasks.find(profileName) == m_tasks.end()) return zul::eNotFound;
    }
    *out = new ScheduledTask(this, profileName);
    return zul::sOk;
}

zul::result_t Scheduler::Read(const std::string& name, pc::TaskSchedulerConfiguration* out) {
    std::lock_guard lock(m_mutex);
    if (m_failRead) return m_failRead;
    const auto it = m_tasks.find(name);
    if (it == m_tasks.end()) return zul::eNotFound;
    out->settings = it->second;
    return zul::sOk;
}

// The caller holds m_mutex. An empty condition is not refused, and a group is refused for an
// element at any depth: with WeeklyCondition refused, an AllOfCondition whose inner AllOfCondition
// holds a weekly one is refused too.
bool Scheduler::Refuses(const zul::anydescrptr_t& condition) const {
    if (condition.empty()) return false;
    if (std::find(m_refused.begin(), m_refused.end(), condition.GetSerId()) != m_refused.end()) return true;
    if (condition.GetSerId() == cs::AllOfCondition) {
        for (const auto& element : static_cast<const pc::AllOfCondition*>(condition.get())->conditions)
            if (Refuses(element)) return true;
    }
    return false;
}

zul::result_t Scheduler::Update(const std::string& name, pc::IZulScheduleModifier* modifier) {
    // The modifier fills a copy; the task takes it only when the scheduler accepts it.
    pc::TaskSchedulerConfiguration configuration;
    zul::result_t rc = zul::sOk;
    {
        std::lock_guard lock(m_mutex);
        // Counts attempts, including those for unknown tasks and those that fail.
        ++m_updates;
        const auto it = m_tasks.find(name);
        if (it == m_tasks.end()) return zul::eNotFound;
        if (m_failUpdate) rc = m_failUpdate;
        configuration.settings = it->second;
    }
    // An injected failure skips the modifier's change but still reaches the completion call below.
    if (rc == zul::sOk) {
        // Called without the lock: one thread cannot lock a std::mutex twice, so a modifier that
        // calls back into the scheduler would otherwise block itself.
        modifier->UpdateTaskConfiguration(pc::kSchedulerConfigurationKind, configuration);
        std::lock_guard lock(m_mutex);
        if (Refuses(configuration.settings.condition)) {
            rc = kRefusedCondition;
        } else {
            m_tasks[name] = configuration.settings;
        }
    }
    // Comes after the settings are stored and outside the lock, so a modifier that reads the task
    // from here can see the new ones.
    modifier->ConfigurationUpdateRequestCompleted(rc);
    return rc;
}

// The caller gets a reference of its own and must release it. The manager takes none for itself,
// so the scheduler has to outlive it. An injected failure is answered before the test for a
// missing scheduler.
tERROR SchedulerTaskManager::GetSchedulerAccess(void** out) {
    if (!out) return 0x80000046u;
    if (m_fail) return m_fail;
    if (!m_scheduler) return 0x8000004cu;
    m_scheduler->AddRef();
    *out = static_cast<pc::ISchedulerAccess*>(m_scheduler);
    return 0;
}

zul::result_t TaskOptionService::SetTaskOption(const char* profileName, const bool* flag) {
    std::lock_guard lock(m_mutex);
    // Recorded before the answer, so calls that fail are listed too. A null flag is kept as
    // nullopt, apart from an explicit false; a null name becomes an empty text.
    m_calls.push_back({profileName ? profileName : "", flag ? std::optional<bool>(*flag) : std::nullopt});
    return m_fail;
}

std::vector<TaskOptionService::Call> TaskOptionService::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// A new condition needs both its HOST_CONDITION line and an entry in this list.
void RegisterSchedulerDescriptors(MetaInfoProvider& provider) {
    for (const zul::StructDescriptor* d :
         {&kDescriptorAllOfCondition, &kDescriptorPeriodicCondition, &kDescriptorOnceCondition,
          &kDescriptorDailyCondition, &kDescriptorWeeklyCondition, &kDescriptorMonthlyCondition,
          &kDescriptorStartedUpCondition, &kDescriptorInternetCondition, &kDescriptorExtFlagCondition,
          &kDescriptorTrailingCondition, &kDescriptorWorkingTimeoutLimit, &pc::kScheduleUserDataDescriptor})
        provider.Register(d);
}

}  // namespace host
