/*
 * Checks base64 encoding and decoding through two helpers that carry raw bytes in std::string, so
 * the tables can hold zero and high bytes. The option argument decides whether stray characters
 * and padding are skipped or refused. Bad characters and misplaced padding raise the library's own
 * exception, while texts that stop too early or go on after padding raise std::out_of_range.
 */
#include "zul/text/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zul/exceptions.h"

namespace {

using zul::text::Base64Decode;
using zul::text::Base64Encode;
namespace opt = zul::text::base64_options;

// The range is built from the string's size, not from a terminator, so embedded zero bytes are
// encoded and an empty string gives an empty range.
std::string Encode(const std::string& bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const zul::string8_t text = Base64Encode(p, p + bytes.size());
    return std::string(text.data(), text.size());
}

// Calls without options test the lenient mode. Exceptions pass through, which the refusal tests
// depend on.
std::string Decode(const std::string& text, std::uint8_t options = opt::kLenient) {
    const auto bytes = Base64Decode(text.data(), text.data() + text.size(), options);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(Base64, EncodesWithPadding) {
    // The zero byte is built with an explicit length because a literal would convert to an empty
    // string. One leftover byte gives two pads and two give one; the last rows reach the '/' and
    // '+' letters.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"abc", "YWJj"},
        {std::string(1, '\0'), "AA=="},
        {"ab", "YWI="},
        {"abcd", "YWJjZA=="},
        {"\xff\xfe\xfd", "//79"},
        {"\xfb\xef", "++8="},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(Encode(bytes), text) << text;
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
    // The fixed seed gives the same bytes on each run, so a failing length can be reproduced.
    std::mt19937 random(7);
    for (std::size_t n = 0; n < 100; ++n) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const std::string text = Encode(bytes);
        // The division rounds up to whole groups before multiplying: 4 bytes give 6 / 3 * 4 = 8
        // characters, and 0 bytes give 0.
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
        EXPECT_EQ(Decode(text, opt::kNone), bytes) << n;
        EXPECT_EQ(Decode(text), bytes) << n;
    }
}

TEST(Base64, LenientDecodingSkipsPaddingAndStrayCharacters) {
    // Without pads the leftover bits decide: "YW" holds 12 bits, giving one byte, and "YWI" holds
    // 18, giving two; the spare bits are dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"YW Jj", "abc"}, {"YWJj==", "abc"}, {"YWJj\r\n", "abc"},     {"Y=W=J=j", "abc"}, {"YWI", "ab"},
        {"YW", "a"},      {"YWI=", "ab"},    {"\x80YWJj\xff", "abc"}, {"", ""},           {" \t=", ""},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(Decode(text), bytes) << text;
}

TEST(Base64, StrictDecodingRefusesBadCharactersAndPlacement) {
    // Covers a blank, padding in the first or second place of a group, a letter after a pad, and a
    // byte above 0x7f, which is negative where char is signed.
    for (const char* text : {"YW Jj", "=AAA", "A=AA", "AA=A", "YWJ\x80", "YW*j"}) {
        EXPECT_THROW(Decode(text, opt::kNone), zul::text::bad_base64_character_exception) << text;
    }
    try {
        Decode("YW!j", opt::kNone);
        FAIL();
    } catch (const zul::text::bad_base64_character_exception& e) {
        EXPECT_NE(std::strstr(e.what(), "Invalid base64 character encountered"), nullptr);
        EXPECT_NE(std::strstr(e.GetFile(), "base64_decode_cursor"), nullptr);
    }
}

TEST(Base64, TruncatedAndOverlongTextsGiveTheirRangeErrors) {
    struct Case {
        const char* text;
        std::uint8_t options;
        const char* message;
    };
    // The byte number is a position within the current group of four: in "YWJjZ" the last letter
    // opens the second group, hence 0. Strict mode counts a pad as a position, so "YW=" ends after
    // 2, while lenient mode skips pads and "YWJjZ==" still reports 0.
    const Case cases[] = {
        {"Y", opt::kLenient, "Base64 encoded sequence unexpectedly ended after byte 0"},
        {"YWJjZ", opt::kLenient, "Base64 encoded sequence unexpectedly ended after byte 0"},
        {"YWJjZ==", opt::kLenient, "Base64 encoded sequence unexpectedly ended after byte 0"},
        {"YW", opt::kNone, "Base64 encoded sequence unexpectedly ended after byte 1"},
        {"YWI", opt::kNone, "Base64 encoded sequence unexpectedly ended after byte 2"},
        {"YW=", opt::kNone, "Base64 encoded sequence unexpectedly ended after byte 2"},
        {"YWI=YWJj", opt::kNone, "Base64 encoded sequence unexpectedly continues after padding characters!"},
        {"YQ==YQ==", opt::kSkipInvalid, "Base64 encoded sequence unexpectedly continues after padding characters!"},
    };
    for (const Case& c : cases) {
        try {
            // ADD_FAILURE lets the remaining rows run, and an exception of another type escapes
            // the catch and fails the test.
            Decode(c.text, c.options);
            ADD_FAILURE() << c.text;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(Base64, DecodingReservesOnceForTheWholeText) {
    const std::string text = "YWJjZGVmZ2hp";
    const auto bytes = Base64Decode(text.data(), text.data() + text.size());
    EXPECT_EQ(bytes.size(), 9u);
    // Twelve letters without padding make 12 / 4 * 3 = 9 bytes; a capacity equal to the size shows
    // that no spare room was left by stepwise growth.
    EXPECT_EQ(bytes.capacity(), 9u);
}

}  // namespace
