// The host's text comparison, which compares in place: the same verdicts as decoding both texts
// to 16-bit strings and comparing those (narrow UTF-8 and 16-bit, folded or exact, windows).
#include <gtest/gtest.h>

#include <string>

#include "bridge/tessel/string.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_text.h"

namespace {

using namespace tessel;
namespace text = host::tessel_text;

constexpr std::uint32_t kFold = 0x06000000u;

class TextCompareTest : public ::testing::Test {
protected:
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};

    cStringObj Make(const std::u16string& chars) {
        cStringObj s;
        EXPECT_EQ(text::Import(&s, 0, cSTRING_WHOLE, chars.c_str(), 0, cCP_UNICODE), 0u);
        return s;
    }
};

TEST_F(TextCompareTest, NarrowTextAgainstAStringGivesOrderAndEquality) {
    struct Case {
        std::u16string mine;
        std::string theirs;
        std::uint32_t flags;
        std::int32_t verdict;
    };
    const Case cases[] = {
        {u"Product", "Product", 0, 0},
        {u"Product", "product", 0, -1},  // 'P' < 'p' exactly
        {u"Product", "PRODUCT", kFold, 0},
        {u"Product", "Produc", kFold, 1},
        {u"Produc", "Product", kFold, -1},
        {u"", "", 0, 0},
        {u"", "a", 0, -1},
        {u"a", "", 0, 1},
        {u"Stra\u00dfe", "Stra\xc3\x9f" "e", kFold, 0},      // two-byte UTF-8
        {u"\u00c4", "\xc3\xa4", kFold, -1},                   // folding is ASCII only
        {u"x\U0001F600", "x\xf0\x9f\x98\x80", 0, 0},          // a pair from four bytes
        {u"x\U0001F600", "x\xf0\x9f\x98", 0, 1},              // cut short: bytes as themselves
        {u"\u00ff", "\xff", 0, 0},                            // not UTF-8: the byte's value
        {u"\uffff", "\xef\xbf\xbf", 0, 0},
        {std::u16string(1, char16_t{0xd83d}), "x", 0, 1},     // unsigned unit order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theirs);
        const cStringObj s = Make(c.mine);
        std::int32_t result = 7;
        const tERROR rc = text::Compare(&s, 0, cSTRING_WHOLE, c.theirs.c_str(), 0, cCP_ANSI, c.flags, &result);
        EXPECT_EQ(result, c.verdict);
        EXPECT_EQ(rc, c.verdict == 0 ? errOK : errNOT_MATCHED);
        // A length given in bytes reads the same text.
        result = 7;
        text::Compare(&s, 0, cSTRING_WHOLE, c.theirs.data(), static_cast<std::uint32_t>(c.theirs.size()), cCP_EXPORT8,
                      c.flags, &result);
        if (!c.theirs.empty()) EXPECT_EQ(result, c.verdict);
    }
}

TEST_F(TextCompareTest, WideTextWindowsAndBadArguments) {
    const cStringObj s = Make(u"Web_Monitoring");
    std::int32_t result = 7;
    EXPECT_EQ(text::Compare(&s, 4, 3, u"Mon", 0, cCP_UNICODE, 0, &result), errOK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text::Compare(&s, 4, cSTRING_WHOLE, u"monitoring", 0, cCP_UNICODE, kFold, &result), errOK);
    EXPECT_EQ(text::Compare(&s, 4, 1000, u"Monitoring", 0, cCP_UNICODE, 0, &result), errOK);
    // A byte count reads that many units, zeros included.
    EXPECT_EQ(text::Compare(&s, 0, 3, u"Web_", 6, cCP_UNICODE, 0, &result), errOK);
    EXPECT_EQ(text::Compare(&s, 0, 3, u"Web_", 8, cCP_UNICODE, 0, &result), errNOT_MATCHED);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(text::Compare(&s, 0, 14, u"Web_Monitoring\0x", 32, cCP_UNICODE, 0, &result), errNOT_MATCHED);
    EXPECT_EQ(result, -1);

    EXPECT_EQ(text::Compare(&s, 15, 1, u"", 0, cCP_UNICODE, 0, &result), errOUT_OF_STRING);
    EXPECT_EQ(text::Compare(&s, 0, 1, "W", 0, 1234, 0, &result), errPARAMETER_INVALID);
    EXPECT_EQ(text::Compare(nullptr, 0, 1, "W", 0, cCP_ANSI, 0, &result), errPARAMETER_INVALID);
    EXPECT_EQ(text::Compare(&s, 0, 1, nullptr, 0, cCP_ANSI, 0, &result), errPARAMETER_INVALID);
    // No result slot: the verdict is the returned code alone.
    EXPECT_EQ(text::Compare(&s, 0, cSTRING_WHOLE, "WEB_MONITORING", 0, cCP_ANSI, kFold, nullptr), errOK);
}

}  // namespace
