/*
 * Binds the shared file-list task code to the "GetFile" profile; read and apply pass the same
 * profile name and check sites, so an apply writes the record that a read shows.
 */
#include "converters/tasks/get_file_settings_converter.h"

#include "converters/tasks/file_list_task.h"
#include "schema/gen/schema/response_tasks.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::GetFile::InitiatorType,
                   "pex_settings_compatibility::GetFile::InitiatorType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::GetFile::ObjectAddedBy,
                   "pex_settings_compatibility::GetFile::ObjectAddedBy");

namespace pex_settings_compatibility {

namespace {

constexpr char kProfile[] = "GetFile";
response_task::CheckSites g_sites{"compatibility_layer/sources/lib/converters/get_file_settings_converter"};

}  // namespace

GetFile::Settings GetFileSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // Settings is named here because no argument carries it; the apply call deduces it from its
    // input.
    return response_task::ReadFileListTask<Settings>(storage, kProfile, g_sites);
}

void GetFileSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    response_task::ApplyFileListTask(in, storage, kProfile, g_sites);
}

}  // namespace pex_settings_compatibility
