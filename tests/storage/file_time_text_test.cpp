/*
 * Pins how FileTimeToText renders counts of 100 ns since 1601: day-first UTC text for ordinary
 * values, a fixed word for all bits set, an exception for the lowest value with the top bit set.
 */
#include "storage/file_time_text.h"

#include <gtest/gtest.h>

#include <string>

#include "zul/datetime.h"
#include "zul/result_text.h"

namespace {

std::u16string Text(std::uint64_t fileTime) {
    const zul::string16_t text = zul::FileTimeToText(fileTime);
    return std::u16string(text.data(), text.size());
}

TEST(FileTimeText, DayFirstDateAndTimeInUtc) {
    EXPECT_EQ(Text(0), u"01.01.1601 00:00:00");
    EXPECT_EQ(Text(116444736000000000ull), u"01.01.1970 00:00:00");
    // Lies 0.999 s past 23:59:59: the fraction is cut off, not rounded up.
    EXPECT_EQ(Text(125963423999990000ull), u"29.02.2000 23:59:59");
    EXPECT_EQ(Text(0x7FFFFFFFFFFFFFFFull), u"14.09.30828 02:48:05");
}

TEST(FileTimeText, NoTimeAndTimesWithoutCalendarForm) {
    EXPECT_EQ(Text(~std::uint64_t{0}), u"Unknown");
    try {
        Text(0x8000000000000000ull);
        FAIL();
    } catch (const zul::datetime::TimeSystemError& e) {
        EXPECT_EQ(e.GetResult(), zul::Win32ErrorToResult(87));
    }
}

}  // namespace
