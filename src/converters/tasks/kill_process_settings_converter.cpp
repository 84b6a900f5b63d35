#include "converters/tasks/kill_process_settings_converter.h"

#include "converters/common/field_rows.h"
#include "converters/tasks/response_task_fields.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kProfile[] = "KillProcess";
response_task::CheckSites g_sites{"compatibility_layer/sources/lib/converters/kill_process_settings_converter"};
zul::detail::ReportGate g_readPidGate;
zul::detail::ReportGate g_applyPidGate;

constexpr std::uint64_t kLargestProcessId = 0xFFFFFFFFu;

// The image identity is code beside the rows, and so are the range checks of the process id.
// The id reads as its low 32 bits (0xFFFFFFFF reads as -1).
constexpr FieldRows kRows{
    CopyRow{&KillProcess::Settings::responseId, &ProductKillProcessTask::m_responseId},
    StoredByteRow{&KillProcess::Settings::caseSensitive, &ProductKillProcessTask::m_caseSensitive},
    NumberRow{&KillProcess::Settings::pid, &ProductKillProcessTask::m_processId},
};

}  // namespace

KillProcess::Settings KillProcessSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& r = ReadProfileRecord<ProductKillProcessTask>(storage, kProfile, g_sites.Read());
    Settings out{};
    ReadRows(kRows, RecordFields(r), out);
    out.image = response_task::ReadFileIdentity<KillProcess::FileId>(r.m_image, g_sites);
    if (r.m_processId > kLargestProcessId) throw zul::detail::CheckFailed(g_readPidGate, g_sites.sourceFile, 0);
    return out;
}

void KillProcessSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& r = ModifyProfileRecord<ProductKillProcessTask>(storage, kProfile, g_sites.Apply());
    // A negative id widened with its sign would be a number above 0xFFFFFFFF, which reading
    // refuses: the task would become unreadable.
    if (in.pid.value < 0) throw zul::detail::CheckFailed(g_applyPidGate, g_sites.sourceFile, 0);
    ApplyRows(kRows, in, RecordFieldsToWrite(r));
    r.m_image = response_task::ApplyFileIdentity(in.image, TextField(r, &r.m_image), g_sites, &r.m_image);
}

}  // namespace pex_settings_compatibility
