#pragma once
// AdjustSettingsToLevelFunctor<ConverterTraits<X>>::Call: what the product makes of a
// compatible structure of one kind. It applies the structure through a view of the request's
// storage that refuses saves, then reads the kind back from the storage itself, so the reading
// sees every change of the apply, unsaved. It catches nothing: a failed apply arrives as the
// apply functor leaves it (0xa07f0001) and the reading does not run; nothing is rolled back,
// the changes stay loaded and unsaved in the storage, whose owner decides about them.
#include "kinds/apply_settings_functor.h"
#include "kinds/converter_traits.h"
#include "kinds/get_settings_functor.h"
#include "kinds/restricted_settings_storage.h"
#include "meta/any_ptr.h"
#include "host_contract/settings_storage.h"

namespace pex_settings_compatibility {

template <class Traits>
struct AdjustSettingsToLevelFunctor;

template <class X>
struct AdjustSettingsToLevelFunctor<ConverterTraits<X>> {
    using Traits = ConverterTraits<X>;

    static zul::anydescrptr_t Call(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings,
                                   ISettingsStorage& storage) {
        // Opening for modification goes to storage; a save reaches this view and is refused.
        RestrictedSettingsStorageNoSave noSave(X::GetDependentProfiles(), storage);
        // The apply functor answers the converter's profiles; nothing here needs them.
        static_cast<void>(ApplySettingsFunctor<Traits>::Call(serviceLocator, settings, noSave));
        // A kind with a reading step of its own has it in its reading functor.
        return GetSettingsFunctor<Traits>::Call(serviceLocator, storage);
    }
};

}  // namespace pex_settings_compatibility
