/*
 * Converts the network isolation record of a profile to the compatible settings and back, and
 * provides the two functors through which this kind is read and applied. Each functor wraps the
 * storage in a restricted view, builds the converter and calls one of its two operations. The
 * duration travels through a row table shared by both directions, while the exclusion rules are
 * converted as a whole list with flags of their own. On apply, the rule texts are checked before
 * the first write, and the list is replaced last.
 */
#include "converters/tasks/network_isolation_settings_converter.h"

#include <cstdint>
#include <exception>
#include <utility>

#include "bridge/settings_helper.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/tasks/network_exclusion_rules.h"
#include "kinds/restricted_settings_storage.h"
#include "product/tasks/agent_task_records.h"
#include "schema/gen/schema/response_tasks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

using Traits = ConverterTraits<NetworkIsolationSettingsConverter>;

constexpr char kSourceFile[] = "network_isolation_settings_converter";
constexpr char kProfile[] = "NetworkIsolation";
constexpr std::int32_t kReadLine = 314;
constexpr std::int32_t kApplyLine = 343;
// The interface id the message names, whatever record was found.
constexpr std::uint32_t kExpectedInterfaceId = 512;

// The exclusion rules are code below the rows: a list whose flags come from its elements.
constexpr FieldRows kRows{
    CopyRow{&NetworkIsolation::Settings::isolationDuration, &ProductNetworkIsolationSettings::m_isolationDuration},
};

}  // namespace

NetworkIsolation::Settings NetworkIsolationSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference makes the lookup below use the storage's reading access; indexing the
    // non-const parameter directly would select the modifying one.
    const ISettingsStorage& reader = storage;
    const ProductNetworkIsolationSettings* record = tessel::RecordCast<ProductNetworkIsolationSettings>(
        static_cast<const zul::SerializableObject*>(reader[zul::string8_t(kProfile)].m_data.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadLine, record != nullptr) << "eiid = " << kExpectedInterfaceId;
    const ProductNetworkIsolationSettings& s = *record;

    Settings out{};
    ReadRows(kRows, RecordFields(s), out);
    // The record's list appears twice because it has two roles: it names the field whose flags are
    // read, and it is the source of the converted value.
    out.exclusionRules =
        ReadFlagged(s, s.m_exclusionRules, network_isolation::ConvertNetworkExclusionRules(s.m_exclusionRules));
    return out;
}

void NetworkIsolationSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& s = ModifyProfileRecord<ProductNetworkIsolationSettings>(storage, kProfile,
                                                                   PEX_RECORD_CHECK_HERE(kSourceFile, kApplyLine));
    // This has to stay ahead of ApplyRows: a list refused here leaves the duration, the stored
    // rules and their flags as they were.
    network_isolation::RequireWholeTexts(in.exclusionRules.value, TextField(s, &s.m_exclusionRules));

    ApplyRows(kRows, in, RecordFieldsToWrite(s));
    // The new list is complete before the stored one is replaced, so an exception here keeps the
    // old rules and flags, although the duration has already been written.
    network_isolation::FlaggedProductRules rules = network_isolation::MakeProductNetworkExclusionRules(in.exclusionRules);
    s.m_exclusionRules = std::move(rules.rules);
    // The move above takes only the list; the mandatory and locked marks are separate members of
    // the result and can still be read here.
    SetProductFieldFlags(s.object(), &s.m_exclusionRules, sizeof(s.m_exclusionRules), rules.mandatory, rules.locked);
}

zul::anydescrptr_t GetSettingsFunctor<Traits>::Call(zul::IServiceLocator* serviceLocator, ISettingsStorage& storage) {
    zul::anydescrptr_t result = compatibility_layer::CreateSettingsObject(serviceLocator, Traits::SettingsId);
    // The view is built from the dependent profiles, so the name in kProfile has to stay among
    // them for the converter to reach its record.
    RestrictedSettingsStorage view(NetworkIsolationSettingsConverter::GetDependentProfiles(), storage);
    NetworkIsolationSettingsConverter converter(serviceLocator);
    // The created object is of the kind's root type: it was made from the descriptor of its serid.
    *static_cast<NetworkIsolation::Settings*>(result.get()) = converter.GetSettings(view);
    return result;
}

zul::types::vector_t<DependentProfile> ApplySettingsFunctor<Traits>::Call(zul::IServiceLocator* serviceLocator,
                                                                          const zul::anydescrptr_t& settings,
                                                                          ISettingsStorage& storage) {
    // Building the view, checking the pointer and converting all happen inside the try, so a
    // std::exception from any of them reaches the caller as the same ResultCodeException.
    try {
        RestrictedSettingsStorageFull view(NetworkIsolationSettingsConverter::GetDependentProfiles(), storage);
        ZUL_CHECK_GATED(functor_detail::SettingsWithoutObjectGate(), functor_detail::kSettingsManagerFile, 0,
                        settings.get() != nullptr);
        NetworkIsolationSettingsConverter converter(serviceLocator);
        converter.ApplySettings(*static_cast<const NetworkIsolation::Settings*>(settings.get()), view);
    } catch (const std::exception&) {
        // Tracing comes before the throw because the replacement carries nothing of the original
        // error.
        zul::TraceCurrentException(serviceLocator, Traits::kApplyTracePrefix.c_str());
        throw zul::ResultCodeException();
    }
    return functor_detail::ToFrameworkVector(NetworkIsolationSettingsConverter::GetDependentProfiles());
}

}  // namespace pex_settings_compatibility
