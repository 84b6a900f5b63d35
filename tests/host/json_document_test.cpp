// The JSON document reads every text as JsonCpp's strict reader does: the same values of the same
// types, the same members in the same order, the same errors; its own reader takes the common
// form, and everything else goes to JsonCpp. Under the text rules it reads the same, but refuses
// the texts that break them, with the report of the first fault.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/meta/json_document.h"
#include "host/meta/json_text_rules.h"

namespace {

using host::DocumentValue;
using host::JsonDocument;
using host::JsonTextRules;
namespace fs = std::filesystem;

// JsonCpp's strict reader is the reference here: a text is read by it and by the document, and the
// values or the error texts must agree. JsonCppReads gives the reference answer, and the two
// Expect helpers compare it with ReadCommonForm, which may decline a text, and with Parse, which
// has to answer for it. ReadingTexts is a table of small texts that the plain test and the one
// under the text rules both go through. The remaining tests look at depth, member order, number
// types, a sample file and size. Each test builds its own documents, so their order does not
// matter.
struct JsonCppReading {
    std::optional<Json::Value> value;  // nothing when JsonCpp refuses the text
    std::string errors;
};

JsonCppReading JsonCppReads(const std::string& text) {
    Json::CharReaderBuilder builder;
    // Strict mode is what makes duplicate keys, comments and text after the value errors. With the
    // default settings the reference would accept more than the document may.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    JsonCppReading reading;
    Json::Value root;
    // JsonCpp throws when a text is nested past its stack limit instead of returning false. The
    // message is kept as the error text, so both ways of refusing look the same to the callers.
    try {
        // A failed parse can leave `root` partly filled, so it is taken over only on success.
        if (reader->parse(text.data(), text.data() + text.size(), &root, &reading.errors)) reading.value = root;
    } catch (const std::exception& e) {
        reading.errors = e.what();
    }
    return reading;
}

// Same values of the same types (Json::Value's == compares types too), same errors.
void ExpectReadAsJsonCppReads(const std::string& text) {
    // The texts with deep nesting have thousands of characters, so the trace shows only the start
    // of a long one.
    SCOPED_TRACE(text.size() < 200 ? text : text.substr(0, 200) + "...");
    const JsonCppReading expected = JsonCppReads(text);
    // Declining a text is no failure at this point. Only a text that this reader takes has to be
    // valid for JsonCpp too and give the same value.
    if (const std::optional<JsonDocument> own = JsonDocument::ReadCommonForm(text)) {
        ASSERT_TRUE(expected.value.has_value()) << "the document's reader took a text JsonCpp refuses";
        EXPECT_EQ(own->Root().ToJson(), *expected.value);
    }
    std::string errors;
    const std::optional<JsonDocument> read = JsonDocument::Parse(text, errors);
    // Checked in both directions, and fatal: the comparisons below use the values only when both
    // sides have one.
    ASSERT_EQ(read.has_value(), expected.value.has_value());
    if (read)
        EXPECT_EQ(read->Root().ToJson(), *expected.value);
    else
        EXPECT_EQ(errors, expected.errors);
}

JsonDocument Read(const std::string& text) {
    std::string errors;
    std::optional<JsonDocument> document = JsonDocument::Parse(text, errors);
    // A function that returns a value cannot use a fatal check. The exception ends the test and
    // GoogleTest reports it as a failure with this text.
    if (!document) throw std::runtime_error(errors);
    return std::move(*document);
}

struct Text {
    const char* name;
    std::string text;
    bool commonForm;  // the document's own reader takes it
};

std::vector<Text> ReadingTexts() {
    using namespace std::string_literals;
    // The flag does not say whether a text is valid: [1.5] is good JSON but outside the common
    // form, and [1, 2,] is simply wrong, and both kinds are marked false. The entry with the extra
    // zero byte starts from a std::string literal, because adding '\0' to a plain literal would
    // only move a pointer by zero and lose the byte.
    return {
        {"empty object", "{}", true},
        {"empty array", " [ ] ", true},
        {"nested", "{\"a\": [1, {\"b\": null}, [], {}], \"c\": {\"d\": true, \"e\": false}}", true},
        {"every space", "\t{\r\n \"a\"\t:\n1 ,\r\"b\" : [ 2 , 3 ] }\n", true},
        {"unsorted keys", "{\"b\": 1, \"a\": 2, \"\xc3\xa9\": 3, \"A\": 4, \"ab\": 5, \"\": 6}", true},
        {"int bounds", "[0, -0, 1, -1, 2147483647, -2147483648, 4294967295, 4294967296]", true},
        {"64-bit bounds", "[9223372036854775807, 9223372036854775808, 18446744073709551615, -9223372036854775808]", true},
        {"escapes", "[\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\", \"\\u00e9\\u4e2d\\uD83D\\uDE00\", \"\\u0000x\"]", true},
        {"raw bytes", "[\"caf\xc3\xa9\", \"\xff\xfe not UTF-8\", \"\x7f\"]", true},
        {"key with a zero", "{\"a\\u0000b\": 1, \"a\": 2}", true},
        {"leading zero", "[01]", false},
        {"reals", "[1.5, -0.0, 5.0, 1e3, 2E-2, 1.e1]", false},
        {"past 64 bits", "[18446744073709551616, -9223372036854775809]", false},
        {"lone high surrogate", "[\"\\uD800\"]", false},
        {"lone low surrogate", "[\"\\uDC00\"]", false},
        {"high surrogate then other", "[\"\\uD800\\u0041\"]", false},
        {"raw control character", "[\"a\tb\"]", false},
        {"bad escape", "[\"\\x\"]", false},
        {"short unicode escape", "[\"\\u12\"]", false},
        {"duplicate key", "{\"a\": 1, \"a\": 2}", false},
        {"duplicate key apart", "{\"a\": 1, \"b\": 2, \"a\": 3}", false},
        {"trailing comma", "[1, 2,]", false},
        {"trailing comma in object", "{\"a\": 1,}", false},
        {"comment", "{\"a\": 1} // note", false},
        {"byte order mark", "\xef\xbb\xbf{}", false},
        {"form feed", "{\f}", false},
        {"scalar at the top", "1", false},
        {"string at the top", "\"a\"", false},
        {"nothing", "", false},
        {"only spaces", "  \n", false},
        {"extra text", "{} {}", false},
        {"extra zero byte", "{}"s + '\0', false},
        {"unclosed", "{\"a\": [1, 2", false},
        {"unclosed string", "[\"abc", false},
        {"bad literal", "[tru]", false},
        {"single quotes", "['a']", false},
        {"number key", "{1: 2}", false},
        {"missing colon", "{\"a\" 1}", false},
        {"missing comma", "[1 2]", false},
        {"plus sign", "[+1]", false},
        {"minus alone", "[-]", false},
        {"minus then letter", "[-a]", false},
        {"number then sign", "[1-2]", false},
        {"infinity", "[Infinity]", false},
    };
}

TEST(JsonDocumentTest, ReadsEveryTextAsJsonCppReadsIt) {
    for (const Text& t : ReadingTexts()) {
        SCOPED_TRACE(t.name);
        // Holds the table to its flags exactly. A text that moves from one reader to the other
        // fails here even when its value is still right.
        EXPECT_EQ(JsonDocument::ReadCommonForm(t.text).has_value(), t.commonForm);
        ExpectReadAsJsonCppReads(t.text);
    }
}

// Under the text rules the document reads what JsonCpp reads and the rules allow, and refuses the
// rest: with the report of the text's first fault when it breaks the rules, else with JsonCpp's
// report. Its own reader checks the rules as it reads: it takes a text under them exactly when it
// takes it without them and the text keeps them.
void ExpectReadUnderTheTextRules(const std::string& text) {
    SCOPED_TRACE(text.size() < 200 ? text : text.substr(0, 200) + "...");
    const JsonCppReading expected = JsonCppReads(text);
    // The fault is looked for by a call of its own, so the reports of Parse are measured against a
    // separate answer.
    const std::optional<host::JsonTextFault> fault = host::FindJsonTextFault(text);
    const std::optional<JsonDocument> own = JsonDocument::ReadCommonForm(text, JsonTextRules::WellFormed);
    // For example, a string with a raw 0xff byte is taken without the rules and declined with
    // them, while a real number is declined in both cases.
    EXPECT_EQ(own.has_value(), JsonDocument::ReadCommonForm(text).has_value() && !fault);
    if (own) {
        ASSERT_TRUE(expected.value.has_value()) << "the document's reader took a text JsonCpp refuses";
        EXPECT_EQ(own->Root().ToJson(), *expected.value);
    }
    std::string errors;
    const std::optional<JsonDocument> read = JsonDocument::Parse(text, errors, JsonTextRules::WellFormed);
    // The fault is asked about first, because it wins over a syntax error in the same text.
    // JsonCpp's own report counts only when the text keeps the rules.
    if (fault) {
        EXPECT_FALSE(read.has_value());
        EXPECT_EQ(errors, host::DescribeJsonTextFault(text, *fault));
    } else if (!expected.value) {
        EXPECT_FALSE(read.has_value());
        EXPECT_EQ(errors, expected.errors);
    } else {
        ASSERT_TRUE(read.has_value()) << errors;
        EXPECT_EQ(read->Root().ToJson(), *expected.value);
    }
}

TEST(JsonDocumentTest, UnderTheTextRulesReadsWhatJsonCppReadsAndTheRulesAllow) {
    std::vector<std::string> texts;
    for (const Text& t : ReadingTexts()) texts.push_back(t.text);
    // The faults again beside a real number, which sends the text to the separate check and
    // JsonCpp, and beside a syntax error, which is reported only after them.
    for (const std::string fault : {"\"\\ud800\\u0041\"", "\"\\udc00\"", "\"\xff\"", "\"\xed\xa0\x80\"",
                                    "\"\xc0\xaf\"", "\"a\x01\"", "\"caf\xc3\xa9 \\ud83d\\ude00\""}) {
        // Seven strings in five settings make 35 more texts. The last string is well-formed, so
        // the same settings are also tried with text that the rules allow.
        texts.push_back("[" + fault + "]");
        texts.push_back("[1.5, " + fault + "]");
        texts.push_back("{\"k\": " + fault + ", \"n\": -0.5}");
        // Here the string is a key, since the rules cover keys as well as values.
        texts.push_back("{" + fault + ": 1}");
        // The comma before the bracket is a syntax error. With a faulty string the report must
        // still be about the string, and with the well-formed one it is JsonCpp's.
        texts.push_back("[" + fault + ",]");
    }
    for (const std::string& text : texts) ExpectReadUnderTheTextRules(text);
}

TEST(JsonDocumentTest, TheTextRulesRefuseWhatJsonCppTakesAsOtherCharacters) {
    struct Case {
        const char* name;
        std::string text;
        const char* report;  // part of the refusal; null: read as JsonCpp reads it
    };
    // Columns count from 1 and point at the backslash of the escape. In the first text the brace
    // is 1, the value's opening quote is 7, e and x are 8 and 9, and the escape starts at 10. In
    // the second one the real number moves it to 18. The quoted path ends with an index when the
    // string is in an array, as in a[0].
    const Case cases[] = {
        {"lone high then a character", "{\"a\": \"ex\\ud800\\u0041ample\"}",
         "Line 1, Column 10\n  A lone surrogate escape (\\ud800) inside a string at \"a\""},
        {"the same beside a real number", "{\"n\": 1.5, \"a\": \"\\ud800\\u0041\"}",
         "Line 1, Column 18\n  A lone surrogate escape (\\ud800) inside a string at \"a\""},
        {"lone low", "{\"a\": [\"\\udc00\"]}", "A lone surrogate escape (\\udc00) inside a string at \"a[0]\""},
        {"raw 0xFF", "{\"a\": \"\xff\"}", "Bytes that are not well-formed UTF-8 (0xff) inside a string at \"a\""},
        {"encoded low surrogate", "{\"a\": \"\xed\xb0\x80\"}", "Bytes that are not well-formed UTF-8 (0xed)"},
        {"raw U+0001", "{\"a\": \"\x01\"}", "A raw control character (U+0001) inside a string at \"a\""},
        {"well-formed text", "{\"a\": \"caf\xc3\xa9 \\ud83d\\ude00\", \"n\": 1.5}", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the rules the text is taken, as JsonCpp takes it.
        std::string errors;
        // The text must be readable without the rules. The refusal below can then have no other
        // cause than the rules.
        ASSERT_TRUE(JsonDocument::Parse(c.text, errors).has_value()) << errors;
        // Cleared so that the search below sees only what the second parse reports.
        errors.clear();
        const std::optional<JsonDocument> read = JsonDocument::Parse(c.text, errors, JsonTextRules::WellFormed);
        EXPECT_EQ(read.has_value(), c.report == nullptr);
        if (c.report) {
            // Only a part of the report is compared here; the whole wording is checked once at the
            // end of the test.
            EXPECT_NE(errors.find(c.report), std::string::npos) << errors;
        }
    }
    // A lone high surrogate escape that JsonCpp refuses itself, and a fault before a syntax error,
    // are reported as faults of the rules, with the member.
    for (const std::string text : {"{\"a\": \"\\ud800\"}", "{\"a\": \"\\ud800\", }"}) {
        SCOPED_TRACE(text);
        std::string errors;
        EXPECT_FALSE(JsonDocument::Parse(text, errors).has_value());
        // `errors` still holds JsonCpp's report from the parse before. The exact comparison that
        // follows shows that the new report replaces it and is not added to it.
        EXPECT_FALSE(JsonDocument::Parse(text, errors, JsonTextRules::WellFormed).has_value());
        // The opening quote of the value is column 7, so the escape is at 8. Both texts give the
        // same report, although the second also has a comma too many.
        EXPECT_EQ(errors, "* Line 1, Column 8\n  A lone surrogate escape (\\ud800) inside a string at \"a\"; a high "
                          "surrogate must be followed at once by a low surrogate escape (\\udc00 to \\udfff)\n");
    }
}

TEST(JsonDocumentTest, DeepNestingIsReadOrRefusedAsJsonCppDoes) {
    // The depths lie on both sides of 256 and of 1000. The second is JsonCpp's stack limit, past
    // which its reader throws.
    for (const int depth : {1, 255, 256, 257, 300, 999, 1000, 1001, 5000}) {
        SCOPED_TRACE(depth);
        const std::string text = std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
        ExpectReadAsJsonCppReads(text);
        // One closing bracket fewer than opening ones, so depth 1 gives "[1". The text is
        // unfinished, and what is compared is how both sides refuse it.
        ExpectReadAsJsonCppReads(std::string(static_cast<std::size_t>(depth), '[') + "1" +
                                 std::string(static_cast<std::size_t>(depth) - 1, ']'));
    }
}

TEST(JsonDocumentTest, AKeyGivenTwiceIsRefusedWithJsonCppsReport) {
    std::string errors;
    // Another key stands between the two equal ones, so comparing each key only with the one
    // before it would miss the repeat.
    EXPECT_FALSE(JsonDocument::Parse("{\"b\": 1, \"a\": 1, \"b\": 2}", errors).has_value());
    EXPECT_NE(errors.find("Duplicate key: 'b'"), std::string::npos) << errors;
}

TEST(JsonDocumentTest, MembersAreInTheByteOrderOfTheirKeysAndFoundByKey) {
    const JsonDocument document = Read("{\"b\": 1, \"\xc3\xa9\": 2, \"a\": 3, \"ab\": 4, \"B\": 5}");
    const DocumentValue& root = document.Root();
    ASSERT_EQ(root.Size(), 5u);
    // The order is by unsigned byte: B is 0x42, a is 0x61, b is 0x62, and the last key starts with
    // 0xc3. With signed characters that last key would come first. A key that is the start of
    // another, as a is of ab, goes before it.
    const char* order[] = {"B", "a", "ab", "b", "\xc3\xa9"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(root.KeyAt(i), order[i]);
    ASSERT_NE(root.Find("ab"), nullptr);
    EXPECT_EQ(root.Find("ab")->AsUInt64(), 4u);
    ASSERT_NE(root.Find("\xc3\xa9"), nullptr);
    EXPECT_EQ(root.Find("\xc3\xa9")->AsUInt64(), 2u);
    EXPECT_EQ(root.Find("c"), nullptr);
    // The empty key is looked up like any other and is absent here, so it gives null and not the
    // first member.
    EXPECT_EQ(root.Find(""), nullptr);
    EXPECT_EQ(root.ValueAt(0).Find("a"), nullptr);  // a number has no members
}

TEST(JsonDocumentTest, NumbersAreJudgedAsJsonCppJudgesThem) {
    // Real numbers come through JsonCpp; the rest through the document's reader.
    const std::string text =
        "[-1, 0, 7, 2147483647, 2147483648, -2147483648, -2147483649, 4294967295, 4294967296, "
        "9223372036854775807, 18446744073709551615, -9223372036854775808, 5.0, 5.5, -3.0, 1e10, "
        "true, false, null, \"7\"]";
    const JsonDocument document = Read(text);
    const std::optional<Json::Value> expected = JsonCppReads(text).value;
    ASSERT_TRUE(expected.has_value());
    // Fatal, because the loop below uses one index for both arrays.
    ASSERT_EQ(document.Root().Size(), expected->size());
    for (Json::ArrayIndex i = 0; i < expected->size(); ++i) {
        SCOPED_TRACE(i);
        const DocumentValue& own = document.Root().Element(i);
        const Json::Value& theirs = (*expected)[i];
        // The questions about the type are compared for each value. 5.0 counts as an integer and
        // 5.5 does not, -1 fits the signed types only, and 4294967295 fits an unsigned but not a
        // signed 32-bit number.
        EXPECT_EQ(own.IsUInt64(), theirs.isUInt64());
        EXPECT_EQ(own.IsUInt(), theirs.isUInt());
        EXPECT_EQ(own.IsInt(), theirs.isInt());
        // JsonCpp throws when a number does not fit the type asked for, so a value is fetched only
        // where its own check allows it.
        if (theirs.isUInt64()) EXPECT_EQ(own.AsUInt64(), theirs.asUInt64());
        if (theirs.isUInt()) EXPECT_EQ(own.AsUInt(), theirs.asUInt());
        if (theirs.isInt()) EXPECT_EQ(own.AsInt(), theirs.asInt());
        EXPECT_EQ(own.IsInt64(), theirs.isInt64());
        if (theirs.isInt64()) EXPECT_EQ(own.AsInt64(), theirs.asInt64());
        EXPECT_EQ(own.IsBool(), theirs.isBool());
        if (theirs.isBool()) EXPECT_EQ(own.AsBool(), theirs.asBool());
    }
}

fs::path BuildDir() {
    const char* dir = std::getenv("COMPAT_BUILD_DIR");
    // An empty variable counts as not set. Without it the directory is found from the running
    // program by going up two levels, so /b/tests/t gives /b. That needs the /proc file system,
    // and read_symlink throws when the link cannot be read.
    return dir && *dir ? fs::path(dir) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

TEST(JsonDocumentTest, TheSampleStoreIsReadByTheDocumentsOwnReaderAsJsonCppReadsIt) {
    // Opened as binary so that the bytes reach both readers unchanged.
    std::ifstream in(BuildDir() / "tools" / "compat_host" / "sample_store.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // A file that is not there also gives an empty text, so this stops the test before it compares
    // nothing.
    ASSERT_FALSE(text.empty());
    const std::optional<JsonDocument> own = JsonDocument::ReadCommonForm(text);
    // ReadCommonForm has no JsonCpp to fall back on, so the sample must stay in the common form
    // for this to hold.
    ASSERT_TRUE(own.has_value());
    const std::optional<Json::Value> expected = JsonCppReads(text).value;
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(own->Root().ToJson(), *expected);
}

TEST(JsonDocumentTest, LargeContainersKeepEveryElement) {
    // Blocks larger than the arena's share of a block, and many small ones after them.
    std::string text = "{\"list\": [";
    // Each element carries its own number twice, as a value and inside a string, so an element
    // that is lost, moved or overwritten can be recognised. The first one gets no comma before it.
    for (int i = 0; i < 100000; ++i) text += (i ? "," : "") + std::string("{\"n\": ") + std::to_string(i) + ", \"s\": \"x" + std::to_string(i) + "\"}";
    text += "]}";
    const JsonDocument document = Read(text);
    const DocumentValue* list = document.Root().Find("list");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 100000u);
    // The first and the last element, and two beside powers of two: 4095 is just below 4096, and
    // 65536 is 2 to the power of 16.
    for (std::size_t i : {std::size_t{0}, std::size_t{4095}, std::size_t{65536}, std::size_t{99999}}) {
        EXPECT_EQ(list->Element(i).Find("n")->AsUInt64(), i);
        // The string must still be whole after all the later elements were read, for example x4095
        // at index 4095.
        EXPECT_EQ(list->Element(i).Find("s")->Text(), "x" + std::to_string(i));
    }
}

}  // namespace
