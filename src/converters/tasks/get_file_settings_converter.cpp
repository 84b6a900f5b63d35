#include "converters/tasks/get_file_settings_converter.h"

#include "converters/tasks/response_task_fields.h"
#include "schema/gen/schema/response_tasks.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::GetFile::InitiatorType, "pex_settings_compatibility::GetFile::InitiatorType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::GetFile::ObjectAddedBy, "pex_settings_compatibility::GetFile::ObjectAddedBy");

namespace pex_settings_compatibility {

namespace {

using xdr::agent::response::ObjectAddedBy;
using ProductFile = xdr::agent::response::QuarantineFile;

constexpr char kProfile[] = "GetFile";
response_task::CheckSites g_sites{"compatibility_layer/sources/lib/converters/get_file_settings_converter"};

using Initiator = GetFile::InitiatorType;
using AddedBy = GetFile::ObjectAddedBy;

constexpr ConversionRule<std::uint32_t, Initiator> kInitiatorRules[] = {{0, Initiator{0}}, {1, Initiator{1}}};
constexpr ConversionRule<ObjectAddedBy, AddedBy> kObjectAddedByRules[] = {
    {ObjectAddedBy{0}, AddedBy{0}}, {ObjectAddedBy{1}, AddedBy{1}}, {ObjectAddedBy{2}, AddedBy{2}},
    {ObjectAddedBy{3}, AddedBy{3}}, {ObjectAddedBy{4}, AddedBy{4}}};

GetFile::GetFileInfo ToGetFileInfo(const ProductFile& element) {
    GetFile::GetFileInfo out{};
    out.fileId = response_task::ReadFileIdentity<GetFile::GetFileId>(element.fileId, g_sites);
    return out;
}

// stored is the element the record holds at the same place, if any.
ProductFile ToProductQuarantineFile(const GetFile::GetFileInfo& info, const ProductFile* stored) {
    ProductFile out;
    out.fileId = response_task::ApplyFileIdentity(info.fileId, g_sites, stored != nullptr ? &stored->fileId : nullptr);
    // A file to collect is never deleted.
    out.deleteFlag = 0;
    return out;
}

}  // namespace

GetFile::Settings GetFileSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& r = ReadProfileRecord<ProductFileResponseTask>(storage, kProfile, g_sites.Read());
    Settings out{};
    out.responseId = ReadFlagged(r, r.m_responseId, r.m_responseId);
    out.initiator = ReadFlagged(r, r.m_initiator, ConvertEnum(kInitiatorRules, r.m_initiator));
    // The list carries the flags of the product's list field; its elements carry none.
    zul::types::vector_t<GetFile::GetFileInfo> files;
    if (!r.m_files.empty()) {
        files.reserve(r.m_files.size());
        for (const ProductFile& element : r.m_files) files.push_back(ToGetFileInfo(element));
    }
    out.files = ReadFlagged(r, r.m_files, std::move(files));
    out.objectAddedBy = ReadFlagged(r, r.m_objectAddedBy,
                                    ConvertEnum(kObjectAddedByRules, static_cast<ObjectAddedBy>(r.m_objectAddedBy)));
    return out;
}

void GetFileSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& r = ModifyProfileRecord<ProductFileResponseTask>(storage, kProfile, g_sites.Apply());
    ProductFieldWriter writer(r);
    writer.Write(r.m_responseId, in.responseId.value, in.responseId);
    writer.Write(r.m_initiator, ConvertEnum(kInitiatorRules, in.initiator.value), in.initiator);
    // Built apart first: an element that does not convert leaves the product's list as it was.
    zul::types::vector_t<ProductFile> files;
    files.reserve(in.files.value.size());
    for (std::size_t i = 0; i < in.files.value.size(); ++i)
        files.push_back(ToProductQuarantineFile(in.files.value[i], i < r.m_files.size() ? &r.m_files[i] : nullptr));
    writer.Write(r.m_files, std::move(files), in.files);
    writer.Write(r.m_objectAddedBy, static_cast<std::uint32_t>(ConvertEnum(kObjectAddedByRules, in.objectAddedBy.value)),
                 in.objectAddedBy);
}

}  // namespace pex_settings_compatibility
