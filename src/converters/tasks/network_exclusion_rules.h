#pragma once
// What an isolated host may still reach, between the product's exclusion rules and the
// compatible ones: the network isolation settings and its start task share these conversions.
#include <utility>

#include "converters/common/product_text.h"
#include "product/tasks/agent_task_records.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility::network_isolation {

using ProductRule = product::response::NetworkExclusionRule;
using ProductRules = zul::types::vector_t<ProductRule>;
using Rules = zul::types::vector_t<NetworkIsolation::NetworkExclusionRule>;

NetworkIsolation::NetworkExclusionRule ToNetworkExclusionRule(const ProductRule& rule);
ProductRule ToProductNetworkExclusionRule(const NetworkIsolation::NetworkExclusionRule& rule);

// The product keeps a rule's name and application paths as given: a text with a zero character
// is refused, naming list (the product list of rules) with the rule's index.
void RequireWholeTexts(const Rules& rules, const TextField& list);

NetworkIsolation::PortRanges ToPortRanges(const product::response::PortRanges& ranges);
product::response::PortRanges ToProductPortRanges(const NetworkIsolation::PortRanges& ranges);

// Element by element in order; the first element that fails ends the conversion.
template <class Convert>
Rules ConvertNetworkExclusionRules(const ProductRules& rules, Convert&& convert) {
    Rules out;
    out.reserve(rules.size());
    for (const ProductRule& rule : rules) out.push_back(convert(rule));
    return out;
}

// The product list with the mandatory and locked flags of its source.
struct FlaggedProductRules {
    ProductRules rules;
    bool mandatory;
    bool locked;
};
template <class Convert>
FlaggedProductRules MakeProductNetworkExclusionRules(const PolicyValue<Rules>& rules, Convert&& convert) {
    FlaggedProductRules out{ProductRules(), rules.mandatory, rules.locked};
    out.rules.reserve(rules.value.size());
    for (const auto& rule : rules.value) out.rules.push_back(convert(rule));
    return out;
}

inline Rules ConvertNetworkExclusionRules(const ProductRules& rules) {
    return ConvertNetworkExclusionRules(rules, [](const ProductRule& r) { return ToNetworkExclusionRule(r); });
}
inline FlaggedProductRules MakeProductNetworkExclusionRules(const PolicyValue<Rules>& rules) {
    return MakeProductNetworkExclusionRules(
        rules, [](const NetworkIsolation::NetworkExclusionRule& r) { return ToProductNetworkExclusionRule(r); });
}

}  // namespace pex_settings_compatibility::network_isolation
