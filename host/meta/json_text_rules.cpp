#include "host/meta/json_text_rules.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace host {
namespace {

using Kind = JsonTextFault::Kind;

int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The unit of "\uXXXX" at p; false when p begins no such escape.
bool EscapedUnit(const unsigned char* p, const unsigned char* end, unsigned& unit) {
    if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return false;
    unit = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = HexDigit(p[i]);
        if (digit < 0) return false;
        unit = (unit << 4) | static_cast<unsigned>(digit);
    }
    return true;
}

bool IsHigh(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The bytes of the ill-formed part at p (Unicode's maximal subpart: a lead byte and the
// continuation bytes that could still have followed it), at least 1.
std::size_t IllFormedLength(const unsigned char* p, const unsigned char* end) {
    const Utf8Lead lead = Utf8LeadOf(p[0]);
    if (lead.length <= 1) return 1;
    std::size_t k = 1;
    while (k < lead.length && p + k < end && p[k] >= (k == 1 ? lead.low : 0x80) &&
           p[k] <= (k == 1 ? lead.high : 0xBF))
        ++k;
    return k;
}

// One container open at the fault: the member or element being read in it.
struct Frame {
    bool object = false;
    bool expectKey = true;  // an object's next string is a key
    bool hasKey = false;
    std::size_t keyBegin = 0;
    std::size_t keyEnd = 0;
    std::uint64_t index = 0;
};

// A key as it stands between its quotes, shortened at a character's edge, without control bytes
// (none precede the first fault, but the text of a message must be one line whatever it is given).
void AppendKey(std::string& out, std::string_view key) {
    constexpr std::size_t kLongest = 100;
    std::size_t size = key.size();
    if (size > kLongest) {
        size = kLongest;
        while (size > 0 && (static_cast<unsigned char>(key[size]) & 0xC0) == 0x80) --size;
    }
    for (std::size_t i = 0; i < size; ++i) out += static_cast<unsigned char>(key[i]) < 0x20 ? '?' : key[i];
    if (size < key.size()) out += "...";
}

// Where the byte at offset stands: " inside a string at \"a.b[2]\"", " inside a key of \"a\"", ...
std::string Place(std::string_view text, std::size_t offset) {
    std::vector<Frame> frames;
    bool inString = false;
    bool stringIsKey = false;
    std::size_t stringBegin = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                if (stringIsKey) {
                    Frame& f = frames.back();
                    f.keyBegin = stringBegin;
                    f.keyEnd = i;
                    f.hasKey = true;
                    f.expectKey = false;
                }
            }
            continue;
        }
        switch (c) {
            case '{':
                frames.push_back(Frame{true});
                break;
            case '[':
                frames.push_back(Frame{false});
                break;
            case '}':
            case ']':
                if (!frames.empty()) frames.pop_back();
                break;
            case ',':
                if (frames.empty()) break;
                if (frames.back().object) {
                    frames.back().expectKey = true;
                    frames.back().hasKey = false;
                } else {
                    ++frames.back().index;
                }
                break;
            case '"':
                inString = true;
                stringBegin = i + 1;
                stringIsKey = !frames.empty() && frames.back().object && frames.back().expectKey;
                break;
            default:
                break;
        }
    }
    if (!inString) return " outside any string";
    const bool key = stringIsKey;
    std::string path;
    for (std::size_t j = 0; j < frames.size(); ++j) {
        const Frame& f = frames[j];
        if (key && j + 1 == frames.size()) break;  // the member that the key names is not known yet
        if (f.object) {
            if (!f.hasKey) break;
            if (!path.empty()) path += '.';
            AppendKey(path, text.substr(f.keyBegin, f.keyEnd - f.keyBegin));
        } else {
            path.append("[").append(std::to_string(f.index)).append("]");
        }
    }
    if (key) return path.empty() ? " inside a key of the top object" : " inside a key of \"" + path + "\"";
    return path.empty() ? " inside a string" : " inside a string at \"" + path + "\"";
}

std::string ByteHex(unsigned char value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

}  // namespace

bool IsWellFormedUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080u) == 0) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t n = WellFormedUtf8Length(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

std::optional<JsonTextFault> FindJsonTextFault(std::string_view text) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const auto fault = [&](Kind kind, const unsigned char* at, std::size_t length) {
        return JsonTextFault{kind, static_cast<std::size_t>(at - begin), length};
    };
    bool inString = false;
    for (const unsigned char* p = begin; p < end;) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const std::size_t n = WellFormedUtf8Length(p, end);
            if (n == 0) return fault(Kind::IllFormedUtf8, p, IllFormedLength(p, end));
            p += n;
            continue;
        }
        if (!inString) {
            inString = c == '"';
            ++p;
            continue;
        }
        if (c < 0x20) return fault(Kind::RawControlCharacter, p, 1);
        if (c == '"') {
            inString = false;
            ++p;
            continue;
        }
        if (c != '\\') {
            ++p;
            continue;
        }
        if (end - p < 2) break;  // cut short: the grammar's fault
        if (p[1] != 'u') {
            // Only a quote or a backslash is taken with the escape: any other byte after it is
            // judged as a character of its own (a bad escape is the grammar's fault).
            p += p[1] == '"' || p[1] == '\\' ? 2 : 1;
            continue;
        }
        unsigned unit = 0;
        if (!EscapedUnit(p, end, unit)) {
            p += 2;  // not four hex digits: the grammar's fault
            continue;
        }
        if (IsLow(unit)) return fault(Kind::LoneLowSurrogate, p, 6);
        if (IsHigh(unit)) {
            unsigned low = 0;
            if (!EscapedUnit(p + 6, end, low) || !IsLow(low)) return fault(Kind::LoneHighSurrogate, p, 6);
            p += 12;
            continue;
        }
        p += 6;
    }
    return std::nullopt;
}

std::string DescribeJsonTextFault(std::string_view text, const JsonTextFault& fault) {
    // Lines and columns as JsonCpp counts them: "\r\n", "\r" and "\n" each end a line; columns
    // are bytes, from 1.
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < fault.offset && i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++line;
            lineStart = i + 1;
        } else if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    const std::size_t column = fault.offset - lineStart + 1;
    const std::string place = Place(text, fault.offset);
    const std::string_view bytes = fault.offset < text.size() ? text.substr(fault.offset, fault.length) : std::string_view();
    std::string what;
    switch (fault.kind) {
        case Kind::IllFormedUtf8: {
            std::string shown;
            for (const char b : bytes) shown.append(shown.empty() ? "" : " ").append(ByteHex(static_cast<unsigned char>(b)));
            what = "Bytes that are not well-formed UTF-8 (" + shown + ")" + place + "; the text must be UTF-8";
            break;
        }
        case Kind::RawControlCharacter: {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", bytes.empty() ? 0u : static_cast<unsigned char>(bytes[0]));
            what = std::string("A raw control character (") + code + ")" + place + "; write it as an escape";
            break;
        }
        case Kind::LoneHighSurrogate:
            what = "A lone surrogate escape (" + std::string(bytes) + ")" + place +
                   "; a high surrogate must be followed at once by a low surrogate escape (\\udc00 to \\udfff)";
            break;
        case Kind::LoneLowSurrogate:
            what = "A lone surrogate escape (" + std::string(bytes) + ")" + place +
                   "; a low surrogate escape must follow a high one (\\ud800 to \\udbff)";
            break;
    }
    return "* Line " + std::to_string(line) + ", Column " + std::to_string(column) + "\n  " + what + "\n";
}

}  // namespace host
