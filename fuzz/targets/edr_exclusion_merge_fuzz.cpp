// The merge of EDR telemetry exclusion documents over outside texts: the input, read as UTF-16
// units, is split at U+001E into texts, and its first unit picks the key. Properties: the merge
// succeeds or fails without throwing; a failure leaves the output as it was; a success gives
// empty text or strict JSON (an object whose member of the key is an array) with no unpaired
// surrogate, which merges again to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converters/detection/edr_exclusion_rules_json.h"
#include "fuzz_check.h"

namespace {

using pex_settings_compatibility::edr_exclusion_rules::kExcludeRulesKey;
using pex_settings_compatibility::edr_exclusion_rules::kIncludeRulesKey;
using pex_settings_compatibility::edr_exclusion_rules::Merge;

// A strict JSON checker (RFC 8259 syntax) over UTF-16 text; its depth is bounded by the merge's.
class StrictJson {
public:
    explicit StrictJson(std::u16string_view text) : m_text(text) {}

    // True when the whole text is one JSON value; topKey, when given, is the member of the root
    // object that must be an array.
    bool WholeObjectWithArray(std::u16string_view topKey) {
        SkipSpace();
        if (!Peek(u'{')) return false;
        if (!Object(0, topKey)) return false;
        SkipSpace();
        // Anything but whitespace after the closing brace fails here, and so does a root of {},
        // because Object returns before it can set m_sawKeyArray.
        return m_at == m_text.size() && m_sawKeyArray;
    }

private:
    bool Peek(char16_t c) const { return m_at < m_text.size() && m_text[m_at] == c; }
    bool Take(char16_t c) {
        if (!Peek(c)) return false;
        ++m_at;
        return true;
    }
    void SkipSpace() {
        while (m_at < m_text.size() &&
               (m_text[m_at] == u' ' || m_text[m_at] == u'\t' || m_text[m_at] == u'\n' || m_text[m_at] == u'\r'))
            ++m_at;
    }
    bool Literal(std::u16string_view word) {
        // substr clamps the length at the end of the text but throws when m_at is past it, so the
        // other methods must keep m_at at or below m_text.size().
        if (m_text.substr(m_at, word.size()) != word) return false;
        m_at += word.size();
        return true;
    }
    bool Digits() {
        const std::size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= u'0' && m_text[m_at] <= u'9') ++m_at;
        return m_at > start;
    }
    bool Number() {
        Take(u'-');
        // A leading zero ends the integer part. For 01 the 1 stays unread, and the caller then
        // fails because it finds neither a comma nor a closing bracket.
        if (Take(u'0')) {
        } else if (!Digits()) {
            return false;
        }
        if (Take(u'.') && !Digits()) return false;
        if (Take(u'e') || Take(u'E')) {
            if (!Take(u'+')) Take(u'-');
            if (!Digits()) return false;
        }
        return true;
    }
    bool String(std::u16string* out) {
        if (!Take(u'"')) return false;
        while (m_at < m_text.size()) {
            const char16_t c = m_text[m_at++];
            if (c == u'"') return true;
            if (c < 0x20) return false;
            if (c == u'\\') {
                if (m_at >= m_text.size()) return false;
                const char16_t e = m_text[m_at++];
                if (e == u'u') {
                    for (int k = 0; k < 4; ++k, ++m_at) {
                        if (m_at >= m_text.size()) return false;
                        const char16_t h = m_text[m_at];
                        const bool hex =
                            (h >= u'0' && h <= u'9') || (h >= u'a' && h <= u'f') || (h >= u'A' && h <= u'F');
                        if (!hex) return false;
                    }
                } else if (std::u16string_view(u"\"\\/bfnrt").find(e) == std::u16string_view::npos) {
                    return false;
                }
                if (out) out->push_back(u'\\');
                continue;
            }
            if (out) out->push_back(c);
        }
        return false;
    }
    bool Value(int depth) {
        // Bounds the recursion. The root's members are read at depth 0 and each nested container
        // adds one, so a container at depth 2001 passes only when it is empty.
        if (depth > 2000) return false;
        SkipSpace();
        // The empty key keeps a member of the same name deeper in the tree from counting as the
        // root's.
        if (Peek(u'{')) return Object(depth + 1, {});
        if (Peek(u'[')) return Array(depth + 1);
        if (Peek(u'"')) return String(nullptr);
        if (Literal(u"true") || Literal(u"false") || Literal(u"null")) return true;
        return Number();
    }
    bool Array(int depth) {
        Take(u'[');
        SkipSpace();
        if (Take(u']')) return true;
        // A comma commits the loop to another value, so [1,] fails: Value finds the bracket and
        // Number reads no digit.
        do {
            if (!Value(depth)) return false;
            SkipSpace();
        } while (Take(u','));
        return Take(u']');
    }
    bool Object(int depth, std::u16string_view topKey) {
        Take(u'{');
        SkipSpace();
        if (Take(u'}')) return true;
        do {
            SkipSpace();
            std::u16string name;
            if (!String(&name)) return false;
            SkipSpace();
            if (!Take(u':')) return false;
            SkipSpace();
            // Runs for every member, so when the key occurs twice both values must be arrays.
            // Other repeated names are accepted.
            if (!topKey.empty() && name == topKey) {
                if (!Peek(u'[')) return false;
                m_sawKeyArray = true;
            }
            if (!Value(depth)) return false;
            SkipSpace();
        } while (Take(u','));
        return Take(u'}');
    }

    std::u16string_view m_text;
    std::size_t m_at = 0;
    bool m_sawKeyArray = false;
};

// Looks at raw units: D83D DE00 is a pair and is skipped as one, while DE00 D83D is reported at
// its first unit.
bool HasUnpairedSurrogate(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string units;
    // Units are little-endian, so the bytes 41 00 give U+0041. An odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    // The low bit of the first byte decides: odd picks the exclude key, even or no units the
    // include key. That unit is spent here and is not part of the texts.
    const char* key = (!units.empty() && (units[0] & 1)) ? kExcludeRulesKey : kIncludeRulesKey;
    const std::u16string_view input = units.empty() ? std::u16string_view{} : std::u16string_view(units).substr(1);
    std::vector<std::u16string_view> texts;
    std::size_t start = 0;
    // Runs one step past the last unit to close the final text. Empty input therefore gives one
    // empty text, and two separators in a row give an empty text between them. The views point
    // into units, which must stay unchanged until the merge is done.
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i == input.size() || input[i] == 0x001E) {
            texts.push_back(input.substr(start, i - start));
            start = i + 1;
        }
    }

    // A marker that is not JSON: it shows whether a failed merge touched the output, and a success
    // that wrote nothing would fail the JSON check below.
    std::u16string out = u"before";
    // Nothing is caught here, so an exception from the merge ends the run as a crash.
    const zul::result_t rc = Merge(texts, key, out);
    if (zul::Failed(rc)) {
        FUZZ_CHECK(out == u"before");
        return 0;
    }
    if (out.empty()) return 0;
    const std::string narrowKey(key);
    // Widening the key char by char is exact for ASCII. The temporary string outlives the view,
    // since it lasts until the whole condition is evaluated.
    FUZZ_CHECK(StrictJson(out).WholeObjectWithArray(std::u16string(narrowKey.begin(), narrowKey.end())));
    FUZZ_CHECK(!HasUnpairedSurrogate(out));
    // Starts empty while out is not, so a second merge that succeeds without writing fails the
    // comparison.
    std::u16string again;
    FUZZ_CHECK(Merge({out}, key, again) == zul::sOk);
    FUZZ_CHECK(again == out);
    return 0;
}
