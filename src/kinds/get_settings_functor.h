#pragma once
// GetSettingsFunctor<ConverterTraits<X>>::Call: the reading direction of one kind. It creates the
// kind's structure with the field defaults of the host's descriptor (on the host's allocator),
// lets the converter read through a read-only view confined to its declared profiles, and moves
// the converter's structure into the created one. It catches nothing: every failure reaches the
// caller unchanged, and nothing it made is left behind.
#include "bridge/settings_helper.h"
#include "kinds/converter_traits.h"
#include "kinds/restricted_settings_storage.h"
#include "host_contract/settings_storage.h"
#include "meta/any_ptr.h"

namespace pex_settings_compatibility {

namespace functor_detail {
template <class Traits>
void RunGetStep(zul::IServiceLocator* serviceLocator, zul::anydescrptr_t& result, ISettingsStorage& view) {
    if constexpr (!Traits::kGetCallsConverter) {
        Traits::RunWithoutConversion(serviceLocator);
    } else {
        auto converter = Traits::MakeConverter(serviceLocator);
        // The created object is of the kind's root type: it was made from the descriptor of the
        // kind's serid. The converter's strings and vectors move over with their allocators.
        *static_cast<typename Traits::Settings*>(result.get()) = converter.GetSettings(view);
    }
}
}  // namespace functor_detail

template <class Traits>
struct GetSettingsFunctor;

template <class X>
struct GetSettingsFunctor<ConverterTraits<X>> {
    using Traits = ConverterTraits<X>;

    static zul::anydescrptr_t Call(zul::IServiceLocator* serviceLocator, ISettingsStorage& storage) {
        zul::anydescrptr_t result = compatibility_layer::CreateSettingsObject(serviceLocator, Traits::SettingsId);
        RestrictedSettingsStorage view(X::GetDependentProfiles(), storage);
        functor_detail::RunGetStep<Traits>(serviceLocator, result, view);
        return result;
    }
};

}  // namespace pex_settings_compatibility
