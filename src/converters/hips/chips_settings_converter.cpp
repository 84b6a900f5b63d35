#include "converters/hips/chips_settings_converter.h"

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/hips/hips_converter_steps.h"
#include "converters/hips/hips_profiles.h"
#include "converters/hips/hips_sources.h"
#include "schema/gen/schema/hips.h"
#include "zul/exceptions.h"
#include "zul/trace.h"

namespace pex_settings_compatibility {
namespace {

// The lines the checks carry; 0 where no line identifies the check.
inline constexpr std::int32_t kReadRecordLine = 0;
inline constexpr std::int32_t kApplyRecordLine = 0;
inline constexpr std::int32_t kReadGroupsLine = 0;
inline constexpr std::int32_t kApplyGroupsLine = 2485;

// The HIPS task profile's own enabled state. The options, trees and rules of the HIPS record are
// code (hips_converter_steps): words shared by several options, group lookups and tree walks.
constexpr FieldRows kTaskRows{
    ProfileEnabledRow{&Hips::HipsSettings::enabled},
};

ZUL_SHARED_GATE(ReadRecordGate)
ZUL_SHARED_GATE(ApplyRecordGate)

// The HIPS settings record of a profile; a missing record or one of another type is refused
// before anything is read or written at the positions of a HIPS record.
template <class Data>
auto* HipsRecordOf(Data& data, zul::detail::ReportGate& gate, std::int32_t line) {
    auto* record = tessel::RecordCast<CHipsSettings>(data.settings());
    ZUL_CHECK_GATED(gate, hips::kConverterSource, line, record != nullptr);
    return record;
}

zul::interface_ptr_t<zul::ITracer> ConverterTracer(zul::IServiceLocator* serviceLocator) {
    ZUL_ASSERT_SHARED(zul::detail::ServiceLocatorHolderGate(), serviceLocator != nullptr, "m_serviceLocator");
    return hips::GetTracer(serviceLocator);
}

}  // namespace

Hips::HipsSettings CHipsSettingsConverter::GetSettings(ISettingsStorage& storage) {
    Settings out{};
    if (const cTmProfileData* task = hips::FindProfileForReading(storage, hips::kHipsTaskProfile)) {
        ReadRows(kTaskRows, ProfileDataFields(*task), out);
    }
    const cTmProfileData* product = hips::FindProfileForReading(storage, hips::kHipsProductProfile);
    if (!product) return out;
    // The reading access hands out the loaded record; the repair pass and the tree walks keep
    // their changes in that loaded copy only, which a read never saves.
    CHipsSettings& record = *const_cast<CHipsSettings*>(HipsRecordOf(*product, ReadRecordGate(), kReadRecordLine));

    zul::IServiceLocator* serviceLocator = m_serviceLocator.empty() ? nullptr : m_serviceLocator.raw();
    const zul::interface_ptr_t<zul::ITracer> tracer = ConverterTracer(serviceLocator);
    hips::TraceHipsTreesAndRules(tracer.raw(), record, u"before GetSettings()", hips::HipsTraceLevels::AllDetail());
    hips::ResolveHipsRecord(record, kReadGroupsLine);
    hips::TraceHipsTreesAndRules(tracer.raw(), record, u"after MakeConsistent()", hips::HipsTraceLevels::AllDetail());

    hips::HipsCompatibleTrees trees;
    hips::BuildCompatibleHipsTrees(trees, serviceLocator, record);
    hips::ReadHipsContainers(out, record, trees);
    hips::ReadHipsOptions(out, record, trees.groupRows);
    hips::TraceHipsTreesAndRules(tracer.raw(), record, u"after GetSettings()", hips::HipsTraceLevels::AllDetail());
    return out;
}

void CHipsSettingsConverter::ApplySettings(const Settings& settings, ISettingsStorage& storage) {
    if (cTmProfileData* task = hips::FindProfileForChange(storage, hips::kHipsTaskProfile)) {
        ApplyRows(kTaskRows, settings, ProfileDataFieldsToWrite(*task));
    }
    cTmProfileData* hips = hips::FindProfileForChange(storage, hips::kHipsProfile);
    if (!hips) return;
    CHipsSettings& record = *HipsRecordOf(*hips, ApplyRecordGate(), kApplyRecordLine);

    zul::IServiceLocator* serviceLocator = m_serviceLocator.empty() ? nullptr : m_serviceLocator.raw();
    const zul::interface_ptr_t<zul::ITracer> tracer = ConverterTracer(serviceLocator);
    hips::TraceHipsTreesAndRules(tracer.raw(), record, u"before ApplySettings()", hips::HipsTraceLevels::TreesAtCall());
    hips::ResolveHipsRecord(record, kApplyGroupsLine);
    hips::TraceHipsTreesAndRules(tracer.raw(), record, u"after MakeConsistent()", hips::HipsTraceLevels::AllDetail());

    const hips::HipsCompatibleTrees trees = hips::ReconcileHipsSettings(serviceLocator, record, settings);
    hips::WriteHipsOptions(record, settings, trees.groupRows);
    hips::TraceHipsTreesAndRules(tracer.raw(), record, u"after ApplySettings()", hips::HipsTraceLevels::AllDetail());
    hips::WriteNotifyOnlyModes(record, settings.notifyOnly);

    if (!m_skipHipsProduct) hips::CopyIntoHipsProduct(storage, record);
}

}  // namespace pex_settings_compatibility
