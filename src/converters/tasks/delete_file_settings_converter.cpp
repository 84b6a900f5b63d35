#include "converters/tasks/delete_file_settings_converter.h"

#include "converters/tasks/response_task_fields.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility {

namespace {


constexpr char kProfile[] = "DeleteFile";
response_task::CheckSites g_sites{"compatibility_layer/sources/lib/converters/delete_file_settings_converter"};

}  // namespace

DeleteFile::Settings DeleteFileSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& r = ReadProfileRecord<ProductDeleteFileTask>(storage, kProfile, g_sites.Read());
    Settings out{};
    out.responseId = ReadFlagged(r, r.m_responseId, r.m_responseId);
    out.fileId = response_task::ReadFileIdentity<DeleteFile::FileId>(r.m_fileId, g_sites);
    out.forceDelete = ReadFlagged(r, r.m_forceDelete, bool_t::FromByte(r.m_forceDelete));
    out.searchInSubfolders = ReadFlagged(r, r.m_searchInSubfolders, bool_t::FromByte(r.m_searchInSubfolders));
    return out;
}

void DeleteFileSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& r = ModifyProfileRecord<ProductDeleteFileTask>(storage, kProfile, g_sites.Apply());
    ProductFieldWriter writer(r);
    writer.Write(r.m_responseId, in.responseId.value, in.responseId);
    r.m_fileId = response_task::ApplyFileIdentity(in.fileId, g_sites, &r.m_fileId);
    // The switches are one-byte values copied as they stand.
    writer.Write(r.m_forceDelete, in.forceDelete.value.Byte(), in.forceDelete);
    writer.Write(r.m_searchInSubfolders, in.searchInSubfolders.value.Byte(), in.searchInSubfolders);
}

}  // namespace pex_settings_compatibility
