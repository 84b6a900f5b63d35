/*
 * Converts IPv4 and IPv6 addresses between text and numbers. The parsers move a cursor past what
 * they accept, and a read succeeds only when the text also ends there; ports and scopes are
 * checked and then dropped. Where the family is open, a colon among the first six characters
 * selects the IPv6 reader, otherwise IPv4 is tried. The reading functions parse into locals and
 * assign on success, so a failed read leaves the caller's address as it was. Writing runs the
 * other way through a fixed buffer, and the host-text pair adds the step between 16-bit and 8-bit
 * characters.
 */
#include "bridge/ip_text_forms.h"

#include <cstring>

namespace ts_zul::ip_text {
namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A digit too large for the base counts as no digit. In "08" the octal part ends after the '0',
// and the '8' then fails as an unexpected character.
int DigitValue(char c, unsigned base) {
    if (base == 16) return HexDigitValue(c);
    if (c < '0' || c > '9') return -1;
    const int value = c - '0';
    return static_cast<unsigned>(value) < base ? value : -1;
}

bool IsDecimalDigit(const char* cursor, const char* end) { return cursor != end && *cursor >= '0' && *cursor <= '9'; }

// The end of an address text: the end of the range or a zero character.
bool AtTextEnd(const char* cursor, const char* end) { return cursor == end || *cursor == '\0'; }

// One IPv4 part of at most 255.
bool ParseIpV4Part(const char*& cursor, const char* end, std::uint32_t& part) {
    if (cursor == end) return false;
    // The prefix picks the base: "10" is 10, "010" is 8 and "0x10" is 16.
    unsigned base = 10;
    if (*cursor == '0') {
        if (end - cursor >= 2 && (cursor[1] == 'x' || cursor[1] == 'X')) {
            base = 16;
            cursor += 2;
        } else {
            base = 8;  // the leading '0' is read as an octal digit
        }
    }
    part = 0;
    bool anyDigit = false;
    for (; cursor != end; ++cursor) {
        const int digit = DigitValue(*cursor, base);
        if (digit < 0) break;
        const std::uint32_t next = part * base + static_cast<std::uint32_t>(digit);
        // Checked at each digit, so part never passes 255 and the multiplication cannot overflow.
        // "256" stops here at its last digit.
        if (next > 255) return false;
        part = next;
        anyDigit = true;
    }
    // Refuses an empty part, as in "1..2.3", and a bare "0x".
    return anyDigit;
}

// "%" and a decimal scope that fits in 32 bits; nothing is kept.
bool SkipScope(const char*& cursor, const char* end) {
    // The caller has already seen the '%', so it is stepped over unchecked.
    ++cursor;
    if (!IsDecimalDigit(cursor, end)) return false;
    std::uint64_t scope = 0;
    for (; IsDecimalDigit(cursor, end); ++cursor) {
        scope = scope * 10 + static_cast<std::uint64_t>(*cursor - '0');
        // Testing after every digit keeps the 64-bit sum far from overflow; 4294967295 passes and
        // 4294967296 does not.
        if (scope > 0xFFFFFFFFull) return false;
    }
    return true;
}

// Position 0 is the top 16 bits of high and position 7 the bottom of low. Position 5 gives 5 % 4 =
// 1, hence a shift of 32 within low. The group is ORed in, so its place must still be zero.
void PlaceGroup(IpV6Halves& destination, int position, std::uint16_t group) {
    const int shift = 48 - 16 * (position % 4);
    std::uint64_t& half = position < 4 ? destination.high : destination.low;
    half |= static_cast<std::uint64_t>(group) << shift;
}

std::uint16_t GroupAt(std::uint64_t high, std::uint64_t low, int index) {
    const std::uint64_t half = index < 4 ? high : low;
    return static_cast<std::uint16_t>(half >> (48 - 16 * (index % 4)));
}

void AppendHexGroup(std::uint16_t group, FixedText<kAddressTextCapacity>& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char digits[4];
    int count = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned nibble = (group >> shift) & 0xFu;
        // Skips leading zeros but keeps the last nibble, so 0x0a0b becomes "a0b" and 0 becomes
        // "0".
        if (count == 0 && nibble == 0 && shift != 0) continue;
        digits[count++] = kDigits[nibble];
    }
    text.Append(digits, static_cast<std::size_t>(count));
}

bool HasEmbeddedIpV4(std::uint64_t high, std::uint64_t low) {
    // These names count groups from one, while GroupAt counts from zero.
    const std::uint16_t group5 = GroupAt(high, low, 4);
    const std::uint16_t group6 = GroupAt(high, low, 5);
    if (high == 0) {
        if ((group5 == 0 && group6 == 0xFFFF) || (group5 == 0xFFFF && group6 == 0)) return true;  // mapped, translated
        // The lower bound keeps ::1 to ::ffff in hexadecimal; the upper bound requires groups five
        // and six to be zero.
        if (low <= 0xFFFFFFFFull && low >= 0x10000ull) return true;                               // compatible
    }
    // Here the sixth group alone decides, whatever the upper half holds.
    return group6 == 0x5EFE;
}

zul::result_t ReadIpV4WithPort(const char* text, std::size_t size, std::uint32_t& address) {
    const char* cursor = text;
    const char* end = text + size;
    std::uint32_t value = 0;
    if (!ParseIpV4Text(cursor, end, value) || !SkipOptionalPort(cursor, end) || !AtTextEnd(cursor, end)) {
        return zul::eUnspecified;
    }
    address = value;
    return zul::sOk;
}

// The first-six-characters rule that chooses the family of a text.
template <class Char>
bool LooksLikeIpV6(const Char* text, std::size_t size) {
    const std::size_t probe = size < 6 ? size : 6;
    for (std::size_t i = 0; i < probe; ++i) {
        if (text[i] == Char(':')) return true;
    }
    return false;
}

}  // namespace

bool ParseIpV4Text(const char*& cursor, const char* end, std::uint32_t& address) {
    address = 0;
    for (int index = 0; index < 4; ++index) {
        std::uint32_t part = 0;
        if (!ParseIpV4Part(cursor, end, part)) return false;
        address = (address << 8) + part;
        if (index < 3) {
            if (cursor == end || *cursor != '.') return false;
            ++cursor;
        }
    }
    return true;
}

bool ParseIpV6Group(const char*& cursor, const char* end, std::uint16_t* group) {
    std::uint32_t value = 0;
    const char* at = cursor;
    for (; at != end; ++at) {
        const int digit = HexDigitValue(*at);
        if (digit < 0) break;
        // Above 0xFFF a further digit would not fit in 16 bits: "12345" fails at the 5, with value
        // at 0x1234.
        if (value > 0xFFF) return false;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    if (at == cursor) return false;
    // The cursor moves only on success, and a null group turns the call into a mere test for a
    // group.
    cursor = at;
    if (group != nullptr) *group = static_cast<std::uint16_t>(value);
    return true;
}

// No port is a success too, with the cursor unmoved. The range is checked per digit, so 65536 is
// refused.
bool SkipOptionalPort(const char*& cursor, const char* end) {
    if (cursor == end || *cursor != ':') return true;
    const char* at = cursor + 1;
    if (!IsDecimalDigit(at, end)) return false;
    std::uint32_t port = 0;
    for (; IsDecimalDigit(at, end); ++at) {
        port = port * 10 + static_cast<std::uint32_t>(*at - '0');
        if (port > 65535) return false;
    }
    cursor = at;
    return true;
}

// Groups are ORed into destination, which must be zero on entry and may be partly filled after a
// failure.
zul::result_t ParseIpV6Text(const char* begin, const char* end, IpV6Halves& destination) {
    const char* cursor = begin;
    const bool bracketed = cursor != end && *cursor == '[';
    if (bracketed) ++cursor;

    // The colons are counted ahead because their number tells how many groups a "::" stands for.
    // The scan stops at ']' so that the colon before a port is not counted.
    int colons = 0;
    bool hasDot = false;
    for (const char* scan = cursor; scan != end && *scan != ']' && *scan != '\0'; ++scan) {
        if (*scan == ':') ++colons;
        if (*scan == '.') hasDot = true;
    }
    // Eight groups need seven colons; a dotted tail replaces the last two groups, which leaves at
    // most six.
    if (colons > 7 || (colons == 7 && hasDot)) return zul::eUnspecified;

    bool zeroRunSeen = false;
    for (int position = 0; position < 8;) {
        if (position == 6 && hasDot) {
            std::uint32_t v4 = 0;
            if (!ParseIpV4Text(cursor, end, v4)) return zul::eUnspecified;
            destination.low |= v4;
            break;
        }
        // The separator after a group is already consumed, so a colon here is the second one of
        // "::". Another "::" later falls through to the group parser and fails.
        if (cursor != end && *cursor == ':' && !zeroRunSeen) {
            zeroRunSeen = true;
            ++cursor;
            if (position == 0) {
                // At the start no separator was consumed, so both colons are read here; ":1" is
                // refused.
                if (cursor == end || *cursor != ':') return zul::eUnspecified;
                ++cursor;
            }
            // Finds the last position the zero run covers. "1::2" has two colons and stands at
            // position 1: 1 + 7 - 2 = 6, so the 2 goes to position 7. At the start no group
            // precedes the run, hence the extra step: "::1" gives 0 + 5 + 1 = 6.
            int last = position + (hasDot ? 6 - colons : 7 - colons);
            if (position == 0) ++last;
            if (last == 6) {
                const char* probe = cursor;
                // With no group after it, as in "1::", the run reaches the end. The remaining
                // groups are already zero, so the loop can stop.
                if (!ParseIpV6Group(probe, end, nullptr)) break;
            }
            position = last + 1;
            continue;
        }
        std::uint16_t group = 0;
        if (!ParseIpV6Group(cursor, end, &group)) return zul::eUnspecified;
        PlaceGroup(destination, position, group);
        // The eighth group takes no separator, so the cursor stays on whatever follows the
        // address.
        if (position == 7) break;
        if (cursor == end || *cursor != ':') return zul::eUnspecified;
        ++cursor;
        ++position;
    }

    if (cursor != end && *cursor == '%' && !SkipScope(cursor, end)) return zul::eUnspecified;
    // A port is accepted only after a closing bracket, since without brackets its colon would read
    // as a group separator.
    if (!bracketed) return AtTextEnd(cursor, end) ? zul::sOk : zul::eUnspecified;
    if (cursor == end || *cursor != ']') return zul::eUnspecified;
    ++cursor;
    if (!SkipOptionalPort(cursor, end)) return zul::eUnspecified;
    return AtTextEnd(cursor, end) ? zul::sOk : zul::eUnspecified;
}

FixedText<kDecimalCapacity> FormatDecimal(std::uint32_t value) {
    char digits[kDecimalCapacity];
    std::size_t count = 0;
    // Digits come out lowest first and are appended in reverse. The loop runs at least once, so 0
    // gives "0".
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    FixedText<kDecimalCapacity> text;
    while (count != 0) text.Append(digits[--count]);
    return text;
}

void FormatIpV6Text(std::uint64_t high, std::uint64_t low, FixedText<kAddressTextCapacity>& text) {
    if (high == 0 && low == 0) {
        text.Append("::", 2);
        return;
    }
    const bool embedded = HasEmbeddedIpV4(high, low);
    // Zero groups pending: 0 none, 1 one, 2 and more a run; -1 once the run has been written.
    int zeros = 0;
    for (int index = 0; index < 8; ++index) {
        // Writes the separator before each group. While the text is empty or ends in '[', leading
        // zeros are only counted, and the first colon of "::" comes once a second zero is known.
        if (text.empty() || text.back() == '[') {
            if (zeros >= 2) text.Append(':');
        } else if (text.back() != ':') {
            text.Append(':');
        }
        if (index == 6 && embedded) {
            if (zeros >= 2) {
                text.Append(':');
                zeros = -1;
            }
            AppendIpV4Text(static_cast<std::uint32_t>(low), text);
            return;
        }
        const std::uint16_t group = GroupAt(high, low, index);
        if (group != 0) {
            // A lone zero is written out as "0:" and the count restarts, so a later run can still
            // be shortened. The first run of two or more is the one shortened, not the longest:
            // 1:0:0:2:0:0:0:3 becomes "1::2:0:0:0:3".
            if (zeros == 1) {
                text.Append("0:", 2);
                zeros = 0;
            } else if (zeros >= 2) {
                text.Append(':');
                zeros = -1;
            }
            AppendHexGroup(group, text);
        } else if (zeros == -1) {
            text.Append('0');
        } else {
            ++zeros;
        }
    }
    // Zeros at the end have no later group to write them: one becomes "0", a run gets its second
    // colon, as in "1::".
    if (zeros == 1) text.Append('0');
    if (zeros >= 2) text.Append(':');
}

zul::result_t ReadIpAddressText(const char* text, std::size_t size, zul::types::IpAddressVariant& address) {
    if (size == 0 || text[0] == '\0') {
        // Empty text is a success and resets the address, whereas HostTextToIpAddress refuses it.
        address = zul::types::IpAddressVariant();
        return zul::sOk;
    }
    if (LooksLikeIpV6(text, size)) {
        zul::types::IpV6Address v6;
        const zul::result_t rc = ReadIpV6AddressText(text, size, v6);
        if (rc == zul::sOk) address = zul::types::IpAddressVariant(v6);
        return rc;
    }
    zul::types::IpV4Address v4;
    const zul::result_t rc = ReadIpV4AddressText(text, size, v4);
    if (rc == zul::sOk) address = zul::types::IpAddressVariant(v4);
    return rc;
}

zul::result_t ReadIpV4AddressText(const char* text, std::size_t size, zul::types::IpV4Address& address) {
    return ReadIpV4WithPort(text, size, address.address);
}

zul::result_t ReadIpV6AddressText(const char* text, std::size_t size, zul::types::IpV6Address& address) {
    IpV6Halves halves;
    const zul::result_t rc = ParseIpV6Text(text, text + size, halves);
    if (rc == zul::sOk) address.address = halves;
    return rc;
}

FixedText<kAddressTextCapacity> WriteIpAddressText(const zul::types::IpAddressVariant& address) {
    FixedText<kAddressTextCapacity> text;
    if (address.type() == zul::types::IpV4Address::version) {
        AppendIpV4Text(address.AsIpV4().address, text);
    } else if (address.type() == zul::types::IpV6Address::version) {
        const IpV6Halves halves = address.AsIpV6().address;
        FormatIpV6Text(halves.high, halves.low, text);
    }
    // An address of neither family gives an empty text.
    return text;
}

FixedText<kDottedQuadCapacity> WriteIpV4AddressText(const zul::types::IpV4Address& address) {
    FixedText<kDottedQuadCapacity> text;
    AppendIpV4Text(address.address, text);
    return text;
}

FixedText<kAddressTextCapacity> WriteIpV6AddressText(const zul::types::IpV6Address& address) {
    FixedText<kAddressTextCapacity> text;
    FormatIpV6Text(address.address.high, address.address.low, text);
    return text;
}

bool HostTextToIpAddress(const char16_t* text, std::size_t size, zul::types::IpAddressVariant& address) {
    // The longest text either family accepts: a bracketed IPv6 text with a 32-bit scope and a
    // port. Longer texts, and any character outside ASCII, are no address.
    constexpr std::size_t kLongestHostText = 45 + 2 + 11 + 6;
    // The limit also bounds narrow: 45 for the address, 2 for brackets, 11 for "%4294967295" and 6
    // for ":65535".
    if (size == 0 || size > kLongestHostText) return false;
    char narrow[kLongestHostText];
    for (std::size_t i = 0; i < size; ++i) {
        // A zero character is refused here because the parsers would take it as the end and ignore
        // what follows.
        if (text[i] == u'\0' || text[i] > 0x7F) return false;
        narrow[i] = static_cast<char>(text[i]);
    }
    if (LooksLikeIpV6(text, size)) {
        zul::types::IpV6Address v6;
        if (ReadIpV6AddressText(narrow, size, v6) != zul::sOk) return false;
        address = zul::types::IpAddressVariant(v6);
        return true;
    }
    zul::types::IpV4Address v4;
    if (ReadIpV4AddressText(narrow, size, v4) != zul::sOk) return false;
    address = zul::types::IpAddressVariant(v4);
    return true;
}

zul::string16_t IpAddressToHostText(const zul::types::IpAddressVariant& address) {
    const FixedText<kAddressTextCapacity> text = WriteIpAddressText(address);
    char16_t wide[kAddressTextCapacity];
    // Widening character by character is enough, as the address texts are plain ASCII.
    for (std::size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<char16_t>(text.data()[i]);
    return zul::string16_t(wide, wide + text.size());
}

}  // namespace ts_zul::ip_text
