/*
 * Converts run-program tasks through one table that pairs each settings member with its record
 * member. Reading and applying both walk that table, so a row added there takes effect in both
 * directions and the two cannot drift apart.
 */
#include "converters/tasks/run_program_settings_converter.h"

#include "converters/common/field_rows.h"
#include "converters/tasks/response_task_fields.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kProfile[] = "RunProgram";
// Holds a separate gate for the record check of each direction; Read() and Apply() pick the
// matching one.
response_task::CheckSites g_sites{"compatibility_layer/sources/lib/converters/run_program_settings_converter"};

// Both sides hold 8-bit text: it passes as it stands, whatever its encoding.
constexpr FieldRows kRows{
    CopyRow{&RunProgram::Settings::responseId, &ProductRunProgramTask::m_responseId},
    CopyRow{&RunProgram::Settings::image, &ProductRunProgramTask::m_image},
    CopyRow{&RunProgram::Settings::commandLine, &ProductRunProgramTask::m_commandLine},
    CopyRow{&RunProgram::Settings::workingDirectory, &ProductRunProgramTask::m_workingDirectory},
};

}  // namespace

RunProgram::Settings RunProgramSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& r = ReadProfileRecord<ProductRunProgramTask>(storage, kProfile, g_sites.Read());
    Settings out{};
    ReadRows(kRows, RecordFields(r), out);
    return out;
}

void RunProgramSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    // This is a reference to the record in the storage, so the rows change it in place and no
    // write back follows.
    auto& r = ModifyProfileRecord<ProductRunProgramTask>(storage, kProfile, g_sites.Apply());
    ApplyRows(kRows, in, RecordFieldsToWrite(r));
}

}  // namespace pex_settings_compatibility
