/*
 * Logs each call to an import or export target as a UTF-8 path with its list references, then runs
 * the test's action on the same lists and answers the chosen result.
 */
#include "host/module_services/list_targets.h"

namespace host::module_services {

namespace {
std::string Utf8(const zul::string16_t& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text.data()[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // Two bytes carry 5 and 6 bits: 0xe9 gives 0xc3 (0xc0 | 3) and 0xa9 (0x80 | 0x29).
            out.push_back(static_cast<char>(0xc0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        } else {
            // Surrogates are kept as they are: the paths of the tests are in the basic plane.
            out.push_back(static_cast<char>(0xe0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        }
    }
    return out;
}
}  // namespace

template <class Interface>
zul::result_t ListTarget<Interface>::Record(const zul::string16_t& path,
                                            const compatibility_layer::ListVectorRefs& lists) {
    Action action;
    {
        std::lock_guard lock(m_mutex);
        ListCall call{Utf8(path), {}};
        for (const compatibility_layer::ListVectorRef& ref : lists) call.lists.push_back(ref);
        m_calls.push_back(std::move(call));
        action = m_action;
    }
    // Runs on a copy, after the lock is released, so an action may call Calls() without
    // deadlocking on the mutex.
    if (action) action(lists);
    return m_result;
}

// The body of Record is visible in this source only, so each interface used with ListTarget needs
// an instantiation here or its callers will not link.
template class ListTarget<compatibility_layer::ISettingsListsImporter>;
template class ListTarget<compatibility_layer::ISettingsListsExporter>;

}  // namespace host::module_services
