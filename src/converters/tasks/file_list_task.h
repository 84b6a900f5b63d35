#pragma once
// The get-file and quarantine-file tasks, which store the same record: a response id, an
// initiator, the list of files (each a file identity) and who added them. The two kinds differ
// only in whether a file's delete flag is theirs to show: a quarantine file carries it as
// deleteOriginalFile, a file to collect is never deleted.
//
//   return response_task::ReadFileListTask<GetFile::Settings>(storage, kProfile, g_sites);
#include <cstddef>
#include <cstdint>
#include <utility>

#include "converters/common/field_rows.h"
#include "converters/tasks/response_task_fields.h"

namespace pex_settings_compatibility::response_task {

template <class Settings>
using FileInfoOf = typename decltype(Settings::files.value)::value_type;

template <class Settings>
using InitiatorOf = decltype(Settings::initiator.value);

template <class Settings>
using AddedByOf = decltype(Settings::objectAddedBy.value);

template <class Settings>
inline constexpr ConversionRule<std::uint32_t, InitiatorOf<Settings>> kFileTaskInitiatorRules[] = {
    {0, InitiatorOf<Settings>{0}}, {1, InitiatorOf<Settings>{1}}};

template <class Settings>
inline constexpr ConversionRule<xdr::agent::response::ObjectAddedBy, AddedByOf<Settings>> kFileTaskAddedByRules[] = {
    {xdr::agent::response::ObjectAddedBy{0}, AddedByOf<Settings>{0}},
    {xdr::agent::response::ObjectAddedBy{1}, AddedByOf<Settings>{1}},
    {xdr::agent::response::ObjectAddedBy{2}, AddedByOf<Settings>{2}},
    {xdr::agent::response::ObjectAddedBy{3}, AddedByOf<Settings>{3}},
    {xdr::agent::response::ObjectAddedBy{4}, AddedByOf<Settings>{4}}};

// The fields before and after the list of files, which is code between them: its elements are
// built apart and carry no flags. Each direction meets a value without a conversion in field
// order, the list's elements included.
template <class Settings>
inline constexpr FieldRows kFileListTaskHeadRows{
    CopyRow{&Settings::responseId, &ProductFileResponseTask::m_responseId},
    EnumRow{&Settings::initiator, &ProductFileResponseTask::m_initiator, kFileTaskInitiatorRules<Settings>},
};
template <class Settings>
inline constexpr FieldRows kFileListTaskTailRows{
    EnumRow{&Settings::objectAddedBy, &ProductFileResponseTask::m_objectAddedBy, kFileTaskAddedByRules<Settings>},
};

template <class Info>
inline constexpr bool kShowsDeleteFlag = requires(const Info& info) {
    info.deleteOriginalFile;
};

template <class Info>
Info ToFileInfo(const xdr::agent::response::QuarantineFile& element, CheckSites& sites) {
    Info out{};
    out.fileId = ReadFileIdentity<decltype(out.fileId)>(element.fileId, sites);
    if constexpr (kShowsDeleteFlag<Info>) out.deleteOriginalFile = element.deleteFlag != 0;
    return out;
}

// element names the list element it becomes; stored is the element the record holds at the same
// place, if any.
template <class Info>
xdr::agent::response::QuarantineFile ToProductFile(const Info& info, const TextField& element, CheckSites& sites,
                                                   const xdr::agent::response::QuarantineFile* stored) {
    xdr::agent::response::QuarantineFile out;
    out.fileId =
        ApplyFileIdentity(info.fileId, element.Part("fileId"), sites, stored != nullptr ? &stored->fileId : nullptr);
    if constexpr (kShowsDeleteFlag<Info>) {
        out.deleteFlag = info.deleteOriginalFile ? 1 : 0;
    } else {
        // A file to collect is never deleted.
        out.deleteFlag = 0;
    }
    return out;
}

template <class Settings>
Settings ReadFileListTask(ISettingsStorage& storage, const char* profile, CheckSites& sites) {
    using Info = FileInfoOf<Settings>;
    const auto& r = ReadProfileRecord<ProductFileResponseTask>(storage, profile, sites.Read());
    Settings out{};
    ReadRows(kFileListTaskHeadRows<Settings>, RecordFields(r), out);
    // The list carries the flags of the product's list field; its elements carry none.
    zul::types::vector_t<Info> files;
    if (!r.m_files.empty()) {
        files.reserve(r.m_files.size());
        for (const auto& element : r.m_files) files.push_back(ToFileInfo<Info>(element, sites));
    }
    out.files = ReadFlagged(r, r.m_files, std::move(files));
    ReadRows(kFileListTaskTailRows<Settings>, RecordFields(r), out);
    return out;
}

template <class Settings>
void ApplyFileListTask(const Settings& in, ISettingsStorage& storage, const char* profile, CheckSites& sites) {
    auto& r = ModifyProfileRecord<ProductFileResponseTask>(storage, profile, sites.Apply());
    auto to = RecordFieldsToWrite(r);
    ApplyRows(kFileListTaskHeadRows<Settings>, in, to);
    // Built apart first: an element that does not convert leaves the product's list as it was.
    zul::types::vector_t<xdr::agent::response::QuarantineFile> files;
    files.reserve(in.files.value.size());
    const TextField list(r, &r.m_files);
    for (std::size_t i = 0; i < in.files.value.size(); ++i)
        files.push_back(
            ToProductFile(in.files.value[i], list.Element(i), sites, i < r.m_files.size() ? &r.m_files[i] : nullptr));
    r.m_files = std::move(files);
    to.Flags(r.m_files, in.files);
    ApplyRows(kFileListTaskTailRows<Settings>, in, to);
}

}  // namespace pex_settings_compatibility::response_task
