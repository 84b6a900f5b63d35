#pragma once
// The prevention task's records, made from their definition in prevention_records.def, and the
// blocked object its list holds: tessel::descriptors::kPreventionDescriptors and
// tessel::registry::kPreventionTypes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace product::prevention {

// One blocked object: a plain structure held in a framework vector, without a record header.
// A hash of all zero bytes stands for no hash. A new one is enabled, everything else empty.
struct BlockedObject {
    // Only names the element type in the record's descriptor; this stand-in's id.
    static constexpr std::uint32_t kSerId = 0xe81a0781u;

    zul::string16_t name;
    std::uint32_t objectType = 0;
    std::array<std::uint8_t, 16> md5{};
    std::array<std::uint8_t, 32> sha256{};
    zul::string16_t pathMask;
    std::uint8_t enabled = 1;
    std::uint32_t further = 0;
};

static_assert(offsetof(BlockedObject, objectType) == 48);
static_assert(offsetof(BlockedObject, md5) == 52);
static_assert(offsetof(BlockedObject, sha256) == 68);
static_assert(offsetof(BlockedObject, pathMask) == 104);
static_assert(offsetof(BlockedObject, enabled) == 152);
static_assert(sizeof(BlockedObject) == 160);

}  // namespace product::prevention

#define TS_RECORDS_FILE "product/threat/prevention_records.def"
#define TS_RECORDS_GROUP Prevention
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> PreventionRecordTypes() { return tessel::registry::kPreventionTypes; }

}  // namespace product
