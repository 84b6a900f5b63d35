#include "converters/hips/chips_settings_converter.h"

#include "converters/hips/hips_converter_steps.h"
#include "converters/hips/hips_profiles.h"
#include "converters/hips/hips_sources.h"
#include "converters/threat/scan_settings_rules.h"
#include "zul/exceptions.h"
#include "zul/trace.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility {
namespace {

using namespace hips;

// The lines the checks carry; 0 where no line identifies the check.
inline constexpr std::int32_t kReadRecordLine = 0;
inline constexpr std::int32_t kApplyRecordLine = 0;
inline constexpr std::int32_t kReadGroupsLine = 0;
inline constexpr std::int32_t kApplyGroupsLine = 2485;

ZUL_SHARED_GATE(ReadRecordGate)
ZUL_SHARED_GATE(ApplyRecordGate)

// The HIPS settings record of a profile; a missing record or one of another type is refused
// before anything is read or written at the positions of a HIPS record.
template <class Data>
auto* HipsRecordOf(Data& data, zul::detail::ReportGate& gate, std::int32_t line) {
    auto* record = tessel::RecordCast<CHipsSettings>(data.settings());
    ZUL_CHECK_GATED(gate, kConverterSource, line, record != nullptr);
    return record;
}

zul::interface_ptr_t<zul::ITracer> ConverterTracer(zul::IServiceLocator* serviceLocator) {
    ZUL_ASSERT_SHARED(zul::detail::ServiceLocatorHolderGate(), serviceLocator != nullptr, "m_serviceLocator");
    return GetTracer(serviceLocator);
}

}  // namespace

Hips::HipsSettings CHipsSettingsConverter::GetSettings(ISettingsStorage& storage) {
    Settings out{};
    if (const cTmProfileData* task = FindProfileForReading(storage, kHipsTaskProfile)) {
        out.enabled = scan_rules::ReadProfileEnabled(*task);
    }
    const cTmProfileData* product = FindProfileForReading(storage, kHipsProductProfile);
    if (!product) return out;
    // The reading access hands out the loaded record; the repair pass and the tree walks keep
    // their changes in that loaded copy only, which a read never saves.
    CHipsSettings& record = *const_cast<CHipsSettings*>(HipsRecordOf(*product, ReadRecordGate(), kReadRecordLine));

    zul::IServiceLocator* serviceLocator = m_serviceLocator.empty() ? nullptr : m_serviceLocator.raw();
    const zul::interface_ptr_t<zul::ITracer> tracer = ConverterTracer(serviceLocator);
    TraceHipsTreesAndRules(tracer.raw(), record, u"before GetSettings()", HipsTraceLevels::AllDetail());
    ResolveHipsRecord(record, kReadGroupsLine);
    TraceHipsTreesAndRules(tracer.raw(), record, u"after MakeConsistent()", HipsTraceLevels::AllDetail());

    HipsCompatibleTrees trees;
    BuildCompatibleHipsTrees(trees, serviceLocator, record);
    ReadHipsContainers(out, record, trees);
    ReadHipsOptions(out, record, trees.groupRows);
    TraceHipsTreesAndRules(tracer.raw(), record, u"after GetSettings()", HipsTraceLevels::AllDetail());
    return out;
}

void CHipsSettingsConverter::ApplySettings(const Settings& settings, ISettingsStorage& storage) {
    if (cTmProfileData* task = FindProfileForChange(storage, kHipsTaskProfile)) {
        scan_rules::WriteProfileEnabled(*task, settings.enabled.value, settings.enabled.mandatory,
                                        settings.enabled.locked);
    }
    cTmProfileData* hips = FindProfileForChange(storage, kHipsProfile);
    if (!hips) return;
    CHipsSettings& record = *HipsRecordOf(*hips, ApplyRecordGate(), kApplyRecordLine);

    zul::IServiceLocator* serviceLocator = m_serviceLocator.empty() ? nullptr : m_serviceLocator.raw();
    const zul::interface_ptr_t<zul::ITracer> tracer = ConverterTracer(serviceLocator);
    TraceHipsTreesAndRules(tracer.raw(), record, u"before ApplySettings()", HipsTraceLevels::TreesAtCall());
    ResolveHipsRecord(record, kApplyGroupsLine);
    TraceHipsTreesAndRules(tracer.raw(), record, u"after MakeConsistent()", HipsTraceLevels::AllDetail());

    const HipsCompatibleTrees trees = ReconcileHipsSettings(serviceLocator, record, settings);
    WriteHipsOptions(record, settings, trees.groupRows);
    TraceHipsTreesAndRules(tracer.raw(), record, u"after ApplySettings()", HipsTraceLevels::AllDetail());
    WriteNotifyOnlyModes(record, settings.notifyOnly);

    if (!m_skipHipsProduct) CopyIntoHipsProduct(storage, record);
}

}  // namespace pex_settings_compatibility
