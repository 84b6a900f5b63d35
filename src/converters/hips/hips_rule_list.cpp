/*
 * Grows a rule list with enabled default items or cuts it to a given length, reporting failed
 * growth through the return value.
 */
#include "converters/hips/hips_rule_list.h"

namespace pex_settings_compatibility::hips {

CHipsRuleItem* AppendDefaultRuleItem(cVector<CHipsRuleItem>& rules) {
    CHipsRuleItem item;
    item.m_nFlags = product::hips::kRuleEnabled;
    const std::uint32_t before = rules.size();
    if (tessel::Failed(rules.push_back(item))) {
        rules.truncate(before);
        return nullptr;
    }
    return &rules[rules.size() - 1];
}

zul::result_t ResizeRuleList(cVector<CHipsRuleItem>& rules, std::uint32_t count) {
    if (count <= rules.size()) {
        rules.truncate(count);
        return zul::sOk;
    }
    // Room for the full count is requested before the first item is appended, so a refusal here
    // leaves the items untouched.
    if (tessel::Failed(rules.reserve(count))) return zul::eOutOfMemory;
    while (rules.size() < count) {
        if (!AppendDefaultRuleItem(rules)) return zul::eOutOfMemory;
    }
    return zul::sOk;
}

}  // namespace pex_settings_compatibility::hips
