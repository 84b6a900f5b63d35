// The facade's task operations: the settings of one task, the task list, the info of one task
// (by task id, task manager id, runtime id or profile name), deleting a task and its statistics.
// Every call builds its own profile record, settings manager and profile store and lets no
// exception out.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/compatibility_result.h"
#include "bridge/task_id_parser.h"
#include "bridge/tessel/string.h"
#include "bridge/tessel/types.h"
#include "bridge/tessel_result.h"
#include "host_contract/task_settings.h"
#include "manager/statistics/statistics_convert.h"
#include "meta/meta_info.h"
#include "meta/zul_struct_to_json.h"
#include "module/facade_call_context.h"
#include "module/facade_exception_ladder.h"
#include "module/facade_trace.h"
#include "module/settings_compatibility_facade_impl.h"
#include "module/source_locations.h"
#include "module/supported_settings.h"
#include "module/task_info.h"
#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

// Adjacent literals join at compile time. The result ends in a space, so a message can follow it
// directly.
#define PEX_FACADE_PREFIX(name) "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::" name "] "
constexpr char kGetTaskSettingsPrefix[] = PEX_FACADE_PREFIX("GetTaskSettings");
constexpr char kApplyTaskSettingsPrefix[] = PEX_FACADE_PREFIX("ApplyTaskSettings");
constexpr char kGetCurrentTaskListPrefix[] = PEX_FACADE_PREFIX("GetCurrentTaskList");
constexpr char kGetTaskInfoPrefix[] = PEX_FACADE_PREFIX("GetTaskInfo");
constexpr char kGetTaskInfoByIdPrefix[] = PEX_FACADE_PREFIX("GetTaskInfoById");
constexpr char kGetTaskInfoByRuntimeIdPrefix[] = PEX_FACADE_PREFIX("GetTaskInfoByRuntimeId");
constexpr char kGetTaskInfoByProfileNamePrefix[] = PEX_FACADE_PREFIX("GetTaskInfoByProfileName");
constexpr char kDeleteTaskPrefix[] = PEX_FACADE_PREFIX("DeleteTask");
constexpr char kGetTaskStatisticsPrefix[] = PEX_FACADE_PREFIX("GetTaskStatistics");
constexpr char kIsSupportedTaskStatisticsPrefix[] = PEX_FACADE_PREFIX("IsSupportedTaskStatistics");
#undef PEX_FACADE_PREFIX

// The task operations take no level from their callers, so both task stores are opened with this
// one.
constexpr std::uint32_t kDefaultLevel = 3;
constexpr char kToJsonPrefix[] = "meta::helpers::ToJson: ";
constexpr char kStatisticsNotValid[] = "statistics is not valid.";
constexpr char kFailedToGetProfileInfo[] = "failed to GetProfileInfo";
// Shared by the three operations that look a task up by the caller's profile name, so their
// failure lines read alike.
constexpr char kProfileInfoByNameExpression[] =
    "ts_zul::TesselErrorToZulResult(m_tm->GetProfileInfo(profileName.c_str(), &profile))";

// A result as the failed-call lines write it: "0x", eight digits and, where the code has a
// text, " (" text ")".
struct TraceResultWithText {
    zul::result_t rc;
};
void TraceWrite(zul::trace_stream_t& s, TraceResultWithText r) {
    const zul::ResultTextView compat = GetCompatibilityResultCodeText(r.rc);
    // A code without a compatibility text falls back to the plain result format. The text is
    // written by its length, so nothing here relies on a terminator.
    if (!compat.length) {
        compat_storage::TraceWrite(s, TraceResult{r.rc});
        return;
    }
    TraceWrite(s, TraceSettingsId{r.rc});
    s << " (";
    s.write_padded("", 0, compat.data, compat.length);
    s << ")";
}
using compat_storage::TraceWrite;

// One level-300 line for a task manager call that failed.
void TraceFailedCall(zul::ITracer* tracer, std::int32_t line, const char* expression, zul::result_t rc,
                     const char* prefix, const char* message) {
    // The pieces follow one another as location, line, expression and outcome, then the result,
    // the method's prefix and the message. The line number is the caller's argument, so it stays
    // the same when the code around the call moves.
    TraceLine(tracer, zul::trace_level::kException, source::kFacade, ":",
              TraceDecimal{static_cast<std::uint64_t>(line)}, "(", expression, "),(", "ZUL_SUCCEEDED(_result)",
              ") failed: ", "result = ", TraceResultWithText{rc}, prefix, message);
}

// Group tasks carry their marker in the profile name; every other task is a local one.
SettingsType TaskSettingsTypeOf(const zul::string8_t& profileName) {
    // ApplyTaskSettings and GetTaskInfo choose the settings type this way. GetTaskSettings does
    // not: it works with the local type whatever the profile name says.
    return IsGroupTaskProfileName(SplitGroupTaskProfileName(profileName)) ? SettingsType::GroupTask
                                                                          : SettingsType::LocalTask;
}

// Lengths are compared first, so "Controls" with its 8 bytes does not match a longer name that
// merely starts with it. The test for n == 0 keeps the data pointer of an empty string away from
// memcmp. b must be a terminated string.
bool SameText(const zul::string8_t& a, const char* b) {
    const std::size_t n = std::char_traits<char>::length(b);
    return a.size() == n && (n == 0 || std::memcmp(a.data(), b, n) == 0);
}
// Compares by size and bytes, so embedded zeros count and case matters.
bool SameBytes(const zul::string8_t& a, const zul::string8_t& b) {
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// A structure as JSON for traces; empty when it cannot be dumped (the reason is traced).
zul::string8_t DumpStructure(zul::IServiceLocator* serviceLocator, zul::ITracer* tracer, std::uint32_t serid,
                             const void* object) {
    // Stays empty if anything below throws. A dump serves the trace alone, so its failure is
    // logged and must not fail the operation that asked for it.
    zul::string8_t text;
    try {
        const zul::StructDescriptor* descriptor = zul::FindStructDescriptor(serviceLocator, serid);
        zul::anydescrptr_t view;
        // Lent for the dump only: without an allocator the pointer neither copies nor frees it.
        view.attach(const_cast<void*>(object), descriptor, nullptr);
        text = meta::helpers::ToJson(serviceLocator, view);
        // Gives the caller's object up before the view is destroyed. When ToJson throws this line
        // is skipped, and then the missing allocator is what keeps the view from freeing an object
        // it does not own.
        view.release();
    } catch (...) {
        zul::TraceCurrentException(tracer, kToJsonPrefix);
        TraceLine(tracer, kExpectedFailureTraceLevel, kToJsonPrefix, "problem meta for iid:", TraceSettingsId{serid});
    }
    return text;
}

// For an object that already carries its descriptor, so no lookup by id is needed.
// GetTaskStatistics dumps its converted statistics through this form, while the TaskInfo dumps use
// the one above.
zul::string8_t DumpStructure(zul::IServiceLocator* serviceLocator, zul::ITracer* tracer,
                             const zul::anydescrptr_t& object) {
    try {
        return meta::helpers::ToJson(serviceLocator, object);
    } catch (...) {
        zul::TraceCurrentException(tracer, kToJsonPrefix);
        return zul::string8_t();
    }
}

// "name(type)" pieces of a task list, in the bracketed form of the list traces.
template <class Tasks>
void TraceTaskList(zul::ITracer* tracer, const char* prefix, const char* title, const Tasks& tasks) {
    // Leaves before any text is built, so a long list costs nothing when detail tracing is off.
    if (!tracer || !zul::IsTraceLevelEnabled(tracer, zul::trace_level::kDetail)) return;
    // Two tasks a and b of types x and y give "[ a(x),b(y) ]"; an empty list gives the two
    // brackets with two spaces between them.
    zul::string8_t list("[ ");
    bool first = true;
    for (const TaskInfo& task : tasks) {
        if (!first) list.append(",");
        first = false;
        list.append(task.name.c_str());
        list.append("(");
        list.append(task.type.c_str());
        list.append(")");
    }
    list.append(" ]");
    TraceLine(tracer, zul::trace_level::kDetail, prefix, title, list);
}

// The tasks of the tree's children in their order: the "Protection" and "Controls" groups stand
// for their children; every other profile counts when it looks like a task the host runs.
void CollectTasks(const cTmProfileTree& tree, std::vector<TaskInfo>& tasks) {
    // Walks depth first and appends to the caller's vector, so the tasks of a group land where the
    // group stood. Children of profiles other than the two groups are not visited.
    for (std::uint32_t i = 0; i < tree.ChildCount(); ++i) {
        const cTmProfileTree* child = tree.Child(i);
        if (!child) continue;
        const cTmProfile& profile = child->m_profile;
        zul::string8_t name;
        tessel::ToString8(name, profile.m_base.m_name);
        // The group profile itself is never listed: the walk goes into it and moves on before the
        // flag tests.
        if (SameText(name, "Protection") || SameText(name, "Controls")) {
            CollectTasks(*child, tasks);
            continue;
        }
        const std::uint32_t flags = TaskProfileFields::Flags(profile);
        // CloudControl is listed by name alone, whatever its fields say. For the others bit 0 of
        // the flags must be set and bit 1 clear: flags of 5 (binary 101) pass, flags of 3 (binary
        // 011) do not. The remaining tests on the second word, the name and the kind must hold as
        // well.
        const bool listed =
            SameText(name, "CloudControl") || (TaskProfileFields::Word2(profile) == 0 && !SameText(name, "Product") &&
                                               (flags & 1u) && !(flags & 2u) && TaskProfileFields::Kind(profile) != 5);
        if (listed) tasks.push_back(MakeTaskInfo(profile, TaskInfoForm::Full));
    }
}

// For each task type: the first supported kind that declares it and how many kinds do.
struct KindOfType {
    std::uint32_t firstId;
    std::uint32_t count;
};
// Orders the map's keys by raw bytes. Two keys are equivalent here exactly when SameBytes calls
// them equal, so the repeat check in KindsByTaskType and the map agree on what one type is.
struct BytesLess {
    bool operator()(const zul::string8_t& a, const zul::string8_t& b) const {
        const std::size_t n = a.size() < b.size() ? a.size() : b.size();
        // The common length decides first and a tie goes to the shorter string: "ab" sorts before
        // "abc", because their first two bytes match and 2 is less than 3. With an empty string n
        // is 0 and memcmp is not called.
        const int order = n ? std::memcmp(a.data(), b.data(), n) : 0;
        return order != 0 ? order < 0 : a.size() < b.size();
    }
};
// If kind A lists type x twice and kind B lists it once, x maps to A's id with a count of 2. The
// first id depends on the order of the supported list, so that order matters to
// GetCurrentTaskList. The keys are copies, so the map does not refer back to the list.
std::map<zul::string8_t, KindOfType, BytesLess> KindsByTaskType(
    const zul::types::vector_t<SupportedSettingsEntry>& supported) {
    std::map<zul::string8_t, KindOfType, BytesLess> kinds;
    for (const SupportedSettingsEntry& entry : supported) {
        // An entry counts once for a type, however many of its profiles declare it.
        std::vector<const zul::string8_t*> seen;
        for (const DependentProfile& profile : entry.dependentProfiles) {
            bool repeated = false;
            for (const zul::string8_t* type : seen) repeated = repeated || SameBytes(*type, profile.type);
            if (repeated) continue;
            // Pointers suffice here because the entry is not changed while seen exists.
            seen.push_back(&profile.type);
            // try_emplace leaves an existing record alone, which keeps the id of the first kind. A
            // new record starts at 0, so the increment below is right for both cases: 1 after the
            // first kind, 2 after the second.
            auto [it, inserted] = kinds.try_emplace(profile.type, KindOfType{entry.id, 0});
            ++it->second.count;
        }
    }
    return kinds;
}

// The answers of the delete table that name their own code: thrown without a report, as they are
// answers of the task manager rather than failed checks.
zul::CheckResultFailedException ExpectedDeleteFailure(std::int32_t line, zul::result_t rc) {
    // The text is passed with its length, and sizeof less one drops the terminator: 17 characters.
    // The exception carries rc, which the handler in DeleteTask turns into the returned code.
    static constexpr char kExpressionFailed[] = "Expression failed";
    return zul::CheckResultFailedException(source::kFacade, line, kExpressionFailed, sizeof kExpressionFailed - 1, rc);
}

// What DeleteProfile2 answers when there was nothing left to delete.
constexpr tERROR kAlreadyDeleted = static_cast<tERROR>(zul::eAlreadyDone);

}  // namespace

// Reads in two stages: a plain profile request shows that the task exists, then a settings manager
// builds the settings through a read-only store. The caller's out is assigned as the last step, so
// a failure on the way leaves it as it was.
zul::result_t SettingsCompatibilityFacadeImpl::GetTaskSettings(const zul::string8_t& taskId, zul::anydescrptr_t& out) {
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kGetTaskSettingsPrefix, "taskId: ", taskId.c_str());
        const task_id_parser parser(taskId);
        // Group tasks included: their settings read as those of a local task.
        compatibility_layer::ThrowIfSettingsNotSupported(parser.settingsId, SettingsType::LocalTask, *this);
        {
            // Only the success of this request matters, as nothing is read from the record. The
            // enclosing block frees it before the manager and the store are built.
            auto profile = std::make_unique<cTmProfile>(kProfileRequestPlain);
            const tERROR raw = m_tm->GetProfileInfo(parser.profileName.c_str(), profile->object());
            // The top bit of a task manager code marks failure, so a code such as 0x00000001
            // passes as success. Whatever the failure was, the caller gets the not-found code.
            if (raw & 0x80000000u) {
                TraceLine(Tracer(), zul::trace_level::kException, source::kFacade, ":", TraceDecimal{536}, "(",
                          "(((tERROR)(m_tm->GetProfileInfo(parser.profileName.c_str(), &profile)) & 0x80000000) == 0)",
                          "),(", "bool", ") failed: ", kGetTaskSettingsPrefix, "result = false");
                return eCompatibilitySpecificNotFound;
            }
        }
        SettingsManagerPtr manager = CreateManager(SettingsType::LocalTask);
        const zul::types::vector_t<SupportedSettingsEntry> supported = manager->GetSupportedSettings();
        const DependentProfile task(parser.profileName, parser.taskType, true);
        // The store admits the dependent profiles of the supported kinds and, beside them, the one
        // task being read. There is no header to give, as nothing is created, and the 0 marks the
        // call as reading.
        auto storage = std::make_unique<LegacySettingsFacade>(ServiceLocator(), SettingsType::LocalTask,
                                                              CollectDependentProfiles(supported), m_tm, task,
                                                              std::nullopt, std::uint8_t{0}, kDefaultLevel);
        // Gives the manager the host's text for a task, looked up by the profile's stored name. It
        // captures this, so it must not outlive the facade.
        const TaskNameProvider taskName = [this](const cTmProfile& profile) {
            zul::string8_t name;
            tessel::ToString8(name, profile.m_base.m_name);
            return m_localizedNames(name);
        };
        zul::anydescrptr_t settings = manager->GetTaskSettings(parser.settingsId, *storage, task, taskName);
        // Store and manager are let go before out is touched, the store first because it was made
        // for this manager's profiles. The settings are held in a local until then.
        storage.reset();
        manager.reset();
        out = std::move(settings);
        return zul::sOk;
    } catch (...) {
        return FacadeExceptionToResult(Tracer(), kGetTaskSettingsPrefix,
                                       {eCompatibilitySpecificNotFound, eNotSupportedOrNotInstalled});
    }
}

// Writes in a fixed order: check the structure, make sure the task exists, apply, save. The inner
// handler undoes what was done once the task is in place and rethrows, and the outer one turns the
// failure into a code.
zul::result_t SettingsCompatibilityFacadeImpl::ApplyTaskSettings(const zul::string8_t& taskId,
                                                                 const zul::anydescrptr_t& settings) {
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kApplyTaskSettingsPrefix, "taskId: ", taskId.c_str(),
                                   ", id:", HexId(settings.GetSerId()).text);
        const task_id_parser parser(taskId);
        // Unlike the reading side, a group task is applied with its own type, which selects the
        // support check, the manager and the store.
        const SettingsType type = TaskSettingsTypeOf(parser.profileName);
        compatibility_layer::ThrowIfSettingsNotSupported(parser.settingsId, type, *this);
        // The header is read from the structure as a task structure: anything else is refused
        // here rather than read as one.
        ZUL_CHECK_AT(source::kFacade, 560, settings.get() != nullptr && settings.GetSerId() == kTaskSettingsSerid);
        const auto& task = *static_cast<const TaskSettings*>(settings.get());
        TraceLine(Tracer(), zul::trace_level::kCall, kApplyTaskSettingsPrefix,
                  "task settings serid: ", TraceSettingsId{task.settings.GetSerId()});

        SettingsManagerPtr manager = CreateManager(type);
        // Two separate copies of the caller's header: one goes to the store, the other creates the
        // task and then names it for the display-name test and the removal.
        const Task::Header storageHeader = task.header;
        const Task::Header ensureHeader = task.header;
        const DependentProfile taskProfile(parser.profileName, parser.taskType, true);
        const zul::types::vector_t<SupportedSettingsEntry> supported = manager->GetSupportedSettings();
        auto storage =
            std::make_unique<LegacySettingsFacade>(ServiceLocator(), type, CollectDependentProfiles(supported), m_tm,
                                                   taskProfile, storageHeader, std::uint8_t{1}, kDefaultLevel);
        // True when the task was there before this call. The answer has to be kept, because after
        // this line the task exists either way and the handler below could not tell which tasks it
        // may remove.
        const bool existed = storage->EnsureTaskExists(ensureHeader);
        try {
            // A task stored without a display name reads as the host's text for it: that text
            // coming back unchanged is no name of the task's own, so the stored name stays empty.
            // A reading access: the apply's own first modification access notes what it writes.
            const bool keepNoDisplayName = existed &&
                                           std::as_const(*storage)[ensureHeader.name].m_base.m_text.empty() &&
                                           task.header.displayName.compare(m_localizedNames(ensureHeader.name)) == 0;
            manager->ApplyTaskSettings(settings, *storage);
            // Must come after the apply, which may have written the display name, and before the
            // save, so that the emptied name is what gets stored. A failed assign throws and takes
            // the same way back as a failed apply.
            if (keepNoDisplayName) {
                ZUL_CHECK_AT(source::kFacade, 561,
                             !tessel::Failed((*storage)[ensureHeader.name].m_base.m_text.assign(u"", tessel::cCP_UNICODE)));
            }
            // The changes are saved explicitly. A throw from here still finds the store in place,
            // so the handler can roll it back.
            storage->SaveChanges();
            storage.reset();
        } catch (...) {
            // Traced before the clean-up, so the cause stands in the log ahead of any failure to
            // remove the task.
            zul::TraceCurrentException(Tracer(), kApplyTaskSettingsPrefix);
            // What the apply wrote before a save (a failed save has put back its own writes).
            if (storage) storage->RollBackUnsaved();
            // The store is dropped before the task is deleted, so it no longer works on a profile
            // that is about to go.
            storage.reset();
            // A task this call created goes again (the save has put back what it wrote into
            // tasks that were there); a removal that fails is said, as the task then stays.
            if (!existed) {
                const tERROR removed = m_tm->DeleteProfile(ensureHeader.name.c_str(), 0);
                // A failed removal is traced but not thrown: the caller should learn why the apply
                // failed, not why the clean-up did.
                if (tessel::Failed(removed))
                    TraceLine(Tracer(), zul::trace_level::kException, kApplyTaskSettingsPrefix,
                              "failed to remove the task ", ensureHeader.name, " it created: ",
                              TraceResult{static_cast<zul::result_t>(removed)});
            }
            // Passes the original exception on to the outer handler, which picks the returned code
            // from it.
            throw;
        }
        return zul::sOk;
    } catch (...) {
        return FacadeExceptionToResult(Tracer(), kApplyTaskSettingsPrefix, {eNotSupportedOrNotInstalled});
    }
}

// Joins two sources: the profile tree tells which tasks there are, and the supported kinds tell
// which settings id belongs to a task's type. A task whose type no kind declares is traced and
// left out.
zul::result_t SettingsCompatibilityFacadeImpl::GetCurrentTaskList(zul::types::vector_t<TaskInfo>& out) {
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kGetCurrentTaskListPrefix);
        std::vector<TaskInfo> tasks;
        {
            // The block releases the whole tree once the tasks have been copied out of it.
            auto tree = std::make_unique<cTmProfileTree>();
            ReadProfileTree(*tree, 626);
            CollectTasks(*tree, tasks);
        }
        TraceTaskList(Tracer(), kGetCurrentTaskListPrefix, "Tasks list from TM: ", tasks);

        // The manager is a temporary that ends with this statement; just its list is kept. The
        // local type is used for the whole list.
        const zul::types::vector_t<SupportedSettingsEntry> supported =
            CreateManager(SettingsType::LocalTask)->GetSupportedSettings();
        const auto kinds = KindsByTaskType(supported);
        // Built apart and appended at the end, so a failure leaves the caller's list as it was.
        std::vector<TaskInfo> listed;
        for (TaskInfo& task : tasks) {
            const auto kind = kinds.find(task.type);
            if (kind == kinds.end()) {
                TraceLine(Tracer(), zul::trace_level::kException, kGetCurrentTaskListPrefix,
                          "Unsupported task: ", task.name, "@", task.type);
                continue;
            }
            // More than one kind for a type would make the settings id ambiguous. The id taken
            // below is that of the first kind in the supported list.
            ZUL_ASSERT_TEXT(kind->second.count == 1,
                            "std::count_if(supportedSettings.begin(), supportedSettings.end(), finder) == 1");
            task.settingsId = kind->second.firstId;
            listed.push_back(std::move(task));
        }
        // New tasks are added after what the caller's list already holds: with 2 entries there and
        // 3 found, room is made for 5. The trace below then shows all 5, not just the new ones.
        out.reserve(out.size() + listed.size());
        for (TaskInfo& task : listed) out.push_back(std::move(task));
        TraceTaskList(Tracer(), kGetCurrentTaskListPrefix, "Tasks list: ", out);
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(Tracer(), kGetCurrentTaskListPrefix);
    }
}

// The id is parsed and checked for support before the task manager is asked, so an unsupported
// kind fails with its own code even if no such task exists.
zul::result_t SettingsCompatibilityFacadeImpl::GetTaskInfo(const zul::string8_t& taskId, TaskInfo& out,
                                                           bool withProgress) {
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kGetTaskInfoPrefix, "taskId: ", taskId.c_str(),
                                   ", withProgress: ", withProgress ? "1" : "0");
        const task_id_parser parser(taskId);
        compatibility_layer::ThrowIfSettingsNotSupported(parser.settingsId, TaskSettingsTypeOf(parser.profileName),
                                                         *this);
        // The constructor argument decides what the task manager is asked to fill in, so it has to
        // be chosen before the request.
        auto profile = std::make_unique<cTmProfile>(withProgress ? kProfileRequestWithProgress : kProfileRequestPlain);
        const zul::result_t rc =
            ts_zul::TesselErrorToZulResult(m_tm->GetProfileInfo(parser.profileName.c_str(), profile->object()));
        // The real code appears in the trace line alone; the caller gets the not-found code for
        // each kind of failure.
        if (zul::Failed(rc)) {
            TraceFailedCall(
                Tracer(), 675,
                "ts_zul::TesselErrorToZulResult(m_tm->GetProfileInfo(parser.profileName.c_str(), &profile))", rc,
                kGetTaskInfoPrefix, kFailedToGetProfileInfo);
            return eCompatibilitySpecificNotFound;
        }
        TaskInfo info = MakeTaskInfo(*profile, TaskInfoForm::Full);
        // The settings id comes from the parsed task id, not from the profile record.
        info.settingsId = parser.settingsId;
        out = std::move(info);
        // The level is tested first because the JSON dump is built before TraceLine is entered and
        // would otherwise be paid for with tracing off.
        if (Tracer() && zul::IsTraceLevelEnabled(Tracer(), zul::trace_level::kCall))
            TraceLine(Tracer(), zul::trace_level::kCall, kGetTaskInfoPrefix, "task info ",
                      DumpStructure(ServiceLocator(), Tracer(), kTaskInfoSerid, &out));
        return zul::sOk;
    } catch (...) {
        return FacadeExceptionToResult(Tracer(), kGetTaskInfoPrefix,
                                       {eCompatibilitySpecificNotFound, eNotSupportedOrNotInstalled});
    }
}

// Looks the task up by number, so there is no task id to parse and no support check, and this
// method adds no settings id of its own to the result.
zul::result_t SettingsCompatibilityFacadeImpl::GetTaskInfoById(std::int32_t taskManagerId, TaskInfo& out) {
    zul::ScopeTracer scope;
    try {
        // The longest value, -2147483648, takes 11 characters and a terminator, 12 of the 16
        // bytes.
        char id[16];
        std::snprintf(id, sizeof id, "%d", static_cast<int>(taskManagerId));
        compat_storage::BeginScope(scope, Tracer(), kGetTaskInfoByIdPrefix, "taskId: ", id);
        auto profile = std::make_unique<cTmProfile>(kProfileRequestWithProgress);
        // The cast keeps the bits: -1 is asked for as 4294967295.
        const zul::result_t rc = ts_zul::TesselErrorToZulResult(
            m_tm->GetTaskInfo(static_cast<std::uint32_t>(taskManagerId), profile->object()));
        if (zul::Failed(rc)) {
            TraceFailedCall(Tracer(), 694, "ts_zul::TesselErrorToZulResult(m_tm->GetTaskInfo(taskId, &profile))", rc,
                            kGetTaskInfoByIdPrefix, "failed to GetTaskInfo");
            return eCompatibilitySpecificNotFound;
        }
        out = MakeTaskInfo(*profile, TaskInfoForm::Full);
        if (Tracer() && zul::IsTraceLevelEnabled(Tracer(), zul::trace_level::kCall))
            TraceLine(Tracer(), zul::trace_level::kCall, kGetTaskInfoByIdPrefix, "task info ",
                      DumpStructure(ServiceLocator(), Tracer(), kTaskInfoSerid, &out));
        return zul::sOk;
    } catch (...) {
        return FacadeExceptionToResult(Tracer(), kGetTaskInfoByIdPrefix,
                                       {eCompatibilitySpecificNotFound, eNotSupportedOrNotInstalled});
    }
}

// Makes the same request as GetTaskInfoById but also demands statistics: a task without them fails
// the call instead of returning its info alone.
zul::result_t SettingsCompatibilityFacadeImpl::GetTaskInfoByRuntimeId(std::int32_t taskManagerId, TaskInfo& out,
                                                                      zul::anydescrptr_t& statistics) {
    zul::ScopeTracer scope;
    try {
        char id[16];
        std::snprintf(id, sizeof id, "%d", static_cast<int>(taskManagerId));
        compat_storage::BeginScope(scope, Tracer(), kGetTaskInfoByRuntimeIdPrefix, "taskId: ", id);
        auto profile = std::make_unique<cTmProfile>(kProfileRequestWithProgress);
        const zul::result_t rc = ts_zul::TesselErrorToZulResult(
            m_tm->GetTaskInfo(static_cast<std::uint32_t>(taskManagerId), profile->object()));
        if (zul::Failed(rc)) {
            TraceFailedCall(Tracer(), 712, "ts_zul::TesselErrorToZulResult(m_tm->GetTaskInfo(taskId, &profile))", rc,
                            kGetTaskInfoByRuntimeIdPrefix, "failed to GetTaskInfo");
            return eCompatibilitySpecificNotFound;
        }
        const cTaskStatistics* record = TaskProfileFields::Statistics(*profile);
        ZUL_CHECK_AT(source::kFacade, 716, record != nullptr) << kGetTaskInfoByRuntimeIdPrefix << kStatisticsNotValid;
        // The record belongs to the profile, so it is converted while the profile is alive. Both
        // results are finished in locals before either output is assigned, so a failed conversion
        // changes neither.
        zul::anydescrptr_t converted = statistics::Convert(ServiceLocator(), *record);
        TaskInfo info = MakeTaskInfo(*profile, TaskInfoForm::Full);
        statistics = std::move(converted);
        out = std::move(info);
        if (Tracer() && zul::IsTraceLevelEnabled(Tracer(), zul::trace_level::kCall))
            TraceLine(Tracer(), zul::trace_level::kCall, kGetTaskInfoByRuntimeIdPrefix,
                      "taskInfo: ", DumpStructure(ServiceLocator(), Tracer(), kTaskInfoSerid, &out));
        return zul::sOk;
    } catch (...) {
        return FacadeExceptionToResult(Tracer(), kGetTaskInfoByRuntimeIdPrefix,
                                       {eCompatibilitySpecificNotFound, eNotSupportedOrNotInstalled});
    }
}

// Takes a profile name as it stands, without parsing it or checking support.
zul::result_t SettingsCompatibilityFacadeImpl::GetTaskInfoByProfileName(const zul::string8_t& profileName,
                                                                        TaskInfo& out) {
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kGetTaskInfoByProfileNamePrefix,
                                   "profileName: ", profileName.c_str());
        auto profile = std::make_unique<cTmProfile>(kProfileRequestPlain);
        const zul::result_t rc =
            ts_zul::TesselErrorToZulResult(m_tm->GetProfileInfo(profileName.c_str(), profile->object()));
        if (zul::Failed(rc)) {
            TraceFailedCall(Tracer(), 734, kProfileInfoByNameExpression, rc, kGetTaskInfoByProfileNamePrefix,
                            kFailedToGetProfileInfo);
            // Passes on the task manager's converted code, where the other lookups answer not
            // found. A caller can therefore tell a missing profile from other failures here.
            return rc;
        }
        // Uses the basic form, while the other lookups ask for the full one.
        out = MakeTaskInfo(*profile, TaskInfoForm::Basic);
        if (Tracer() && zul::IsTraceLevelEnabled(Tracer(), zul::trace_level::kCall))
            TraceLine(Tracer(), zul::trace_level::kCall, kGetTaskInfoByProfileNamePrefix, "task info ",
                      DumpStructure(ServiceLocator(), Tracer(), kTaskInfoSerid, &out));
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(Tracer(), kGetTaskInfoByProfileNamePrefix);
    }
}

// Sorts the task manager's answer into done, two expected refusals, unusual success and real
// failure. The order matters: the specific codes are tested raw, before the conversion that
// handles the rest.
zul::result_t SettingsCompatibilityFacadeImpl::DeleteTask(const zul::string8_t& taskId) {
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kDeleteTaskPrefix, "taskId: ", taskId.c_str());
        const task_id_parser parser(taskId);
        // Refers into parser, which stays alive to the end of the try block, so the messages below
        // can use it.
        const zul::string8_t& name = parser.profileName;
        const tERROR raw = m_tm->DeleteProfile2(name.c_str(), 0);
        // Deleting a task that is already gone counts as success, so repeating the call does no
        // harm when the task manager gives that answer.
        if (raw == tessel::errOK || raw == kAlreadyDeleted) return zul::sOk;
        // Compared before conversion so that the caller gets the compatibility code for a missing
        // task rather than the general one.
        if (raw == tessel::errNOT_FOUND) {
            throw ExpectedDeleteFailure(761, eCompatibilitySpecificNotFound)
                << kDeleteTaskPrefix << "not found " << name.c_str();
        }
        if (raw == tessel::errOBJECT_NOT_DERIVED) {
            throw ExpectedDeleteFailure(764, eOperationNotCompatible)
                << kDeleteTaskPrefix << "operation not compatible for " << name.c_str();
        }
        const zul::result_t rc = ts_zul::TesselErrorToZulResult(raw);
        // A success code other than the two accepted above still means the task was deleted. It is
        // traced at the expected-failure level, with its raw value, and reported as plain success.
        if (zul::Succeeded(rc)) {
            TraceLine(Tracer(), kExpectedFailureTraceLevel, kDeleteTaskPrefix, " DeleteProfile2(", name,
                      ") returned uncommon result ", TraceResultWithText{raw});
            return zul::sOk;
        }
        ZUL_CHECK_RESULT_AT(source::kFacade, 767, rc)
            << kDeleteTaskPrefix << " failed DeleteProfile2(" << name.c_str() << ")";
        return rc;  // not reached: the check throws for every failure
    } catch (...) {
        return zul::TraceCurrentException(Tracer(), kDeleteTaskPrefix);
    }
}

// Works from a profile name like GetTaskInfoByProfileName, but a failed request answers not found
// rather than the converted code.
zul::result_t SettingsCompatibilityFacadeImpl::GetTaskStatistics(const zul::string8_t& profileName,
                                                                 zul::anydescrptr_t& out) {
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kGetTaskStatisticsPrefix, "profileName: ", profileName.c_str());
        // As in the other two methods that read statistics, the profile is requested with
        // progress.
        auto profile = std::make_unique<cTmProfile>(kProfileRequestWithProgress);
        const zul::result_t rc =
            ts_zul::TesselErrorToZulResult(m_tm->GetProfileInfo(profileName.c_str(), profile->object()));
        if (zul::Failed(rc)) {
            TraceFailedCall(Tracer(), 785, kProfileInfoByNameExpression, rc, kGetTaskStatisticsPrefix,
                            kFailedToGetProfileInfo);
            return eCompatibilitySpecificNotFound;
        }
        const cTaskStatistics* record = TaskProfileFields::Statistics(*profile);
        // A profile without statistics is a failure here. IsSupportedTaskStatistics answers the
        // same case with false and success, so a caller can ask it first.
        ZUL_CHECK_AT(source::kFacade, 788, record != nullptr) << kGetTaskStatisticsPrefix << kStatisticsNotValid;
        // Conversion finishes before the assignment, so if it throws, out keeps its earlier value.
        out = statistics::Convert(ServiceLocator(), *record);
        if (Tracer() && zul::IsTraceLevelEnabled(Tracer(), zul::trace_level::kCall))
            TraceLine(Tracer(), zul::trace_level::kCall, kGetTaskStatisticsPrefix,
                      "statistic info: ", DumpStructure(ServiceLocator(), Tracer(), out));
        return zul::sOk;
    } catch (...) {
        return FacadeExceptionToResult(Tracer(), kGetTaskStatisticsPrefix, {eCompatibilitySpecificNotFound});
    }
}

// Success means the question was answered, not that statistics exist: the answer is in out. When
// the profile request fails, out is not written, so the result has to be checked before out is
// read.
zul::result_t SettingsCompatibilityFacadeImpl::IsSupportedTaskStatistics(const zul::string8_t& profileName, bool* out) {
    zul::ScopeTracer scope;
    try {
        compat_storage::BeginScope(scope, Tracer(), kIsSupportedTaskStatisticsPrefix,
                                   "profileName: ", profileName.c_str());
        // Nowhere to answer: refused before the task manager is asked.
        ZUL_CHECK_RESULT_AT(source::kFacade, 805, out != nullptr ? zul::sOk : zul::eInvalidArgument);
        // Has to be the same kind of request as GetTaskStatistics makes, or the two could disagree
        // about one profile.
        auto profile = std::make_unique<cTmProfile>(kProfileRequestWithProgress);
        const zul::result_t rc =
            ts_zul::TesselErrorToZulResult(m_tm->GetProfileInfo(profileName.c_str(), profile->object()));
        if (zul::Failed(rc)) {
            TraceFailedCall(Tracer(), 807, kProfileInfoByNameExpression, rc, kIsSupportedTaskStatisticsPrefix,
                            kFailedToGetProfileInfo);
            return eCompatibilitySpecificNotFound;
        }
        *out = TaskProfileFields::Statistics(*profile) != nullptr;
        return zul::sOk;
    } catch (...) {
        // Not found is the one expected code here, so the null output refused above is traced at
        // the exception level.
        return FacadeExceptionToResult(Tracer(), kIsSupportedTaskStatisticsPrefix, {eCompatibilitySpecificNotFound});
    }
}

}  // namespace pex_settings_compatibility
