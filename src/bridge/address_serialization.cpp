/*
 * Stores address values as bytes or text and reads them back. Writers pass a lambda to WriteBytes
 * or WriteText, which run it inside a try block and turn an exception into a result code. In the
 * byte form of a variant, a leading version byte decides how many bytes follow. Byte readers check
 * for a minimum size and ignore bytes beyond it. When a reader fails, its target value stays as it
 * was.
 */
#include "bridge/address_serialization.h"

#include "zul/checks.h"
#include "zul/exception_to_result.h"

namespace ts_zul {
namespace {

// Declared outside the template because each lambda makes a separate instance of WriteBytes; all
// of them share this one gate.
ZUL_SHARED_GATE(DestinationSizeGate)

// Sizes the destination to exactly n bytes and fills them.
template <class Fill>
zul::result_t WriteBytes(zul::blob_t& destination, std::size_t n, std::size_t addressSize, Fill fill) noexcept {
    try {
        destination.resize(n);
        // The callers below pass the same number for n and addressSize, and each fill writes
        // exactly that many bytes without checking again.
        const bool fits = destination.size() >= addressSize;
        ZUL_ASSERT_SHARED(DestinationSizeGate(), fits,
                          "destination.size() >= sizeof(typename AddressType::address_type)");
        if (!fits) return zul::eInvalidSize;
        fill(destination.data());
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException();
    }
}

template <class Make>
zul::result_t WriteText(zul::string8_t& text, Make make) noexcept {
    try {
        // The text is built in full before the assignment, so an exception in make leaves the old
        // text in place.
        text = make();
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException();
    }
}

void PutLittleEndian32(std::uint8_t* out, std::uint32_t value) {
    // Shifting fixes the order on any host: 0xC0A80001 is written as 01 00 A8 C0.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittleEndian32(const std::uint8_t* in) {
    // Each byte is widened to unsigned before the shift; as a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return std::uint32_t{in[0]} | (std::uint32_t{in[1]} << 8) | (std::uint32_t{in[2]} << 16) |
           (std::uint32_t{in[3]} << 24);
}

}  // namespace

zul::result_t WriteAddressBytes(const zul::types::IpV4Address& value, zul::blob_t& destination) noexcept {
    return WriteBytes(destination, 4, 4, [&](std::uint8_t* out) { PutLittleEndian32(out, value.address); });
}

zul::result_t WriteAddressBytes(const zul::types::IpV6Address& value, zul::blob_t& destination) noexcept {
    return WriteBytes(destination, 16, 16, [&](std::uint8_t* out) { std::memcpy(out, &value.address, 16); });
}

zul::result_t WriteAddressBytes(const zul::types::IpAddressVariant& value, zul::blob_t& destination) noexcept {
    switch (value.type()) {
        case 0:
            // No address still takes one byte, so it differs from an empty blob, which the reader
            // rejects.
            return WriteBytes(destination, 1, 1, [](std::uint8_t* out) { out[0] = 0; });
        case 4:
            return WriteBytes(destination, 5, 5, [&](std::uint8_t* out) {
                out[0] = 4;
                std::memcpy(out + 1, value.storage(), 4);
            });
        case 6:
            return WriteBytes(destination, 17, 17, [&](std::uint8_t* out) {
                out[0] = 6;
                std::memcpy(out + 1, value.storage(), 16);
            });
        default:
            // Returned before WriteBytes runs, so the destination keeps its old contents.
            return zul::eNotSupported;
    }
}

zul::result_t ReadAddressBytes(const std::uint8_t* bytes, std::size_t size, zul::types::IpV4Address& value) {
    if (size < 4) return zul::eInvalidSize;
    value.address = GetLittleEndian32(bytes);
    return zul::sOk;
}

zul::result_t ReadAddressBytes(const std::uint8_t* bytes, std::size_t size, zul::types::IpV6Address& value) {
    if (size < 16) return zul::eInvalidSize;
    std::memcpy(&value.address, bytes, 16);
    return zul::sOk;
}

zul::result_t ReadAddressBytes(const std::uint8_t* bytes, std::size_t size, zul::types::IpAddressVariant& value) {
    // Must come before the switch, which reads bytes[0].
    if (size < 1) return zul::eInvalidSize;
    switch (bytes[0]) {
        case 0:
            value = zul::types::IpAddressVariant();
            return zul::sOk;
        case 4:
            if (size < 5) return zul::eInvalidSize;
            // SetRaw zeroes the other twelve bytes, so the result compares equal to a variant
            // constructed from the same IPv4 address.
            value.SetRaw(4, bytes + 1, 4);
            return zul::sOk;
        case 6:
            if (size < 17) return zul::eInvalidSize;
            value.SetRaw(6, bytes + 1, 16);
            return zul::sOk;
        default:
            return zul::eNotSupported;
    }
}

zul::result_t WriteAddressText(const zul::types::IpV4Address& value, zul::string8_t& text) noexcept {
    return WriteText(text, [&] { return IpV4ToText(value.address); });
}

zul::result_t WriteAddressText(const zul::types::IpV6Address& value, zul::string8_t& text) noexcept {
    return WriteText(text, [&] { return IpV6ToText(value.address); });
}

zul::result_t WriteAddressText(const zul::types::IpAddressVariant& value, zul::string8_t& text) noexcept {
    // Version 0 and unknown versions both succeed with empty text, although the byte writer
    // refuses the unknown ones.
    return WriteText(text, [&] { return IpAddressToText(value); });
}

zul::result_t ReadAddressText(const char* text, std::size_t length, zul::types::IpV4Address& value) {
    return ParseIpV4Text(text, length, value.address);
}

zul::result_t ReadAddressText(const char* text, std::size_t length, zul::types::IpV6Address& value) {
    return ParseIpV6Text(text, length, value.address);
}

zul::result_t ReadAddressText(const char* text, std::size_t length, zul::types::IpAddressVariant& value) {
    // Empty text succeeds here and gives version 0; the IPv4-only and IPv6-only readers above fail
    // on it.
    return ParseIpAddressVariantText(text, length, value);
}

}  // namespace ts_zul
