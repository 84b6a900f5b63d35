/*
 * Builds the converters' lists of dependent profiles from literal rows, merges such lists without
 * repeating a name and type pair, and fetches the host services a converter keeps.
 */
#include "converters/converter_support.h"

#include "zul/checks.h"

namespace pex_settings_compatibility {

std::vector<DependentProfile> MakeDependentProfiles(std::initializer_list<DependentProfileRow> rows) {
    std::vector<DependentProfile> list;
    list.reserve(rows.size());
    for (const DependentProfileRow& row : rows)
        list.emplace_back(zul::string8_t(row.name), zul::string8_t(row.type), row.flag);
    return list;
}

void AppendMissingProfiles(std::vector<DependentProfile>& list, const std::vector<DependentProfile>& more) {
    for (const DependentProfile& candidate : more) {
        // The search covers the growing list, so a pair repeated within more is added once. The
        // flag is not compared: the record already held keeps its own.
        bool present = false;
        for (const DependentProfile& held : list) {
            present = present || (held.Matches(candidate.name) && held.type.compare(candidate.type) == 0);
        }
        if (!present) list.push_back(candidate);
    }
}

AllocatorServiceLocatorConverter::AllocatorServiceLocatorConverter(zul::IServiceLocator* serviceLocator) {
    // This can throw, so it runs before the locator reference is taken.
    zul::GetInterface(serviceLocator, m_alloc);
    ZUL_ASSERT_TEXT(!m_alloc.empty(), "m_alloc");
    m_serviceLocator = zul::interface_ptr_t<zul::IServiceLocator>(serviceLocator);
    ZUL_ASSERT_TEXT(!m_serviceLocator.empty(), "m_serviceLocator");
}

}  // namespace pex_settings_compatibility
