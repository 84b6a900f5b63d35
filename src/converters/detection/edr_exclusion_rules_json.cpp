/*
 * Merges several UTF-16 JSON documents into one by joining the arrays they hold under a given key.
 * Each text is converted to UTF-8, parsed and checked for shape; the first one that is not blank
 * becomes the base, and later ones only add their array elements to it. The result is written
 * compactly, converted back to UTF-16 and handed over only once everything has succeeded. The two
 * text conversions replace bad input instead of failing, so errors come from parsing or from the
 * shape of a document.
 */
#include "converters/detection/edr_exclusion_rules_json.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstdint>
#include <exception>
#include <memory>

#include "zul/compatibility_result_codes.h"

namespace pex_settings_compatibility::edr_exclusion_rules {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Deeper documents are refused rather than risking the stack of the recursive reader and writer.
constexpr int kNestingLimit = 1000;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Picks the shortest form by range. U+20AC takes three bytes: 0xE0 | 2, 0x80 | 0x02 and 0x80 |
// 0x2C, giving E2 82 AC.
void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf16(char32_t cp, std::u16string& out) {
    if (cp >= 0x10000) {
        // For U+1F600 the offset is 0xF600: its upper bits, 0x3D, give D83D and its lower ten
        // bits, 0x200, give DE00.
        out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Blank text holds no document: it is what an unset rules field reads as.
bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Reads one document with the features of the product's own reader (comments allowed, any value
// at the root, trailing text ignored) and an explicit nesting limit. False for text that is not
// JSON.
bool ParseDocument(std::string_view utf8, Json::Value& document) {
    Json::CharReaderBuilder builder;
    builder["allowTrailingCommas"] = false;
    // Comments are read past but not kept: the compact writer would put a line comment in front
    // of the document with no line break after it, which hides the whole document.
    builder["collectComments"] = false;
    // The JsonCpp reader throws when this limit is passed instead of returning false; the catch in
    // Merge turns that into the same failure code.
    builder["stackLimit"] = kNestingLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(utf8.data(), utf8.data() + utf8.size(), &document, &errors);
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        char32_t cp = unit;
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // The reverse of AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
            // U+1F600. The extra increment skips the low half, which would otherwise be taken as
            // unpaired.
            cp = 0x10000 + ((unit & 0x3FF) << 10) + (text[i + 1] & 0x3FF);
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            cp = kReplacement;
        }
        AppendUtf8(cp, out);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, as no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // The unsigned cast matters where char is signed: a byte such as 0xE2 would be negative
        // and pass the ASCII test.
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        char32_t smallest = 0;
        if (lead < 0x80) {
            length = 1, value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, value = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, value = lead & 0x07, smallest = 0x10000;
        } else {
            // A stray continuation byte or a byte from 0xF8 up starts no sequence, so it is
            // replaced alone.
            out.push_back(static_cast<char16_t>(kReplacement));
            ++i;
            continue;
        }
        bool wellFormed = i + length <= text.size();
        // A sequence cut off by the end of the text stops there, which keeps the loop below inside
        // the text.
        const std::size_t end = wellFormed ? i + length : text.size();
        for (std::size_t k = i + 1; k < end; ++k) {
            const auto next = static_cast<std::uint8_t>(text[k]);
            if ((next & 0xC0) != 0x80) wellFormed = false;
            value = (value << 6) | (next & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below the smallest 0x80), encoded
        // surrogates, and values past the Unicode range, such as those from a lead byte of F5.
        if (value < smallest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) wellFormed = false;
        AppendUtf16(wellFormed ? value : kReplacement, out);
        i = end;
    }
    return out;
}

zul::result_t Merge(const std::vector<std::u16string_view>& texts, const char* key, std::u16string& out) noexcept {
    try {
        Json::Value merged;
        bool haveDocument = false;
        for (const std::u16string_view text : texts) {
            const std::string utf8 = Utf16ToUtf8(text);
            if (IsBlank(utf8)) continue;
            Json::Value document;
            if (!ParseDocument(utf8, document)) return zul::compatibility_codes::eConversionFailed;
            // A null document ("null") holds no rules, as an object without the key.
            if (document.isNull()) document = Json::Value(Json::objectValue);
            if (!document.isObject()) return zul::compatibility_codes::eConversionFailed;
            // Looked up with find because operator[] would insert a missing key. The pointer leads
            // into document, so it is not used after the move below.
            const Json::Value* rules = document.find(key, key + std::char_traits<char>::length(key));
            if (rules && !rules->isNull() && !rules->isArray()) return zul::compatibility_codes::eConversionFailed;
            if (!haveDocument) {
                merged = std::move(document);
                // Here the insertion is wanted: a missing or null member becomes an empty array,
                // so the result has an array under key.
                Json::Value& array = merged[key];
                if (!array.isArray()) array = Json::Value(Json::arrayValue);
                haveDocument = true;
                continue;
            }
            if (!rules || rules->isNull()) continue;
            Json::Value& array = merged[key];
            // Elements are added without comparing them, so equal rules from two documents both
            // stay.
            for (Json::ArrayIndex index = 0; index < rules->size(); ++index) array.append((*rules)[index]);
        }
        std::u16string result;
        if (haveDocument) {
            Json::StreamWriterBuilder writer;
            writer["emitUTF8"] = true;
            writer["indentation"] = "";
            result = Utf8ToUtf16(Json::writeString(writer, merged));
        }
        // The only change to out, made after all steps that can fail.
        out.swap(result);
        return zul::sOk;
    } catch (...) {
        return zul::compatibility_codes::eConversionFailed;
    }
}

}  // namespace pex_settings_compatibility::edr_exclusion_rules
