#include "zul/exceptions_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a 64-bit image in memory: DOS header, "PE\0\0", file header, optional header with the
// data directories, and at the debug directory's address one debug entry pointing at an RSDS record.
class ImageBuilder {
public:
    static constexpr std::uint32_t kNtOffset = 0x80;
    static constexpr std::uint32_t kOptional = kNtOffset + 24;
    static constexpr std::uint32_t kDebugDirRva = 0x400;
    static constexpr std::uint32_t kRsdsRva = 0x500;

    ImageBuilder() : m_bytes(0x600, 0) {
        Put16(0, 0x5a4d);
        Put32(60, kNtOffset);
        Put32(kNtOffset, 0x00004550);
        Put16(kOptional, 0x20b);
        Put32(kOptional + 56, 0x123000);  // SizeOfImage
        Put32(kOptional + 108, 16);       // NumberOfRvaAndSizes
        Put32(kOptional + 112 + 6 * 8, kDebugDirRva);
        Put32(kOptional + 112 + 6 * 8 + 4, 28);
        Put32(kDebugDirRva + 12, 2);  // CodeView
        Put32(kDebugDirRva + 16, 40);
        Put32(kDebugDirRva + 20, kRsdsRva);
        Put32(kRsdsRva, 0x53445352);
        const std::uint8_t guid[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                       0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
        std::memcpy(&m_bytes[kRsdsRva + 4], guid, 16);
        Put32(kRsdsRva + 20, 42);  // age
    }

    void Put16(std::size_t at, std::uint16_t v) { std::memcpy(&m_bytes[at], &v, 2); }
    void Put32(std::size_t at, std::uint32_t v) { std::memcpy(&m_bytes[at], &v, 4); }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

    zul::result_t Read(zul::detail::ImageIdentity& out) { return zul::detail::ReadImageIdentity(m_bytes.data(), m_bytes.size(), out); }

private:
    std::vector<std::uint8_t> m_bytes;
};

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
    EXPECT_EQ(Text(identity), "00112233-4455-6677-8899-AABBCCDDEEFF,42");
}

TEST(ImageIdentity, LargestAgeFitsTheBuffer) {
    zul::detail::ImageIdentity identity;
    std::memset(identity.guid, 0xab, 16);
    identity.age = 0xffffffffu;
    const std::string text = Text(identity);
    EXPECT_EQ(text, "ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB,4294967295");
    EXPECT_LT(text.size(), zul::detail::kImageIdentityTextCapacity);
}

TEST(ImageIdentity, HeaderFaultsTable) {
    struct Case {
        const char* what;
        void (*spoil)(ImageBuilder&);
        zul::result_t expected;
    };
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
        identity.age = 7;
        EXPECT_EQ(image.Read(identity), c.expected) << c.what;
        EXPECT_EQ(identity.age, 7u) << c.what << ": a failure leaves the out value alone";
    }
}

TEST(ImageIdentity, FewerThanSevenDirectoriesGiveNoIdentity) {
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
        EXPECT_EQ(zul::detail::ModuleShortName(c.path, name), c.ok) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

}  // namespace
