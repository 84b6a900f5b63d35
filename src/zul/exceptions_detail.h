#pragma once
// The detail block that an exception and all its copies share, and the steps that fill it: the
// call stack with its module table and the full text. Internal to the framework.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "zul/detail/fixed_string.h"
#include "zul/detail/sso_string.h"
#include "zul/exceptions.h"
#include "zul/text/format_property.h"

namespace zul::detail {

// A loaded module that holds some of the call stack's addresses.
struct module_record_t {
    std::string name;      // file name without its directory
    std::string identity;  // "GUID,age" of the debug record; empty without one
    std::uint64_t base = 0;
    std::uint64_t size = 0;
};

using property_entry_t = exception_property_t;

struct exception_details_t {
    sso_string_t<char> message;
    sso_string_t<char> fullText;  // empty until what() first builds it
    std::vector<std::uint64_t> frames;
    std::vector<module_record_t> modules;  // sorted by base
    std::vector<property_entry_t> properties;
    std::atomic<std::uint32_t> refs{1};
};

// The module record that holds address, or null (the table is sorted by base).
const module_record_t* FindModule(const std::vector<module_record_t>& modules, std::uint64_t address);
// Identifies the module that holds address: 0 with the record filled, or the failure's result.
result_t IdentifyModule(std::uint64_t address, module_record_t& record);
// Adds the module of address to the table unless it is known or cannot be identified.
void AddFrameModule(std::vector<module_record_t>& modules, std::uint64_t address);
// "Call stack:\n" and one line per frame.
void AppendCallStack(std::string& out, const std::vector<std::uint64_t>& frames,
                     const std::vector<module_record_t>& modules);

}  // namespace zul::detail
