#pragma once
// The members that never make two settings structures differ: the mandatory and lock flags of
// every PolicyValue, and whatever lies below the switches that a protection level does not fix.
// Both sets are constant data, in place before any object exists and never changed, so any
// number of comparisons may read them at once. Lookups are exact and case-sensitive.
#include <array>
#include <string_view>

namespace meta::helpers {

// A fixed set of field names; small enough that a scan beats any index.
template <std::size_t N>
class FieldNameSet {
public:
    constexpr explicit FieldNameSet(const std::array<std::string_view, N>& names) : m_names(names) {}

    constexpr bool Contains(std::string_view name) const {
        for (std::string_view entry : m_names)
            if (entry == name) return true;
        return false;
    }

private:
    std::array<std::string_view, N> m_names;
};

// A value leaf with one of these names is not compared.
inline constexpr FieldNameSet<2> ignoredLeafFields{{"ZRPRSS_Mnd", "ZRPRSS_ValLck"}};

// A value leaf whose member of the root structure (the leaf itself when it is one; members of the
// root's base parts count as the root's) has one of these names is not compared.
inline constexpr FieldNameSet<3> ignoredTopLevelFields{{"enabled", "scanAction", "detectBehavior"}};

}  // namespace meta::helpers
