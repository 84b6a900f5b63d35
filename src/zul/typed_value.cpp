/*
 * Copies and destroys values whose types are known only at run time, described by small byte
 * programs. instruction_reader_t walks a program and remembers its first failure; read_type and
 * read_field turn bytes into descriptors. CopyValue and DestroyValue read the leading glyph and
 * hand over to the code for strings, records, arrays, vectors, optionals and interfaces, which
 * call back into them for nested types. A copy that throws undoes what it has built, while a
 * malformed program is reported and ends the work early. typed_value_t owns one such value on the
 * heap and relies on these operations for its lifetime.
 */
#include "zul/typed_value.h"

#include <cstring>
#include <new>
#include <utility>

#include "zul/allocator.h"
#include "zul/checks.h"
#include "zul/host_interfaces.h"
#include "zul/std_exceptions.h"
#include "zul/types/basic_string.h"
#include "zul/types/range.h"

namespace zul::detail {

namespace {

ZUL_SHARED_GATE(ReaderPositionGate)
ZUL_SHARED_GATE(ReaderEmptyGate)
ZUL_SHARED_GATE(VarintGate)
ZUL_SHARED_GATE(UnknownCopyGate)
ZUL_SHARED_GATE(UnknownDestroyGate)
ZUL_SHARED_GATE(GlyphRangeGate)
ZUL_SHARED_GATE(StorageAddressGate)

constexpr const char kUnknownTypeText[] = "false && \"unknown type\"";

// Nesting of types inside one value (references, records, arrays, optionals) never needs to be
// deep; a program that nests further refers to itself and is refused instead of recursing
// without end. Vector elements and nested typed values live in storage of their own and start
// counting again.
constexpr unsigned kMaxTypeDepth = 64;

// Callers stop right after this report, so the value in question gets no further construction.
void ReportUnknownCopy() { ZUL_ASSERT_SHARED(UnknownCopyGate(), false, kUnknownTypeText); }
void ReportUnknownDestroy() { ZUL_ASSERT_SHARED(UnknownDestroyGate(), false, kUnknownTypeText); }

std::uint8_t* Bytes(void* p) { return static_cast<std::uint8_t*>(p); }
const std::uint8_t* Bytes(const void* p) { return static_cast<const std::uint8_t*>(p); }

// The layout of zul::types::vector_t, read and built here without knowing its element type.
struct vector_layout_t {
    // begin to end are the bytes in use and begin to end_of_storage the bytes allocated; the
    // distances are in bytes, not elements.
    std::uint8_t* begin;
    std::uint8_t* end;
    std::uint8_t* end_of_storage;
    abi_v1_allocator allocator;
};
// Code elsewhere reads these bytes as a vector_t, so order and size are fixed: three pointers of 8
// bytes and the allocator.
static_assert(sizeof(vector_layout_t) == 32);

// The program of a type as a cursor; a null program with a length is malformed.
bool ProgramCursor(const type_descriptor_t& type, instruction_reader_t& out) {
    // A length of zero gives an empty cursor even without a program; the first read from it then
    // fails.
    const bool consistent = type.program_length == 0 || type.program != nullptr;
    ZUL_ASSERT_SHARED(RangeConsistencyGate(), consistent, "m_size == 0 || m_data");
    if (!consistent) return false;
    out = instruction_reader_t(type.program, type.program + type.program_length);
    return true;
}

// Follows table[index] to the type it refers to. False when the table, the slot or the blob
// is missing or the blob does not hold a well-formed type.
bool ResolveReference(const void* const* table, std::uint8_t index, type_descriptor_t& out) {
    if (table == nullptr) return false;
    const auto* entry = static_cast<const reference_entry_t*>(table[index]);
    if (entry == nullptr || entry->type_blob == nullptr) return false;
    // The blob's length comes first; a varint never takes more than five bytes.
    instruction_reader_t head(entry->type_blob, entry->type_blob + 5);
    const std::uint32_t length = read_varint(head);
    if (head.failed()) return false;
    // The cursor starts behind the length and ends exactly where the blob does, because read_type
    // takes everything up to the end.
    instruction_reader_t blob(head.current_instruction(), head.current_instruction() + length);
    // Indices inside the blob refer to the entry's own table, not to the table of the type that
    // led here.
    out = read_type(blob, entry->table);
    return !blob.failed();
}

// The glyph of the type that a named reference leads to: an interface reference or nothing.
bool NamedReferenceIsInterface(const type_descriptor_t& type, instruction_reader_t& cursor) {
    const std::uint8_t index = cursor.read_byte();
    if (cursor.failed()) return false;
    type_descriptor_t target{};
    if (!ResolveReference(type.table, index, target)) return false;
    instruction_reader_t program(nullptr, nullptr);
    if (!ProgramCursor(target, program)) return false;
    const std::uint32_t result = read_varint(program);
    if (program.failed()) return false;
    const bool fits = static_cast<glyth_t>(result) == result;
    ZUL_ASSERT_SHARED(GlyphRangeGate(), fits, "static_cast<glyth_t>(result) == glyth");
    // The full varint is compared, so a value too large for a glyph cannot pass for the interface
    // glyph after being cut down.
    return fits && result == glyth::interface_ref;
}

// A field list: [length in bytes: varint][field records].
bool TakeFieldList(instruction_reader_t& cursor, instruction_reader_t& list) {
    const std::uint32_t length = read_varint(cursor);
    if (cursor.failed()) return false;
    // Taking the list moves the cursor behind it, which is where the second list of a two-list
    // record begins.
    list = cursor.take(length);
    return !list.failed();
}

// The fields of one or two lists, walked as one sequence. A field that does not lie inside the
// record ends the walk as a malformed record does.
class FieldWalk {
public:
    // Keeps a reference to the record and a pointer to the lists, so both must outlive the walk.
    // Call restart() before the first next(): the cursor is empty until then, and next() would
    // pass over the first list.
    FieldWalk(const type_descriptor_t& record, const instruction_reader_t* lists, int count)
        : m_record(record), m_lists(lists), m_count(count) {}

    void restart() {
        m_list = 0;
        m_cursor = m_count > 0 ? m_lists[0] : instruction_reader_t(nullptr, nullptr);
    }

    // The next field; false at the end of the lists or at a malformed record.
    bool next(field_t& field) {
        for (;;) {
            if (m_list >= m_count) return false;
            // An empty list is stepped over here, so a two-list record may have fields in the
            // second list only.
            if (!m_cursor.empty()) break;
            ++m_list;
            if (m_list < m_count) m_cursor = m_lists[m_list];
        }
        field = read_field(m_cursor, m_record.table);
        if (m_cursor.failed()) {
            // Moves behind the last list, so that later calls also return false until the walk is
            // restarted.
            m_list = m_count;
            return false;
        }
        // Written as a subtraction because offset plus size could wrap around. In a record of 16
        // bytes a field of 8 may start at 8 but not at 9, and an offset of 0xFFFFFFFC is refused
        // too.
        if (field.type.size > m_record.size || field.offset > m_record.size - field.type.size) {
            m_list = m_count;
            m_malformed = true;
            return false;
        }
        return true;
    }

    // A field that does not lie inside the record (a cursor that ran out has reported already).
    bool malformed() const { return m_malformed; }

private:
    const type_descriptor_t& m_record;
    const instruction_reader_t* m_lists;
    int m_count;
    int m_list = 0;
    instruction_reader_t m_cursor{nullptr, nullptr};
    bool m_malformed = false;
};

// Reads the operands of a record (4) or a two-list record (5) into lists; false when malformed.
bool RecordLists(glyth_t glyph, instruction_reader_t& cursor, instruction_reader_t* lists, int& count) {
    cursor.read_byte();  // not used by copying or destroying
    if (cursor.failed()) return false;
    // The caller provides room for two lists; only the first count of them are filled in.
    count = glyph == glyth::record ? 1 : 2;
    for (int i = 0; i < count; ++i) {
        if (!TakeFieldList(cursor, lists[i])) return false;
    }
    return true;
}

// Reads the operands of a type that the interpreter only reports, so that a broken program is
// reported for what it is.
void ReadOpaqueOperands(glyth_t glyph, instruction_reader_t& cursor, const void* const* table) {
    // The two glyphs are laid out differently: the single one is followed directly by its type,
    // the pair by two types that each have a length in front. The types read are dropped.
    if (glyph == glyth::opaque) {
        read_type(cursor, table);
        return;
    }
    for (int i = 0; i < 2 && !cursor.failed(); ++i) {
        const std::uint32_t length = read_varint(cursor);
        if (cursor.failed()) return;
        instruction_reader_t part = cursor.take(length);
        if (part.failed()) return;
        read_type(part, table);
    }
}

// Whether a value of the type can hold a T at the given places: room for it, and for the kinds
// that are used in place, the alignment it needs (a malformed program can put a field anywhere).
template <class T>
bool Fits(const type_descriptor_t& type, const void* first = nullptr, const void* second = nullptr) {
    // A null address counts as aligned, so callers that go through memcpy leave the addresses out
    // and check the size alone.
    const auto aligned = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0; };
    return type.size >= sizeof(T) && aligned(first) && aligned(second);
}

void CopyValue(const type_descriptor_t& type, void* destination, const void* source, unsigned depth);
void DestroyValue(const type_descriptor_t& type, void* value, unsigned depth);

void CopyRange(const type_descriptor_t& element, const std::uint8_t* first, const std::uint8_t* last,
               std::uint8_t* destination, unsigned depth);
void DestroyRange(const type_descriptor_t& element, std::uint8_t* first, std::uint8_t* last, unsigned depth);

template <class String>
void CopyString(const type_descriptor_t& type, void* destination, const void* source) {
    if (!Fits<String>(type, destination, source)) return ReportUnknownCopy();
    // Built in raw storage: the destination must not hold a live string, since it would be
    // overwritten without being destroyed.
    new (destination) String(*static_cast<const String*>(source));
}

template <class String>
void DestroyString(const type_descriptor_t& type, void* value) {
    if (!Fits<String>(type, value)) return ReportUnknownDestroy();
    static_cast<String*>(value)->~String();
}

void CopyBuiltin(const type_descriptor_t& type, std::uint8_t kind, void* destination, const void* source) {
    switch (kind) {
        case builtin_kind::string8:
            return CopyString<string8_t>(type, destination, source);
        case builtin_kind::string16:
            return CopyString<string16_t>(type, destination, source);
        case builtin_kind::string32:
            return CopyString<string32_t>(type, destination, source);
        case builtin_kind::typed_value:
            if (!Fits<typed_value_t>(type, destination, source)) return ReportUnknownCopy();
            // The nested value allocates storage of its own, and its copy constructor starts again
            // at depth 0.
            new (destination) typed_value_t(*static_cast<const typed_value_t*>(source));
            return;
        default:
            // Scalars are trivially copyable and never get here; anything else is not a type.
            return ReportUnknownCopy();
    }
}

void DestroyBuiltin(const type_descriptor_t& type, std::uint8_t kind, void* value) {
    switch (kind) {
        case builtin_kind::string8:
            return DestroyString<string8_t>(type, value);
        case builtin_kind::string16:
            return DestroyString<string16_t>(type, value);
        case builtin_kind::string32:
            return DestroyString<string32_t>(type, value);
        case builtin_kind::typed_value:
            if (!Fits<typed_value_t>(type, value)) return ReportUnknownDestroy();
            static_cast<typed_value_t*>(value)->~typed_value_t();
            return;
        default:
            return ReportUnknownDestroy();
    }
}

void CopyInterface(const type_descriptor_t& type, void* destination, const void* source) {
    if (!Fits<IObject*>(type)) return ReportUnknownCopy();
    IObject* object = nullptr;
    // memcpy is used because a program may place the pointer at an unaligned offset.
    std::memcpy(&object, source, sizeof(object));
    std::memcpy(destination, &object, sizeof(object));
    // The copy holds a reference of its own, which DestroyInterface gives back; a null pointer is
    // copied as it is.
    if (object != nullptr) object->AddRef();
}

void DestroyInterface(const type_descriptor_t& type, void* value) {
    if (!Fits<IObject*>(type)) return ReportUnknownDestroy();
    IObject* object = nullptr;
    std::memcpy(&object, value, sizeof(object));
    if (object == nullptr) return;
    // A released reference is never mistaken for a live one.
    const std::uintptr_t complement = ~reinterpret_cast<std::uintptr_t>(object);
    // The slot is overwritten before Release, because Release can run the object's destructor, and
    // code reached from there must not find the old pointer here.
    std::memcpy(value, &complement, sizeof(complement));
    object->Release();
}

custom_type_operations_t* CustomOperations(const type_descriptor_t& type) {
    // The operations of a custom type sit in a fixed slot of its table; without a table or with an
    // empty slot the caller reports the type as unknown.
    if (type.table == nullptr) return nullptr;
    return static_cast<custom_type_operations_t*>(const_cast<void*>(type.table[kCustomOperationsTableSlot]));
}

// Copies field by field, so bytes that belong to no field are left unwritten in the destination.
// The depth passed in already counts this record.
void CopyRecord(const type_descriptor_t& type, const instruction_reader_t* lists, int count,
                std::uint8_t* destination, const std::uint8_t* source, unsigned depth) {
    FieldWalk walk(type, lists, count);
    walk.restart();
    field_t field{};
    std::size_t built = 0;
    try {
        while (walk.next(field)) {
            CopyValue(field.type, destination + field.offset, source + field.offset, depth);
            // Counted only after the copy succeeded: a field that throws has undone its own parts
            // and must not be destroyed again.
            ++built;
        }
    } catch (...) {
        // Undo the fields already built, the last one first, so nothing they own is lost.
        while (built > 0) {
            --built;
            walk.restart();
            // The walk only goes forward, so each undo starts over and reads up to the wanted
            // field. With three fields built, built drops to 2 and three calls to next() end on
            // the third.
            for (std::size_t i = 0; i <= built; ++i) walk.next(field);
            DestroyValue(field.type, destination + field.offset, depth);
        }
        throw;
    }
    // The fields before the malformed one stay built. DestroyRecord walks the same lists and stops
    // at the same place, so it destroys just those.
    if (walk.malformed()) ReportUnknownCopy();
}

void DestroyRecord(const type_descriptor_t& type, const instruction_reader_t* lists, int count,
                   std::uint8_t* value, unsigned depth) {
    FieldWalk walk(type, lists, count);
    walk.restart();
    field_t field{};
    while (walk.next(field)) DestroyValue(field.type, value + field.offset, depth);
    if (walk.malformed()) ReportUnknownDestroy();
}

void CopyVector(const type_descriptor_t& type, const type_descriptor_t& element, void* destination,
                const void* source) {
    if (!Fits<vector_layout_t>(type, destination, source)) return ReportUnknownCopy();
    const auto& from = *static_cast<const vector_layout_t*>(source);
    // The source's spare capacity is not copied; only the bytes in use count.
    const std::size_t bytes = static_cast<std::size_t>(from.end - from.begin);
    // The new storage comes from a copy of the source's allocator, which the new vector then keeps
    // for giving it back.
    abi_v1_allocator allocator(from.allocator);
    std::uint8_t* storage = nullptr;
    if (bytes != 0) {
        storage = static_cast<std::uint8_t*>(allocator.allocate(bytes, 1));
        if (storage == nullptr) throw bad_alloc();
        try {
            // Elements live in storage of their own, so their nesting starts again.
            CopyRange(element, from.begin, from.end, storage, 0);
        } catch (...) {
            // CopyRange has already destroyed the elements it built, so only the raw storage is
            // left to return.
            allocator.deallocate(storage, bytes);
            throw;
        }
    }
    // end and end_of_storage are equal because the room is exact. An empty source gives three null
    // pointers and no allocation.
    auto* to = new (destination) vector_layout_t{storage, storage + bytes, storage + bytes, abi_v1_allocator()};
    // The vector starts with an empty allocator and swaps in the one that made the storage; the
    // local variable takes the empty one away.
    to->allocator.swap(allocator);
}

void DestroyVector(const type_descriptor_t& type, const type_descriptor_t& element, void* value) {
    if (!Fits<vector_layout_t>(type, value)) return ReportUnknownDestroy();
    auto& vector = *static_cast<vector_layout_t*>(value);
    // Elements that need no destruction are passed over as a whole, without the 0xDE fill that
    // DestroyRange would write.
    if ((element.flags & type_flags::trivially_destructible) == 0) DestroyRange(element, vector.begin, vector.end, 0);
    vector.end = vector.begin;
    if (vector.begin != nullptr) {
        // The size must match the allocation, so it is measured to end_of_storage and not to end,
        // which has just been moved.
        vector.allocator.deallocate(vector.begin, static_cast<std::size_t>(vector.end_of_storage - vector.begin));
    }
    // The vector lives in raw storage, so its allocator has to be destroyed by hand, after its
    // last use.
    vector.allocator.~abi_v1_allocator();
}

// Builds a copy in raw storage of at least type.size bytes. If the program is malformed the
// function returns without a value having been built; exceptions from allocation or element copies
// pass through.
void CopyValue(const type_descriptor_t& type, void* destination, const void* source, unsigned depth) {
    // The flag decides before the program is looked at, so a trivially copyable type works without
    // a program.
    if ((type.flags & type_flags::trivially_copyable) != 0) {
        if (type.size != 0) std::memcpy(destination, source, type.size);
        return;
    }
    // Depth grows by one for each reference, record, array or optional entered, so a type that
    // contains itself ends here after 64 levels.
    if (depth >= kMaxTypeDepth) return ReportUnknownCopy();
    instruction_reader_t cursor(nullptr, nullptr);
    if (!ProgramCursor(type, cursor)) return;
    const glyth_t glyph = cursor.read_byte();
    if (cursor.failed()) return;
    auto* to = Bytes(destination);
    const auto* from = Bytes(source);
    switch (glyph) {
        case glyth::reference: {
            const std::uint8_t index = cursor.read_byte();
            if (cursor.failed()) return;
            type_descriptor_t target{};
            // The target is built in the space of the referring type, so it must not be larger
            // than that.
            if (!ResolveReference(type.table, index, target) || target.size > type.size) return ReportUnknownCopy();
            return CopyValue(target, destination, source, depth + 1);
        }
        case glyth::builtin: {
            const std::uint8_t kind = cursor.read_byte();
            if (cursor.failed()) return;
            return CopyBuiltin(type, kind, destination, source);
        }
        case glyth::opaque:
        case glyth::opaque_pair:
            ReadOpaqueOperands(glyph, cursor, type.table);
            return ReportUnknownCopy();
        case glyth::fixed_array: {
            const type_descriptor_t element = read_type(cursor, type.table);
            if (cursor.failed()) return;
            // The program names the element only; the count follows from the sizes, so 24 bytes of
            // 8-byte elements make three.
            return CopyRange(element, from, from + type.size, to, depth + 1);
        }
        case glyth::record:
        case glyth::record2: {
            instruction_reader_t lists[2]{{nullptr, nullptr}, {nullptr, nullptr}};
            int count = 0;
            if (!RecordLists(glyph, cursor, lists, count)) return;
            return CopyRecord(type, lists, count, to, from, depth + 1);
        }
        case glyth::interface_ref:
            return CopyInterface(type, destination, source);
        case glyth::vector: {
            const type_descriptor_t element = read_type(cursor, type.table);
            if (cursor.failed()) return;
            return CopyVector(type, element, destination, source);
        }
        case glyth::optional: {
            const type_descriptor_t value = read_type(cursor, type.table);
            if (cursor.failed()) return;
            // The flag byte lies directly behind the value, so the type needs at least one byte
            // more: a value of 16 bytes has its flag at offset 16.
            if (value.size >= type.size) return ReportUnknownCopy();
            to[value.size] = from[value.size];
            // With a flag of zero the value's bytes hold no object, so they are neither read nor
            // written.
            if (from[value.size] != 0) CopyValue(value, destination, source, depth + 1);
            return;
        }
        case glyth::named_reference:
            if (!NamedReferenceIsInterface(type, cursor)) return ReportUnknownCopy();
            return CopyInterface(type, destination, source);
        case glyth::custom: {
            custom_type_operations_t* operations = CustomOperations(type);
            if (operations == nullptr) return ReportUnknownCopy();
            operations->copy_construct(destination, source);
            return;
        }
        default:
            return ReportUnknownCopy();
    }
}

// Mirrors CopyValue glyph by glyph, so a new kind of type has to be added to both. A malformed
// program ends the work early and leaves the rest of the value as it is.
void DestroyValue(const type_descriptor_t& type, void* value, unsigned depth) {
    if ((type.flags & type_flags::trivially_destructible) != 0) {
        // The bytes are overwritten, so a value used after its destruction shows 0xDE instead of
        // its old contents.
        if (type.size != 0) std::memset(value, 0xDE, type.size);
        return;
    }
    if (depth >= kMaxTypeDepth) return ReportUnknownDestroy();
    instruction_reader_t cursor(nullptr, nullptr);
    if (!ProgramCursor(type, cursor)) return;
    const glyth_t glyph = cursor.read_byte();
    if (cursor.failed()) return;
    auto* bytes = Bytes(value);
    switch (glyph) {
        case glyth::reference: {
            const std::uint8_t index = cursor.read_byte();
            if (cursor.failed()) return;
            type_descriptor_t target{};
            if (!ResolveReference(type.table, index, target) || target.size > type.size) return ReportUnknownDestroy();
            return DestroyValue(target, value, depth + 1);
        }
        case glyth::builtin: {
            const std::uint8_t kind = cursor.read_byte();
            if (cursor.failed()) return;
            return DestroyBuiltin(type, kind, value);
        }
        case glyth::fixed_array: {
            const type_descriptor_t element = read_type(cursor, type.table);
            if (cursor.failed()) return;
            // Filled in one step, which also covers elements of size zero, for which DestroyRange
            // could not work out a count.
            if ((element.flags & type_flags::trivially_destructible) != 0) {
                if (type.size != 0) std::memset(value, 0xDE, type.size);
                return;
            }
            return DestroyRange(element, bytes, bytes + type.size, depth + 1);
        }
        case glyth::record:
        case glyth::record2: {
            instruction_reader_t lists[2]{{nullptr, nullptr}, {nullptr, nullptr}};
            int count = 0;
            if (!RecordLists(glyph, cursor, lists, count)) return;
            return DestroyRecord(type, lists, count, bytes, depth + 1);
        }
        case glyth::interface_ref:
            return DestroyInterface(type, value);
        case glyth::vector: {
            const type_descriptor_t element = read_type(cursor, type.table);
            if (cursor.failed()) return;
            return DestroyVector(type, element, value);
        }
        case glyth::optional: {
            const type_descriptor_t inner = read_type(cursor, type.table);
            if (cursor.failed()) return;
            if (inner.size >= type.size) return ReportUnknownDestroy();
            // Uses the same flag position as the copy; an empty optional has nothing to destroy.
            if (bytes[inner.size] != 0) DestroyValue(inner, value, depth + 1);
            return;
        }
        case glyth::named_reference:
            if (!NamedReferenceIsInterface(type, cursor)) return ReportUnknownDestroy();
            return DestroyInterface(type, value);
        case glyth::custom: {
            custom_type_operations_t* operations = CustomOperations(type);
            if (operations == nullptr) return ReportUnknownDestroy();
            operations->destroy(value);
            return;
        }
        default:
            // 2, 10 and every glyph above 11.
            return ReportUnknownDestroy();
    }
}

void CopyRange(const type_descriptor_t& element, const std::uint8_t* first, const std::uint8_t* last,
               std::uint8_t* destination, unsigned depth) {
    // first and last are byte positions. An empty range ends here, so the null pointers of an
    // empty vector do not reach memcpy.
    if (last <= first) return;
    if ((element.flags & type_flags::trivially_copyable) != 0) {
        std::memcpy(destination, first, static_cast<std::size_t>(last - first));
        return;
    }
    // An element of no size cannot be stepped over.
    if (element.size == 0) return ReportUnknownCopy();
    // The division drops an incomplete element at the end: 20 bytes of 8-byte elements copy two.
    const std::size_t count = static_cast<std::size_t>(last - first) / element.size;
    std::size_t built = 0;
    try {
        for (; built < count; ++built) {
            CopyValue(element, destination + built * element.size, first + built * element.size, depth);
        }
    } catch (...) {
        // built does not count the element that threw, so exactly the finished ones are destroyed,
        // last one first.
        while (built > 0) {
            --built;
            DestroyValue(element, destination + built * element.size, depth);
        }
        throw;
    }
}

void DestroyRange(const type_descriptor_t& element, std::uint8_t* first, std::uint8_t* last, unsigned depth) {
    if (last <= first) return;
    if ((element.flags & type_flags::trivially_destructible) != 0) {
        std::memset(first, 0xDE, static_cast<std::size_t>(last - first));
        return;
    }
    if (element.size == 0) return ReportUnknownDestroy();
    std::size_t count = static_cast<std::size_t>(last - first) / element.size;
    // Runs from the last element to the first, the reverse of building: 24 bytes of 8-byte
    // elements are destroyed at offsets 16, 8 and 0.
    while (count > 0) {
        --count;
        DestroyValue(element, first + count * element.size, depth);
    }
}

}  // namespace

// ---- the cursor and the operand readers ----

bool instruction_reader_t::check_readable() noexcept {
    // A failure is final for this cursor. Later reads fail without another report, so callers may
    // do several reads and check once.
    if (m_failed) return false;
    const bool inside = m_current <= m_end;
    ZUL_ASSERT_SHARED(ReaderPositionGate(), inside, "current_instruction() <= m_end");
    const bool more = inside && m_current != m_end;
    // Only a cursor inside its range is tested for being empty, so one bad read gives one report.
    if (inside) ZUL_ASSERT_SHARED(ReaderEmptyGate(), more, "!empty()");
    if (!more) m_failed = true;
    return more;
}

std::uint8_t instruction_reader_t::read_byte() noexcept {
    // Zero is also a valid byte, so only failed() tells a real zero from a failed read.
    if (!check_readable()) return 0;
    return *m_current++;
}

instruction_reader_t instruction_reader_t::take(std::size_t n) noexcept {
    // Compared with what remains instead of forming m_current + n first, since a large n could
    // carry the pointer out of its range.
    if (m_failed || n > remaining()) {
        // The part would end beyond this cursor's range.
        if (!m_failed) ZUL_ASSERT_SHARED(ReaderPositionGate(), false, "current_instruction() <= m_end");
        m_failed = true;
        instruction_reader_t none(m_current, m_current);
        // The returned part is marked as failed too, so the caller may check either cursor. The
        // position does not move.
        none.m_failed = true;
        return none;
    }
    // The part points into the same bytes as this cursor; nothing is copied.
    instruction_reader_t part(m_current, m_current + n);
    m_current += n;
    return part;
}

std::uint32_t read_varint(instruction_reader_t& cursor) noexcept {
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        const std::uint8_t byte = cursor.read_byte();
        if (cursor.failed()) return 0;
        // Seven bits per byte, lowest group first, and the top bit says that more follow: AC 02 is
        // 0x2C + (2 << 7) = 300.
        value |= static_cast<std::uint32_t>(byte & 0x7f) << (7 * i);
        if ((byte & 0x80) == 0) return value;
    }
    ZUL_ASSERT_SHARED(VarintGate(), false, "false");
    // Five groups already cover 32 bits, so a fifth byte that still announces another makes the
    // number malformed.
    cursor.fail();
    return 0;
}

// Layout: one flag byte, the size as a varint, then the program up to the end of the cursor. The
// caller must therefore cut the cursor to the type's own length first. The descriptor points into
// these bytes, which have to outlive it.
type_descriptor_t read_type(instruction_reader_t& cursor, const void* const* table) noexcept {
    type_descriptor_t type{table, 0, 0, nullptr, 0};
    type.flags = cursor.read_byte();
    type.size = read_varint(cursor);
    if (cursor.failed()) return type;
    type.program = cursor.current_instruction();
    type.program_length = cursor.remaining();
    const bool consistent = type.program_length == 0 || type.program != nullptr;
    ZUL_ASSERT_SHARED(RangeConsistencyGate(), consistent, "m_size == 0 || m_data");
    if (!consistent) cursor.fail();
    // Uses up the cursor, because the program reaches to its end and nothing can follow a type.
    cursor.take(cursor.remaining());
    return type;
}

// Layout: name length, name, offset, type length, type. The bytes 02 'i' 'd' 08 03 begin a field
// "id" at offset 8 with a type of three bytes.
field_t read_field(instruction_reader_t& cursor, const void* const* table) noexcept {
    field_t field{nullptr, 0, 0, {table, 0, 0, nullptr, 0}};
    field.name_length = cursor.read_byte();
    if (cursor.failed()) return field;
    // The name is not copied and has no terminating zero, so it is only usable together with
    // name_length.
    field.name = reinterpret_cast<const char*>(cursor.current_instruction());
    // No check is needed here: if the name runs past the end, the cursor stays failed, both
    // varints give 0 and the test after them returns.
    cursor.take(field.name_length);
    field.offset = read_varint(cursor);
    const std::uint32_t typeLength = read_varint(cursor);
    if (cursor.failed()) return field;
    instruction_reader_t typeCursor = cursor.take(typeLength);
    if (cursor.failed()) return field;
    field.type = read_type(typeCursor, table);
    // The type is read through a cursor of its own, so its failure is handed on; FieldWalk looks
    // only at the main cursor.
    if (typeCursor.failed()) cursor.fail();
    return field;
}

// ---- the public operations ----

void copy_construct(const type_descriptor_t& type, void* destination, const void* source) {
    CopyValue(type, destination, source, 0);
}

// The destination needs as many raw bytes as the source range has. If an element throws, the ones
// already built are destroyed before the exception passes on.
void copy_construct_range(const type_descriptor_t& element, const void* first, const void* last, void* destination) {
    CopyRange(element, Bytes(first), Bytes(last), Bytes(destination), 0);
}

void destroy(const type_descriptor_t& type, void* value) { DestroyValue(type, value, 0); }

void destroy_range(const type_descriptor_t& element, void* first, void* last) {
    DestroyRange(element, Bytes(first), Bytes(last), 0);
}

// ---- typed_value_t ----

typed_value_t::typed_value_t(const type_descriptor_t& type, std::uint32_t kind, const void* source)
    : m_type(type), m_kind(kind) {
    // A type of size zero needs no storage, and release() then finds nothing to do.
    if (m_type.size == 0) return;
    void* storage = HeapAllocate(m_type.size, 8);
    if (storage == nullptr) throw bad_alloc();
    try {
        copy_construct(m_type, storage, source);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the storage is
        // freed here.
        HeapDeallocate(storage, m_type.size, 8);
        throw;
    }
    // Stored only once the value is complete, so m_storage does not point at memory without a
    // value.
    m_storage = storage;
}

typed_value_t::typed_value_t(const typed_value_t& other) : m_type(other.m_type), m_kind(other.m_kind) {
    if (m_type.size == 0) return;
    void* storage = HeapAllocate(m_type.size, 8);
    if (storage == nullptr) throw bad_alloc();
    try {
        copy_construct(m_type, storage, other.m_storage);
    } catch (...) {
        HeapDeallocate(storage, m_type.size, 8);
        throw;
    }
    m_storage = storage;
}

typed_value_t::typed_value_t(typed_value_t&& other) noexcept
    : m_type(other.m_type), m_storage(other.m_storage), m_kind(other.m_kind) {
    // The source becomes the empty value; otherwise both objects would release the same storage.
    other.m_type = kEmptyType;
    other.m_storage = nullptr;
    other.m_kind = builtin_kind::empty;
}

typed_value_t& typed_value_t::operator=(const typed_value_t& other) {
    if (this != &other) {
        // The copy is made first, so if it throws this object keeps its old value; the move that
        // follows cannot throw.
        typed_value_t copy(other);
        *this = std::move(copy);
    }
    return *this;
}

typed_value_t& typed_value_t::operator=(typed_value_t&& other) noexcept {
    // A value moved onto itself stays as it is.
    if (this == &other) return *this;
    typed_value_t previous;
    // Three steps: previous takes the old value, this object takes other's, and other is left
    // empty. The old value is destroyed on return, when both objects are consistent again, since
    // destroying it can run foreign code through Release.
    swap(previous);
    swap(other);
    // other is now the empty value; previous goes last.
    return *this;
}

typed_value_t::~typed_value_t() { release(); }

void typed_value_t::release() noexcept {
    if (m_storage == nullptr) return;
    void* address = m_storage;
    // The value is destroyed while its storage still exists, and m_type must still be the type it
    // was allocated with, because its size goes to HeapDeallocate.
    destroy(m_type, address);
    ZUL_ASSERT_SHARED(StorageAddressGate(), address != nullptr, "address != nullptr");
    HeapDeallocate(address, m_type.size, 8);
    // Makes a second call do nothing.
    m_storage = nullptr;
}

typed_value_t typed_value_t::from_int32(std::int32_t value) {
    // The constructor copies the value to the heap, so the address of the parameter is needed only
    // during this call.
    return typed_value_t(kInt32Type, builtin_kind::int32, &value);
}

typed_value_t typed_value_t::from_uint32(std::uint32_t value) {
    return typed_value_t(kUInt32Type, builtin_kind::uint32, &value);
}

std::optional<std::int32_t> typed_value_t::as_int32() const noexcept {
    // The kinds are not converted into each other: a uint32 value gives nothing here even if it
    // would fit. The size is checked too, because kind and type are given to the constructor
    // separately.
    if (m_kind != builtin_kind::int32 || m_storage == nullptr || m_type.size < sizeof(std::int32_t)) return std::nullopt;
    std::int32_t value = 0;
    std::memcpy(&value, m_storage, sizeof(value));
    return value;
}

std::optional<std::uint32_t> typed_value_t::as_uint32() const noexcept {
    // Follows the same rule as as_int32: kind, storage and size must all agree before four bytes
    // are read.
    if (m_kind != builtin_kind::uint32 || m_storage == nullptr || m_type.size < sizeof(std::uint32_t)) return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, m_storage, sizeof(value));
    return value;
}

void typed_value_t::swap(typed_value_t& other) noexcept {
    // Type, storage and kind have to travel together, since release() destroys and frees the
    // storage by the type beside it.
    std::swap(m_type, other.m_type);
    std::swap(m_storage, other.m_storage);
    std::swap(m_kind, other.m_kind);
}

}  // namespace zul::detail
