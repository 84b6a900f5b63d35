// The text rules of the JSON files the host reads: well-formed UTF-8 throughout, no raw control
// character inside a string, escapes that form whole characters; the first fault is found with
// its place, and described with JsonCpp's line and column and the member that holds it.
#include "host/meta/json_text_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using host::DescribeJsonTextFault;
using host::FindJsonTextFault;
using host::JsonTextFault;
using Kind = JsonTextFault::Kind;

// {"a": ["x<bytes>y"]}: the bytes start at offset 9.
std::string InString(const std::string& bytes) { return "{\"a\": [\"x" + bytes + "y\"]}"; }
// The opening {"a": ["x takes nine bytes, offsets 0 to 8. This number must change together with
// the text in InString.
constexpr std::size_t kAt = 9;

// Each sequence is judged twice: inside a JSON text, where kind, offset and length are checked,
// and alone, where a form cut short meets the end of the input instead of the letter y.
TEST(JsonTextRules, IllFormedUtf8IsFoundWithItsIllFormedPart) {
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t length;  // of the ill-formed part: the lead byte and the continuations it could take
    };
    // The length stops before the first byte that cannot continue the form. After E0 only A0 to BF
    // may follow, so E0 80 AF gives 1. E2 82 is a good start that lacks its third byte and gives
    // 2, and F0 9F 98 gives 3.
    const Case cases[] = {
        {"overlong '/' in two bytes", "\xC0\xAF", 1},
        {"overlong DEL in two bytes", "\xC1\xBF", 1},
        {"overlong '/' in three bytes", "\xE0\x80\xAF", 1},
        {"overlong U+07FF in three bytes", "\xE0\x9F\xBF", 1},
        {"overlong '/' in four bytes", "\xF0\x80\x80\xAF", 1},
        {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", 1},
        {"high surrogate U+D800 encoded", "\xED\xA0\x80", 1},
        {"low surrogate U+DFFF encoded", "\xED\xBF\xBF", 1},
        {"U+110000", "\xF4\x90\x80\x80", 1},
        {"lead byte F5", "\xF5\x80\x80\x80", 1},
        {"lead byte FF", "\xFF", 1},
        {"stray continuation byte", "\x80", 1},
        {"two-byte form cut short", "\xC3", 1},
        {"three-byte form cut short", "\xE2\x82", 2},
        {"four-byte form cut short", "\xF0\x9F\x98", 3},
        {"continuation missing in the middle", "\xE2\x28\xA1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = InString(c.bytes);
        const std::optional<JsonTextFault> fault = FindJsonTextFault(text);
        // The check must be fatal, since reading through an empty optional below would be
        // undefined.
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(fault->kind, Kind::IllFormedUtf8);
        EXPECT_EQ(fault->offset, kAt);
        EXPECT_EQ(fault->length, c.length);
        EXPECT_FALSE(host::IsWellFormedUtf8(c.bytes));
    }
    // A stray continuation after a whole character: the fault is the byte after it.
    const std::optional<JsonTextFault> after = FindJsonTextFault(InString("\xC3\xA9\xA9"));
    ASSERT_TRUE(after.has_value());
    // C3 A9 is a whole character at offsets 9 and 10, so the second A9 at offset 11 is the fault.
    EXPECT_EQ(after->offset, kAt + 2);
    // Outside any string as well (JsonCpp refuses such a text, but the rule is the whole text's).
    const std::optional<JsonTextFault> outside = FindJsonTextFault("[1, \xFF]");
    ASSERT_TRUE(outside.has_value());
    // The four bytes before it, a bracket, a digit, a comma and a space, take offsets 0 to 3.
    EXPECT_EQ(outside->offset, 4u);
}

// The values are the first and last characters of the encoded lengths and the neighbours of the
// surrogate gap, U+D7FF and U+E000. U+007F passes unescaped too: the rule on raw control
// characters does not reach it.
TEST(JsonTextRules, TheEdgesOfEveryWellFormedRangePass) {
    for (const std::string bytes : {"\x7F", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                                    "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF3\xBF\xBF\xBF", "\xF4\x8F\xBF\xBF",
                                    "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"}) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(FindJsonTextFault(InString(bytes)), std::nullopt);
        EXPECT_TRUE(host::IsWellFormedUtf8(bytes));
        // Also as a key.
        EXPECT_EQ(FindJsonTextFault("{\"" + bytes + "\": 1}"), std::nullopt);
    }
}

// The check of a whole text takes runs of ASCII eight bytes at a time: a fault at any position of
// a long text, and a character beyond ASCII that straddles a run's end, are judged alike.
TEST(JsonTextRules, EveryPositionOfALongTextIsJudged) {
    // 24 bytes make three runs of eight, so the fault visits every place in each run. At 7 and 15
    // the two-byte character has its lead byte in one run and its continuation in the next.
    for (std::size_t at = 0; at < 24; ++at) {
        SCOPED_TRACE(at);
        std::string text(24, 'a');
        text[at] = '\xff';
        EXPECT_FALSE(host::IsWellFormedUtf8(text));
        // One byte gives way to two, so the text grows to 25 bytes, and the next replacement has
        // to take out both.
        text.replace(at, 1, "\xc3\xa9");
        EXPECT_TRUE(host::IsWellFormedUtf8(text));
        // At the last position nothing follows these two bytes, so the pass with 23 also covers a
        // form cut short by the end of the text.
        text.replace(at, 2, "\xe2\x82");  // cut short before the next ASCII byte
        EXPECT_FALSE(host::IsWellFormedUtf8(text));
    }
    // An empty text has no byte that could be at fault, so it counts as well-formed.
    EXPECT_TRUE(host::IsWellFormedUtf8(""));
}

// A surrogate escape is judged with what stands directly beside it: a high one needs a low escape
// at once, and a low one needs a high one just before it. Control characters are refused inside
// strings only, so tabs and line breaks between values pass.
TEST(JsonTextRules, EscapesMustFormWholeCharactersAndControlCharactersBeEscaped) {
    struct Case {
        const char* what;
        std::string text;
        // No value means that the text must pass. Otherwise it holds the kind, the offset in bytes
        // from the start of the text, and the length.
        std::optional<JsonTextFault> fault;
    };
    // Offsets count the bytes of the JSON text, not of the C++ literal. A six-byte escape after
    // the opening bracket and quote starts at 2; a low one after a whole pair starts at 2 + 12 =
    // 14. In the escaped backslash case the first backslash uses up the second, so ud800 is plain
    // text. The text with a zero byte needs its length of 6 given, or the string would end at the
    // zero.
    const Case cases[] = {
        {"a pair", "[\"\\ud83d\\ude00\"]", std::nullopt},
        {"the last pair", "[\"\\uDBFF\\uDFFF\"]", std::nullopt},
        {"escapes of the basic plane", "[\"\\u0000\\u001f\\u00e9\\ud7ff\\ue000\\uffff\"]", std::nullopt},
        {"other escapes", "[\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\"]", std::nullopt},
        {"an escaped backslash before u", "[\"\\\\ud800\"]", std::nullopt},
        {"spaces and line breaks between values", "[\t1,\r\n2 ]", std::nullopt},
        {"high then a character of the basic plane", "[\"ex\\ud800\\u0041ample\"]",
         JsonTextFault{Kind::LoneHighSurrogate, 4, 6}},
        {"high at the string's end", "[\"\\ud800\"]", JsonTextFault{Kind::LoneHighSurrogate, 2, 6}},
        {"high then text", "[\"\\uD800x\"]", JsonTextFault{Kind::LoneHighSurrogate, 2, 6}},
        {"high then another high", "[\"\\ud800\\ud800\\udc00\"]", JsonTextFault{Kind::LoneHighSurrogate, 2, 6}},
        {"high then an escaped newline", "[\"\\ud800\\n\"]", JsonTextFault{Kind::LoneHighSurrogate, 2, 6}},
        {"high at the text's end", "[\"\\ud800", JsonTextFault{Kind::LoneHighSurrogate, 2, 6}},
        {"low alone", "[\"a\\udc00\"]", JsonTextFault{Kind::LoneLowSurrogate, 3, 6}},
        {"low before high", "[\"\\udc00\\ud800\"]", JsonTextFault{Kind::LoneLowSurrogate, 2, 6}},
        {"low after a whole pair", "[\"\\ud83d\\ude00\\udfff\"]", JsonTextFault{Kind::LoneLowSurrogate, 14, 6}},
        {"in a key", "{\"k\\udc00\": 1}", JsonTextFault{Kind::LoneLowSurrogate, 3, 6}},
        {"a raw tab", "[\"a\tb\"]", JsonTextFault{Kind::RawControlCharacter, 3, 1}},
        {"a raw zero byte", std::string("[\"a\0\"]", 6), JsonTextFault{Kind::RawControlCharacter, 3, 1}},
        {"a raw control after an escaped quote", "[\"\\\"\x01\"]", JsonTextFault{Kind::RawControlCharacter, 4, 1}},
        {"a raw control after a backslash", "[\"\\\x1f\"]", JsonTextFault{Kind::RawControlCharacter, 3, 1}},
        {"the first fault of several", "[\"\\udc00\", \"\xff\", \"\t\"]",
         JsonTextFault{Kind::LoneLowSurrogate, 2, 6}},
        {"the first fault, in text order", "[\"\xff\", \"\\udc00\"]", JsonTextFault{Kind::IllFormedUtf8, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<JsonTextFault> found = FindJsonTextFault(c.text);
        // Both sides must agree on whether there is a fault before either is read, because the
        // lines below look into both optionals.
        ASSERT_EQ(found.has_value(), c.fault.has_value());
        if (found) {
            EXPECT_EQ(found->kind, c.fault->kind);
            EXPECT_EQ(found->offset, c.fault->offset);
            EXPECT_EQ(found->length, c.fault->length);
        }
    }
}

// The whole report is compared, so any change of its wording must be made here as well.
TEST(JsonTextRules, TheReportGivesLineColumnAndMember) {
    struct Case {
        const char* what;
        std::string text;
        std::string report;
    };
    const Case cases[] = {
        {"a value in nested members",
         "{\n  \"settings\": {\n    \"list\": [1, {\"b\\\"c\": \"ex\\ud800\\u0041ample\"}]\n  }\n}",
         "* Line 3, Column 29\n  A lone surrogate escape (\\ud800) inside a string at \"settings.list[1].b\\\"c\"; a "
         "high surrogate must be followed at once by a low surrogate escape (\\udc00 to \\udfff)\n"},
        {"a low surrogate, after \\r\\n and \\r line ends", "{\"a\": 1,\r\n\"b\":\r[\"x\", \"\\uDC00\"]}",
         "* Line 3, Column 8\n  A lone surrogate escape (\\uDC00) inside a string at \"b[1]\"; a low surrogate "
         "escape must follow a high one (\\ud800 to \\udbff)\n"},
        {"ill-formed bytes in a key", "{\"a\": {\"x\": 1, \"k\xE2\x82\": 2}}",
         "* Line 1, Column 18\n  Bytes that are not well-formed UTF-8 (0xe2 0x82) inside a key of \"a\"; the text "
         "must be UTF-8\n"},
        {"a key of the top object", "{\"\xC0\": 1}",
         "* Line 1, Column 3\n  Bytes that are not well-formed UTF-8 (0xc0) inside a key of the top object; the "
         "text must be UTF-8\n"},
        {"a raw control character", "{\"a\": \"x\x01y\"}",
         "* Line 1, Column 9\n  A raw control character (U+0001) inside a string at \"a\"; write it as an escape\n"},
        {"a character after a multi-byte one counts its bytes", "[\"\xC3\xA9\x1F\"]",
         "* Line 1, Column 5\n  A raw control character (U+001F) inside a string at \"[0]\"; write it as an escape\n"},
        {"outside any string", "[1,\n \xFF]",
         "* Line 2, Column 2\n  Bytes that are not well-formed UTF-8 (0xff) outside any string; the text must be "
         "UTF-8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<JsonTextFault> fault = FindJsonTextFault(c.text);
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(DescribeJsonTextFault(c.text, *fault), c.report);
    }
}

// The fault lies in the value, so the long key appears in the report only as the member's path,
// which is where it gets shortened.
TEST(JsonTextRules, ALongKeyIsShortenedAtACharactersEdge) {
    // 99 ASCII bytes and then two-byte characters: the cut falls inside the first of them.
    const std::string key = std::string(99, 'k') + "\xC3\xA9\xC3\xA9";
    const std::string text = "{\"" + key + "\": \"\\udc00\"}";
    const std::optional<JsonTextFault> fault = FindJsonTextFault(text);
    ASSERT_TRUE(fault.has_value());
    const std::string report = DescribeJsonTextFault(text, *fault);
    // The key is 103 bytes long. Keeping 100 would leave a lone C3 at the end, so the cut moves
    // back to the 99 letters before the dots.
    EXPECT_NE(report.find("at \"" + std::string(99, 'k') + "...\""), std::string::npos) << report;
    // Half a character would make the report itself ill-formed, which this check catches apart
    // from the wording.
    EXPECT_TRUE(host::IsWellFormedUtf8(report));
}

}  // namespace
