#pragma once
// The detail block that an exception and all its copies share, and the steps that fill it: the
// call stack with its module table and the full text. Internal to the framework.
#include <atomic>
#include <cstdint>
#include <string>

#include "zul/detail/fixed_string.h"
#include "zul/detail/sso_string.h"
#include "zul/exceptions.h"
#include "zul/text/format_property.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace zul::detail {

// A loaded module that holds some of the call stack's addresses.
struct module_record_t {
    string8_t name;      // file name without its directory
    string8_t identity;  // "GUID,age" of the debug record; empty without one
    std::uint64_t base = 0;
    std::uint64_t size = 0;
};
static_assert(sizeof(module_record_t) == 112);

using property_entry_t = exception_property_t;
static_assert(sizeof(property_entry_t) == 96);

// The lists of the exception details keep contract-check gates of their own, apart from the
// gates that every other vector shares. (The call-stack list is a vector of plain 64-bit values
// and keeps the common gates: a specialisation for std::uint64_t would take every such vector.)
ZUL_SHARED_GATE(DetailVectorSizeNowGate)
ZUL_SHARED_GATE(DetailVectorCountLimitGate)
ZUL_SHARED_GATE(DetailVectorSizeLimitGate)
ZUL_SHARED_GATE(DetailVectorNoRoomGate)
ZUL_SHARED_GATE(DetailVectorStorageCountGate)

struct detail_vector_gates {
    static ReportGate& SizeNow() { return DetailVectorSizeNowGate(); }
    static ReportGate& CountLimit() { return DetailVectorCountLimitGate(); }
    static ReportGate& SizeLimit() { return DetailVectorSizeLimitGate(); }
    static ReportGate& NoRoom() { return DetailVectorNoRoomGate(); }
    static ReportGate& StorageCount() { return DetailVectorStorageCountGate(); }
};

}  // namespace zul::detail

template <>
struct zul::types::vector_gates<zul::detail::module_record_t> : zul::detail::detail_vector_gates {};
template <>
struct zul::types::vector_gates<zul::detail::exception_property_t> : zul::detail::detail_vector_gates {};

namespace zul::detail {

using frame_vector_t = types::vector_t<std::uint64_t>;
using module_vector_t = types::vector_t<module_record_t>;
using property_vector_t = types::vector_t<property_entry_t>;

struct exception_details_t {
    sso_string_t<char> message;
    sso_string_t<char> fullText;  // empty until what() first builds it
    frame_vector_t frames;
    module_vector_t modules;  // sorted by base
    property_vector_t properties;
    std::atomic<std::uint32_t> refs{1};
};

// The module record that holds address, or null (the table is sorted by base).
const module_record_t* FindModule(const module_vector_t& modules, std::uint64_t address);
// Identifies the module that holds address: 0 with the record filled, or the failure's result.
result_t IdentifyModule(std::uint64_t address, module_record_t& record);
// Adds the module of address to the table unless it is known or cannot be identified.
void AddFrameModule(module_vector_t& modules, std::uint64_t address);
// "Call stack:\n" and one line per frame.
void AppendCallStack(std::string& out, const frame_vector_t& frames,
                     const module_vector_t& modules);

}  // namespace zul::detail
