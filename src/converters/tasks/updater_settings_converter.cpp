/*
 * Moves the update task's sources and options between the product's loaded profile record and the
 * compatible settings. Each direction first finds which of two record shapes the profile holds, a
 * group of a local and a mobile mode or a single mode that stands for the local one. It then hands
 * one mode at a time to ReadUpdaterMode or ApplyUpdaterMode. Those two share the rule table and
 * the row tables, so a change to a table affects reading and writing together.
 */
#include "converters/tasks/updater_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/tasks/task_field_rows.h"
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

// The two sides number the kinds differently, so a cast would not do: product 2 is 5 in the
// settings, and product 16 is 3. No number occurs twice on a side, so a value read and applied
// again returns to its product number.
constexpr ConversionRule<std::uint32_t, UpdaterSourceType> kSourceTypeRules[] = {
    {0, UpdaterSourceType{0}}, {1, UpdaterSourceType{1}},  {2, UpdaterSourceType{5}},
    {3, UpdaterSourceType{2}}, {16, UpdaterSourceType{3}}, {17, UpdaterSourceType{4}},
};

// Each group of the one-mode record carries the bitmaps of its own fields, so each has its rows.
// The sources are code beside them: a list of converted elements.
using Mode = Updater::PerModeSettings;
constexpr FieldRows kSourceRows{
    SwitchRow{&Mode::useRegion, &::UpdaterSource::m_value80},
    TextRow{&Mode::region, &::UpdaterSource::m_text88},
};
// The product keeps the opposite of installOnlyApprovedUpdates: whether every update is installed.
constexpr FieldRows kModuleRows{
    SwitchRow{&Mode::downloadUpdatesOfApplicationModules, &UpdaterOptions::m_value64},
    InvertedSwitchRow{&Mode::installOnlyApprovedUpdates, &UpdaterOptions::m_value68},
};
// The product's field names do not tell what they hold here: the folder path is the text in
// m_timeStamp.
constexpr FieldRows kCopyRows{
    SwitchRow{&Mode::copyUpdatesToFolder, &UpdaterSchedule::m_value64},
    TextRow{&Mode::copyUpdatesToFolderPath, &UpdaterSchedule::m_timeStamp},
};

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
    // The list has no row, so its flags are taken by hand, from the source group that carries
    // them.
    TakeFlags(out.sources, source, source.m_sources);
    ReadRows(kSourceRows, RecordFields(source), out);
    ReadRows(kModuleRows, RecordFields(mode.m_options), out);
    ReadRows(kCopyRows, RecordFields(mode.m_schedule), out);
    return out;
}

// The new list is complete before the first write to the mode, so an element that fails to convert
// leaves this mode's old sources in place.
void ApplyUpdaterMode(const Updater::PerModeSettings& in, UpdaterTaskSettings& mode) {
    ::UpdaterSource& source = mode.m_source;
    cVector<cUpdateSourceRecord> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.sources.value.size())));
    for (const Updater::UpdaterSource& element : in.sources.value) {
        cUpdateSourceRecord record;
        record.m_bEnabled = ToWord(element.enabled);
        AssignText(record.m_strPath, element.path, record);
        record.m_nSourceType = ConvertEnum(kSourceTypeRules, UpdaterSourceType{element.type});
        PushBack(built, record);
    }
    AssignList(source.m_sources, built);
    SetFlags(source, source.m_sources, in.sources);
    ApplyRows(kSourceRows, in, RecordFieldsToWrite(source));
    // No setting stands behind this field: an apply sets it to 0, and ReadUpdaterMode does not
    // look at it.
    source.m_value112 = 0;
    ApplyRows(kCopyRows, in, RecordFieldsToWrite(mode.m_schedule));
    ApplyRows(kModuleRows, in, RecordFieldsToWrite(mode.m_options));
}

}  // namespace

Updater::Settings UpdaterSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference selects the storage's const operator[], so a read does not go through
    // the modifying access.
    const ISettingsStorage& reader = storage;
    const zul::SerializableObject* settings = reader[zul::string8_t(kProfileName)].m_data.settings();
    const auto* group = tessel::RecordCast<GroupUpdateTaskSettings>(settings);
    // The single shape is tried only when the group cast gives null, so past the check exactly one
    // of the two pointers is set.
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
