#include "zul/datetime.h"

namespace zul::datetime {
namespace {
// The largest whole number of seconds whose 100-nanosecond count fits a signed 64-bit number.
constexpr std::int64_t kMaxSeconds = 922337203685;
constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ull;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;
}  // namespace

datetime_t& FromUnixTime(datetime_t& out, std::int64_t seconds) {
    if (seconds < -kMaxSeconds || seconds > kMaxSeconds) {
        throw TimeSystemError("component\\zul\\include\\component\\zul\\system\\datetime\\windows/datetime", 391,
                              eInvalidArgument, string16_t(u"Invalid timestamp: epoch"));
    }
    // Modulo 2^64: a value far in the past comes out as the remainder of the product.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(seconds) + kSecondsFrom1601To1970) * kTicksPerSecond;
    out = datetime_t::FromValue(ticks);
    return out;
}

}  // namespace zul::datetime
