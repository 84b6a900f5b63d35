/*
 * Converts quarantine-file tasks by handing both directions to the shared file-list templates,
 * instantiated here for this kind's settings. Only the profile name and the failure sites are this
 * kind's own, so a change to how the fields map belongs in those templates.
 */
#include "converters/tasks/quarantine_file_settings_converter.h"

#include "converters/tasks/file_list_task.h"
#include "schema/gen/schema/response_tasks.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::QuarantineFile::InitiatorType,
                   "pex_settings_compatibility::QuarantineFile::InitiatorType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::QuarantineFile::ObjectAddedBy,
                   "pex_settings_compatibility::QuarantineFile::ObjectAddedBy");

namespace pex_settings_compatibility {

namespace {

constexpr char kProfile[] = "QuarantineFile";
// Both directions and all instances share these gates. The object cannot be copied, so the
// templates must take it by reference.
response_task::CheckSites g_sites{"compatibility_layer/sources/lib/converters/quarantine_file_settings_converter"};

}  // namespace

QuarantineFile::Settings QuarantineFileSettingsConverter::GetSettings(ISettingsStorage& storage) {
    return response_task::ReadFileListTask<Settings>(storage, kProfile, g_sites);
}

void QuarantineFileSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    response_task::ApplyFileListTask(in, storage, kProfile, g_sites);
}

}  // namespace pex_settings_compatibility
