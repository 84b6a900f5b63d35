/*
 * Checks the conversion of SIDs between text and binary form, and their copying. Parse and Format
 * copy each result into a container of their own and free the returned block at once, so tests
 * compare plain values and the count of live blocks can return to its start. Parse shows failure
 * as an empty vector, Format as "<fail>". ExpectRefused calls the conversion directly, because it
 * also checks the error code and the output pointer.
 */
#include "platform/sid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/last_error.h"

namespace {

// Widens char by char, which holds for ASCII text only, as all texts here are.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::vector<std::uint8_t> Parse(const std::string& text) {
    platform::PSID sid = nullptr;
    if (!platform::ConvertStringSidToSidW(Wide(text).c_str(), &sid)) return {};
    const auto* p = static_cast<const std::uint8_t*>(sid);
    // The length is read from the SID itself, so the copy must be made before the block is freed.
    std::vector<std::uint8_t> bytes(p, p + platform::GetLengthSid(sid));
    platform::LocalFree(sid);
    return bytes;
}

std::u16string Format(std::vector<std::uint8_t> bytes) {
    char16_t* text = nullptr;
    if (!platform::ConvertSidToStringSidW(bytes.data(), &text)) return u"<fail>";
    std::u16string result(text);
    platform::LocalFree(text);
    return result;
}

TEST(PlatformSid, TextParsesIntoTheSystemLayout) {
    // One byte of revision, one for the number of sub-authorities, six for the authority with the
    // high byte first, then four per sub-authority with the low byte first. One sub-authority
    // makes 8 + 4 = 12 bytes, and 18 is stored as 18, 0, 0, 0.
    EXPECT_EQ(Parse("S-1-5-18"), (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}));
    EXPECT_EQ(Parse("S-1-5-21-4294967295-1"),
              (std::vector<std::uint8_t>{1, 3, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0}));
#if !defined(_WIN32)
    // Authorities past 32 bits are the stand-in's own reading: the system's parser differs
    // between versions there.
    EXPECT_EQ(Parse("s-1-0x123456789abc-7"),
              (std::vector<std::uint8_t>{1, 1, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 7, 0, 0, 0}));
#endif
}

TEST(PlatformSid, TextRoundTrips) {
    // The longest text has 15 sub-authorities, the most a SID can hold; the refusal test below
    // tries 16.
    for (const char* text : {"S-1-5-18", "S-1-1-0", "S-1-5-21-3623811015-3361044348-30300820-1013", "S-1-16-12288",
                             "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"}) {
        EXPECT_EQ(Format(Parse(text)), Wide(text)) << text;
    }
#if !defined(_WIN32)
    // A wide authority and a SID without sub-authorities: the stand-in's forms (the system's
    // differ between versions).
    for (const char* text : {"S-1-0x123456789ABC-1", "S-1-5"}) EXPECT_EQ(Format(Parse(text)), Wide(text)) << text;
#endif
}

void ExpectRefused(const char* text) {
    // Starts as null and must still be null afterwards, so a caller has nothing to free after a
    // refusal.
    platform::PSID sid = nullptr;
    platform::SetLastError(0);
    EXPECT_FALSE(platform::ConvertStringSidToSidW(Wide(text).c_str(), &sid)) << text;
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_SID) << text;
    EXPECT_EQ(sid, nullptr);
}

TEST(PlatformSid, MalformedTextsAreRefused) {
    for (const char* text : {"", "S", "S-", "S-1", "S-1-", "S-2-5-18", "S-1-5-", "X-1-5-18", "S-1-5-18 ",
                             "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", "S-1-5-x", "S-1-0x-1"}) {
        ExpectRefused(text);
    }
    // Numbers out of range: the stand-in refuses them; some versions of the system's parser
    // wrap or clip them instead, and then what it hands out must still be a whole, valid SID.
    for (const char* text : {"S-1-5--1", "S-1-5-4294967296", "S-1-281474976710656-1"}) {
#if defined(_WIN32)
        platform::PSID sid = nullptr;
        if (platform::ConvertStringSidToSidW(Wide(text).c_str(), &sid)) {
            EXPECT_TRUE(platform::IsValidSid(sid)) << text;
            platform::LocalFree(sid);
        } else {
            EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_SID) << text;
        }
#else
        ExpectRefused(text);
#endif
    }
}

TEST(PlatformSid, InvalidBinarySidsAreRefusedByFormatAndCopy) {
    EXPECT_EQ(Format({2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}), u"<fail>");
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_SID);
    // Full size for 16 sub-authorities, 8 + 64 = 72 bytes, so the refusal comes from the count and
    // not from a short buffer.
    std::vector<std::uint8_t> tooMany(8 + 4 * 16, 0);
    tooMany[0] = 1;
    tooMany[1] = 16;
    EXPECT_EQ(Format(tooMany), u"<fail>");
    std::uint8_t target[64];
    // The target's 64 bytes are also too few for 72, yet the error is the invalid SID: validity is
    // checked before room.
    EXPECT_FALSE(platform::CopySid(sizeof target, target, tooMany.data()));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_SID);
}

TEST(PlatformSid, CopyNeedsRoomForTheWholeSid) {
    auto sid = Parse("S-1-5-21-1-2");
    // Three sub-authorities make 20 bytes, so 19 is one too few. The 0xee filling shows that a
    // refused copy writes nothing, not even a part.
    std::vector<std::uint8_t> target(sid.size(), 0xee);
    EXPECT_FALSE(platform::CopySid(static_cast<platform::DWORD>(sid.size() - 1), target.data(), sid.data()));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(target, std::vector<std::uint8_t>(sid.size(), 0xee));
    EXPECT_TRUE(platform::CopySid(static_cast<platform::DWORD>(sid.size()), target.data(), sid.data()));
    EXPECT_EQ(target, sid);
}

TEST(PlatformSid, ConversionsReturnTheirMemoryAndFailWhenItRunsOut) {
    // The results below are dropped on purpose: the helpers have already freed the blocks behind
    // them.
    const auto live = platform::local_memory_control::LiveBlocks();
    Parse("S-1-5-18");
    Format(Parse("S-1-5-18"));
    EXPECT_EQ(platform::local_memory_control::LiveBlocks(), live);

    // Fails the next allocation, which the conversion needs for its result; it must report error 8
    // and leave no block behind.
    platform::local_memory_control::FailAllocationNumber(1);
    platform::PSID sid = nullptr;
    EXPECT_FALSE(platform::ConvertStringSidToSidW(u"S-1-5-18", &sid));
    EXPECT_EQ(platform::GetLastError(), 8u);
    EXPECT_EQ(platform::local_memory_control::LiveBlocks(), live);
}

}  // namespace
