#pragma once
// Date and time: datetime_t counts 100-nanosecond intervals since 1 January 1601 UTC.
#include <cstdint>

#include "zul/exceptions.h"

namespace zul {

// 64 bits kept as two 32-bit halves, the low half first. Aligned as the 64-bit value it holds,
// so that a schema field of it takes 16 bytes with its two flags.
struct alignas(8) datetime_t {
    std::uint32_t low = 0;
    std::uint32_t high = 0;

    constexpr std::uint64_t value() const { return (std::uint64_t{high} << 32) | low; }
    static constexpr datetime_t FromValue(std::uint64_t v) {
        return datetime_t{static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
    }
    friend constexpr bool operator==(const datetime_t&, const datetime_t&) = default;
};
static_assert(sizeof(datetime_t) == 8 && alignof(datetime_t) == 8);

namespace datetime {

class TimeSystemError : public SystemException {
public:
    TimeSystemError(const char* file, std::int32_t line, result_t result, const string16_t& message)
        : SystemException(file, line, result, message) {}
};

// Seconds since 1 January 1970 UTC. Values outside +-922337203685 throw TimeSystemError
// (0x80000046, "Invalid timestamp: epoch") and leave out unchanged.
datetime_t& FromUnixTime(datetime_t& out, std::int64_t seconds);

}  // namespace datetime

}  // namespace zul
