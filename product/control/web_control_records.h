#pragma once
// The web-control records, made from their definitions in web_control_records.def: the structs,
// their layout asserts, field copies and tables, tessel::descriptors::kWebControlDescriptors and
// tessel::registry::kWebControlTypes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "product/tessel/storage_records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace product {
// N bytes, each of them value.
template <std::size_t N>
constexpr bytes_t<N> FilledBytes(std::uint8_t value) {
    bytes_t<N> out{};
    for (std::uint8_t& b : out) b = value;
    return out;
}
}  // namespace product

#define TS_RECORDS_FILE "product/control/web_control_records.def"
#define TS_RECORDS_GROUP WebControl
#include "bridge/tessel/define_records.h"

static_assert(offsetof(cWebControlSettings, m_Advanced) + offsetof(cWebControlAdvancedSettings, m_bEnableWebSessionMonitor) ==
              248);

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> WebControlRecordTypes() {
    return tessel::registry::kWebControlTypes;
}

}  // namespace product
