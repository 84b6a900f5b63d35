#include "converters/tasks/run_program_settings_converter.h"

#include "converters/tasks/response_task_fields.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

namespace {


constexpr char kProfile[] = "RunProgram";
response_task::CheckSites g_sites{"compatibility_layer/sources/lib/converters/run_program_settings_converter"};

}  // namespace

RunProgram::Settings RunProgramSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& r = ReadProfileRecord<ProductRunProgramTask>(storage, kProfile, g_sites.Read());
    Settings out{};
    out.responseId = ReadFlagged(r, r.m_responseId, r.m_responseId);
    // Both sides hold 8-bit text: it passes as it stands, whatever its encoding.
    out.image = ReadFlagged(r, r.m_image, r.m_image);
    out.commandLine = ReadFlagged(r, r.m_commandLine, r.m_commandLine);
    out.workingDirectory = ReadFlagged(r, r.m_workingDirectory, r.m_workingDirectory);
    return out;
}

void RunProgramSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& r = ModifyProfileRecord<ProductRunProgramTask>(storage, kProfile, g_sites.Apply());
    ProductFieldWriter writer(r);
    writer.Write(r.m_responseId, in.responseId.value, in.responseId);
    writer.Write(r.m_image, in.image.value, in.image);
    writer.Write(r.m_commandLine, in.commandLine.value, in.commandLine);
    writer.Write(r.m_workingDirectory, in.workingDirectory.value, in.workingDirectory);
}

}  // namespace pex_settings_compatibility
