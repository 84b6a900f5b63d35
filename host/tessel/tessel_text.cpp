/*
 * Converts between UTF-8 and UTF-16 and gives string objects their replace, compare, export and
 * search operations. Incoming text is read by code page: Import and Find decode it into a buffer
 * first, while Compare pulls units straight from a reader. Outgoing narrow text goes through one
 * UTF-16 to UTF-8 encoder. Positions and counts are in 16-bit units, text sizes in bytes. Nothing
 * is kept between calls, so any locking of a shared string is up to the caller.
 */
#include "host/tessel/tessel_text.h"

#include <algorithm>
#include <cstring>

namespace host::tessel_text {
namespace {

// The UTF-16 units of narrow text, decoded one at a time without a copy: UTF-8 sequences give
// their code point (two units beyond the basic plane), any other byte its own value.
class Utf16Units {
public:
    // Keeps only the pointer, so the text must outlive the reader.
    Utf16Units(const unsigned char* text, std::size_t size) : m_p(text), m_n(size) {}

    // Returns false once the text is used up, leaving unit untouched. Bytes C3 A9 give the one
    // unit 0x00E9.
    bool Next(char16_t& unit) {
        // A low surrogate is at least 0xDC00, so zero can stand for "nothing pending". This check
        // comes before the end test because the pair's bytes are already consumed: at the end of
        // the text its second half would otherwise be lost.
        if (m_low != 0) {
            unit = m_low;
            m_low = 0;
            return true;
        }
        if (m_i >= m_n) return false;
        const unsigned char b = m_p[m_i];
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // a lead of no known form.
        const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        // A sequence cut off by the end of the text counts as invalid, which also keeps the loop
        // below from reading past the last byte.
        bool valid = len != 0 && m_i + len <= m_n;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
        for (std::size_t k = 1; valid && k < len; ++k) {
            if ((m_p[m_i + k] & 0xc0) != 0x80) valid = false;
            cp = (cp << 6) | (m_p[m_i + k] & 0x3f);
        }
        if (!valid) {
            unit = b;  // not UTF-8: the byte's own value
            // Steps over one byte only, so the bytes after it get their own chance to start a
            // valid sequence.
            ++m_i;
            return true;
        }
        m_i += len;
        if (cp >= 0x10000) {
            // Example: U+1F600 leaves 0xF600, whose upper ten bits 0x3D give 0xD83D now and whose
            // lower ten 0x200 give 0xDE00 on the next call.
            cp -= 0x10000;
            unit = static_cast<char16_t>(0xd800 + (cp >> 10));
            m_low = static_cast<char16_t>(0xdc00 + (cp & 0x3ff));
        } else {
            unit = static_cast<char16_t>(cp);
        }
        return true;
    }

private:
    const unsigned char* m_p;
    std::size_t m_n;
    std::size_t m_i = 0;
    char16_t m_low = 0;  // the second unit of a pair still to hand out
};

// The units of 16-bit text; textBytes 0 means zero-terminated.
class WideUnits {
public:
    // An odd last byte is dropped by the division. With textBytes 0 the length is unused and the
    // text must end in a zero unit.
    WideUnits(const char16_t* text, std::uint32_t textBytes) : m_p(text), m_n(textBytes / 2), m_terminated(textBytes == 0) {}
    bool Next(char16_t& unit) {
        // The terminator is not stepped over, so further calls keep returning false.
        if (m_terminated ? m_p[m_i] == 0 : m_i >= m_n) return false;
        unit = m_p[m_i++];
        return true;
    }

private:
    const char16_t* m_p;
    std::size_t m_n;
    bool m_terminated;
    std::size_t m_i = 0;
};

bool IsNarrow(std::uint32_t codePage) { return codePage == tessel::cCP_ANSI || codePage == tessel::cCP_EXPORT8; }

// Decodes text of a code page; textBytes 0 means zero-terminated. False for an unknown page.
bool Decode(const void* text, std::uint32_t textBytes, std::uint32_t codePage, std::u16string& out) {
    // Emptied first, so an unknown page leaves out empty rather than with old text.
    out.clear();
    if (codePage == tessel::cCP_UNICODE) {
        const auto* p = static_cast<const char16_t*>(text);
        if (textBytes == 0) {
            while (*p) out.push_back(*p++);
        } else {
            // An explicit size keeps zero units inside the text, whereas the terminated form stops
            // at the first one.
            out.assign(p, textBytes / 2);
        }
        return true;
    }
    if (!IsNarrow(codePage)) return false;
    const auto* p = static_cast<const unsigned char*>(text);
    const std::size_t n = textBytes ? textBytes : std::strlen(reinterpret_cast<const char*>(p));
    Utf16Units units(p, n);
    for (char16_t unit; units.Next(unit);) out.push_back(unit);
    return true;
}

// Folds ASCII letters only; accented and other letters still differ by case.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Picks the shortest form that holds the code point. U+20AC takes three bytes: E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}

std::string Utf16ToUtf8(const char16_t* p, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = p[i];
        // The bound on i + 1 is tested before the next unit is read. A surrogate without its
        // partner is encoded alone in three bytes, which Utf16Units turns back into the same unit.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < n && p[i + 1] >= 0xdc00 && p[i + 1] < 0xe000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xd800) << 10) + (p[i + 1] - 0xdc00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // No UTF-8 sequence yields more units than it has bytes, so the byte count is always enough
    // room.
    out.reserve(text.size());
    Utf16Units units(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    for (char16_t unit; units.Next(unit);) out.push_back(unit);
    return out;
}

// Goes by the stored length, so zero units inside the string are kept.
std::string ToUtf8(const cStringObj& string) { return Utf16ToUtf8(string.c_str(), string.length()); }

// Replaces count units from pos with the decoded text. "abcdef" with pos 2, count 3 and text "XY"
// becomes "abXYf"; count 0 inserts, and pos equal to the length appends.
tERROR Import(cStringObj* string, std::uint32_t pos, std::uint32_t count, const void* text, std::uint32_t textBytes,
              std::uint32_t codePage) {
    if (!string || !text) return tessel::errPARAMETER_INVALID;
    // Decoding into a separate buffer lets text point into the string itself, since the characters
    // are moved only afterwards.
    std::u16string decoded;
    if (!Decode(text, textBytes, codePage, decoded)) return tessel::errPARAMETER_INVALID;
    const std::uint32_t len = string->length();
    if (pos > len) return tessel::errOUT_OF_STRING;
    // Summed in 64 bits so that a huge count cannot wrap round and pass as a small one.
    if (count == tessel::cSTRING_WHOLE || std::uint64_t{pos} + count > len) count = len - pos;
    // In place: the tail moves to its new position and the text goes between; an append only
    // copies the new text, and the string grows by its own reserve rule.
    const std::uint64_t total = std::uint64_t{len} - count + decoded.size();
    if (total >= 0x7fffffffu) return tessel::errPARAMETER_INVALID;
    const auto newLen = static_cast<std::uint32_t>(total);
    if (newLen == 0) return string->erase(0, tessel::cSTRING_WHOLE);
    const tERROR e = string->reserve(newLen);
    if (tessel::Failed(e)) return e;
    // Fetched after reserve, which may have moved the characters.
    char16_t* chars = string->storage();
    const std::uint32_t tail = len - pos - count;
    // The tail moves before the new text is written, which could otherwise overwrite it. Old and
    // new places may overlap, hence memmove.
    if (tail != 0) std::memmove(chars + pos + decoded.size(), chars + pos + count, std::size_t{tail} * sizeof(char16_t));
    if (!decoded.empty()) std::memcpy(chars + pos, decoded.data(), decoded.size() * sizeof(char16_t));
    string->set_length(newLen);
    return tessel::errOK;
}

// Compares in place, unit by unit as the texts decode: profile names are compared on every search
// of the tree, so a comparison allocates nothing.
tERROR Compare(const cStringObj* string, std::uint32_t pos, std::uint32_t count, const void* text,
               std::uint32_t textBytes, std::uint32_t codePage, std::uint32_t flags, std::int32_t* result) {
    // Matches the chosen range of the string against the whole text: "abcdef" with pos 0 and count
    // 3 equals "abc". A difference returns errNOT_MATCHED, with its direction in result; the
    // earlier error returns leave result untouched.
    if (!string || !text) return tessel::errPARAMETER_INVALID;
    const std::uint32_t len = string->length();
    const bool narrow = IsNarrow(codePage);
    if (!narrow && codePage != tessel::cCP_UNICODE) return tessel::errPARAMETER_INVALID;
    if (pos > len) return tessel::errOUT_OF_STRING;
    if (count == tessel::cSTRING_WHOLE || std::uint64_t{pos} + count > len) count = len - pos;
    // Either of the two bits is enough to ignore ASCII case.
    const bool fold = (flags & 0x06000000u) != 0;
    const std::size_t narrowBytes =
        narrow ? (textBytes ? textBytes : std::strlen(static_cast<const char*>(text))) : 0;
    // Both readers are built, but only the one that fits the code page is advanced.
    Utf16Units narrowUnits(static_cast<const unsigned char*>(text), narrowBytes);
    WideUnits wideUnits(static_cast<const char16_t*>(text), textBytes);
    const char16_t* mine = string->c_str() + pos;
    std::int32_t verdict = 0;
    for (std::uint32_t i = 0;; ++i) {
        char16_t theirs = 0;
        const bool more = narrow ? narrowUnits.Next(theirs) : wideUnits.Next(theirs);
        // The text is read before this test, so a range that ends first shows whether text
        // remains: "ab" against "abc" gives -1, and both ending together gives 0.
        if (i == count) {
            verdict = more ? -1 : 0;
            break;
        }
        if (!more) {
            verdict = 1;
            break;
        }
        const char16_t a = fold ? Fold(mine[i]) : mine[i];
        const char16_t b = fold ? Fold(theirs) : theirs;
        if (a != b) {
            verdict = a < b ? -1 : 1;
            break;
        }
    }
    if (result) *result = verdict;
    return verdict == 0 ? tessel::errOK : tessel::errNOT_MATCHED;
}

// Writes the text with a terminator, or nothing when it does not fit. Here sourceBytes 0 means
// empty text, not zero-terminated.
tERROR Export(void* target, std::uint32_t targetBytes, std::uint32_t targetCodePage, const void* source,
              std::uint32_t sourceBytes, std::uint32_t sourceCodePage, std::uint32_t, std::uint32_t* bytes) {
    if (!target || !source || sourceCodePage != tessel::cCP_UNICODE) return tessel::errPARAMETER_INVALID;
    std::string encoded;
    if (IsNarrow(targetCodePage)) {
        encoded = Utf16ToUtf8(static_cast<const char16_t*>(source), sourceBytes / 2);
        encoded.push_back('\0');
    } else if (targetCodePage == tessel::cCP_UNICODE) {
        encoded.assign(static_cast<const char*>(source), sourceBytes);
        encoded.append(2, '\0');
    } else {
        return tessel::errPARAMETER_INVALID;
    }
    const auto needed = static_cast<std::uint32_t>(encoded.size());
    // Set before the size test, so a caller whose buffer is too small learns what is needed,
    // terminator included: "é" takes 3 bytes narrow or 4 as UTF-16.
    if (bytes) *bytes = needed;
    if (targetBytes < needed) return tessel::errBUFFER_TOO_SMALL;
    std::memcpy(target, encoded.data(), needed);
    return tessel::errOK;
}

// Searches for exact units, without case folding; the match must lie wholly inside the range. An
// empty needle is found at start.
tERROR Find(const cStringObj* string, std::uint32_t start, std::uint32_t count, const void* text,
            std::uint32_t textBytes, std::uint32_t codePage, std::uint32_t, std::uint32_t, std::uint32_t* position) {
    if (!string || !text) return tessel::errPARAMETER_INVALID;
    std::u16string needle;
    if (!Decode(text, textBytes, codePage, needle)) return tessel::errPARAMETER_INVALID;
    const std::uint32_t len = string->length();
    if (start > len) return tessel::errOUT_OF_STRING;
    if (count == tessel::cSTRING_WHOLE || std::uint64_t{start} + count > len) count = len - start;
    const std::u16string_view hay(string->c_str() + start, count);
    const std::size_t at = hay.find(needle);
    if (at == std::u16string_view::npos) return tessel::errNOT_FOUND;
    // Counted from the beginning of the string, not of the range: "ca" in "abcabc" from start 1 is
    // at 1 in the range and reported as 2.
    if (position) *position = static_cast<std::uint32_t>(start + at);
    return tessel::errOK;
}

}  // namespace host::tessel_text
