#pragma once
// The task manager's statistics records, made from statistics_records.def, with
// tessel::descriptors::kStatisticsDescriptors and tessel::registry::kStatisticsTypes for the host
// stand-in to register.
#include <array>
#include <cstddef>
#include <cstdint>

#include "bridge/tessel/framework_types.h"
#include "bridge/tessel/records.h"
#include "product/hips/address_records.h"

namespace product_statistics {

using u32x3 = std::array<std::uint32_t, 3>;
using u32x6 = std::array<std::uint32_t, 6>;

// An entry of the quarantine statistics (120 bytes): a plain structure held in a framework
// vector, without a record header. The digests are present only when their flag is not 0.
struct QuarantineFileStatisticsEntry {
    // Only names the element type in the record's descriptor; this stand-in's id.
    static constexpr std::uint32_t kSerId = 0x71f51a00u;

    zul::string8_t text0;
    std::array<std::uint8_t, 16> md5{};
    std::uint8_t hasMd5 = 0;
    std::array<std::uint8_t, 32> sha256{};
    std::uint8_t hasSha256 = 0;
    std::uint64_t value104 = 0;
    std::uint32_t value112 = 0;
};

static_assert(sizeof(QuarantineFileStatisticsEntry) == 120);
static_assert(offsetof(QuarantineFileStatisticsEntry, md5) == 48);
static_assert(offsetof(QuarantineFileStatisticsEntry, hasMd5) == 64);
static_assert(offsetof(QuarantineFileStatisticsEntry, sha256) == 65);
static_assert(offsetof(QuarantineFileStatisticsEntry, hasSha256) == 97);
static_assert(offsetof(QuarantineFileStatisticsEntry, value104) == 104);
static_assert(offsetof(QuarantineFileStatisticsEntry, value112) == 112);

}  // namespace product_statistics

#define TS_RECORDS_FILE "product/statistics/statistics_records.def"
#define TS_RECORDS_GROUP Statistics
#include "bridge/tessel/define_records.h"
