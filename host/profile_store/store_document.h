#pragma once
// The store file's JSON, read into a document of its own: every value is 16 bytes in blocks of
// one arena, an object's members sorted by key, strings decoded once. A store of 100,000 entries
// holds millions of values, and JsonCpp's tree (a map node and a heap block per member) costs
// several times the file in memory and most of a load in allocations and frees.
//
// What it accepts, its values and its messages are JsonCpp's strict reader's with duplicate keys
// refused (the store's text has always been read that way): the document's own reader takes the
// common form (RFC 8259 without real numbers), and any text outside it is read by JsonCpp and
// taken from its tree, so an error is JsonCpp's and an odd form it accepts reads as it did.
//
//   StoreDocument document = StoreDocument::Parse(text, "store.json");
//   if (const StoreValue* profiles = document.Root().Find("profiles")) ...
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::profile_store {

class StoreValue {
public:
    enum class Type : std::uint8_t { Null, Bool, Int, UInt, Real, String, Array, Object };

    StoreValue() : m_integer(0) {}

    Type GetType() const { return m_type; }
    bool IsNull() const { return m_type == Type::Null; }
    bool IsString() const { return m_type == Type::String; }
    bool IsArray() const { return m_type == Type::Array; }
    bool IsObject() const { return m_type == Type::Object; }
    // Numbers as JsonCpp judges them: by value, so a whole real number counts as a whole number.
    bool IsUInt64() const;
    bool IsUInt() const;
    bool IsInt() const;
    // Only for a value that the matching Is... accepted.
    std::uint64_t AsUInt64() const;
    std::uint32_t AsUInt() const;
    std::int32_t AsInt() const;

    // A string's bytes (empty for any other value).
    std::string_view Text() const { return m_type == Type::String ? std::string_view(m_chars, m_size) : std::string_view(); }

    // An array's elements or an object's members; 0 for any other value.
    std::size_t Size() const { return IsArray() || IsObject() ? m_size : 0; }
    bool Empty() const { return Size() == 0; }
    // Element i of an array (i < Size()).
    const StoreValue& Element(std::size_t i) const { return m_children[i]; }
    // Member i of an object (i < Size()), in the byte order of the keys, as JsonCpp lists them.
    std::string_view KeyAt(std::size_t i) const { return m_children[2 * i].Text(); }
    const StoreValue& ValueAt(std::size_t i) const { return m_children[2 * i + 1]; }
    // The member of that key, or null when an object has none (or this is no object).
    const StoreValue* Find(std::string_view key) const;
    bool IsMember(std::string_view key) const { return Find(key) != nullptr; }

    // The value as a JsonCpp tree (for the few readers that take one; small values only).
    Json::Value ToJson() const;

private:
    friend class StoreDocumentBuilder;

    Json::Value Scalar() const;

    Type m_type = Type::Null;
    std::uint32_t m_size = 0;  // elements, members or bytes
    union {
        std::int64_t m_integer;  // Int, Bool
        std::uint64_t m_unsigned;
        double m_real;
        const char* m_chars;
        const StoreValue* m_children;  // an object's are key, value, key, value...
    };
};
static_assert(sizeof(StoreValue) == 16);

class StoreDocument {
public:
    // The text as the store reads JSON; StoreError "<source>: not valid JSON: <JsonCpp's
    // message>" when it is not.
    static StoreDocument Parse(std::string_view text, const std::string& source);
    // A document of the same values as a JsonCpp tree.
    static StoreDocument FromJson(const Json::Value& value);

    StoreDocument(StoreDocument&&) noexcept;
    StoreDocument& operator=(StoreDocument&&) noexcept;
    ~StoreDocument();

    const StoreValue& Root() const { return m_root; }

    // Only the document's own reader (for tests that hold it beside JsonCpp's): the document when
    // the text is of the form it reads, nothing when it leaves the text to JsonCpp.
    static std::optional<StoreDocument> ReadCommonForm(std::string_view text);

    // One block of the arena that holds every value and string.
    class Arena;

private:
    StoreDocument();

    std::unique_ptr<Arena> m_arena;
    StoreValue m_root;
};

}  // namespace host::profile_store
