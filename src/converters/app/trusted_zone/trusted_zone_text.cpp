/*
 * Converts bytes to hexadecimal text and back, and moves narrow and wide text in and out of
 * cStringObj. The stores end in tessel::AssignWhole and hand its tERROR back for the caller to
 * check, while bad hexadecimal input throws. The overloads taking a TextField check the text
 * first, then run the plain store.
 */
#include "converters/app/trusted_zone/trusted_zone_text.h"

#include <stdexcept>
#include <string>

#include "bridge/tessel/types.h"

namespace pex_settings_compatibility::trusted_zone {
namespace {

std::uint8_t HexHalf(char c) {
    // Lower case folds onto upper case; below 'A' only digits count.
    if (c >= 'a') c = static_cast<char>(c & ~0x20);
    if (c < 'A') {
        if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    } else if (c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    // Reached by a non-digit below 'A' and by anything past 'F' after folding: 'f' folds to 'F'
    // and gives 15, but 'g' folds to 'G' and ends here.
    throw std::runtime_error("non hex char");
}

}  // namespace

zul::string8_t BytesToHexString(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::vector<char> text(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // The byte 0x3A becomes '3' and then 'a'.
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return zul::string8_t(text.data(), text.data() + text.size());
}

tERROR BytesToHexStringObj(const std::uint8_t* bytes, std::size_t count, cStringObj& out) {
    return String8ToStringObj(BytesToHexString(bytes, count), out);
}

std::uint8_t HexCharPairToByte(char high, char low) {
    const std::uint8_t h = HexHalf(high);
    return static_cast<std::uint8_t>((h << 4) | HexHalf(low));
}

void HexStringObjToBytes(const cStringObj& text, std::vector<std::uint8_t>& out) {
    zul::string8_t narrow;
    tessel::ToString8(narrow, text);
    // Decoded bytes are appended, so what out already holds stays in front.
    out.reserve(out.size() + narrow.size() / 2);
    for (std::size_t i = 0; i < narrow.size(); i += 2) {
        // With "abc" the first pass appends 0xAB, and the second finds 'c' alone and throws.
        if (i + 1 == narrow.size()) {
            HexHalf(narrow.data()[i]);  // a stray character that is not hexadecimal says so first
            throw std::runtime_error("non paired hex char");
        }
        out.push_back(HexCharPairToByte(narrow.data()[i], narrow.data()[i + 1]));
    }
}

tERROR String8ToStringObj(const zul::string8_t& text, cStringObj& out) {
    return tessel::AssignWhole(out, text, tessel::cCP_EXPORT8);
}

tERROR String16ToStringObj(const zul::string16_t& text, cStringObj& out) { return tessel::AssignWhole(out, text); }

tERROR String8ToStringObj(const zul::string8_t& text, cStringObj& out, const TextField& field) {
    RequireWholeText(text, field);
    return String8ToStringObj(text, out);
}

tERROR String16ToStringObj(const zul::string16_t& text, cStringObj& out, const TextField& field) {
    RequireWholeText(text, field);
    return String16ToStringObj(text, out);
}

zul::string16_t StringObjToString16(const cStringObj& text) {
    // The end comes from the stored length, not from a search for a terminator.
    return zul::string16_t(text.c_str(), text.c_str() + text.length());
}

}  // namespace pex_settings_compatibility::trusted_zone
