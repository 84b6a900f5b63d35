/*
 * Pins the conversion of Unix seconds to a 64-bit count of 100-nanosecond ticks since 1601, with a
 * table of exact results and with inputs just past both limits, which must throw and leave the
 * output as it was.
 */
#include "zul/datetime.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTime, FromUnixTimeTable) {
    struct Case {
        std::int64_t seconds;
        std::uint64_t ticks;
    };
    // One second is 10000000 ticks, and the two epochs lie 11644473600 seconds apart. So 0 gives
    // 11644473600 * 10000000 = 116444736000000000, and -11644473600 lands exactly on 0.
    const Case cases[] = {
        {0, 116444736000000000ull},
        {1, 116444736010000000ull},
        {-11644473600, 0},
        {922337203685, 9339816772850000000ull},
        // Far in the past: the remainder of the product modulo 2^64.
        {-922337203685, (static_cast<std::uint64_t>(-922337203685) + 11644473600ull) * 10000000ull},
    };
    for (const Case& c : cases) {
        zul::datetime_t out;
        zul::datetime::FromUnixTime(out, c.seconds);
        EXPECT_EQ(out.value(), c.ticks) << c.seconds;
        EXPECT_EQ(out.low, static_cast<std::uint32_t>(c.ticks)) << c.seconds;
        EXPECT_EQ(out.high, static_cast<std::uint32_t>(c.ticks >> 32)) << c.seconds;
    }
}

TEST(DateTime, OutOfRangeThrowsAndLeavesTheValue) {
    // 922337203685 is the largest magnitude whose product with 10000000 still fits a signed 64-bit
    // integer, so one more in either direction is the nearest input that has to be refused.
    for (std::int64_t seconds : {std::int64_t{922337203686}, std::int64_t{-922337203686}, INT64_MAX, INT64_MIN}) {
        zul::datetime_t out = zul::datetime_t::FromValue(77);
        try {
            zul::datetime::FromUnixTime(out, seconds);
            ADD_FAILURE() << seconds;
        } catch (const zul::datetime::TimeSystemError& e) {
            EXPECT_EQ(e.GetResult(), 0x80000046u);
            EXPECT_EQ(e.GetLine(), 391);
            EXPECT_STREQ(e.GetFile(), "component\\zul\\include\\component\\zul\\system\\datetime\\windows/datetime");
            zul::string16_t d;
            e.GetDescription(d);
            EXPECT_EQ(std::u16string(d.data(), d.size()), u"Invalid timestamp: epoch: 0x80000046 (Invalid argument)");
            // A system exception, so a result-code exception to every handler.
            const zul::SystemException& asSystem = e;
            EXPECT_EQ(asSystem.GetResult(), 0x80000046u);
        }
        EXPECT_EQ(out.value(), 77u);
    }
}

}  // namespace
