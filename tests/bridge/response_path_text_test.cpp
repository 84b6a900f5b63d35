// The path texts of the response tasks between UTF-8 and UTF-16: both directions strict, so that
// every accepted text goes back byte for byte, and a refusal leaves the target as it was.
#include <gtest/gtest.h>

#include <string>

#include "../support/response_task_profiles.h"
#include "bridge/path_text_conversion.h"
#include "host/counting_allocator.h"

namespace {

using pex_settings_compatibility::response_task::ConvertUtf16ToUtf8;
using pex_settings_compatibility::response_task::ConvertUtf8ToUtf16;
using response_test::Std16;
using response_test::Std8;

// The target starts as "kept" and is copied to out whatever the result, so a caller can tell a
// refusal, which leaves "kept", from a success that yields empty text.
zul::result_t Decode(const std::string& bytes, std::u16string& out) {
    zul::string16_t text = response_test::Wide(u"kept");
    const zul::result_t rc = ConvertUtf8ToUtf16(bytes.data(), bytes.size(), text);
    out = Std16(text);
    return rc;
}

zul::result_t Encode(const std::u16string& units, std::string& out) {
    zul::string8_t text("kept");
    const zul::result_t rc = ConvertUtf16ToUtf8(units.data(), units.size(), text);
    out = Std8(text);
    return rc;
}

TEST(ResponsePathText, WellFormedTextGoesBothWaysUnchanged) {
    const struct {
        const char* name;
        std::string bytes;
        // The units are written out by hand as the expected value. For U+1F600, subtracting
        // 0x10000 leaves 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
        // give 0xDE00.
        std::u16string units;
    } cases[] = {
        {"empty", "", u""},
        {"ascii", "C:\\dir\\file.exe", u"C:\\dir\\file.exe"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"last before the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"first after the surrogates", "\xEE\x80\x80", u"\uE000"},
        {"U+1F600 as a pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"long text past the inline buffer", "C:\\Program Files\\\xE2\x82\xAC\\a.exe", u"C:\\Program Files\\\u20AC\\a.exe"},
    };
    for (const auto& c : cases) {
        std::u16string units;
        EXPECT_EQ(Decode(c.bytes, units), zul::sOk) << c.name;
        EXPECT_EQ(units, c.units) << c.name;
        std::string bytes;
        // Encoding starts from the table's units, not from what Decode returned, so a mistake in
        // one direction can't be cancelled out by the same mistake in the other.
        EXPECT_EQ(Encode(c.units, bytes), zul::sOk) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

// Several cases would yield a value if only the bit layout were checked: C0 AF carries 0x2F, the
// slash, ED A0 80 carries the surrogate 0xD800, and F4 90 80 80 carries 0x110000, one past the
// last code point.
TEST(ResponsePathText, MalformedUtf8IsRefusedAndTheTargetKept) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"byte 0xFF", "a\xFF"},
        {"lone continuation byte", "\x80"},
        {"truncated three-byte sequence", "ab\xE2\x82"},
        {"truncated four-byte sequence", "\xF0\x9F\x98"},
        {"overlong two-byte form of '/'", "\xC0\xAF"},
        {"overlong 0xC1", "\xC1\xBF"},
        {"overlong three-byte form", "\xE0\x80\xAF"},
        {"overlong four-byte form", "\xF0\x80\x80\xAF"},
        {"bad continuation byte", "\xE2\x28\xA1"},
        {"continuation byte of 11xxxxxx", "\xE2\x82\xC0"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead byte 0xF5", "\xF5\x80\x80\x80"},
    };
    for (const auto& c : cases) {
        std::u16string units;
        EXPECT_EQ(Decode(c.bytes, units), zul::eInvalidArgument) << c.name;
        // Cases such as "ab" before a truncated sequence have a valid start, so this also catches
        // a converter that writes units to the target before it has checked the whole input.
        EXPECT_EQ(units, u"kept") << c.name;
    }
}

TEST(ResponsePathText, AnUnpairedSurrogateIsNeverWrittenAsThreeBytes) {
    // In the last text the first high surrogate is followed by another high one, so it is refused
    // although the final two units form a valid pair.
    for (const std::u16string& units : {std::u16string(u"a\xD83D"), std::u16string(u"\xDE00z"),
                                        std::u16string(u"\xDE00\xD83D"), std::u16string(u"\xD83D\xD83D\xDE00")}) {
        std::string bytes;
        EXPECT_EQ(Encode(units, bytes), zul::eInvalidArgument);
        EXPECT_EQ(bytes, "kept");
    }
}

TEST(ResponsePathText, AnAllocationThatFailsGivesOutOfMemoryAndKeepsTheTarget) {
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    const zul::abi_v1_allocator framework(allocator.get());
    // Forty units are meant to outgrow a string's inline storage, since without an allocation the
    // injected failure would have nothing to hit.
    const std::string bytes(40, 'a');
    zul::string16_t wide(framework);
    allocator->FailAllocationNumber(1);
    EXPECT_EQ(ConvertUtf8ToUtf16(bytes.data(), bytes.size(), wide), zul::eOutOfMemory);
    // This target was constructed without text, so being empty is its unchanged state.
    EXPECT_TRUE(wide.empty());
    const std::u16string units(40, u'b');
    zul::string8_t narrow(framework);
    // The failure is armed again for the second direction, after the target exists, so that it
    // falls within the conversion.
    allocator->FailAllocationNumber(1);
    EXPECT_EQ(ConvertUtf16ToUtf8(units.data(), units.size(), narrow), zul::eOutOfMemory);
    EXPECT_TRUE(narrow.empty());
}

}  // namespace
