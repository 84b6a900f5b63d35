#include "converters/tasks/updater_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "product/tessel/storage_records.h"
#include "schema/gen/schema/tasks.h"
#include "zul/exceptions.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Updater::UpdaterSourceType,
                   "pex_settings_compatibility::Updater::UpdaterSourceType");

namespace pex_settings_compatibility {

namespace {

using Updater::UpdaterSourceType;

constexpr char kSourceFile[] = "updater_settings_converter";
constexpr char kProfileName[] = "Updater";
constexpr std::int32_t kReadCheckLine = 96;
constexpr std::int32_t kApplyCheckLine = 133;

constexpr ConversionRule<std::uint32_t, UpdaterSourceType> kSourceTypeRules[] = {
    {0, UpdaterSourceType{0}}, {1, UpdaterSourceType{1}},  {2, UpdaterSourceType{5}},
    {3, UpdaterSourceType{2}}, {16, UpdaterSourceType{3}}, {17, UpdaterSourceType{4}},
};

// Each group of the one-mode record carries the bitmaps of its own fields.
Updater::PerModeSettings ReadUpdaterMode(const UpdaterTaskSettings& mode) {
    Updater::PerModeSettings out{};
    const ::UpdaterSource& source = mode.m_source;
    out.sources.value.reserve(source.m_sources.size());
    for (const cUpdateSourceRecord& record : source.m_sources) {
        Updater::UpdaterSource element{};
        element.enabled = record.m_bEnabled != 0;
        element.path = ToString16(record.m_strPath);
        element.type = static_cast<std::uint32_t>(ConvertEnum(kSourceTypeRules, record.m_nSourceType));
        out.sources.value.push_back(std::move(element));
    }
    TakeFlags(out.sources, source, source.m_sources);
    out.useRegion = ReadFlagged(source, source.m_value80, source.m_value80 != 0);
    out.region = ReadFlagged(source, source.m_text88, ToString16(source.m_text88));

    const UpdaterOptions& modules = mode.m_options;
    out.downloadUpdatesOfApplicationModules = ReadFlagged(modules, modules.m_value64, modules.m_value64 != 0);
    // The product keeps the opposite: whether every update is installed.
    out.installOnlyApprovedUpdates = ReadFlagged(modules, modules.m_value68, modules.m_value68 == 0);

    const UpdaterSchedule& copy = mode.m_schedule;
    out.copyUpdatesToFolder = ReadFlagged(copy, copy.m_value64, copy.m_value64 != 0);
    out.copyUpdatesToFolderPath = ReadFlagged(copy, copy.m_timeStamp, ToString16(copy.m_timeStamp));
    return out;
}

void ApplyUpdaterMode(const Updater::PerModeSettings& in, UpdaterTaskSettings& mode) {
    ::UpdaterSource& source = mode.m_source;
    cVector<cUpdateSourceRecord> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.sources.value.size())));
    for (const Updater::UpdaterSource& element : in.sources.value) {
        cUpdateSourceRecord record;
        record.m_bEnabled = ToWord(element.enabled);
        AssignText(record.m_strPath, element.path);
        record.m_nSourceType = ConvertEnum(kSourceTypeRules, UpdaterSourceType{element.type});
        PushBack(built, record);
    }
    AssignList(source.m_sources, built);
    SetFlags(source, source.m_sources, in.sources);
    WriteField(source, source.m_value80, ToWord(in.useRegion.value), in.useRegion);
    AssignText(source.m_text88, in.region.value);
    SetFlags(source, source.m_text88, in.region);
    source.m_value112 = 0;

    UpdaterSchedule& copy = mode.m_schedule;
    WriteField(copy, copy.m_value64, ToWord(in.copyUpdatesToFolder.value), in.copyUpdatesToFolder);
    AssignText(copy.m_timeStamp, in.copyUpdatesToFolderPath.value);
    SetFlags(copy, copy.m_timeStamp, in.copyUpdatesToFolderPath);

    UpdaterOptions& modules = mode.m_options;
    WriteField(modules, modules.m_value64, ToWord(in.downloadUpdatesOfApplicationModules.value),
               in.downloadUpdatesOfApplicationModules);
    WriteField(modules, modules.m_value68, ToWord(!in.installOnlyApprovedUpdates.value), in.installOnlyApprovedUpdates);
}

}  // namespace

Updater::Settings UpdaterSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const zul::SerializableObject* settings = reader[zul::string8_t(kProfileName)].m_data.settings();
    const auto* group = tessel::RecordCast<GroupUpdateTaskSettings>(settings);
    const auto* single = group ? nullptr : tessel::RecordCast<UpdaterTaskSettings>(settings);
    ZUL_CHECK_AT(kSourceFile, kReadCheckLine, group != nullptr || single != nullptr);

    Settings out{};
    if (group) {
        out.local = ReadUpdaterMode(group->m_local);
        out.mobile = ReadUpdaterMode(group->m_mobile);
    } else {
        out.local = ReadUpdaterMode(*single);
    }
    return out;
}

void UpdaterSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    zul::SerializableObject* settings = storage[zul::string8_t(kProfileName)].m_data.settings();
    auto* group = tessel::RecordCast<GroupUpdateTaskSettings>(settings);
    auto* single = group ? nullptr : tessel::RecordCast<UpdaterTaskSettings>(settings);
    ZUL_CHECK_AT(kSourceFile, kApplyCheckLine, group != nullptr || single != nullptr);

    if (group) {
        ApplyUpdaterMode(in.local, group->m_local);
        ApplyUpdaterMode(in.mobile, group->m_mobile);
    } else {
        ApplyUpdaterMode(in.local, *single);
    }
}

}  // namespace pex_settings_compatibility
