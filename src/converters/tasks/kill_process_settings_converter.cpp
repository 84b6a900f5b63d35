#include "converters/tasks/kill_process_settings_converter.h"

#include "converters/tasks/response_task_fields.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

namespace {


constexpr char kProfile[] = "KillProcess";
response_task::CheckSites g_sites{"compatibility_layer/sources/lib/converters/kill_process_settings_converter"};
zul::detail::ReportGate g_readPidGate;
zul::detail::ReportGate g_applyPidGate;

constexpr std::uint64_t kLargestProcessId = 0xFFFFFFFFu;

}  // namespace

KillProcess::Settings KillProcessSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& r = ReadProfileRecord<ProductKillProcessTask>(storage, kProfile, g_sites.Read());
    Settings out{};
    out.responseId = ReadFlagged(r, r.m_responseId, r.m_responseId);
    out.image = response_task::ReadFileIdentity<KillProcess::FileId>(r.m_image, g_sites);
    out.caseSensitive = ReadFlagged(r, r.m_caseSensitive, bool_t::FromByte(r.m_caseSensitive));
    if (r.m_processId > kLargestProcessId) throw zul::detail::CheckFailed(g_readPidGate, g_sites.sourceFile, 0);
    // The low 32 bits: 0xFFFFFFFF reads as -1.
    out.pid = ReadFlagged(r, r.m_processId, static_cast<std::int32_t>(static_cast<std::uint32_t>(r.m_processId)));
    return out;
}

void KillProcessSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& r = ModifyProfileRecord<ProductKillProcessTask>(storage, kProfile, g_sites.Apply());
    // A negative id widened with its sign would be a number above 0xFFFFFFFF, which reading
    // refuses: the task would become unreadable.
    if (in.pid.value < 0) throw zul::detail::CheckFailed(g_applyPidGate, g_sites.sourceFile, 0);
    ProductFieldWriter writer(r);
    writer.Write(r.m_responseId, in.responseId.value, in.responseId);
    r.m_image = response_task::ApplyFileIdentity(in.image, g_sites, &r.m_image);
    writer.Write(r.m_caseSensitive, in.caseSensitive.value.Byte(), in.caseSensitive);
    writer.Write(r.m_processId, static_cast<std::uint64_t>(in.pid.value), in.pid);
}

}  // namespace pex_settings_compatibility
