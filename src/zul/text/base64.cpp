/*
 * Turns bytes into base64 text and back. The encoder collects six-bit groups in a small stack
 * block and appends them to a string whose length is worked out first. The decoder takes character
 * values from a cursor that has already passed over whatever the options skip, so the place where
 * the values run out decides how many bytes the last group gives. Errors leave by exception, and
 * the bytes decoded so far go with them.
 */
#include "zul/text/base64.h"

#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/transform_width.hpp>

#include "platform/secure_zero.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/std_exceptions.h"

namespace zul::text {
namespace {

constexpr const char kCursorSource[] = "component\\zul\\include\\component/zul/text/detail/base64_decode_cursor";
constexpr std::int32_t kBadCharacterLine = 71;

// The longest input whose text length still fits a string.
constexpr std::size_t kMaxSequenceSize = string8_t::max_size() / 4 * 3;

[[noreturn]] void ThrowBadCharacter() { throw bad_base64_character_exception(kCursorSource, kBadCharacterLine); }

}  // namespace

string8_t Base64Encode(const std::uint8_t* first, const std::uint8_t* last) {
    const std::size_t sequenceSize = static_cast<std::size_t>(last - first);
    // Tested before the length is computed, so that the arithmetic there cannot wrap; at the limit
    // the length still fits the string.
    if (sequenceSize > kMaxSequenceSize) {
        ZUL_ASSERT_TEXT(false, "sequenceSize <= MaxSequenceSize");
        throw zul::bad_alloc();
    }
    // Rounds up to whole groups, padding included: 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
    const std::size_t length = (sequenceSize + 2) / 3 * 4;
    string8_t text(string8_t::allocator_type(), length);
    using namespace boost::archive::iterators;
    using encoder_t = base64_from_binary<transform_width<const std::uint8_t*, 6, 8>>;
    // The six-bit groups of whole bytes; the last group is filled up with zero bits. The block
    // may hold the text of a secret, so it is cleared however the function leaves.
    char block[64];
    struct BlockWipe {
        char* p;
        std::size_t n;
        ~BlockWipe() { platform::SecureZeroMemory(p, n); }
    } wipe{block, sizeof block};
    std::size_t used = 0;
    for (encoder_t it(first), end(last); it != end; ++it) {
        block[used++] = *it;
        if (used == sizeof block) {
            text.append(block, used);
            used = 0;
        }
    }
    text.append(block, used);
    static constexpr char kPadding[] = "==";
    const std::size_t tail = sequenceSize % 3;
    // A tail of 0 must be kept out: 3 - 0 would read beyond the two padding characters held here.
    if (tail != 0) text.append(kPadding, 3 - tail);
    return text;
}

namespace detail {

Base64DecodeCursor::Base64DecodeCursor(const char* first, const char* last, std::uint8_t options)
    : m_position(first), m_end(last), m_options(options) {
    Settle();
}

// Padding and invalid characters get the two values just above the alphabet, so one >= kPadding
// test rejects both.
std::uint8_t Base64DecodeCursor::Decode(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return kPadding;
    return kInvalid;
}

// Call only while empty() is false: Settle() stops on equality with m_end, which a step from the
// end would jump over.
void Base64DecodeCursor::pop() {
    ++m_position;
    Settle();
}

// Afterwards either m_value belongs to the character at m_position, or the text is used up and
// m_hasValue is false.
void Base64DecodeCursor::Settle() {
    m_hasValue = false;
    for (; m_position != m_end; ++m_position) {
        const std::uint8_t value = Decode(*m_position);
        if (value == kPadding && (m_options & base64_options::kSkipPadding)) continue;
        if (value == kInvalid && (m_options & base64_options::kSkipInvalid)) continue;
        m_value = value;
        m_hasValue = true;
        return;
    }
}

}  // namespace detail

zul::types::vector_t<std::uint8_t> Base64Decode(const char* first, const char* last, std::uint8_t options) {
    using Cursor = detail::Base64DecodeCursor;
    const std::size_t characters = static_cast<std::size_t>(last - first);
    zul::types::vector_t<std::uint8_t> bytes;
    // An upper bound that counts skipped characters too: 8 characters reserve 6 bytes.
    bytes.reserve((characters + 3) / 4 * 3);
    const bool skipPadding = (options & base64_options::kSkipPadding) != 0;

    Cursor cursor(first, last, options);
    auto take = [&cursor]() {
        const std::uint8_t value = cursor.front();
        cursor.pop();
        return value;
    };
    // One pass per group, with bytes pushed after the group's checks have passed. "TWFu" has the
    // values 19, 22, 5 and 46 and gives the bytes 77, 97 and 110.
    while (!cursor.empty()) {
        const std::uint8_t d0 = take();
        if (d0 >= Cursor::kPadding) ThrowBadCharacter();
        if (cursor.empty()) throw zul::out_of_range("Base64 encoded sequence unexpectedly ended after byte 0");

        const std::uint8_t d1 = take();
        if (d1 >= Cursor::kPadding) ThrowBadCharacter();
        const std::uint8_t byte0 = static_cast<std::uint8_t>((d0 << 2) | (d1 >> 4));
        // With padding skipped, "QQ==" ends here: the values 16 and 16 give the single byte 65,
        // and the low four bits of d1 are ignored.
        if (cursor.empty()) {
            if (!skipPadding) throw zul::out_of_range("Base64 encoded sequence unexpectedly ended after byte 1");
            bytes.push_back(byte0);
            break;
        }

        const std::uint8_t d2 = take();
        if (d2 == Cursor::kInvalid) ThrowBadCharacter();
        if (cursor.empty()) {
            if (!skipPadding || d2 == Cursor::kPadding) {
                throw zul::out_of_range("Base64 encoded sequence unexpectedly ended after byte 2");
            }
            bytes.push_back(byte0);
            bytes.push_back(static_cast<std::uint8_t>(((d1 & 0x0F) << 4) | (d2 >> 2)));
            break;
        }

        const std::uint8_t d3 = take();
        if (d3 == Cursor::kInvalid) ThrowBadCharacter();
        // Matters when padding is not skipped: "QQ=Q" is refused, while "QUI=" passes and gives
        // two bytes.
        if (d2 == Cursor::kPadding && d3 != Cursor::kPadding) ThrowBadCharacter();
        const bool padded = d3 == Cursor::kPadding;
        // The cursor has already moved past skipped characters, so a line break after the padding
        // is no continuation under kSkipInvalid.
        if (padded && !cursor.empty()) {
            throw zul::out_of_range("Base64 encoded sequence unexpectedly continues after padding characters!");
        }
        bytes.push_back(byte0);
        if (d2 != Cursor::kPadding) bytes.push_back(static_cast<std::uint8_t>(((d1 & 0x0F) << 4) | (d2 >> 2)));
        if (!padded) bytes.push_back(static_cast<std::uint8_t>(((d2 & 0x03) << 6) | d3));
    }
    return bytes;
}

}  // namespace zul::text
