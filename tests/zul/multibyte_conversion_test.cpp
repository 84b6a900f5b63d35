// The platform's multibyte layer: the original runtime's byte-for-unit behaviour under the
// "C" locale, the C library's under any other.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <string>

#include "../support/scoped_locale.h"
#include "platform/multibyte.h"

namespace {

using test_support::ScopedLocale;

struct EncodeCase {
    char16_t unit;
    std::size_t bufferSize;
    int error;
    std::string bytes;  // when error is 0
};

void CheckEncodes(std::initializer_list<EncodeCase> cases) {
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << std::hex << static_cast<unsigned>(c.unit));
        char buffer[8] = {};
        std::size_t written = 12345;
        EXPECT_EQ(platform::WcrToMbS(&written, buffer, c.bufferSize, c.unit), c.error);
        if (c.error == 0) {
            EXPECT_EQ(std::string(buffer, written), c.bytes);
        } else {
            EXPECT_EQ(written, platform::kMultiByteInvalid);
        }
    }
}

TEST(Multibyte, ClassicLocaleIsOneByteForEachUnitBelow256) {
    ScopedLocale c("C");
    ASSERT_TRUE(c.ok());
    CheckEncodes({
        {u'A', 8, 0, "A"},
        {0x00, 8, 0, std::string("\0", 1)},
        {0xE9, 8, 0, "\xe9"},
        {0xFF, 1, 0, "\xff"},
        {0x100, 8, EILSEQ, ""},
        {0xD800, 8, EILSEQ, ""},
        {u'A', 0, ERANGE, ""},
    });
    for (int byte = 1; byte < 256; ++byte) {
        const char b = static_cast<char>(byte);
        char32_t unit = 0;
        ASSERT_EQ(platform::MbrToWc(&unit, &b, 1), 1u);
        ASSERT_EQ(unit, static_cast<char32_t>(byte));
    }
    char32_t unit = 7;
    EXPECT_EQ(platform::MbrToWc(&unit, "", 1), 0u);  // the null character
    EXPECT_EQ(unit, 0u);
    EXPECT_EQ(platform::MbrToWc(&unit, "a", 0), platform::kMultiByteIncomplete);
}

#if defined(_WIN32)
// Windows' runtime has no UTF-8 locale: its multibyte locale here is code page 932.
TEST(Multibyte, Utf8LocaleGoesToTheCLibrary) {
    ScopedLocale multibyte(".932");
    ASSERT_TRUE(multibyte.ok());
    CheckEncodes({
        {u'A', 8, 0, "A"},
        {0x3042, 8, 0, "\x82\xa0"},
        {0xFF71, 8, 0, "\xb1"},  // half-width katakana: one byte
        {0x3042, 1, ERANGE, ""},
        {0x20AC, 8, EILSEQ, ""},  // not in the code page
        {0xD800, 8, EILSEQ, ""},  // a lone surrogate has no multibyte form
    });
    char32_t unit = 0;
    EXPECT_EQ(platform::MbrToWc(&unit, "\x82\xa0", 2), 2u);
    EXPECT_EQ(unit, 0x3042u);
    EXPECT_EQ(platform::MbrToWc(&unit, "\x82", 1), platform::kMultiByteIncomplete);
    EXPECT_EQ(platform::MbrToWc(&unit, "\xff", 1), platform::kMultiByteInvalid);
}
#else
TEST(Multibyte, Utf8LocaleGoesToTheCLibrary) {
    ScopedLocale utf8("C.UTF-8");
    if (!utf8.ok()) GTEST_SKIP() << "locale not installed";
    CheckEncodes({
        {u'A', 8, 0, "A"},
        {0xE9, 8, 0, "\xc3\xa9"},
        {0x20AC, 8, 0, "\xe2\x82\xac"},
        {0x20AC, 2, ERANGE, ""},
        {0xD800, 8, EILSEQ, ""},  // a lone surrogate has no multibyte form
    });
    char32_t unit = 0;
    EXPECT_EQ(platform::MbrToWc(&unit, "\xf0\x9f\x98\x80", 4), 4u);
    EXPECT_EQ(unit, 0x1F600u);  // the whole code point, not one 16-bit half
    EXPECT_EQ(platform::MbrToWc(&unit, "\xf0\x9f\x98", 3), platform::kMultiByteIncomplete);
    EXPECT_EQ(platform::MbrToWc(&unit, "\xff", 1), platform::kMultiByteInvalid);
}
#endif

TEST(Multibyte, NullArgumentsAreRefused) {
    char buffer[8];
    EXPECT_EQ(platform::WcrToMbS(nullptr, buffer, 8, u'A'), EINVAL);
    std::size_t written = 0;
    EXPECT_EQ(platform::WcrToMbS(&written, nullptr, 8, u'A'), EINVAL);
    EXPECT_EQ(written, platform::kMultiByteInvalid);
}

}  // namespace
