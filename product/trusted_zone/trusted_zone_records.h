#pragma once
// The trusted zone's product records, made from trusted_zone_records.def: the structs, their
// layout asserts, field copies and tables, tessel::descriptors::kTrustedZoneDescriptors and
// tessel::registry::kTrustedZoneTypes. They stand on the product settings base of the profile
// store's records.
#include <cstdint>
#include <span>

#include "product/tessel/storage_records.h"

#define TS_RECORDS_FILE "product/trusted_zone/trusted_zone_records.def"
#define TS_RECORDS_GROUP TrustedZone
#include "bridge/tessel/define_records.h"

namespace product::trusted_zone {

// Content flags of a scan exclusion: which optional parts it holds. Bit 8 is another's.
enum TrustedZoneContent : std::uint32_t {
    kContentObjectPath = 1,
    kContentObjectName = 2,
    kContentComponents = 4,
    kContentFileHash = 16,
};

// Parts of a trusted application's exclusion flags that mark optional lists.
inline constexpr std::uint32_t kTrustedApplicationHostsPresent = 4;
inline constexpr std::uint32_t kTrustedApplicationPortsPresent = 8;
// Process-match flags.
inline constexpr std::uint32_t kMatchByPath = 1;
inline constexpr std::uint32_t kMatchByHash = 2;
// The image-hash kind stored beside a non-empty image hash.
inline constexpr std::uint32_t kImageHashKindSha256 = 2;

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> TrustedZoneRecordTypes() { return tessel::registry::kTrustedZoneTypes; }

}  // namespace product::trusted_zone
