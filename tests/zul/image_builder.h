#pragma once
// Synthetic 64-bit images for the tests of the module identity and of the call-stack modules.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zul/exceptions_image.h"

namespace test_images {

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

    void SetSizeOfImage(std::uint32_t size) { Put32(kOptional + 56, size); }
    void SetDirectoryCount(std::uint32_t count) { Put32(kOptional + 108, count); }
    // The GUID bytes as stored in the debug record, and the age after them.
    void SetIdentity(const std::uint8_t (&guid)[16], std::uint32_t age) {
        std::memcpy(&m_bytes[kRsdsRva + 4], guid, 16);
        Put32(kRsdsRva + 20, age);
    }

    void Put16(std::size_t at, std::uint16_t v) { std::memcpy(&m_bytes[at], &v, 2); }
    void Put32(std::size_t at, std::uint32_t v) { std::memcpy(&m_bytes[at], &v, 4); }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

    zul::result_t Read(zul::detail::ImageIdentity& out) { return zul::detail::ReadImageIdentity(m_bytes.data(), m_bytes.size(), out); }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace test_images
