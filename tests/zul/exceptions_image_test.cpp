/*
 * Pins how a module's identity, a GUID with an age, is read from 64-bit PE headers and printed,
 * and how a module's short name is cut from its path. ImageBuilder supplies a well-formed image,
 * and the tests spoil a field or shorten the bytes before reading. Reading yields a result code
 * and fills the out value on success; an image without a debug directory entry is a success with
 * hasIdentity false. Formatting is a separate step that works on the identity alone.
 */
#include "zul/exceptions_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image_builder.h"

namespace {

using test_images::ImageBuilder;

// The returned length leaves out the terminator, so buffer[n] must be the zero byte; the string is
// built from n rather than by searching for the end.
std::string Text(const zul::detail::ImageIdentity& identity) {
    char buffer[zul::detail::kImageIdentityTextCapacity];
    const std::size_t n = zul::detail::FormatImageIdentity(identity, buffer);
    EXPECT_EQ(buffer[n], '\0');
    return std::string(buffer, n);
}

TEST(ImageIdentity, GuidFieldsAreLittleEndianAndTheTailKeepsItsOrder) {
    ImageBuilder image;
    zul::detail::ImageIdentity identity;
    ASSERT_EQ(image.Read(identity), zul::sOk);
    EXPECT_TRUE(identity.hasIdentity);
    EXPECT_EQ(identity.imageSize, 0x123000u);
    EXPECT_EQ(identity.age, 42u);
    // The first three groups are stored as little-endian numbers, so the bytes 33 22 11 00 print
    // as 00112233. The last eight bytes print in stored order.
    EXPECT_EQ(Text(identity), "00112233-4455-6677-8899-AABBCCDDEEFF,42");
}

TEST(ImageIdentity, LargestAgeFitsTheBuffer) {
    zul::detail::ImageIdentity identity;
    std::memset(identity.guid, 0xab, 16);
    identity.age = 0xffffffffu;
    const std::string text = Text(identity);
    // The longest text there can be: 36 characters of GUID, a comma and the 10 digits of
    // 4294967295 make 47, plus the terminator.
    EXPECT_EQ(text, "ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB,4294967295");
    EXPECT_LT(text.size(), zul::detail::kImageIdentityTextCapacity);
}

TEST(ImageIdentity, HeaderFaultsTable) {
    struct Case {
        const char* what;
        void (*spoil)(ImageBuilder&);
        zul::result_t expected;
    };
    // A wrong signature, a wrong magic or an unreachable PE header gives 0x8000005a; a debug
    // directory or record that is too short or out of range gives 0x8000005c. In the 64-bit
    // optional header the data directories start at 112 with 8 bytes each, so 112 + 6 * 8 is the
    // debug entry and 4 further on is its size. A debug directory entry takes 28 bytes, so 27 is
    // one short.
    const Case cases[] = {
        {"no MZ", [](ImageBuilder& b) { b.Put16(0, 0x457f); }, 0x8000005au},
        {"no PE", [](ImageBuilder& b) { b.Put32(ImageBuilder::kNtOffset, 0x00004551); }, 0x8000005au},
        {"PE offset outside the image", [](ImageBuilder& b) { b.Put32(60, 0xfffffff0u); }, 0x8000005au},
        {"32-bit magic", [](ImageBuilder& b) { b.Put16(ImageBuilder::kOptional, 0x10b); }, 0x8000005au},
        {"debug directory of 27 bytes",
         [](ImageBuilder& b) { b.Put32(ImageBuilder::kOptional + 112 + 6 * 8 + 4, 27); }, 0x8000005cu},
        {"debug data of 27 bytes", [](ImageBuilder& b) { b.Put32(ImageBuilder::kDebugDirRva + 16, 27); }, 0x8000005cu},
        {"debug directory outside the image",
         [](ImageBuilder& b) { b.Put32(ImageBuilder::kOptional + 112 + 6 * 8, 0x7ffffff0u); }, 0x8000005cu},
        {"debug record outside the image", [](ImageBuilder& b) { b.Put32(ImageBuilder::kDebugDirRva + 20, 0x5f0); },
         0x8000005cu},
        {"no RSDS", [](ImageBuilder& b) { b.Put32(ImageBuilder::kRsdsRva, 0x3031424e); }, 0x8000005au},
    };
    for (const Case& c : cases) {
        ImageBuilder image;
        c.spoil(image);
        zul::detail::ImageIdentity identity;
        // A marker value: if it is still 7 after the failure, no partly read identity was written.
        identity.age = 7;
        EXPECT_EQ(image.Read(identity), c.expected) << c.what;
        EXPECT_EQ(identity.age, 7u) << c.what << ": a failure leaves the out value alone";
    }
}

TEST(ImageIdentity, FewerThanSevenDirectoriesGiveNoIdentity) {
    // The debug directory has index 6, so a count of 6 ends just before it and 7 is the smallest
    // count that reaches it.
    for (std::uint32_t count : {0u, 6u}) {
        ImageBuilder image;
        image.Put32(ImageBuilder::kOptional + 108, count);
        // Even a broken debug directory is not looked at.
        image.Put32(ImageBuilder::kOptional + 112 + 6 * 8 + 4, 0);
        zul::detail::ImageIdentity identity;
        ASSERT_EQ(image.Read(identity), zul::sOk) << count;
        EXPECT_FALSE(identity.hasIdentity);
        EXPECT_EQ(identity.imageSize, 0x123000u);
    }
    ImageBuilder seven;
    seven.Put32(ImageBuilder::kOptional + 108, 7);
    zul::detail::ImageIdentity identity;
    ASSERT_EQ(seven.Read(identity), zul::sOk);
    EXPECT_TRUE(identity.hasIdentity);
}

TEST(ImageIdentity, TruncatedImagesAreNeverReadPastTheirEnd) {
    ImageBuilder image;
    // Every prefix of the image either fails or succeeds; none reads beyond what it is given
    // (the sanitizer build checks the reads).
    for (std::size_t n = 0; n <= image.bytes().size(); n += 7) {
        std::vector<std::uint8_t> prefix(image.bytes().begin(), image.bytes().begin() + static_cast<std::ptrdiff_t>(n));
        zul::detail::ImageIdentity identity;
        const zul::result_t rc = zul::detail::ReadImageIdentity(prefix.data(), prefix.size(), identity);
        // The record needs 24 bytes: 4 of signature, 16 of GUID and 4 of age. A prefix that ends
        // earlier must fail, while one that cuts off what follows the age still succeeds.
        if (n < ImageBuilder::kRsdsRva + 24) {
            EXPECT_NE(rc, zul::sOk) << n;
        } else {
            EXPECT_EQ(rc, zul::sOk) << n;
        }
    }
    zul::detail::ImageIdentity identity;
    EXPECT_EQ(zul::detail::ReadImageIdentity(nullptr, 100, identity), 0x8000005au);
}

TEST(ModuleShortName, TextAfterTheLastSeparator) {
    struct Case {
        const char* path;
        bool ok;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\Windows\\System32\\ntdll.dll", true, "ntdll.dll"},
        {"/usr/lib/libx.so", true, "libx.so"},
        {"plain.dll", true, "plain.dll"},
        {"C:\\dir\\", false, ""},
    };
    for (const Case& c : cases) {
        std::string_view name;
        // A path that ends in a separator returns false and leaves the name empty.
        EXPECT_EQ(zul::detail::ModuleShortName(c.path, name), c.ok) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

}  // namespace
