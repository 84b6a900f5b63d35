// The "wim_info_provider" profile: saved from the UI, the service flags of its settings are
// confirmed to the host against the current agreement before the profile is written.
#include "product/tessel/storage_records.h"
#include "storage/profile_hooks/profile_hooks.h"
#include "storage/storage_trace.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility::profile_hooks {

namespace {

using compat_storage::TraceLine;

constexpr char kWimName[] = "[pex_settings_compatibility::`anonymous-namespace'::CustomizeWimInfoProviderOnSave] ";

ZUL_SHARED_GATE(WimSettingsGate)

void CustomizeWimInfoProviderOnSave(zul::IServiceLocator* sl, cTmProfile& profile) {
    zul::interface_ptr_t<zul::ITracer> tracer;
    // Tracing is optional here: when the lookup throws, the tracer stays null and the save goes
    // on.
    try {
        zul::GetInterface(sl, tracer);
    } catch (...) {
    }
    zul::ITracer* t = tracer ? tracer.raw() : nullptr;
    TraceLine(t, zul::trace_level::kCall, kWimName, "begin.");
    zul::SerializableObject* settings = profile.m_data.settings();
    const bool ok = settings && settings->isBasedOn(cTsWimInfoProviderSettings::kSerId);
    // The result is kept in ok because the cast further down depends on it, whatever the assertion
    // does.
    ZUL_ASSERT_SHARED(WimSettingsGate(), ok,
                      "profile.settings() && profile.settings()->isBasedOn(cTsWimInfoProviderSettings::eIID)");
    if (!ok) {
        // Without the record there are no service flags to confirm: nothing is sent.
        TraceLine(t, zul::trace_level::kCall, kWimName, "end.");
        return;
    }
    // The cast is valid only after the isBasedOn check above has passed.
    const auto& wim = *reinterpret_cast<const cTsWimInfoProviderSettings*>(settings);
    zul::interface_ptr_t<IWimAgreementProvider> agreements;
    zul::GetInterface(sl, agreements);
    zul::interface_ptr_t<IWimServicesConfirmation> confirmation;
    zul::GetInterface(sl, confirmation);
    product::wim::WimAgreement agreement;
    // Without the current agreement there is no text to tie the flags to, so a failure throws
    // before anything is confirmed and before the profile is written.
    if (const zul::result_t rc = agreements->GetCurrentWimAgreement(agreement); zul::Failed(rc))
        throw zul::detail::CheckResultFailed(ZUL_DETAIL_PLACE_GATE(), kFacadeFile, 420, rc)
            << kWimName << "GetCurrentWimAgreement failed";
    zul::types::vector_t<product::wim::WimServiceConfirmation> confirmations;
    product::wim::WimServiceConfirmation first;
    first.kind = 0;
    // The index, the kind and the flag belong together: texts[3] goes with kind 0 and the requests
    // flag, texts[4] with kind 1 and the statistics flag. Swapping one alone would confirm a
    // service against the other's text.
    first.agreement = agreement.texts[3];
    // Each nonzero stored value counts as accepted, so 2 is sent as 1.
    first.confirmed = wim.m_requestsAgreement.m_accepted != 0 ? 1 : 0;
    confirmations.push_back(std::move(first));
    product::wim::WimServiceConfirmation second;
    second.kind = 1;
    second.agreement = agreement.texts[4];
    second.confirmed = wim.m_statisticsAgreement.m_accepted != 0 ? 1 : 0;
    confirmations.push_back(std::move(second));
    // Both entries go in one call even when their flags are 0, so the host also learns of a
    // service that is not accepted. A failure throws and keeps the profile from being written with
    // flags the host did not take.
    if (const zul::result_t rc = confirmation->ConfirmWimServices(confirmations); zul::Failed(rc))
        throw zul::detail::CheckResultFailed(ZUL_DETAIL_PLACE_GATE(), kFacadeFile, 430, rc)
            << kWimName << "ConfirmWimServices failed";
    TraceLine(t, zul::trace_level::kCall, kWimName, "end.");
}


void OnSave(const ProfileHookContext& store, cTmProfile& profile, const zul::string8_t&,
            product::cryptoutils::PreservedSensitiveData&) {
    // For other settings types the hook does nothing, and the profile is saved without asking the
    // host.
    if (store.settingsType == SettingsType::UI) CustomizeWimInfoProviderOnSave(store.serviceLocator, profile);
}

}  // namespace

// There is no load hook: the settings are handed out as they were loaded.
const ProfileTypeHooks kWimInfoProviderProfileHooks = {"wim_info_provider", nullptr, &OnSave};

}  // namespace pex_settings_compatibility::profile_hooks
