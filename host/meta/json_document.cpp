/*
 * Turns JSON text into a tree of values held in one arena, and answers typed reads and key lookups
 * on that tree. Parse first tries a strict, fast reader; when it declines, the text rules are
 * checked if they were asked for, and then JsonCpp parses the text and its tree is converted by
 * the same builder. Strings and child arrays lie in the document's arena, so a value's contents
 * last only as long as its document. Objects keep their members as key, value pairs in the byte
 * order of the keys, which the binary search in Find depends on.
 */
#include "host/meta/json_document.h"

#include <json/reader.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "host/meta/json_text_rules.h"

namespace host {

// Blocks of 1 MiB handed out in order and freed together: a document is freed in a few frees.
class JsonDocument::Arena {
public:
    void* Allocate(std::size_t bytes) {
        // Sizes are rounded up to 8 so that the next piece is aligned for values as well: 13 bytes
        // take 16.
        bytes = (bytes + 7) & ~std::size_t{7};
        // Anything over 256 KiB gets a block of its own, and the current shared block stays in use
        // for later small pieces.
        if (bytes > kBlock / 4) {
            m_blocks.emplace_back(new std::byte[bytes]);
            return m_blocks.back().get();
        }
        // The rest of the old block is given up. That is less than 256 KiB, because larger
        // requests never get this far. With m_left starting at 0, the first small request opens
        // the first block.
        if (bytes > m_left) {
            m_blocks.emplace_back(new std::byte[kBlock]);
            m_at = m_blocks.back().get();
            m_left = kBlock;
        }
        void* at = m_at;
        m_at += bytes;
        m_left -= bytes;
        return at;
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::byte* m_at = nullptr;
    std::size_t m_left = 0;
};

// Makes the values of one document.
class JsonDocumentBuilder {
public:
    explicit JsonDocumentBuilder(JsonDocument::Arena& arena) : m_arena(arena) {}

    static DocumentValue Null() { return DocumentValue(); }
    static DocumentValue Bool(bool value) {
        DocumentValue out;
        out.m_type = DocumentValue::Type::Bool;
        out.m_integer = value ? 1 : 0;
        return out;
    }
    static DocumentValue Int(std::int64_t value) {
        DocumentValue out;
        out.m_type = DocumentValue::Type::Int;
        out.m_integer = value;
        return out;
    }
    static DocumentValue UInt(std::uint64_t value) {
        DocumentValue out;
        out.m_type = DocumentValue::Type::UInt;
        out.m_unsigned = value;
        return out;
    }
    static DocumentValue Real(double value) {
        DocumentValue out;
        out.m_type = DocumentValue::Type::Real;
        out.m_real = value;
        return out;
    }
    // A string of size bytes whose characters the caller writes into the returned block.
    DocumentValue String(std::size_t size, char*& chars) {
        DocumentValue out;
        out.m_type = DocumentValue::Type::String;
        out.m_size = static_cast<std::uint32_t>(size);
        // An empty string has null chars and no arena block, so callers test the pointer before
        // they copy. No terminating zero is reserved; the size alone marks the end.
        chars = size ? static_cast<char*>(m_arena.Allocate(size)) : nullptr;
        out.m_chars = chars;
        return out;
    }
    // Only the recorded size changes; the arena bytes past it stay unused until the document goes.
    static void Shorten(DocumentValue& string, std::size_t size) { string.m_size = static_cast<std::uint32_t>(size); }
    // A container of these children (an object's as key, value, ...), copied into the arena.
    DocumentValue Container(DocumentValue::Type type, const DocumentValue* children, std::size_t count) {
        DocumentValue out;
        out.m_type = type;
        // An object's size counts members, not stored values: six children make three members.
        out.m_size = static_cast<std::uint32_t>(type == DocumentValue::Type::Object ? count / 2 : count);
        if (count) {
            auto* block = static_cast<DocumentValue*>(m_arena.Allocate(count * sizeof(DocumentValue)));
            // The copy is bytewise and shallow. The children keep pointing at their own text and
            // children, which lie in the same arena and so live equally long.
            std::memcpy(static_cast<void*>(block), children, count * sizeof(DocumentValue));
            out.m_children = block;
        } else {
            out.m_children = nullptr;
        }
        return out;
    }

    // Works depth first: the children are finished in a temporary vector before their container is
    // copied into the arena, since a container's block is not changed afterwards.
    DocumentValue FromJson(const Json::Value& value) {
        switch (value.type()) {
            case Json::nullValue: return Null();
            case Json::booleanValue: return Bool(value.asBool());
            case Json::intValue: return Int(value.asLargestInt());
            case Json::uintValue: return UInt(value.asLargestUInt());
            case Json::realValue: return Real(value.asDouble());
            case Json::stringValue: {
                const char* begin = nullptr;
                const char* end = nullptr;
                // Both ends are taken, not a C string, so zero bytes inside the text are kept.
                value.getString(&begin, &end);
                char* chars = nullptr;
                DocumentValue out = String(static_cast<std::size_t>(end - begin), chars);
                if (chars) std::memcpy(chars, begin, static_cast<std::size_t>(end - begin));
                return out;
            }
            case Json::arrayValue: {
                std::vector<DocumentValue> children;
                children.reserve(value.size());
                for (const Json::Value& element : value) children.push_back(FromJson(element));
                return Container(DocumentValue::Type::Array, children.data(), children.size());
            }
            case Json::objectValue: {
                // JsonCpp lists members in the byte order of their keys, the document's order.
                std::vector<DocumentValue> children;
                children.reserve(2 * value.size());
                for (auto it = value.begin(); it != value.end(); ++it) {
                    const char* end = nullptr;
                    const char* name = it.memberName(&end);
                    char* chars = nullptr;
                    children.push_back(String(static_cast<std::size_t>(end - name), chars));
                    if (chars) std::memcpy(chars, name, static_cast<std::size_t>(end - name));
                    children.push_back(FromJson(*it));
                }
                return Container(DocumentValue::Type::Object, children.data(), children.size());
            }
        }
        return Null();
    }

private:
    JsonDocument::Arena& m_arena;
};

namespace {

// The bytes a string holds as they stand: printable ASCII but the quote and the backslash.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        // 0x7F counts as plain, since JSON allows it unescaped. Bytes from 0x80 up do not, which
        // is what brings them to the UTF-8 check in ReadString.
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    }
    constexpr bool operator[](unsigned char c) const { return plain[c]; }
};
constexpr PlainBytes kPlain;

// The document's own reader. It reads JSON of the common form: objects, arrays, strings without
// raw control characters or lone surrogates, whole numbers written as RFC 8259 writes them and
// within 64 bits, true, false and null, with spaces, tabs and line breaks between them, an object
// or an array at the top, no key twice and no deeper than kDeepest; under the text rules, strings
// of well-formed UTF-8 only (checked as they are scanned). Everything it reads, JsonCpp reads as
// the same values; on anything else it answers false and JsonCpp reads the text.
class CommonFormReader {
public:
    CommonFormReader(std::string_view text, JsonDocumentBuilder& builder, JsonTextRules rules)
        : m_at(text.data()),
          m_end(text.data() + text.size()),
          m_builder(builder),
          m_wellFormed(rules == JsonTextRules::WellFormed) {}

    bool ReadDocument(DocumentValue& out) {
        SkipSpace();
        // A lone scalar such as 5 is declined here, which leaves the judgement to JsonCpp.
        if (m_at == m_end || (*m_at != '{' && *m_at != '[')) return false;
        if (!ReadValue(out, 0)) return false;
        SkipSpace();
        // Anything but space after the top value refuses the text. The value read by then is
        // dropped together with its document.
        return m_at == m_end;
    }

private:
    static constexpr int kDeepest = 256;

    void SkipSpace() {
        while (m_at != m_end) {
            const char c = *m_at;
            if (c == ' ') {
                // The store's indentation: runs of spaces, eight at a time.
                ++m_at;
                // memcpy allows any alignment, and the compare works in either byte order because
                // all eight bytes are equal. When fewer than eight spaces remain, the outer loop
                // takes one and tries again.
                for (std::uint64_t word; m_end - m_at >= 8; m_at += 8) {
                    std::memcpy(&word, m_at, 8);
                    if (word != 0x2020202020202020u) break;
                }
                continue;
            }
            if (c != '\n' && c != '\r' && c != '\t') return;
            ++m_at;
        }
    }

    bool Literal(const char* word, std::size_t length) {
        // The length test keeps memcmp inside the text. What follows the word is not looked at: in
        // [truex] it is the container that refuses the x, where it needs a comma or a bracket.
        if (static_cast<std::size_t>(m_end - m_at) < length || std::memcmp(m_at, word, length) != 0) return false;
        m_at += length;
        return true;
    }

    // Expects leading space to be skipped already and chooses by the first character. A false
    // answer at any level ends the whole read, so out and m_at need not be restored.
    bool ReadValue(DocumentValue& out, int depth) {
        if (m_at == m_end) return false;
        switch (*m_at) {
            case '{': return ReadContainer(out, depth + 1, true);
            case '[': return ReadContainer(out, depth + 1, false);
            case '"': return ReadString(out);
            case 't':
                out = JsonDocumentBuilder::Bool(true);
                return Literal("true", 4);
            case 'f':
                out = JsonDocumentBuilder::Bool(false);
                return Literal("false", 5);
            case 'n':
                out = JsonDocumentBuilder::Null();
                return Literal("null", 4);
            default: return ReadNumber(out);
        }
    }

    // An array, or an object whose members are pending as key, value, key, value...
    bool ReadContainer(DocumentValue& out, int depth, bool object) {
        // Limits the recursion. The top container has depth 1, so 256 nested ones are read and the
        // 257th is refused.
        if (depth > kDeepest) return false;
        const char close = object ? '}' : ']';
        const DocumentValue::Type type = object ? DocumentValue::Type::Object : DocumentValue::Type::Array;
        ++m_at;
        SkipSpace();
        // All open containers share m_pending as a stack. A nested one pushes above this index and
        // cuts back to its own start before it returns, so this container's children stay
        // contiguous. An index is kept, not a pointer, because push_back may move the storage.
        const std::size_t first = m_pending.size();
        if (m_at != m_end && *m_at == close) {
            ++m_at;
            out = m_builder.Container(type, nullptr, 0);
            return true;
        }
        for (;;) {
            if (object) {
                DocumentValue key;
                if (m_at == m_end || *m_at != '"' || !ReadString(key)) return false;
                SkipSpace();
                if (m_at == m_end || *m_at != ':') return false;
                ++m_at;
                SkipSpace();
                m_pending.push_back(key);
            }
            DocumentValue value;
            if (!ReadValue(value, depth)) return false;
            m_pending.push_back(value);
            SkipSpace();
            if (m_at == m_end) return false;
            if (*m_at == ',') {
                ++m_at;
                SkipSpace();
                // After a comma another entry is required: in [1,] the bracket goes to ReadValue
                // and on to ReadNumber, which refuses it; in an object the missing quote does the
                // same.
                continue;
            }
            if (*m_at != close) return false;
            ++m_at;
            break;
        }
        // Sorting has to come before the copy into the arena, so that the stored members are in
        // their final order.
        if (object && !SortMembers(m_pending.data() + first, (m_pending.size() - first) / 2)) return false;
        out = m_builder.Container(type, m_pending.data() + first, m_pending.size() - first);
        // These children are dropped from the stack; the caller pushes the finished container as a
        // single entry of its own.
        m_pending.resize(first);
        return true;
    }

    // Puts the members in the byte order of their keys (the store writes them so: this is one
    // pass); false for a key given twice, which JsonCpp refuses with its own message.
    static bool SortMembers(DocumentValue* members, std::size_t count) {
        struct Member {
            DocumentValue key;
            DocumentValue value;
        };
        // The sort views the flat key, value run as pairs so that each value moves with its key;
        // padding in Member would break that view.
        static_assert(sizeof(Member) == 2 * sizeof(DocumentValue));
        auto* begin = reinterpret_cast<Member*>(members);
        auto less = [](const Member& a, const Member& b) { return a.key.Text() < b.key.Text(); };
        if (!std::is_sorted(begin, begin + count, less)) std::sort(begin, begin + count, less);
        // Equal keys are neighbours after sorting, so one pass finds them: b, a, b becomes a, b,
        // b.
        for (std::size_t i = 1; i < count; ++i)
            if (begin[i - 1].key.Text() == begin[i].key.Text()) return false;
        return true;
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Four hex digits after "\u" at at.
    static bool Unit(const char* at, const char* end, char32_t& unit) {
        // The end passed in is where the string's raw text stops, so an escape cut short by the
        // closing quote is refused, not read past it.
        if (end - at < 6 || at[0] != '\\' || at[1] != 'u') return false;
        unit = 0;
        for (int i = 2; i < 6; ++i) {
            const int digit = HexDigit(at[i]);
            if (digit < 0) return false;
            unit = (unit << 4) | static_cast<char32_t>(digit);
        }
        return true;
    }

    // Returns the position after the bytes written. Callers rule out surrogates first. For example
    // 0x20AC takes the third branch and gives E2 82 AC.
    static char* AppendUtf8(char* to, char32_t cp) {
        if (cp < 0x80) {
            *to++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *to++ = static_cast<char>(0xc0 | (cp >> 6));
            *to++ = static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            *to++ = static_cast<char>(0xe0 | (cp >> 12));
            *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            *to++ = static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            *to++ = static_cast<char>(0xf0 | (cp >> 18));
            *to++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            *to++ = static_cast<char>(0x80 | (cp & 0x3f));
        }
        return to;
    }

    // Works in two passes: the first finds the closing quote and checks the raw bytes, the second
    // decodes escapes into the arena. Text without escapes needs only a copy.
    bool ReadString(DocumentValue& out) {
        const char* begin = ++m_at;
        bool escaped = false;
        for (;;) {
            // A run of printable ASCII other than the quote and the backslash, one test a byte.
            while (m_at != m_end && kPlain[static_cast<unsigned char>(*m_at)]) ++m_at;
            if (m_at == m_end) return false;
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c == '\\') {
                escaped = true;
                if (m_end - m_at < 2) return false;
                // Skipping the pair keeps an escaped quote from ending the string. The second
                // character is not judged here; the decoding pass refuses unknown kinds, and the
                // digits after a u are scanned as plain bytes and checked there.
                m_at += 2;
                continue;
            }
            if (m_wellFormed) {
                const std::size_t length = WellFormedUtf8Length(reinterpret_cast<const unsigned char*>(m_at),
                                                                reinterpret_cast<const unsigned char*>(m_end));
                if (length == 0) return false;
                m_at += length;
                continue;
            }
            // Without the well-formed rule, bytes from 0x80 up are kept as they stand.
            ++m_at;
        }
        const auto raw = static_cast<std::size_t>(m_at - begin);
        // A value records its size in 32 bits, so a longer string would be cut by the cast in
        // String.
        if (raw > std::numeric_limits<std::uint32_t>::max()) return false;
        ++m_at;
        char* chars = nullptr;
        // The decoded text is never longer than the escaped one ("\uXXXX" is at most 3 bytes,
        // a pair of them 4).
        out = m_builder.String(raw, chars);
        if (!escaped) {
            if (raw) std::memcpy(chars, begin, raw);
            return true;
        }
        char* to = chars;
        for (const char* from = begin; from < begin + raw;) {
            if (*from != '\\') {
                *to++ = *from++;
                continue;
            }
            // The first pass stepped over each backslash together with its next character, so this
            // read stays inside the raw text.
            const char kind = from[1];
            switch (kind) {
                case '"': *to++ = '"'; break;
                case '\\': *to++ = '\\'; break;
                case '/': *to++ = '/'; break;
                case 'b': *to++ = '\b'; break;
                case 'f': *to++ = '\f'; break;
                case 'n': *to++ = '\n'; break;
                case 'r': *to++ = '\r'; break;
                case 't': *to++ = '\t'; break;
                case 'u': {
                    char32_t unit = 0;
                    if (!Unit(from, begin + raw, unit)) return false;
                    from += 6;
                    // A low surrogate with no high one before it stands for no character.
                    if (unit >= 0xdc00 && unit < 0xe000) return false;
                    if (unit >= 0xd800 && unit < 0xdc00) {
                        char32_t low = 0;
                        // The position has already moved past the high half, so its partner must
                        // follow directly as another escape.
                        if (!Unit(from, begin + raw, low) || low < 0xdc00 || low >= 0xe000) return false;
                        from += 6;
                        // Ten bits come from each half: D83D and DE00 give 0x10000 + 0xF400 +
                        // 0x200 = 0x1F600.
                        unit = 0x10000 + ((unit & 0x3ff) << 10) + (low & 0x3ff);
                    }
                    to = AppendUtf8(to, unit);
                    // This continues the for loop, because the 6 or 12 characters are already
                    // passed; a break would skip two more below.
                    continue;
                }
                default: return false;
            }
            from += 2;
        }
        // The block was sized for the raw text; a, an escaped n and b take 4 raw bytes but decode
        // to 3.
        JsonDocumentBuilder::Shorten(out, static_cast<std::size_t>(to - chars));
        return true;
    }

    bool ReadNumber(DocumentValue& out) {
        const bool negative = *m_at == '-';
        if (negative) ++m_at;
        // Also refuses a lone minus and every character that starts no JSON value, since ReadValue
        // sends those here.
        if (m_at == m_end || *m_at < '0' || *m_at > '9') return false;
        std::uint64_t magnitude = 0;
        if (*m_at == '0') {
            // Reading stops after a leading zero, so in 01 the 1 is still ahead and the test below
            // declines the text.
            ++m_at;
        } else {
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9') {
                const auto digit = static_cast<std::uint64_t>(*m_at - '0');
                // Tested before multiplying so the sum cannot wrap: after 1844674407370955161 a
                // digit 5 reaches exactly the 64-bit maximum, while a 6 is refused.
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
                magnitude = magnitude * 10 + digit;
                ++m_at;
            }
        }
        // A fraction, an exponent or a leading zero is left to JsonCpp.
        if (m_at != m_end && ((*m_at >= '0' && *m_at <= '9') || *m_at == '.' || *m_at == 'e' || *m_at == 'E'))
            return false;
        constexpr std::uint64_t kLargestNegative = std::uint64_t{1} << 63;
        if (negative) {
            if (magnitude > kLargestNegative) return false;
            // The magnitude 2^63 has no positive signed form to negate, so the minimum is given
            // directly.
            out = JsonDocumentBuilder::Int(magnitude == kLargestNegative ? std::numeric_limits<std::int64_t>::min()
                                                                          : -static_cast<std::int64_t>(magnitude));
        } else if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            out = JsonDocumentBuilder::Int(static_cast<std::int64_t>(magnitude));
        } else {
            // Only numbers from 9223372036854775808 up come here; whatever fits a signed 64-bit
            // integer is an Int.
            out = JsonDocumentBuilder::UInt(magnitude);
        }
        return true;
    }

    // Points into the caller's text, which must stay alive during the read; strings are copied out
    // of it.
    const char* m_at;
    const char* m_end;
    JsonDocumentBuilder& m_builder;
    const bool m_wellFormed;
    // One vector serves all nesting levels, so its capacity is reused from container to container.
    std::vector<DocumentValue> m_pending;  // the elements and members of the open containers
};

std::optional<Json::Value> ParseWithJsonCpp(std::string_view text, std::string& errors) {
    Json::CharReaderBuilder builder;
    // Strict mode makes JsonCpp refuse its extensions such as comments, as well as repeated keys
    // and text after the root.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return std::nullopt;
    } catch (const std::exception& e) {
        // JsonCpp throws for nesting deeper than its stack limit.
        errors = e.what();
        return std::nullopt;
    }
    return root;
}

}  // namespace

// The arena sits on the heap, so moving a document leaves the addresses inside its values valid.
// The special members are defined here because Arena is a complete type only in this file.
JsonDocument::JsonDocument() : m_arena(std::make_unique<Arena>()) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

std::optional<JsonDocument> JsonDocument::ReadCommonForm(std::string_view text, JsonTextRules rules) {
    JsonDocument document;
    JsonDocumentBuilder builder(*document.m_arena);
    if (!CommonFormReader(text, builder, rules).ReadDocument(document.m_root)) return std::nullopt;
    return document;
}

std::optional<JsonDocument> JsonDocument::Parse(std::string_view text, std::string& errors, JsonTextRules rules) {
    // On this path errors is left untouched.
    if (std::optional<JsonDocument> read = ReadCommonForm(text, rules)) return read;
    // A fault of the text rules is reported before anything JsonCpp finds: it reads the same
    // whatever else is wrong with the text, and it needs no tree of JsonCpp's (a large store that
    // breaks the rules is refused after one pass).
    if (rules == JsonTextRules::WellFormed)
        if (const std::optional<JsonTextFault> fault = FindJsonTextFault(text)) {
            errors = DescribeJsonTextFault(text, *fault);
            return std::nullopt;
        }
    // Valid text outside the common form, such as fractions and exponents, is read here, and
    // faulty text gets JsonCpp's own message.
    std::optional<Json::Value> parsed = ParseWithJsonCpp(text, errors);
    if (!parsed) return std::nullopt;
    // The conversion copies all text into the new arena, so JsonCpp's tree may end with this call.
    return FromJson(*parsed);
}

JsonDocument JsonDocument::FromJson(const Json::Value& value) {
    JsonDocument document;
    JsonDocumentBuilder builder(*document.m_arena);
    document.m_root = builder.FromJson(value);
    return document;
}

// Lends a number or boolean to JsonCpp so that its conversion rules apply. Null, strings and
// containers all come out as null here; ToJson handles strings and containers before it falls back
// to this.
Json::Value DocumentValue::Scalar() const {
    switch (m_type) {
        case Type::Bool: return Json::Value(m_integer != 0);
        case Type::Int: return Json::Value(Json::LargestInt{m_integer});
        case Type::UInt: return Json::Value(Json::LargestUInt{m_unsigned});
        case Type::Real: return Json::Value(m_real);
        default: return Json::Value();
    }
}

// JsonCpp's own judgement of the number, so that a whole real number or a boolean reads as it did.
bool DocumentValue::IsUInt64() const {
    if (m_type == Type::Int) return m_integer >= 0;
    if (m_type == Type::UInt) return true;
    // A real counts when it is whole and in range: 5.0 does, 5.5 does not.
    return m_type == Type::Real && Scalar().isUInt64();
}
bool DocumentValue::IsUInt() const {
    if (m_type == Type::Int) return m_integer >= 0 && m_integer <= std::numeric_limits<std::uint32_t>::max();
    if (m_type == Type::UInt) return false;
    return m_type == Type::Real && Scalar().isUInt();
}
bool DocumentValue::IsInt() const {
    if (m_type == Type::Int)
        return m_integer >= std::numeric_limits<std::int32_t>::min() && m_integer <= std::numeric_limits<std::int32_t>::max();
    if (m_type == Type::UInt) return false;
    return m_type == Type::Real && Scalar().isInt();
}
std::uint64_t DocumentValue::AsUInt64() const {
    // The cast has no range test: -1 would become 18446744073709551615, so IsUInt64 should be
    // asked first.
    if (m_type == Type::Int) return static_cast<std::uint64_t>(m_integer);
    if (m_type == Type::UInt) return m_unsigned;
    // Reals and booleans follow JsonCpp's conversions, where true gives 1.
    return Scalar().asUInt64();
}
std::uint32_t DocumentValue::AsUInt() const {
    // Keeps the low 32 bits only: 4294967296 would give 0, so IsUInt should be asked first.
    if (m_type == Type::Int) return static_cast<std::uint32_t>(m_integer);
    if (m_type == Type::UInt) return static_cast<std::uint32_t>(m_unsigned);
    return Scalar().asUInt();
}
bool DocumentValue::IsInt64() const {
    if (m_type == Type::Int) return true;
    if (m_type == Type::UInt) return false;
    return m_type == Type::Real && Scalar().isInt64();
}
std::int64_t DocumentValue::AsInt64() const {
    if (m_type == Type::Int) return m_integer;
    // A UInt also goes this way, so JsonCpp's range check applies to it instead of a plain cast.
    return Scalar().asInt64();
}
std::int32_t DocumentValue::AsInt() const {
    if (m_type == Type::Int) return static_cast<std::int32_t>(m_integer);
    return Scalar().asInt();
}

// Binary search over the sorted keys. A value that is no object and a key that is absent both give
// null; a found value belongs to the document and must not outlive it.
const DocumentValue* DocumentValue::Find(std::string_view key) const {
    if (m_type != Type::Object) return nullptr;
    std::size_t low = 0;
    std::size_t high = m_size;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        // This must be the same byte order in which the members were stored, or keys that are
        // present would be missed.
        const int order = KeyAt(middle).compare(key);
        if (order == 0) return &ValueAt(middle);
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

// Builds an independent deep copy, one recursion per nesting level, which stays usable after the
// document is gone.
Json::Value DocumentValue::ToJson() const {
    switch (m_type) {
        // An empty string may have null chars, so it is made from a literal. Otherwise both ends
        // are passed, which keeps zero bytes inside the text.
        case Type::String: return m_size ? Json::Value(m_chars, m_chars + m_size) : Json::Value("");
        case Type::Array: {
            Json::Value out(Json::arrayValue);
            for (std::size_t i = 0; i < m_size; ++i) out.append(Element(i).ToJson());
            return out;
        }
        case Type::Object: {
            Json::Value out(Json::objectValue);
            for (std::size_t i = 0; i < m_size; ++i) {
                const std::string_view key = KeyAt(i);
                out[std::string(key)] = ValueAt(i).ToJson();
            }
            return out;
        }
        default: return Scalar();
    }
}

}  // namespace host
