// Descriptions of the descriptor-lookup error, by facility of the result.
#include "bridge/serializable_object_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using app_core::helpers::DescribeSerializableObjectError;

// Keeps the low byte of each UTF-16 unit, which loses nothing here because the expected
// descriptions are plain ASCII.
std::string Narrow(const zul::string16_t& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) out.push_back(static_cast<char>(s.data()[i]));
    return out;
}

std::string Describe(const char16_t* message, std::uint32_t serid, zul::result_t rc) {
    return Narrow(DescribeSerializableObjectError(zul::string16_t(message), serid, rc));
}

// The serid is padded to eight hex digits, so 0x600 prints as 0x00000600. An empty message keeps
// its pair of quotes, so the shape of the text does not change.
TEST(SerializableObjectError, DescriptionCharacterForCharacter) {
    EXPECT_EQ(Describe(u"abc", 0x160d00, 0xa6410002u),
              "\"abc\" {serid:0x00160d00}: failed, Task already exists (0xa6410002)");
    EXPECT_EQ(Describe(u"", 0x600, 0xa6410002u), "\"\" {serid:0x00000600}: failed, Task already exists (0xa6410002)");
}

// The top bit of a result decides between "succeeded" and "failed", but the words belong to the
// full value. 0xa6410002 is "Task already exists", while 0x26410002, which differs in that bit
// alone, has no text and gets the facility's "Unknown" wording.
TEST(SerializableObjectError, ResultWordsByFacility) {
    struct Case {
        zul::result_t rc;
        const char* tail;
    };
    // Results outside the facilities with their own words print as hex with the framework's name
    // in parentheses, and the usual hex suffix follows. For 0x80160001 there is no such name, so
    // the number simply appears twice.
    const Case cases[] = {
        {0x26410001u, "succeeded, Request accepted (0x26410001)"},
        {0x26410002u, "succeeded, Unknown TaskManager result code (0x26410002)"},
        {0x26410000u, "succeeded, Unknown TaskManager result code (0x26410000)"},
        {0xa6410001u, "failed, Pending removal (0xa6410001)"},
        {0xa641000au, "failed, Task configuration error (0xa641000a)"},
        {0xa641000bu, "failed, Unknown TaskManager result code (0xa641000b)"},
        {0xa6420001u, "failed, Schedule not set (0xa6420001)"},
        {0xa6420002u, "failed, Unknown schedule time (0xa6420002)"},
        {0xa6420003u, "failed, Unknown TaskScheduler result code (0xa6420003)"},
        {0xa6430001u, "failed, Settings not found (0xa6430001)"},
        {0xa6430002u, "failed, Settings serialization failed (0xa6430002)"},
        {0xa6430003u, "failed, Settings deserialization failed (0xa6430003)"},
        {0x26430004u, "succeeded, Unknown SettingsManager result code (0x26430004)"},
        {0x26440001u, "succeeded, Service is not alive (but may be under construction or destruction) (0x26440001)"},
        {0xa6440004u, "failed, Can't find component specified (0xa6440004)"},
        {0x80000046u, "failed, 0x80000046 (Invalid argument) (0x80000046)"},
        {0x80010105u, "failed, 0x80010105 (Already exists) (0x80010105)"},
        {0x80160001u, "failed, 0x80160001 (0x80160001)"},  // a facility the framework cannot name
        {0u, "succeeded, 0x00000000 (No error) (0x00000000)"},
    };
    // Message and serid stay the same for all rows, so a mismatch can come only from the result's
    // part of the text. The failing row is named by its code in hex.
    for (const Case& c : cases) {
        const std::string text = Describe(u"Can't get metainfo", 0x4b741d57u, c.rc);
        const std::string head = "\"Can't get metainfo\" {serid:0x4b741d57}: ";
        EXPECT_EQ(text, head + c.tail) << std::hex << c.rc;
    }
}

TEST(SerializableObjectError, TheErrorDescribesItselfWithTheProvidersResult) {
    const app_core::helpers::SerializableObjectError error("component/app_core/helpers/common/get_struct_descriptor",
                                                           40, 0x4b741d57u, 0xa6430001u);
    EXPECT_EQ(error.GetResult(), 0xa6430001u);
    EXPECT_EQ(error.GetSerId(), 0x4b741d57u);
    EXPECT_EQ(error.GetLine(), 40);
    zul::string16_t description;
    // A handler that knows just zul::Exception must get the same full text, so the description is
    // asked for through the base reference.
    const zul::Exception& asException = error;
    asException.GetDescription(description);
    EXPECT_EQ(Narrow(description),
              "\"Can't get metainfo\" {serid:0x4b741d57}: failed, Settings not found (0xa6430001)");
    try {
        // Throwing copies the error, and the result has to survive that copy and be readable from
        // a catch of the base type.
        throw error;
    } catch (const zul::ResultCodeException& caught) {
        EXPECT_EQ(caught.GetResult(), 0xa6430001u);
    }
}

}  // namespace
