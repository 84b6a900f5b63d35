// The type-program interpreter over programs from the input. Properties: the cursor, its varints
// and the type and field readers never read past the bytes given (a heap copy of exactly that
// size) and never move backwards; what they read lies inside the program; copying (and, without
// interface references, destroying) a zeroed value of a program's size never touches memory
// outside the value, however malformed the program.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_host.h"
#include "zul/typed_value.h"

namespace {

using namespace zul::detail;

void Readers(const std::uint8_t* first, const std::uint8_t* last) {
    instruction_reader_t varints(first, last);
    while (!varints.empty() && !varints.failed()) {
        const std::uint8_t* before = varints.current_instruction();
        read_varint(varints);
        FUZZ_CHECK(varints.current_instruction() > before || varints.failed());
        FUZZ_CHECK(varints.current_instruction() <= last || varints.failed());
    }

    instruction_reader_t types(first, last);
    const type_descriptor_t type = read_type(types, nullptr);
    if (!types.failed()) {
        FUZZ_CHECK(type.program >= first && type.program + type.program_length <= last);
    }

    instruction_reader_t fields(first, last);
    while (!fields.empty() && !fields.failed()) {
        const std::uint8_t* before = fields.current_instruction();
        const field_t field = read_field(fields, nullptr);
        if (fields.failed()) break;
        FUZZ_CHECK(fields.current_instruction() > before && fields.current_instruction() <= last);
        FUZZ_CHECK(reinterpret_cast<const std::uint8_t*>(field.name) >= first &&
                   reinterpret_cast<const std::uint8_t*>(field.name) + field.name_length <= last);
        FUZZ_CHECK(field.type.program >= first && field.type.program + field.type.program_length <= last);
    }
}

// True when every record that destroying the type would walk keeps its fields apart. The
// interpreter trusts the library's own programs on this: a destroyed field fills its bytes with
// 0xDE, and a later field lying over them would read those bytes as pointers.
bool FieldsStayApart(const type_descriptor_t& type, unsigned depth) {
    if (depth > 16) return false;
    instruction_reader_t cursor(type.program, type.program + type.program_length);
    const std::uint8_t glyph = cursor.read_byte();
    if (cursor.failed()) return true;
    switch (glyph) {
        case glyth::fixed_array:
        case glyth::optional: {
            const type_descriptor_t inner = read_type(cursor, type.table);
            return cursor.failed() || FieldsStayApart(inner, depth + 1);
        }
        case glyth::record:
        case glyth::record2: {
            cursor.read_byte();
            std::vector<field_t> fields;
            for (int list = 0; list < (glyph == glyth::record ? 1 : 2); ++list) {
                const std::uint32_t length = read_varint(cursor);
                instruction_reader_t entries = cursor.take(length);
                while (!cursor.failed() && !entries.failed() && !entries.empty()) {
                    const field_t field = read_field(entries, type.table);
                    if (!entries.failed()) fields.push_back(field);
                }
            }
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (!FieldsStayApart(fields[i].type, depth + 1)) return false;
                for (std::size_t j = 0; j < i; ++j) {
                    const std::uint64_t a = fields[i].offset, b = fields[j].offset;
                    if (fields[i].type.size == 0 || fields[j].type.size == 0) continue;
                    if (a < b + fields[j].type.size && b < a + fields[i].type.size) return false;
                }
            }
            return true;
        }
        default:
            return true;
    }
}

// Copies and destroys a zeroed value of the program's size: zero is the empty form of every
// kind a value can hold (null interface, empty vector, no custom operations without a table).
void Values(const std::uint8_t* first, const std::uint8_t* last) {
    instruction_reader_t cursor(first, last);
    type_descriptor_t type = read_type(cursor, nullptr);
    if (cursor.failed() || type.size > 4096) return;
    // The interpreter is what is tested: the trivial shortcuts are turned off.
    type.flags &= ~(type_flags::trivially_copyable | type_flags::trivially_destructible);
    std::vector<std::uint8_t> source(type.size, 0);
    std::vector<std::uint8_t> destination(type.size, 0);
    copy_construct(type, destination.data(), source.data());
    // The interpreter does not check that a record's fields stay apart (its programs are the
    // library's own): a destroyed field that overlaps an interface reference or a vector leaves
    // it holding 0xDE bytes. Destruction is therefore tried only on programs without interface
    // glyphs whose records keep their fields apart.
    if (std::find(first, last, glyth::interface_ref) != last || std::find(first, last, glyth::named_reference) != last)
        return;
    if (!FieldsStayApart(type, 0)) return;
    destroy(type, destination.data());
    destroy(type, source.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzHost::Get().reports.Clear();
    std::vector<std::uint8_t> program(data, data + size);  // exactly size bytes on the heap
    const std::uint8_t* first = program.data();
    Readers(first, first + program.size());
    Values(first, first + program.size());
    return 0;
}
