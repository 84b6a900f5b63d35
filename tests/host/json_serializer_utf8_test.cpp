// The host's structure serializer reads 16-bit text only from well-formed UTF-8: every
// ill-formed sequence is refused and the structure stays as it was, so an overlong "/" or an
// encoded surrogate never reaches the module as another character.
#include <gtest/gtest.h>

#include <string>

#include "../meta/meta_test_support.h"

namespace {

using meta_test::Host;
using meta_test::Text;

// {"nested":{"text":"a<bytes>b"}}, the bytes as they stand.
std::string NestedText(const std::string& bytes) { return "{\"nested\":{\"text\":\"a" + bytes + "b\"}}"; }

TEST(JsonSerializerUtf8, IllFormedSequencesAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"overlong '/' in two bytes", "\xC0\xAF"},
        {"overlong DEL in two bytes", "\xC1\xBF"},
        {"overlong '/' in three bytes", "\xE0\x80\xAF"},
        {"overlong U+07FF in three bytes", "\xE0\x9F\xBF"},
        {"overlong '/' in four bytes", "\xF0\x80\x80\xAF"},
        {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF"},
        {"high surrogate U+D800", "\xED\xA0\x80"},
        {"low surrogate U+DFFF", "\xED\xBF\xBF"},
        {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80"},
        {"U+110000", "\xF4\x90\x80\x80"},
        {"lead byte F5", "\xF5\x80\x80\x80"},
        {"lead byte FF", "\xFF"},
        {"stray continuation byte", "\x80"},
        {"stray continuation after a character", "\xC3\xA9\xA9"},
        {"two-byte form cut short", "\xC3"},
        {"three-byte form cut short", "\xE2\x82"},
        {"four-byte form cut short", "\xF0\x9F\x98"},
        {"continuation missing in the middle", "\xE2\x28\xA1"},
    };
    Host h;
    zul::any_struct_t target(&meta_test::kHolder, h.allocator.get());
    auto& t = *static_cast<meta_test::Holder*>(target.get());
    t.nested.text = zul::string16_t(u"kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(h.serializer->Deserialize(NestedText(c.bytes), target), zul::eInvalidArgument);
        EXPECT_EQ(Text(t.nested.text), u"kept");
    }
    // A text cut short at its very end (nothing follows the lead byte inside the string).
    EXPECT_EQ(h.serializer->Deserialize(std::string("{\"nested\":{\"text\":\"a\xE2\"}}"), target),
              zul::eInvalidArgument);
    // An escaped lone low surrogate reaches the decoder as its three-byte encoding.
    EXPECT_EQ(h.serializer->Deserialize(std::string("{\"nested\":{\"text\":\"a\\udc00b\"}}"), target),
              zul::eInvalidArgument);
    EXPECT_EQ(Text(t.nested.text), u"kept");
}

TEST(JsonSerializerUtf8, TheEdgesOfEveryWellFormedRangeAreRead) {
    struct Case {
        std::string bytes;
        std::u16string expected;
    };
    const Case cases[] = {
        {"\x7F", u"\u007F"},
        {"\xC2\x80", u"\u0080"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xED\x9F\xBF", u"\uD7FF"},
        {"\xEE\x80\x80", u"\uE000"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF3\xBF\xBF\xBF", u"\U000FFFFF"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    Host h;
    zul::any_struct_t target(&meta_test::kHolder, h.allocator.get());
    auto& t = *static_cast<meta_test::Holder*>(target.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        ASSERT_EQ(h.serializer->Deserialize(NestedText(c.bytes), target), zul::sOk);
        const std::u16string read(t.nested.text.data(), t.nested.text.size());
        EXPECT_EQ(read, u"a" + c.expected + u"b");
    }
}

}  // namespace
