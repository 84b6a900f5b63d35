#pragma once
// What the importer and the exporter share: the list entry of a vector, the list built for one
// call, and the one-line trace of a failed check in the form of the framework's checks.
#include <cstddef>
#include <cstdint>

#include "module/facade_trace.h"
#include "host_contract/settings_importer.h"
#include "storage/storage_trace.h"
#include "zul/checks.h"
#include "zul/trace.h"

namespace compatibility_layer::lists_support {

using compat_storage::TraceDecimal;
using compat_storage::TraceLine;
using compat_storage::TraceResult;
using pex_settings_compatibility::TraceText16;

inline constexpr char kSucceeded[] = "ZUL_SUCCEEDED(_result)";

template <class V>
ListVectorRef RefOf(V& vector) {
    return ListVectorRef{const_cast<void*>(static_cast<const void*>(&vector)), V::value_type::eIID};
}

// A failed check as one exception-level line: file:line(expression),(second) failed: details.
template <class... Details>
void TraceCheck(zul::ITracer* tracer, const char* file, std::int32_t line, const char* expression,
                const char* second, const Details&... details) noexcept {
    TraceLine(tracer, zul::trace_level::kException, file, ":", TraceDecimal{static_cast<std::uint64_t>(line)}, "(",
              expression, "),(", second, ") failed: ", details...);
}

inline void ReportOnce(zul::detail::ReportGate& gate, zul::result_t rc) {
    if (gate.ReportOnce()) zul::detail::RaiseAssertResult(rc);
}

// Throws zul::bad_alloc when the heap has no room.
inline ListVectorRefs MakeList(const ListVectorRef* lists, std::size_t count) {
    ListVectorRefs vectors;
    vectors.reserve(count);
    for (std::size_t i = 0; i < count; ++i) vectors.push_back(lists[i]);
    return vectors;
}

}  // namespace compatibility_layer::lists_support
