#pragma once
// Values of any type held with a byte-coded description of that type (a type program), so that
// code which does not know the type can still copy, destroy and print them.
//
// A type program starts with a glyph (its kind) followed by operands that may nest further
// programs. Types flagged trivially copyable or trivially destructible never reach the
// interpreter. Programs are read in place; a program that is malformed (runs past its end, an
// over-long varint, a kind that cannot be copied or destroyed, a part that does not fit the
// value) is reported once and the value is left untouched.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zul::detail {

using glyth_t = std::uint8_t;

// First byte of a type program.
namespace glyth {
inline constexpr glyth_t reference = 0;         // table index (1 byte)
inline constexpr glyth_t builtin = 1;           // builtin kind (1 byte)
inline constexpr glyth_t opaque = 2;            // embedded type; not copyable here
inline constexpr glyth_t fixed_array = 3;       // embedded element type
inline constexpr glyth_t record = 4;            // 1 byte, field list
inline constexpr glyth_t record2 = 5;           // table index (1 byte), two field lists
inline constexpr glyth_t interface_ref = 6;     // iid (4 bytes), two varints, length-prefixed block
inline constexpr glyth_t vector = 7;            // embedded element type
inline constexpr glyth_t optional = 8;          // embedded value type; engaged byte after the value
inline constexpr glyth_t named_reference = 9;   // table index (1 byte) to an interface reference
inline constexpr glyth_t opaque_pair = 10;      // two length-prefixed embedded types; not copyable here
inline constexpr glyth_t custom = 11;           // operations from the table's fifth word
}  // namespace glyth

// Operand of the builtin glyph; also the kind a typed value carries for the formatter.
namespace builtin_kind {
inline constexpr std::uint32_t empty = 0;
inline constexpr std::uint32_t string8 = 7;
inline constexpr std::uint32_t string16 = 8;
inline constexpr std::uint32_t string32 = 9;
inline constexpr std::uint32_t int32 = 20;
inline constexpr std::uint32_t uint32 = 21;
inline constexpr std::uint32_t int64 = 22;
inline constexpr std::uint32_t uint64 = 23;
inline constexpr std::uint32_t typed_value = 32;
}  // namespace builtin_kind

namespace type_flags {
inline constexpr std::uint64_t trivially_destructible = 0x4;
inline constexpr std::uint64_t trivially_copyable = 0x8;
}  // namespace type_flags

struct type_descriptor_t {
    // Pointers that references in the program index into; for custom types its fifth word is
    // the operations object.
    const void* const* table;
    std::uint64_t size;
    std::uint64_t flags;
    const std::uint8_t* program;
    std::uint64_t program_length;
};
static_assert(sizeof(type_descriptor_t) == 40);

// What a table slot points to for references: {blob, table of that type}; the blob is
// [length: varint][embedded type of that length].
struct reference_entry_t {
    const std::uint8_t* type_blob;
    const void* const* table;
};

// Operations of a custom type, in their slot order. The object is the table's fifth word.
class custom_type_operations_t {
public:
    virtual void copy_construct(void* destination, const void* source) = 0;
    // Not called by the interpreter.
    virtual void reserved_operation() = 0;
    virtual void destroy(void* value) = 0;

protected:
    ~custom_type_operations_t() = default;
};
inline constexpr std::size_t kCustomOperationsTableSlot = 4;

// A cursor over program bytes. A read past the end reports and marks the cursor failed; a failed
// cursor reads only zeros, so callers test failed() once after reading their operands.
class instruction_reader_t {
public:
    instruction_reader_t(const std::uint8_t* first, const std::uint8_t* last) noexcept
        : m_current(first), m_end(last) {}

    const std::uint8_t* current_instruction() const noexcept { return m_current; }
    const std::uint8_t* end() const noexcept { return m_end; }
    bool empty() const noexcept { return m_current >= m_end; }
    std::size_t remaining() const noexcept { return empty() ? 0 : static_cast<std::size_t>(m_end - m_current); }
    bool failed() const noexcept { return m_failed; }
    void fail() noexcept { m_failed = true; }

    std::uint8_t read_byte() noexcept;
    // The next n bytes as a cursor of their own; this cursor moves past them. Fewer than n
    // bytes left fails both cursors.
    instruction_reader_t take(std::size_t n) noexcept;

private:
    bool check_readable() noexcept;

    const std::uint8_t* m_current;
    const std::uint8_t* m_end;
    bool m_failed = false;
};

// Unsigned little-endian groups of 7 bits, at most 5 bytes. An over-long varint reports "false",
// consumes its five bytes, fails the cursor and reads as 0.
std::uint32_t read_varint(instruction_reader_t& cursor) noexcept;

// [flags: 1 byte][size: varint][program: the rest of the cursor's range]. The cursor ends up at
// its end. On a malformed type the cursor is failed and the result must not be used.
type_descriptor_t read_type(instruction_reader_t& cursor, const void* const* table) noexcept;

struct field_t {
    const char* name;
    std::uint8_t name_length;
    std::uint32_t offset;
    type_descriptor_t type;
};

// [name length: 1 byte][name][offset: varint][type length: varint][embedded type]; the cursor
// moves past the record. On a malformed record the cursor is failed.
field_t read_field(instruction_reader_t& cursor, const void* const* table) noexcept;

// One value. Trivially copyable types copy their bytes; others go through the interpreter.
void copy_construct(const type_descriptor_t& type, void* destination, const void* source);
// Elements of [first, last) into destination, in order. When an element copy throws, the
// elements already built are destroyed from the last back and the exception passes on.
void copy_construct_range(const type_descriptor_t& element, const void* first, const void* last,
                          void* destination);
// Trivially destructible types get their bytes overwritten with 0xDE.
void destroy(const type_descriptor_t& type, void* value);
// Elements from the last back to the first.
void destroy_range(const type_descriptor_t& element, void* first, void* last);

// Programs of the values the library stores.
inline constexpr std::uint8_t kEmptyTypeProgram[2] = {glyth::builtin, 0};
inline constexpr std::uint8_t kInt32TypeProgram[2] = {glyth::builtin, 20};
inline constexpr std::uint8_t kUInt32TypeProgram[2] = {glyth::builtin, 21};
inline constexpr type_descriptor_t kEmptyType{nullptr, 0, 0x1f, kEmptyTypeProgram, 2};
inline constexpr type_descriptor_t kInt32Type{nullptr, 4, 0x1e, kInt32TypeProgram, 2};
inline constexpr type_descriptor_t kUInt32Type{nullptr, 4, 0x1e, kUInt32TypeProgram, 2};

// A value with its type program. Storage comes from the process heap (alignment 8) and is
// owned by one holder at a time.
class typed_value_t {
public:
    // The empty value: size 0, no storage, kind 0.
    typed_value_t() noexcept = default;
    // A copy of *source, which must be a value of type. Throws zul::bad_alloc when no storage
    // comes back, and whatever the value's copy throws (the storage is returned first).
    typed_value_t(const type_descriptor_t& type, std::uint32_t kind, const void* source);
    typed_value_t(const typed_value_t& other);
    // The source is left the empty value.
    typed_value_t(typed_value_t&& other) noexcept;
    typed_value_t& operator=(const typed_value_t& other);
    // Takes the source's type, storage and kind; the source becomes the empty value and the
    // previous value is destroyed last.
    typed_value_t& operator=(typed_value_t&& other) noexcept;
    ~typed_value_t();

    static typed_value_t from_int32(std::int32_t value);
    static typed_value_t from_uint32(std::uint32_t value);

    const type_descriptor_t& type() const noexcept { return m_type; }
    std::uint32_t kind() const noexcept { return m_kind; }
    const void* storage() const noexcept { return m_storage; }
    void* storage() noexcept { return m_storage; }

    // The value when it is a signed (kind 20) or unsigned (kind 21) 32-bit value with storage.
    std::optional<std::int32_t> as_int32() const noexcept;
    std::optional<std::uint32_t> as_uint32() const noexcept;

    void swap(typed_value_t& other) noexcept;

private:
    void release() noexcept;

    type_descriptor_t m_type = kEmptyType;
    void* m_storage = nullptr;
    std::uint32_t m_kind = builtin_kind::empty;
};
static_assert(sizeof(typed_value_t) == 56);

}  // namespace zul::detail
