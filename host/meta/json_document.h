#pragma once
// JSON read into a document of its own, for the host's large texts (the profile store, the
// settings input of an apply): every value is 16 bytes in blocks of one arena, an object's members
// sorted by key, strings decoded once. A store of 100,000 entries holds millions of values, and
// JsonCpp's tree (a map node and a heap block per member) costs several times the file in memory
// and most of a load in allocations and frees.
//
// What it accepts, its values and its errors are JsonCpp's strict reader's (which refuses a key
// given twice): the document's own reader takes the common form (RFC 8259 without real numbers),
// and any text outside it is read by JsonCpp and taken from its tree, so an error is JsonCpp's and
// an odd form it accepts reads as it did. With JsonTextRules::WellFormed it accepts only the
// texts of those that keep the text rules of json_text_rules.h as well (the files the host reads
// from outside): the own reader checks them as it reads, and a text it leaves to JsonCpp is
// checked in one pass of its own before JsonCpp reads it.
//
//   std::string errors;
//   std::optional<JsonDocument> document = JsonDocument::Parse(text, errors, JsonTextRules::WellFormed);
//   if (document) if (const DocumentValue* profiles = document->Root().Find("profiles")) ...
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// What a text must keep beyond what JsonCpp's strict reader asks.
enum class JsonTextRules : std::uint8_t {
    AsJsonCpp,   // nothing more: bytes and escapes are taken as JsonCpp takes them
    WellFormed,  // the text rules of json_text_rules.h: well-formed UTF-8, no raw control
                 // character inside a string, escapes that form whole characters
};

class DocumentValue {
public:
    enum class Type : std::uint8_t { Null, Bool, Int, UInt, Real, String, Array, Object };

    DocumentValue() : m_integer(0) {}

    Type GetType() const { return m_type; }
    bool IsNull() const { return m_type == Type::Null; }
    bool IsString() const { return m_type == Type::String; }
    bool IsArray() const { return m_type == Type::Array; }
    bool IsObject() const { return m_type == Type::Object; }
    bool IsBool() const { return m_type == Type::Bool; }
    bool AsBool() const { return m_type == Type::Bool && m_integer != 0; }
    // Numbers as JsonCpp judges them: by value, so a whole real number counts as a whole number.
    bool IsUInt64() const;
    bool IsUInt() const;
    bool IsInt() const;
    bool IsInt64() const;
    // Only for a value that the matching Is... accepted.
    std::uint64_t AsUInt64() const;
    std::uint32_t AsUInt() const;
    std::int32_t AsInt() const;
    std::int64_t AsInt64() const;

    // A string's bytes (empty for any other value).
    std::string_view Text() const { return m_type == Type::String ? std::string_view(m_chars, m_size) : std::string_view(); }

    // An array's elements or an object's members; 0 for any other value.
    std::size_t Size() const { return IsArray() || IsObject() ? m_size : 0; }
    bool Empty() const { return Size() == 0; }
    // Element i of an array (i < Size()).
    const DocumentValue& Element(std::size_t i) const { return m_children[i]; }
    // Member i of an object (i < Size()), in the byte order of the keys, as JsonCpp lists them.
    std::string_view KeyAt(std::size_t i) const { return m_children[2 * i].Text(); }
    const DocumentValue& ValueAt(std::size_t i) const { return m_children[2 * i + 1]; }
    // The member of that key, or null when an object has none (or this is no object).
    const DocumentValue* Find(std::string_view key) const;
    bool IsMember(std::string_view key) const { return Find(key) != nullptr; }

    // The value as a JsonCpp tree (for the few readers that take one; small values only).
    Json::Value ToJson() const;

private:
    friend class JsonDocumentBuilder;

    Json::Value Scalar() const;

    Type m_type = Type::Null;
    std::uint32_t m_size = 0;  // elements, members or bytes
    union {
        std::int64_t m_integer;  // Int, Bool
        std::uint64_t m_unsigned;
        double m_real;
        const char* m_chars;
        const DocumentValue* m_children;  // an object's are key, value, key, value...
    };
};
static_assert(sizeof(DocumentValue) == 16);

class JsonDocument {
public:
    // The text as JsonCpp's strict reader reads it; nothing when it refuses it, with errors its
    // report (lines "* Line 3, Column 5" and the fault, or what it threw for too deep a nesting).
    // Under WellFormed a text that breaks the text rules is refused whatever JsonCpp would say,
    // errors then the report of its first fault in the same form (DescribeJsonTextFault); the
    // rest is read or refused as JsonCpp reads it.
    static std::optional<JsonDocument> Parse(std::string_view text, std::string& errors,
                                             JsonTextRules rules = JsonTextRules::AsJsonCpp);
    // A document of the same values as a JsonCpp tree.
    static JsonDocument FromJson(const Json::Value& value);

    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    const DocumentValue& Root() const { return m_root; }

    // Only the document's own reader (for tests that hold it beside JsonCpp's): the document when
    // the text is of the form it reads, nothing when it leaves the text to JsonCpp. Under
    // WellFormed the common form holds only well-formed UTF-8 (its other text rules it keeps
    // always).
    static std::optional<JsonDocument> ReadCommonForm(std::string_view text,
                                                      JsonTextRules rules = JsonTextRules::AsJsonCpp);

    // The blocks that hold every value and string of a document.
    class Arena;

private:
    JsonDocument();

    std::unique_ptr<Arena> m_arena;
    DocumentValue m_root;
};

}  // namespace host
