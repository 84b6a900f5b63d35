// Profile names and types widened from UTF-8, strictly.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "module/utf8_text.h"

namespace {

using pex_settings_compatibility::Utf8ToUtf16;

std::u16string Wide(const std::string& text) {
    const zul::string16_t out = Utf8ToUtf16(text.data(), text.size());
    return std::u16string(out.data(), out.size());
}

TEST(Utf8TextTest, WellFormedTextIsWidened) {
    EXPECT_EQ(Wide(""), u"");
    EXPECT_EQ(Wide("modifyinst"), u"modifyinst");
    EXPECT_EQ(Wide("\xc3\xa9t\xc3\xa9"), u"\u00e9t\u00e9");
    EXPECT_EQ(Wide("\xe2\x82\xac"), u"\u20ac");
    EXPECT_EQ(Wide("\xf0\x9f\x98\x80"), u"\U0001F600");  // a surrogate pair
    EXPECT_EQ(Wide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
    EXPECT_EQ(Utf8ToUtf16(nullptr, 0).size(), 0u);
}

TEST(Utf8TextTest, MalformedTextIsABadCast) {
    const char* const bad[] = {
        "\xff",              // never a lead byte
        "\x80",              // a lone continuation
        "\xc3",              // cut short
        "\xe2\x82",          // cut short
        "\xc0\xaf",          // overlong
        "\xe0\x80\xaf",      // overlong
        "\xed\xa0\x80",      // a surrogate
        "\xf4\x90\x80\x80",  // above U+10FFFF
        "\xc3\x28",          // a continuation missing
    };
    for (const char* text : bad) EXPECT_THROW(Wide(text), std::bad_cast) << text;
}

}  // namespace
