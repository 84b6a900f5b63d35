#pragma once
// The walk of the kind dispatch, expanded when the library is built: a chain is the list of
// converter types of its rows of the kinds table, and finding the kind costs one 32-bit
// comparison per kind of the chain. Nothing is registered or allocated to find a kind.
//
// The operations' dispatch (settings_dispatch.cpp) instantiates these templates on the real
// functor families; they are public so that a test can run the same walk over a functor family
// of its own and see which kind each pair reaches.
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "converters/all_converters.h"
#include "kinds/converter_traits.h"
#include "kinds/not_implemented.h"
#include "kinds/settings_chain_selection.h"
#include "kinds/settings_kinds.h"
#include "kinds/unsupported_settings_id.h"
#include "host_contract/settings_storage.h"

namespace pex_settings_compatibility {

namespace settings_dispatch_detail {
template <std::size_t Row>
using TraitsOfRow = ConverterTraits<typename ConverterOfRow<Row>::type>;
}  // namespace settings_dispatch_detail

// Runs Functor<ConverterTraits<X>>::Call(args...) for the kind of Chain whose serid is id. Every
// kind of the chain is compared (no serid repeats in a chain, so at most one runs); none
// matching fails with ThrowUnsupportedSettingsId. A functor's failure passes unchanged.
template <template <class> class Functor, class Result, SettingsChain Chain, class... Args>
Result DispatchBySettingsId(zul::types::serid_t id, Args&&... args) {
    constexpr auto& rows = kSettingsChainRows<Chain>;
    Result result{};
    bool matched = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                constexpr std::size_t row = rows[I];
                if (id == kSettingsKinds[row].serid) {
                    result = Functor<settings_dispatch_detail::TraitsOfRow<row>>::Call(args...);
                    matched = true;
                }
            }(),
            ...);
    }(std::make_index_sequence<rows.size()>{});
    if (!matched) ThrowUnsupportedSettingsId(id);
    return result;
}

namespace settings_dispatch_detail {
template <template <class> class Functor, class Result, SettingsChain... Chains, class... Args>
Result DispatchToChain(SettingsChain chain, zul::types::serid_t id, Args&&... args) {
    std::optional<Result> result;
    ((chain == Chains ? (result.emplace(DispatchBySettingsId<Functor, Result, Chains>(id, args...)), true) : false) ||
     ...);
    if (!result) ThrowNotImplemented();
    return std::move(*result);
}
}  // namespace settings_dispatch_detail

// The settings operations (get, apply, adjust): the chain of the type (SettingsChainOf), or
// zul::RuntimeError "Not implemented" before any functor runs.
template <template <class> class Functor, class Result, class... Args>
Result DispatchBySettingsType(SettingsType type, zul::types::serid_t id, Args&&... args) {
    const std::optional<SettingsChain> chain = SettingsChainOf(type);
    if (!chain) ThrowNotImplemented();
    return settings_dispatch_detail::DispatchToChain<Functor, Result, SettingsChain::Local, SettingsChain::Policy,
                                                     SettingsChain::LocalTask, SettingsChain::GroupTask,
                                                     SettingsChain::Console>(*chain, id, args...);
}

// The task operations: the LocalTask chain for type 2, the GroupTask chain for type 3, any
// other type "Not implemented". Only those two chains are instantiated.
template <template <class> class Functor, class Result, class... Args>
Result DispatchTaskBySettingsType(SettingsType type, zul::types::serid_t id, Args&&... args) {
    const std::optional<SettingsChain> chain = TaskChainOf(type);
    if (!chain) ThrowNotImplemented();
    return settings_dispatch_detail::DispatchToChain<Functor, Result, SettingsChain::LocalTask,
                                                     SettingsChain::GroupTask>(*chain, id, args...);
}

}  // namespace pex_settings_compatibility
