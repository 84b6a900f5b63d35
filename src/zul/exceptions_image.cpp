/*
 * Walks the headers of a 64-bit PE image to get its size and the GUID and age of its first debug
 * entry, and turns that identity into text. ReadImageIdentity fetches header fields through
 * Reader, which checks the range before it copies, and writes its out parameter only on success.
 * Addresses found in the headers are used directly as offsets from the image's start, so the bytes
 * must be laid out as loaded, not as stored on disk. FormatImageIdentity takes the filled result;
 * ModuleShortName is independent and works on a path.
 */
#include "zul/exceptions_image.h"

#include <cstring>

#include "zul/result.h"

namespace zul::detail {
namespace {

constexpr std::uint16_t kDosSignature = 0x5a4d;         // "MZ"
constexpr std::uint32_t kNtSignature = 0x00004550;      // "PE\0\0"
constexpr std::uint16_t kOptionalHeader64Magic = 0x20b;
constexpr std::uint32_t kRsdsSignature = 0x53445352;    // "RSDS"
constexpr std::size_t kDebugDirectoryIndex = 6;
constexpr std::uint32_t kDebugEntrySize = 28;

// Offsets inside the headers.
constexpr std::size_t kNtHeaderOffsetField = 60;
constexpr std::size_t kOptionalHeaderOffset = 24;   // after the signature and the file header
constexpr std::size_t kSizeOfImageOffset = 56;      // inside the 64-bit optional header
constexpr std::size_t kRvaCountOffset = 108;
constexpr std::size_t kDataDirectoryOffset = 112;
constexpr std::size_t kDebugSizeOfDataOffset = 16;  // inside a debug entry
constexpr std::size_t kDebugAddressOffset = 20;

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(data ? size : 0) {}

    template <class T>
    bool Read(std::uint64_t offset, T& value) const {
        // The first test keeps the subtraction from wrapping, and nothing is added to offset, so a
        // huge offset cannot pass. With 100 bytes, a 4-byte read succeeds at 96 and fails at 97.
        if (offset > m_size || sizeof(T) > m_size - offset) return false;
        std::memcpy(&value, m_data + offset, sizeof(T));
        return true;
    }
    bool Has(std::uint64_t offset, std::uint64_t length) const { return offset <= m_size && length <= m_size - offset; }
    // Makes no check of its own, so the range must have passed Has first.
    const std::uint8_t* At(std::uint64_t offset) const { return m_data + offset; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

}  // namespace

result_t ReadImageIdentity(const std::uint8_t* image, std::size_t size, ImageIdentity& out) {
    const Reader r(image, size);
    std::uint16_t dos = 0;
    if (!r.Read(0, dos) || dos != kDosSignature) return eInvalidSignature;
    std::uint32_t ntOffset = 0;
    std::uint32_t nt = 0;
    if (!r.Read(kNtHeaderOffsetField, ntOffset) || !r.Read(ntOffset, nt) || nt != kNtSignature) return eInvalidSignature;
    // Widened to 64 bits before the addition, so an ntOffset near the 32-bit limit cannot wrap to
    // a small offset.
    const std::uint64_t optional = std::uint64_t{ntOffset} + kOptionalHeaderOffset;
    std::uint16_t magic = 0;
    if (!r.Read(optional, magic) || magic != kOptionalHeader64Magic) return eInvalidSignature;
    std::uint32_t sizeOfImage = 0;
    std::uint32_t rvaCount = 0;
    // A header cut short cannot be read as an optional header.
    if (!r.Read(optional + kSizeOfImageOffset, sizeOfImage) || !r.Read(optional + kRvaCountOffset, rvaCount))
        return eInvalidSignature;

    ImageIdentity result;
    result.imageSize = sizeOfImage;
    // Index 6 needs a count of at least 7. With fewer, the call succeeds and carries just the
    // image size.
    if (rvaCount <= kDebugDirectoryIndex) {
        out = result;
        return sOk;
    }
    // A directory entry is 8 bytes, address then size, so entry 6 starts 112 + 48 = 160 bytes into
    // the optional header.
    const std::uint64_t directory = optional + kDataDirectoryOffset + kDebugDirectoryIndex * 8;
    std::uint32_t debugRva = 0;
    std::uint32_t debugSize = 0;
    if (!r.Read(directory, debugRva) || !r.Read(directory + 4, debugSize)) return eInvalidSize;
    if (debugSize < kDebugEntrySize || !r.Has(debugRva, kDebugEntrySize)) return eInvalidSize;
    std::uint32_t sizeOfData = 0;
    std::uint32_t dataRva = 0;
    // The results of these two reads can be ignored: 28 bytes from debugRva are known to exist,
    // and the fields end at bytes 20 and 24.
    r.Read(std::uint64_t{debugRva} + kDebugSizeOfDataOffset, sizeOfData);
    r.Read(std::uint64_t{debugRva} + kDebugAddressOffset, dataRva);
    if (sizeOfData < kDebugEntrySize || !r.Has(dataRva, 24)) return eInvalidSize;
    std::uint32_t signature = 0;
    r.Read(dataRva, signature);
    if (signature != kRsdsSignature) return eInvalidSignature;
    // The 24 bytes checked above cover the 4-byte signature, the 16-byte GUID and the 4-byte age.
    std::memcpy(result.guid, r.At(std::uint64_t{dataRva} + 4), 16);
    r.Read(std::uint64_t{dataRva} + 20, result.age);
    result.hasIdentity = true;
    out = result;
    return sOk;
}

std::size_t FormatImageIdentity(const ImageIdentity& identity, char (&buffer)[kImageIdentityTextCapacity]) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::size_t n = 0;
    auto hex = [&](std::uint64_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i) buffer[n++] = kDigits[(value >> (4 * i)) & 0xf];
    };
    const std::uint8_t* g = identity.guid;
    // The first three fields are little-endian numbers; the last eight bytes keep their order.
    hex(std::uint32_t{g[0]} | std::uint32_t{g[1]} << 8 | std::uint32_t{g[2]} << 16 | std::uint32_t{g[3]} << 24, 8);
    buffer[n++] = '-';
    // Bytes 0x34 0x12 become the number 0x1234 and print as "1234".
    hex(std::uint32_t{g[4]} | std::uint32_t{g[5]} << 8, 4);
    buffer[n++] = '-';
    hex(std::uint32_t{g[6]} | std::uint32_t{g[7]} << 8, 4);
    buffer[n++] = '-';
    hex(g[8], 2);
    hex(g[9], 2);
    buffer[n++] = '-';
    for (int i = 10; i < 16; ++i) hex(g[i], 2);
    buffer[n++] = ',';
    char reversed[10];
    std::size_t k = 0;
    std::uint32_t age = identity.age;
    // Runs at least once, so age 0 prints as "0". Age 120 is collected as 0, 2, 1 and then copied
    // out backwards.
    do {
        reversed[k++] = static_cast<char>('0' + age % 10);
        age /= 10;
    } while (age != 0);
    while (k > 0) buffer[n++] = reversed[--k];
    buffer[n] = '\0';
    return n;
}

bool ModuleShortName(std::string_view path, std::string_view& name) {
    const std::size_t last = path.find_last_of("\\/");
    if (last == std::string_view::npos) {
        name = path;
        return true;
    }
    // After a trailing separator, last + 1 equals the length, which substr accepts and answers
    // with an empty view. The name points into the path's characters and must not outlive them.
    name = path.substr(last + 1);
    return !name.empty();
}

}  // namespace zul::detail
