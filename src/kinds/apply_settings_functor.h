#pragma once
// ApplySettingsFunctor<ConverterTraits<X>>::Call: the apply direction of one kind. The converter
// writes the structure through a full-access view confined to its declared profiles; the call
// answers with those profiles and never saves. Every std::exception of the work is traced under
// the instance's name and replaced by zul::ResultCodeException 0xa07f0001; anything else passes.
#include <exception>
#include <vector>

#include "bridge/dependent_profile.h"
#include "kinds/converter_traits.h"
#include "kinds/restricted_settings_storage.h"
#include "host_contract/settings_storage.h"
#include "meta/any_ptr.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

namespace functor_detail {
// An any-pointer that names a kind but holds no object: shared by every instance.
ZUL_SHARED_GATE(SettingsWithoutObjectGate)
inline constexpr char kSettingsManagerFile[] = "settings_manager";

// The converter's part of an apply. Kinds whose step belongs to their own functor, or whose
// body has not arrived, fail as not implemented; header-only kinds convert nothing.
template <class Traits>
void RunApplyStep(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings, ISettingsStorage& view) {
    if constexpr (!Traits::kApplyCallsConverter) {
        Traits::RunWithoutConversion(serviceLocator);
    } else {
        // The dispatch chose the instance by the descriptor's serid; without an object there is
        // nothing to hand the converter.
        ZUL_CHECK_GATED(SettingsWithoutObjectGate(), kSettingsManagerFile, 0, settings.get() != nullptr);
        auto converter = Traits::MakeConverter(serviceLocator);
        converter.ApplySettings(*static_cast<const typename Traits::Settings*>(settings.get()), view);
    }
}

inline zul::types::vector_t<DependentProfile> ToFrameworkVector(const std::vector<DependentProfile>& profiles) {
    return zul::types::vector_t<DependentProfile>(profiles);
}
}  // namespace functor_detail

template <class Traits>
struct ApplySettingsFunctor;

template <class X>
struct ApplySettingsFunctor<ConverterTraits<X>> {
    using Traits = ConverterTraits<X>;

    static zul::types::vector_t<DependentProfile> Call(zul::IServiceLocator* serviceLocator,
                                                       const zul::anydescrptr_t& settings, ISettingsStorage& storage) {
        try {
            // The list is copied by the view and dropped at once.
            RestrictedSettingsStorageFull view(X::GetDependentProfiles(), storage);
            functor_detail::RunApplyStep<Traits>(serviceLocator, settings, view);
        } catch (const std::exception&) {
            zul::TraceCurrentException(serviceLocator, Traits::kApplyTracePrefix.c_str());
            throw zul::ResultCodeException();
        }
        return functor_detail::ToFrameworkVector(X::GetDependentProfiles());
    }
};

}  // namespace pex_settings_compatibility
