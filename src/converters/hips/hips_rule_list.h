#pragma once
// The rule list of a HIPS settings record as the converters grow and shrink it, and checked
// access to the rows of compatible containers.
#include <cstdint>
#include <stdexcept>

#include "product/hips/hips_records.h"
#include "zul/checks.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility::hips {

// Appends an item with id 0, flags 1 (enabled) and everything else 0; a full list first grows to
// (n + 1) x 2 items. Null, and the list unchanged, when it cannot grow.
CHipsRuleItem* AppendDefaultRuleItem(cVector<CHipsRuleItem>& rules);
// Brings the list to count items: new items as AppendDefaultRuleItem makes them, surplus items
// released. 0x80000041 when it cannot grow (the list keeps what it had).
zul::result_t ResizeRuleList(cVector<CHipsRuleItem>& rules, std::uint32_t count);

namespace rule_list_detail {
ZUL_SHARED_GATE(RowIndexGate)
}  // namespace rule_list_detail

// The row at index; an index at or past the size is reported once ("n < size()") and refused.
template <class T>
T& RowAt(zul::types::vector_t<T>& rows, std::size_t index) {
    if (index >= rows.size()) {
        ZUL_ASSERT_SHARED(rule_list_detail::RowIndexGate(), false, "n < size()");
        throw std::out_of_range("row index outside the container");
    }
    return rows[index];
}

}  // namespace pex_settings_compatibility::hips
