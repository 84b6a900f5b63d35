/*
 * Copies a file deletion task between the compatible structure and the product record
 * "DeleteFile". Both directions run the one row table for the response id and the two switches,
 * then handle the file identity through its own helper, with the same check sites throughout.
 */
#include "converters/tasks/delete_file_settings_converter.h"

#include "converters/common/field_rows.h"
#include "converters/tasks/response_task_fields.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kProfile[] = "DeleteFile";
response_task::CheckSites g_sites{"compatibility_layer/sources/lib/converters/delete_file_settings_converter"};

// The file identity is code beside the rows: a path and hashes built into one product structure.
// The switches are one-byte values copied as they stand.
constexpr FieldRows kRows{
    CopyRow{&DeleteFile::Settings::responseId, &ProductDeleteFileTask::m_responseId},
    StoredByteRow{&DeleteFile::Settings::forceDelete, &ProductDeleteFileTask::m_forceDelete},
    StoredByteRow{&DeleteFile::Settings::searchInSubfolders, &ProductDeleteFileTask::m_searchInSubfolders},
};

}  // namespace

DeleteFile::Settings DeleteFileSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& r = ReadProfileRecord<ProductDeleteFileTask>(storage, kProfile, g_sites.Read());
    // Value-initialised, so whatever neither the rows nor the identity step sets keeps its
    // default.
    Settings out{};
    ReadRows(kRows, RecordFields(r), out);
    out.fileId = response_task::ReadFileIdentity<DeleteFile::FileId>(r.m_fileId, g_sites);
    return out;
}

void DeleteFileSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& r = ModifyProfileRecord<ProductDeleteFileTask>(storage, kProfile, g_sites.Apply());
    ApplyRows(kRows, in, RecordFieldsToWrite(r));
    // The stored identity goes in as the base of the new one; the assignment happens only after
    // the helper returns, so a throw leaves the old identity in place.
    r.m_fileId = response_task::ApplyFileIdentity(in.fileId, TextField(r, &r.m_fileId), g_sites, &r.m_fileId);
}

}  // namespace pex_settings_compatibility
