/*
 * Tests typed_value_t and the interpreter that copies and destroys values by following a small
 * byte program describing their type. The helpers first assemble such programs, ProgramStore keeps
 * them alive, and a type_descriptor_t ties one to a size, flags and a table for references and
 * custom operations. Tests then run copy_construct and destroy, directly or through a typed value,
 * and watch the effect in reference counts, live blocks and logged calls. The later groups feed in
 * malformed programs, which must be reported and leave the value untouched, and make copies fail
 * halfway, which must undo what was built.
 */
#include "zul/typed_value.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/counting_allocator.h"
#include "host/report_recorder.h"
#include "platform/process_heap.h"
#include "zul/allocator.h"
#include "zul/types/basic_string.h"

namespace {

using zul::detail::type_descriptor_t;
using zul::detail::typed_value_t;
using Bytes = std::vector<std::uint8_t>;

// Compared as a whole with the recorded report, so the wording and the quotes have to match
// exactly.
constexpr const char kUnknown[] = "false && \"unknown type\"";

// ---- building type programs ----

Bytes Varint(std::uint32_t v) {
    // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes 0xac
    // 0x02. The loop tests at its end, so 0 still gives one byte.
    Bytes out;
    do {
        std::uint8_t b = v & 0x7f;
        v >>= 7;
        if (v != 0) b |= 0x80;
        out.push_back(b);
    } while (v != 0);
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// [flags][size][program]
Bytes Embedded(std::uint8_t flags, std::uint32_t size, const Bytes& program) {
    // The program carries no length of its own; whatever contains the type must say where it ends.
    // An int32 comes out as the four bytes 0x1e, 4, 1, 20.
    return Cat({{flags}, Varint(size), program});
}

// [name length][name][offset][type length][embedded type]
Bytes Field(const std::string& name, std::uint32_t offset, const Bytes& embedded) {
    // The name's length is a single byte, so names here must stay below 256 characters. The type
    // length covers flags and size as well as the program: an int32 field "a" at offset 0 is 1,
    // 'a', 0, 4 and then the four bytes of its type.
    Bytes out{static_cast<std::uint8_t>(name.size())};
    out.insert(out.end(), name.begin(), name.end());
    return Cat({out, Varint(offset), Varint(static_cast<std::uint32_t>(embedded.size())), embedded});
}

// The number in front is the length of the list in bytes and not the number of fields, so a reader
// goes on until the bytes are used up.
Bytes FieldList(std::initializer_list<Bytes> fields) {
    Bytes body = Cat(fields);
    return Cat({Varint(static_cast<std::uint32_t>(body.size())), body});
}

// Programs live in exactly sized heap blocks, so a read past their end is caught by the
// address sanitizer.
struct Program {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t length;
};

// The descriptors made here point into the store's blocks without owning them, so the store has to
// outlive them. Growing the vector moves the owning pointers but not the blocks, and addresses
// handed out earlier stay valid.
class ProgramStore {
public:
    // The table is needed only by programs that refer to something outside themselves, such as
    // references and custom types.
    type_descriptor_t Type(const Bytes& program, std::uint64_t size, std::uint64_t flags,
                           const void* const* table = nullptr) {
        const std::uint8_t* p = Keep(program);
        return type_descriptor_t{table, size, flags, p, program.size()};
    }
    const std::uint8_t* Keep(const Bytes& program) {
        auto block = std::make_unique<std::uint8_t[]>(program.size());
        // An empty vector may give a null data pointer, which must not be passed to memcpy even
        // for no bytes. The zero-length block still has an address, so an empty program reaches
        // the reader as an empty range.
        if (!program.empty()) std::memcpy(block.get(), program.data(), program.size());
        const std::uint8_t* p = block.get();
        m_programs.push_back(std::move(block));
        return p;
    }

private:
    std::vector<std::unique_ptr<std::uint8_t[]>> m_programs;
};

// The leading 6 makes this an interface reference: copying it adds a reference and destroying it
// releases one.
const Bytes kInterfaceProgram = Cat({{6, 0x55, 0x40, 0x88, 0x7b}, Varint(0), Varint(0), Varint(0)});
// The flags 0x1e let values of this type be copied as plain bytes, so its program is not run for a
// copy.
const Bytes kInt32Embedded = Embedded(0x1e, 4, {1, 20});
// With flags of 0 nothing can be skipped and the interpreter has to follow the program, which
// makes this the usual element for watching reference counts.
const Bytes kInterfaceEmbedded = Embedded(0x00, 8, kInterfaceProgram);

// An object whose references are counted, to see AddRef and Release.
using Counted = host::CountingAllocator;

// Reads a pointer out of plain byte storage without adding a reference.
zul::IObject* Raw(void* storage) {
    zul::IObject* p;
    std::memcpy(&p, storage, sizeof(p));
    return p;
}

// Custom operations over a 4-byte value that log every call and can fail a chosen copy.
class LoggingOperations final : public zul::detail::custom_type_operations_t {
public:
    void copy_construct(void* destination, const void* source) override {
        int v;
        std::memcpy(&v, source, sizeof(v));
        // Fails before the destination is written or the log extended, so a failed copy leaves no
        // trace in either. The counter moves on with each attempt, including the failed one.
        if (m_copies++ == m_failCopy) throw std::runtime_error("copy failed");
        std::memcpy(destination, &v, sizeof(v));
        log.push_back("copy " + std::to_string(v));
    }
    void reserved_operation() override { log.push_back("reserved"); }
    // Logging the value found in place shows which element is destroyed and in which order, not
    // merely how many.
    void destroy(void* value) override {
        int v;
        std::memcpy(&v, value, sizeof(v));
        log.push_back("destroy " + std::to_string(v));
    }
    // Counts from 0 over all copies made through this object: 2 fails the third one. The
    // allocators' FailAllocationNumber counts from 1 instead.
    void FailCopyNumber(int k) { m_failCopy = k; }

    std::vector<std::string> log;

private:
    int m_copies = 0;
    // No copy ever has this number, so nothing fails until a test asks for it.
    int m_failCopy = -1;
};

// ---- the cursor and its operand readers ----

struct VarintCase {
    Bytes bytes;
    std::uint32_t value;
    // How far the cursor has moved, checked for failing input too, since a failure must not carry
    // it beyond the range.
    std::size_t consumed;
    bool failed;
    const char* report;  // null: none
};

void PrintTo(const VarintCase& c, std::ostream* os) {
    *os << "bytes";
    // The cast to int is needed because a stream writes a byte as a character.
    for (auto b : c.bytes) *os << ' ' << std::hex << int(b) << std::dec;
}

class VarintTest : public ::testing::TestWithParam<VarintCase> {};

// Runs one encoding through read_varint and checks value, position, failure state and report
// together. The bytes lie in a block of exactly their size, so reading one too many would be
// noticed under the address sanitizer.
TEST_P(VarintTest, ReadsValueAndConsumption) {
    const VarintCase& c = GetParam();
    host::ReportRecorder reports;
    ProgramStore store;
    const std::uint8_t* p = store.Keep(c.bytes);
    zul::detail::instruction_reader_t cursor(p, p + c.bytes.size());
    EXPECT_EQ(zul::detail::read_varint(cursor), c.value);
    EXPECT_EQ(cursor.current_instruction() - p, static_cast<std::ptrdiff_t>(c.consumed));
    EXPECT_EQ(cursor.failed(), c.failed);
    if (c.report) {
        EXPECT_EQ(reports.Texts(), std::vector<std::string>{c.report});
    } else {
        EXPECT_EQ(reports.Count(), 0u);
    }
}

// In the three-byte case 0x65 + (0x0e << 7) + (0x26 << 14) gives 101 + 1792 + 622592 = 624485. The
// second byte of the 0x7f case must stay unread, because 0x7f has no continuation bit.
INSTANTIATE_TEST_SUITE_P(
    Cases, VarintTest,
    ::testing::Values(VarintCase{{0x00}, 0, 1, false, nullptr}, VarintCase{{0x7f, 0x55}, 127, 1, false, nullptr},
                      VarintCase{{0x80, 0x01}, 128, 2, false, nullptr},
                      VarintCase{{0xe5, 0x8e, 0x26}, 624485, 3, false, nullptr},
                      // Five bytes: the fifth supplies bits 28 to 31.
                      VarintCase{{0xff, 0xff, 0xff, 0xff, 0x0f}, 0xffffffffu, 5, false, nullptr},
                      // Over-long: five bytes consumed, value 0.
                      VarintCase{{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0, 5, true, "false"},
                      // The range ends inside the varint.
                      VarintCase{{0x80, 0x80}, 0, 2, true, "!empty()"}, VarintCase{{}, 0, 0, true, "!empty()"}));

TEST(InstructionReader, PositionPastTheEndIsReportedAndNothingIsRead) {
    host::ReportRecorder reports;
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    // The end lies one byte before the start. Both point into the array, so a read by mistake
    // would return 4 and be told apart from the 0 that stands for failure.
    zul::detail::instruction_reader_t cursor(bytes + 3, bytes + 2);
    EXPECT_EQ(cursor.read_byte(), 0);
    EXPECT_TRUE(cursor.failed());
    EXPECT_EQ(cursor.current_instruction(), bytes + 3);
    // A failed cursor stays failed and silent.
    EXPECT_EQ(cursor.read_byte(), 0);
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"current_instruction() <= m_end"});
}

// read_type takes the flags and the size and treats everything left in its range as the program.
// The caller therefore has to narrow the range to one type beforehand.
TEST(ReadType, FlagsSizeAndTheRestAsProgram) {
    ProgramStore store;
    const Bytes embedded = Embedded(0x1e, 300, {1, 20});
    const std::uint8_t* p = store.Keep(embedded);
    zul::detail::instruction_reader_t cursor(p, p + embedded.size());
    // The table is only handed through to the descriptor; its null entry is never followed.
    const void* table[1] = {nullptr};
    const type_descriptor_t t = zul::detail::read_type(cursor, table);
    EXPECT_FALSE(cursor.failed());
    EXPECT_EQ(t.flags, 0x1eu);
    EXPECT_EQ(t.size, 300u);
    EXPECT_EQ(t.table, table);
    ASSERT_EQ(t.program_length, 2u);
    EXPECT_EQ(t.program, p + 3);  // flags, two varint bytes
    EXPECT_TRUE(cursor.empty());
}

TEST(ReadField, NameOffsetAndTypeThenTheNextRecord) {
    ProgramStore store;
    // The second offset, 0x90, needs two varint bytes, so the reader cannot get by with one byte
    // per offset.
    const Bytes list = Cat({Field("first", 0, kInt32Embedded), Field("x", 0x90, kInterfaceEmbedded)});
    const std::uint8_t* p = store.Keep(list);
    zul::detail::instruction_reader_t cursor(p, p + list.size());

    // The type length ends the first type, which is what puts the cursor on the second record.
    // Without it the rest of the list would be taken for the first field's program.
    const zul::detail::field_t a = zul::detail::read_field(cursor, nullptr);
    ASSERT_FALSE(cursor.failed());
    // The name is built from pointer and length because no zero follows it in the list.
    EXPECT_EQ(std::string(a.name, a.name_length), "first");
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(a.type.size, 4u);
    EXPECT_EQ(a.type.flags, 0x1eu);
    EXPECT_EQ(Bytes(a.type.program, a.type.program + a.type.program_length), (Bytes{1, 20}));

    const zul::detail::field_t b = zul::detail::read_field(cursor, nullptr);
    ASSERT_FALSE(cursor.failed());
    EXPECT_EQ(std::string(b.name, b.name_length), "x");
    EXPECT_EQ(b.offset, 0x90u);
    EXPECT_EQ(b.type.size, 8u);
    EXPECT_EQ(Bytes(b.type.program, b.type.program + b.type.program_length), kInterfaceProgram);
    EXPECT_TRUE(cursor.empty());
}

TEST(ReadField, TypeLengthBeyondTheListFailsWithoutReadingOn) {
    host::ReportRecorder reports;
    ProgramStore store;
    Bytes record = Field("a", 0, kInt32Embedded);
    record[3] = 40;  // type length far beyond the record
    const std::uint8_t* p = store.Keep(record);
    zul::detail::instruction_reader_t cursor(p, p + record.size());
    // The result is not looked at: after a failure only the cursor's state says whether a field
    // can be used.
    zul::detail::read_field(cursor, nullptr);
    EXPECT_TRUE(cursor.failed());
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"current_instruction() <= m_end"});
}

// ---- typed values ----

TEST(TypedValue, Int32CopyAllocatesItsOwnStorageAndCopiesTheBytes) {
    // Clears any failure an earlier test may have left planted in the process heap. Blocks are
    // compared with the count at the start, since other objects may hold some too.
    platform::heap_control::Reset();
    const std::int64_t live = platform::heap_control::LiveBlocks();
    {
        const typed_value_t a = typed_value_t::from_int32(-5);
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 1);
        const typed_value_t b(a);
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 2);
        EXPECT_NE(b.storage(), a.storage());
        EXPECT_EQ(b.kind(), 20u);
        EXPECT_EQ(b.type().size, 4u);
        EXPECT_EQ(b.type().flags, 0x1eu);
        EXPECT_EQ(b.as_int32(), -5);
        // An int32 and a uint32 have the same size, so it must be the kind that decides whether a
        // value is given back.
        EXPECT_FALSE(b.as_uint32().has_value());
        EXPECT_TRUE(zul::math::is_aligned(b.storage(), 8));
    }
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live);
}

TEST(TypedValue, UInt32ValueReadsBackItsKind) {
    const typed_value_t v = typed_value_t::from_uint32(0x7b884055u);
    EXPECT_EQ(v.kind(), 21u);
    EXPECT_EQ(v.as_uint32(), 0x7b884055u);
    EXPECT_FALSE(v.as_int32().has_value());
    EXPECT_EQ(Bytes(v.type().program, v.type().program + v.type().program_length), (Bytes{1, 21}));
}

// The empty value is a proper type of its own, the program 1, 0 with size 0, and not a null
// descriptor. It can therefore be asked for its kind and copied like any other value.
void ExpectEmptyValue(const typed_value_t& v) {
    EXPECT_EQ(v.type().size, 0u);
    EXPECT_EQ(v.type().flags, 0x1fu);
    EXPECT_EQ(v.type().table, nullptr);
    EXPECT_EQ(Bytes(v.type().program, v.type().program + v.type().program_length), (Bytes{1, 0}));
    EXPECT_EQ(v.kind(), 0u);
    EXPECT_EQ(v.storage(), nullptr);
}

TEST(TypedValue, DefaultIsTheEmptyValueAndCopiesWithoutStorage) {
    const std::int64_t live = platform::heap_control::LiveBlocks();
    const typed_value_t a;
    const typed_value_t b(a);
    ExpectEmptyValue(a);
    ExpectEmptyValue(b);
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live);
}

// A move hands over the block itself, which is why the storage address is compared and not only
// the number.
TEST(TypedValue, MoveAssignmentLeavesTheSourceEmptyAndDestroysThePreviousValue) {
    const std::int64_t live = platform::heap_control::LiveBlocks();
    typed_value_t source = typed_value_t::from_int32(7);
    typed_value_t destination = typed_value_t::from_uint32(9);
    const void* storage = source.storage();
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 2);

    destination = std::move(source);
    EXPECT_EQ(destination.storage(), storage);
    EXPECT_EQ(destination.as_int32(), 7);
    // The source has to let go of the block and become the empty value, or both objects would
    // return it when destroyed.
    ExpectEmptyValue(source);
    // The destination's old value was returned.
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 1);

    // The emptied source can take a value again.
    source = typed_value_t::from_uint32(3);
    EXPECT_EQ(source.as_uint32(), 3u);
}

TEST(TypedValue, MoveAssignmentOntoItselfKeepsTheValue) {
    typed_value_t v = typed_value_t::from_int32(11);
    typed_value_t& same = v;
    // The value is moved through a second name for the same object. An assignment that first
    // dropped the destination's old value would lose the 11 here.
    v = std::move(same);
    EXPECT_EQ(v.as_int32(), 11);
}

TEST(TypedValue, CopyAssignmentCopiesAndReturnsTheOldStorage) {
    const std::int64_t live = platform::heap_control::LiveBlocks();
    typed_value_t a = typed_value_t::from_int32(1);
    const typed_value_t b = typed_value_t::from_uint32(2);
    a = b;
    EXPECT_EQ(a.as_uint32(), 2u);
    EXPECT_NE(a.storage(), b.storage());
    // Two values, two blocks: the one that held the 1 has been returned. Had it been forgotten,
    // the difference would be 3.
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 2);
}

TEST(TypedValue, ExhaustedHeapThrowsAndLeavesNothingBehind) {
    const typed_value_t a = typed_value_t::from_int32(1);
    const std::int64_t live = platform::heap_control::LiveBlocks();
    // Planted after the source exists and the count is taken, so the next allocation, the storage
    // of the copy, is the one that fails.
    platform::heap_control::FailAllocationNumber(1);
    EXPECT_THROW({ typed_value_t b(a); }, std::bad_alloc);
    platform::heap_control::Reset();
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live);
}

// A typed value may itself hold a typed value, and both levels own storage. Copying the outer one
// must copy the inner storage too, or the two would share a block and return it twice.
TEST(TypedValue, NestedTypedValueIsCopiedDeeplyAndReturnedOnDestroy) {
    ProgramStore store;
    // Flags of 0 send the value through the interpreter. A plain byte copy would duplicate the
    // inner pointer.
    const type_descriptor_t nested = store.Type({1, 32}, sizeof(typed_value_t), 0);
    const std::int64_t live = platform::heap_control::LiveBlocks();
    {
        const typed_value_t inner = typed_value_t::from_uint32(0xabcdef01u);
        const typed_value_t outer(nested, 32, &inner);
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 3);  // inner, outer, outer's inner
        const auto* held = static_cast<const typed_value_t*>(outer.storage());
        EXPECT_EQ(held->kind(), 21u);
        EXPECT_EQ(held->as_uint32(), 0xabcdef01u);
        EXPECT_NE(held->storage(), inner.storage());

        const typed_value_t copy(outer);
        // The copy adds two blocks, its own storage and that of the value inside, to the three
        // already live.
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 5);
        EXPECT_EQ(static_cast<const typed_value_t*>(copy.storage())->as_uint32(), 0xabcdef01u);
    }
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live);
}

// ---- trivial types skip the interpreter ----

TEST(TypeInterpreter, TrivialTypesCopyBytesAndDestroyTo0xDE) {
    ProgramStore store;
    // A program the interpreter would refuse: the flags alone decide.
    const type_descriptor_t t = store.Type({2}, 6, 0x0c);
    host::ReportRecorder reports;
    const std::array<std::uint8_t, 6> source{1, 2, 3, 4, 5, 6};
    std::array<std::uint8_t, 6> value{};
    zul::detail::copy_construct(t, value.data(), source.data());
    EXPECT_EQ(value, source);
    zul::detail::destroy(t, value.data());
    EXPECT_EQ(value, (std::array<std::uint8_t, 6>{0xde, 0xde, 0xde, 0xde, 0xde, 0xde}));

    std::array<std::uint8_t, 18> range{};
    std::array<std::uint8_t, 18> from{};
    for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<std::uint8_t>(i + 1);
    // Eighteen bytes at a size of 6 are three elements. The bounds are given as addresses, and the
    // element count follows from the size in the descriptor.
    zul::detail::copy_construct_range(t, from.data(), from.data() + from.size(), range.data());
    EXPECT_EQ(range, from);
    zul::detail::destroy_range(t, range.data(), range.data() + range.size());
    for (auto b : range) EXPECT_EQ(b, 0xde);
    EXPECT_EQ(reports.Count(), 0u);
}

// ---- interface references, records, arrays, optionals, references ----

class InterfaceTypes : public ::testing::Test {
protected:
    void SetUp() override {
        // Each object starts with one reference, held by the fixture. A count of 2 therefore means
        // exactly one copied reference and 1 means that it has been released.
        for (auto& o : objects) o = new Counted();
    }
    void TearDown() override {
        for (auto* o : objects) o->Release();
    }
    std::uint32_t Refs(int i) const { return objects[i]->RefCount(); }

    ProgramStore store;
    std::array<Counted*, 3> objects{};
};

TEST_F(InterfaceTypes, InterfaceReferenceAddsAndReleasesAReference) {
    const type_descriptor_t t = store.Type(kInterfaceProgram, 8, 0);
    zul::IObject* source = objects[0];
    zul::IObject* copy = nullptr;
    zul::detail::copy_construct(t, &copy, &source);
    EXPECT_EQ(copy, source);
    EXPECT_EQ(Refs(0), 2u);
    zul::detail::destroy(t, &copy);
    EXPECT_EQ(Refs(0), 1u);
    // The released slot holds the complement of the pointer.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy), ~reinterpret_cast<std::uintptr_t>(source));

    zul::IObject* none = nullptr;
    // Starts out non-null, so the check below sees that a null reference is really written and not
    // just skipped.
    zul::IObject* noneCopy = objects[1];
    zul::detail::copy_construct(t, &noneCopy, &none);
    EXPECT_EQ(noneCopy, nullptr);
    // A null slot has nothing to release and stays null, whereas a released one would hold a
    // complement.
    zul::detail::destroy(t, &noneCopy);
    EXPECT_EQ(noneCopy, nullptr);
}

// The integer leaves a gap before the last pointer, so a reader that added up field sizes and
// ignored the stored offsets would look for b in the wrong place.
struct TwoRefsAndInt {
    zul::IObject* a;
    std::int32_t n;
    zul::IObject* b;
};

TEST_F(InterfaceTypes, RecordCopiesEveryFieldAtItsOffset) {
    const Bytes program = Cat({{4, 0x00},
                               FieldList({Field("a", offsetof(TwoRefsAndInt, a), kInterfaceEmbedded),
                                          Field("n", offsetof(TwoRefsAndInt, n), kInt32Embedded),
                                          Field("b", offsetof(TwoRefsAndInt, b), kInterfaceEmbedded)})});
    const type_descriptor_t t = store.Type(program, sizeof(TwoRefsAndInt), 0);
    // The source only borrows its pointers and counts no references, so each increase seen below
    // comes from the copy.
    const TwoRefsAndInt source{objects[0], -3, objects[1]};
    TwoRefsAndInt copy{};
    zul::detail::copy_construct(t, &copy, &source);
    EXPECT_EQ(copy.a, objects[0]);
    EXPECT_EQ(copy.n, -3);
    EXPECT_EQ(copy.b, objects[1]);
    EXPECT_EQ(Refs(0), 2u);
    EXPECT_EQ(Refs(1), 2u);
    zul::detail::destroy(t, &copy);
    EXPECT_EQ(Refs(0), 1u);
    EXPECT_EQ(Refs(1), 1u);
}

// The leading 5 announces two field lists, each with its own length in front. Splitting the same
// structure into a, then n and b, shows that the second list is read where the first one ends, for
// copying as well as for destroying.
TEST_F(InterfaceTypes, RecordWithTwoListsTakesBothInOrder) {
    const Bytes program = Cat({{5, 0x00},
                               FieldList({Field("a", offsetof(TwoRefsAndInt, a), kInterfaceEmbedded)}),
                               FieldList({Field("n", offsetof(TwoRefsAndInt, n), kInt32Embedded),
                                          Field("b", offsetof(TwoRefsAndInt, b), kInterfaceEmbedded)})});
    const type_descriptor_t t = store.Type(program, sizeof(TwoRefsAndInt), 0);
    const TwoRefsAndInt source{objects[0], 44, objects[1]};
    TwoRefsAndInt copy{};
    zul::detail::copy_construct(t, &copy, &source);
    EXPECT_EQ(copy.a, objects[0]);
    EXPECT_EQ(copy.n, 44);
    EXPECT_EQ(copy.b, objects[1]);
    zul::detail::destroy(t, &copy);
    EXPECT_EQ(Refs(0), 1u);
    EXPECT_EQ(Refs(1), 1u);
}

TEST_F(InterfaceTypes, FixedArrayCopiesSizeOverElementSizeElements) {
    // The number of elements is not stored: 24 bytes over an element size of 8 gives 3. The null
    // in the middle must neither stop the copy nor be counted as a reference.
    const type_descriptor_t t = store.Type(Cat({{3}, kInterfaceEmbedded}), 24, 0);
    zul::IObject* source[3] = {objects[0], nullptr, objects[2]};
    zul::IObject* copy[3] = {};
    zul::detail::copy_construct(t, copy, source);
    EXPECT_EQ(copy[0], objects[0]);
    EXPECT_EQ(copy[1], nullptr);
    EXPECT_EQ(copy[2], objects[2]);
    EXPECT_EQ(Refs(0), 2u);
    EXPECT_EQ(Refs(2), 2u);
    zul::detail::destroy(t, copy);
    EXPECT_EQ(Refs(0), 1u);
    EXPECT_EQ(Refs(2), 1u);
}

TEST_F(InterfaceTypes, FixedArrayOfTrivialElementsIsFilledWith0xDEOnDestroy) {
    // The array has flags of 0 and goes through the interpreter, while its elements are plain
    // integers. The fill therefore has to come from the element type, for 12 / 4 = 3 elements.
    const type_descriptor_t t = store.Type(Cat({{3}, kInt32Embedded}), 12, 0);
    const std::int32_t source[3] = {1, 2, 3};
    std::int32_t copy[3] = {};
    zul::detail::copy_construct(t, copy, source);
    EXPECT_EQ(copy[2], 3);
    zul::detail::destroy(t, copy);
    for (auto v : copy) EXPECT_EQ(static_cast<std::uint32_t>(v), 0xdededede);
}

// The flag byte stands directly behind the value, at an offset equal to the value's size. The
// descriptor's size has to leave room for it.
struct OptionalRef {
    zul::IObject* value;
    std::uint8_t engaged;
};

TEST_F(InterfaceTypes, OptionalCopiesItsValueOnlyWhenEngaged) {
    const type_descriptor_t t = store.Type(Cat({{8}, kInterfaceEmbedded}), sizeof(OptionalRef), 0);
    const OptionalRef engaged{objects[0], 1};
    // The 7 is there to be overwritten: the copy has to set the flag itself and cannot rely on
    // zeroed memory.
    OptionalRef copy{nullptr, 7};
    zul::detail::copy_construct(t, &copy, &engaged);
    EXPECT_EQ(copy.value, objects[0]);
    EXPECT_EQ(copy.engaged, 1);
    EXPECT_EQ(Refs(0), 2u);
    zul::detail::destroy(t, &copy);
    EXPECT_EQ(Refs(0), 1u);
    EXPECT_EQ(copy.engaged, 1);  // the flag is left as it is

    // The value slot holds a real pointer although the flag is 0. Copying it would raise the count
    // of objects[1], and reading it at all would be wrong for a slot that holds no value.
    const OptionalRef disengaged{objects[1], 0};
    OptionalRef other{nullptr, 9};
    zul::detail::copy_construct(t, &other, &disengaged);
    EXPECT_EQ(other.engaged, 0);
    EXPECT_EQ(other.value, nullptr);
    zul::detail::destroy(t, &other);
    EXPECT_EQ(Refs(1), 1u);
}

TEST_F(InterfaceTypes, ReferenceResolvesThroughTheTableWithTheEntrysOwnTable) {
    // The referenced type is a record whose field refers on through the entry's own table.
    const Bytes leafBlob = Cat({Varint(static_cast<std::uint32_t>(kInterfaceEmbedded.size())), kInterfaceEmbedded});
    // What an entry points to starts with the length of the embedded type, which bounds the
    // reading in the same way as the type length of a field.
    const std::uint8_t* leaf = store.Keep(leafBlob);
    zul::detail::reference_entry_t leafEntry{leaf, nullptr};
    // The leaf sits at index 1, while the outer table has a single entry. Looking up the field's
    // reference in the outer table would read past its end, so the test depends on switching
    // tables.
    const void* innerTable[2] = {nullptr, &leafEntry};

    // A 16-byte record whose only field, at offset 8, is a reference to index 1. The first 8 bytes
    // belong to no field.
    const Bytes record = Embedded(0, 16, Cat({{4, 0}, FieldList({Field("p", 8, Embedded(0, 8, {0, 1}))})}));
    const std::uint8_t* recordBlob = store.Keep(Cat({Varint(static_cast<std::uint32_t>(record.size())), record}));
    zul::detail::reference_entry_t recordEntry{recordBlob, innerTable};
    const void* outerTable[1] = {&recordEntry};

    const type_descriptor_t t = store.Type({0, 0}, 16, 0, outerTable);
    zul::IObject* source[2] = {objects[1], objects[0]};
    // The first slot is preset to a third object, so copying the record as plain bytes would be
    // noticed.
    zul::IObject* copy[2] = {objects[2], nullptr};
    zul::detail::copy_construct(t, copy, source);
    EXPECT_EQ(copy[0], objects[2]);  // not a field
    EXPECT_EQ(copy[1], objects[0]);
    EXPECT_EQ(Refs(0), 2u);
    EXPECT_EQ(Refs(1), 1u);
    zul::detail::destroy(t, copy);
    EXPECT_EQ(Refs(0), 1u);
}

// The leading 9 also names a table entry by its index, but the entry has to be an interface
// reference, as the refusals further down show. Here it is, and the usual counting applies.
TEST_F(InterfaceTypes, NamedReferenceToAnInterfaceCountsReferences) {
    const std::uint8_t* blob = store.Keep(Cat({Varint(static_cast<std::uint32_t>(kInterfaceEmbedded.size())), kInterfaceEmbedded}));
    zul::detail::reference_entry_t entry{blob, nullptr};
    const void* table[1] = {&entry};
    const type_descriptor_t t = store.Type({9, 0}, 8, 0, table);
    zul::IObject* source = objects[0];
    zul::IObject* copy = nullptr;
    zul::detail::copy_construct(t, &copy, &source);
    EXPECT_EQ(copy, objects[0]);
    EXPECT_EQ(Refs(0), 2u);
    zul::detail::destroy(t, &copy);
    EXPECT_EQ(Refs(0), 1u);
}

// ---- vectors ----

struct VectorLayout {
    // Three pointers followed by the allocator that owns the storage. Elements lie from begin to
    // end, and end_of_storage gives the size to hand back. The structure has no destructor of its
    // own for the block, so the tests return the source's storage themselves.
    std::uint8_t* begin;
    std::uint8_t* end;
    std::uint8_t* end_of_storage;
    zul::abi_v1_allocator allocator;
};

TEST_F(InterfaceTypes, VectorCopySharesTheAllocatorAndAllocatesExactly) {
    auto* allocator = new Counted();
    const type_descriptor_t t = store.Type(Cat({{7}, kInterfaceEmbedded}), sizeof(VectorLayout), 0);
    {
        // Source: capacity 4, two elements, storage from the host allocator.
        VectorLayout source{nullptr, nullptr, nullptr, zul::abi_v1_allocator(allocator)};
        source.begin = static_cast<std::uint8_t*>(source.allocator.allocate(32, 8));
        zul::IObject* elements[2] = {objects[0], objects[1]};
        std::memcpy(source.begin, elements, sizeof(elements));
        source.end = source.begin + 16;
        source.end_of_storage = source.begin + 32;
        // Taken after the source has its own reference, so the copy's share is exactly one more.
        const std::uint32_t allocatorRefs = allocator->RefCount();

        // The copy is built in raw bytes and ended by destroy alone. As a VectorLayout variable it
        // would be constructed before the copy, and its allocator released a second time at the
        // end of the scope.
        alignas(VectorLayout) std::uint8_t raw[sizeof(VectorLayout)];
        zul::detail::copy_construct(t, raw, &source);
        auto* copy = reinterpret_cast<VectorLayout*>(raw);
        // The copy asks for the 16 bytes in use and not for the source's 32, and its end of
        // storage is its end.
        EXPECT_EQ(allocator->LastAllocBytes(), 16u);
        EXPECT_TRUE(allocator->Owns(copy->begin));
        EXPECT_EQ(copy->end, copy->begin + 16);
        EXPECT_EQ(copy->end_of_storage, copy->begin + 16);
        EXPECT_EQ(copy->allocator.get(), allocator);
        EXPECT_EQ(allocator->RefCount(), allocatorRefs + 1);
        EXPECT_EQ(Raw(copy->begin), objects[0]);
        EXPECT_EQ(Raw(copy->begin + 8), objects[1]);
        EXPECT_EQ(Refs(0), 2u);

        zul::detail::destroy(t, raw);
        EXPECT_EQ(Refs(0), 1u);
        EXPECT_EQ(Refs(1), 1u);
        // The remaining block is the source's own. Destroying the copy returned its storage and
        // its reference to the allocator.
        EXPECT_EQ(allocator->LiveBlocks(), 1u);
        EXPECT_EQ(allocator->RefCount(), allocatorRefs);

        std::memset(source.begin, 0, 16);
        // The size must be the full 32 bytes allocated, not the 16 in use.
        source.allocator.deallocate(source.begin, 32);
    }
    EXPECT_EQ(allocator->ForeignFrees(), 0u);
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
    allocator->Release();
}

// With no elements there is nothing to allocate, so the pointers stay null. Destroying such a copy
// must not try to return a block, nor take the null range for an error.
TEST_F(InterfaceTypes, EmptyVectorCopiesWithoutStorage) {
    const type_descriptor_t t = store.Type(Cat({{7}, kInt32Embedded}), sizeof(VectorLayout), 0);
    const std::int64_t live = platform::heap_control::LiveBlocks();
    VectorLayout source{nullptr, nullptr, nullptr, {}};
    alignas(VectorLayout) std::uint8_t raw[sizeof(VectorLayout)];
    host::ReportRecorder reports;
    zul::detail::copy_construct(t, raw, &source);
    auto* copy = reinterpret_cast<VectorLayout*>(raw);
    EXPECT_EQ(copy->begin, nullptr);
    EXPECT_EQ(copy->end, nullptr);
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live);
    zul::detail::destroy(t, raw);
    EXPECT_EQ(reports.Count(), 0u);
}

// A malformed program may put a field anywhere: a vector or string that would sit at an offset
// its layout cannot take is reported as an unknown type and left alone, never used in place.
TEST_F(InterfaceTypes, AFieldAtAnOffsetItsLayoutCannotTakeIsReportedAndLeftAlone) {
    const Bytes vectorEmbedded = Embedded(0x00, sizeof(VectorLayout), Cat({{7}, kInt32Embedded}));
    const Bytes string8Embedded = Embedded(0x00, 48, {1, 7});
    bool first = true;  // the report is made once per process
    for (const Bytes& embedded : {vectorEmbedded, string8Embedded}) {
        // Offset 3 in an 8-aligned buffer is misaligned for both types. Either would still fit,
        // the string ending at 3 + 48 = 51 of 64 bytes, so it is the alignment alone that has to
        // be refused.
        const type_descriptor_t t = store.Type(Cat({{4, 0x00}, FieldList({Field("v", 3, embedded)})}), 64, 0);
        alignas(8) std::uint8_t source[64] = {};
        alignas(8) std::uint8_t copy[64];
        std::memset(copy, 0x5A, sizeof copy);
        host::ReportRecorder reports;
        zul::detail::copy_construct(t, copy, source);
        for (std::uint8_t b : copy) EXPECT_EQ(b, 0x5A);
        zul::detail::destroy(t, source);
        for (std::uint8_t b : source) EXPECT_EQ(b, 0);
        // The two reports are one from copying and one from destroying.
        EXPECT_EQ(reports.CountOf(kUnknown), first ? 2u : 0u);
        first = false;
    }
}

TEST_F(InterfaceTypes, VectorCopyThatCannotGetStorageThrowsAndKeepsCountsBalanced) {
    auto* allocator = new Counted();
    const type_descriptor_t t = store.Type(Cat({{7}, kInterfaceEmbedded}), sizeof(VectorLayout), 0);
    {
        VectorLayout source{nullptr, nullptr, nullptr, zul::abi_v1_allocator(allocator)};
        source.begin = static_cast<std::uint8_t*>(source.allocator.allocate(8, 8));
        zul::IObject* element = objects[0];
        std::memcpy(source.begin, &element, 8);
        source.end = source.end_of_storage = source.begin + 8;
        const std::uint32_t allocatorRefs = allocator->RefCount();
        // Switched on once the source has its block, so the copy's request for storage is what
        // fails.
        allocator->FailAll(true);
        alignas(VectorLayout) std::uint8_t raw[sizeof(VectorLayout)];
        EXPECT_THROW(zul::detail::copy_construct(t, raw, &source), std::bad_alloc);
        allocator->FailAll(false);
        // The copy may have taken its reference to the allocator before asking for storage and
        // must give it back. The element's count below shows that no element was copied before
        // there was room for it.
        EXPECT_EQ(allocator->RefCount(), allocatorRefs);
        EXPECT_EQ(Refs(0), 1u);
        source.allocator.deallocate(source.begin, 8);
    }
    allocator->Release();
}

// ---- custom types and the order of range operations ----

class CustomTypes : public ::testing::Test {
protected:
    type_descriptor_t Type(std::uint64_t size = 4) { return store.Type({11}, size, 0, table); }

    LoggingOperations operations;
    // The program 11 has no operand that names an entry; the operations are found at index 4 of
    // the table. The cast to the base class matters because the table holds untyped pointers,
    // which can only be turned back into the very type they were made from.
    const void* table[5] = {nullptr, nullptr, nullptr, nullptr,
                            static_cast<zul::detail::custom_type_operations_t*>(&operations)};
    ProgramStore store;
};

TEST_F(CustomTypes, CopyAndDestroyGoToTheTablesOperationsObject) {
    const type_descriptor_t t = Type();
    const int source = 5;
    int copy = 0;
    zul::detail::copy_construct(t, &copy, &source);
    EXPECT_EQ(copy, 5);
    zul::detail::destroy(t, &copy);
    EXPECT_EQ(operations.log, (std::vector<std::string>{"copy 5", "destroy 5"}));
}

// Elements go in the reverse of the order in which they are built, as for a C++ array.
TEST_F(CustomTypes, RangeDestroyRunsFromTheLastElementToTheFirst) {
    const type_descriptor_t t = Type();
    int values[3] = {1, 2, 3};
    zul::detail::destroy_range(t, values, values + 3);
    EXPECT_EQ(operations.log, (std::vector<std::string>{"destroy 3", "destroy 2", "destroy 1"}));
}

TEST_F(CustomTypes, RangeCopyThatThrowsDestroysWhatItBuiltLastFirst) {
    const type_descriptor_t t = Type();
    const int source[4] = {1, 2, 3, 4};
    int copy[4] = {};
    // Copies count from 0, so the third element fails. The first two are built by then and are
    // destroyed last first; the fourth is never tried, and the third, which never existed, must
    // not be destroyed.
    operations.FailCopyNumber(2);
    EXPECT_THROW(zul::detail::copy_construct_range(t, source, source + 4, copy), std::runtime_error);
    EXPECT_EQ(operations.log, (std::vector<std::string>{"copy 1", "copy 2", "destroy 2", "destroy 1"}));
}

// The fields of a record follow the same rule as the elements of a range: the copy of 30 fails,
// then 20 and 10 are destroyed. The record's table has to reach its fields, since each of them
// finds its operations there.
TEST_F(CustomTypes, RecordFieldCopyThatThrowsUndoesTheEarlierFields) {
    const Bytes custom = Embedded(0, 4, {11});
    const Bytes program = Cat({{4, 0}, FieldList({Field("a", 0, custom), Field("b", 4, custom), Field("c", 8, custom)})});
    const type_descriptor_t t = store.Type(program, 12, 0, table);
    const int source[3] = {10, 20, 30};
    int copy[3] = {};
    operations.FailCopyNumber(2);
    EXPECT_THROW(zul::detail::copy_construct(t, copy, source), std::runtime_error);
    EXPECT_EQ(operations.log, (std::vector<std::string>{"copy 10", "copy 20", "destroy 20", "destroy 10"}));
}

TEST_F(CustomTypes, VectorElementCopyThatThrowsReturnsTheStorage) {
    const type_descriptor_t t = store.Type(Cat({{7}, Embedded(0, 4, {11})}), sizeof(VectorLayout), 0, table);
    auto* allocator = new Counted();
    {
        VectorLayout source{nullptr, nullptr, nullptr, zul::abi_v1_allocator(allocator)};
        source.begin = static_cast<std::uint8_t*>(source.allocator.allocate(8, 4));
        const int values[2] = {1, 2};
        std::memcpy(source.begin, values, 8);
        source.end = source.end_of_storage = source.begin + 8;
        // The second element fails after the storage has been obtained and one element built. The
        // element must be destroyed first and the block returned after it, as destroying reads the
        // value in the block.
        operations.FailCopyNumber(1);
        alignas(VectorLayout) std::uint8_t raw[sizeof(VectorLayout)];
        EXPECT_THROW(zul::detail::copy_construct(t, raw, &source), std::runtime_error);
        EXPECT_EQ(operations.log, (std::vector<std::string>{"copy 1", "destroy 1"}));
        EXPECT_EQ(allocator->LiveBlocks(), 1u);  // only the source's block
        source.allocator.deallocate(source.begin, 8);
    }
    allocator->Release();
}

// ---- programs the interpreter refuses ----

struct RefusedCase {
    // Also used as the name of the test instance, so it must be unique and consist of letters and
    // digits.
    const char* name;
    Bytes program;
    // The size the descriptor claims for the value. Several cases differ from a valid type only in
    // this number.
    std::uint64_t size;
    const char* report;  // the text reported by both copying and destroying
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Each case runs as a test of its own with a program that is unknown, does not fit its value or
// ends too early.
class RefusedProgram : public ::testing::TestWithParam<RefusedCase> {};

// The destination of a copy and the value of a destroy are left exactly as they were, and each
// operation reports once.
TEST_P(RefusedProgram, CopyAndDestroyLeaveTheValueUntouched) {
    const RefusedCase& c = GetParam();
    ProgramStore store;
    const type_descriptor_t t = store.Type(c.program, c.size, 0);
    // Eight bytes more than the value needs, so a write that ran beyond the claimed size would
    // show in the comparison as well.
    std::vector<std::uint8_t> source(c.size + 8, 0x11);
    std::vector<std::uint8_t> destination(c.size + 8, 0xab);
    host::ReportRecorder reports;

    zul::detail::copy_construct(t, destination.data(), source.data());
    EXPECT_EQ(destination, std::vector<std::uint8_t>(c.size + 8, 0xab));
    // A repeated refusal must stay silent, which the limit on the number of texts below relies on.
    zul::detail::copy_construct(t, destination.data(), source.data());  // silent the second time
    zul::detail::destroy(t, destination.data());
    EXPECT_EQ(destination, std::vector<std::uint8_t>(c.size + 8, 0xab));
    zul::detail::destroy(t, destination.data());

    const std::vector<std::string> texts = reports.Texts();
    ASSERT_FALSE(texts.empty());
    // The same text must come from copying and destroying, so both have to find the same fault in
    // a program.
    for (const auto& text : texts) EXPECT_EQ(text, c.report);
    // One gate for copying and one for destroying unless the text belongs to the cursor.
    EXPECT_LE(texts.size(), 2u);
}

// The size cases work out as follows: a field at 6 with 4 bytes ends at 10 in a record of 8. An
// offset of 0xfffffffe plus 4 would wrap to 2 in 32 bits and seem to fit. An optional of 8 bytes
// needs a ninth for its flag. An element size of 0 gives no element count, since the size is
// divided by it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedProgram,
    ::testing::Values(
        RefusedCase{"OpaqueNested", Cat({{2}, kInt32Embedded}), 4, kUnknown},
        RefusedCase{"OpaquePair", Cat({{10}, Varint(static_cast<std::uint32_t>(kInt32Embedded.size())), kInt32Embedded,
                                       Varint(static_cast<std::uint32_t>(kInt32Embedded.size())), kInt32Embedded}),
                    8, kUnknown},
        RefusedCase{"GlyphTwelve", {12}, 8, kUnknown},
        RefusedCase{"GlyphMax", {0xff, 1, 2}, 8, kUnknown},
        // Scalars are trivially copyable; without the flags they are not types the interpreter knows.
        RefusedCase{"UnflaggedScalar", {1, 20}, 4, kUnknown},
        RefusedCase{"InvalidBuiltinKind", {1, 10}, 8, kUnknown},
        RefusedCase{"BuiltinKindAbove35", {1, 36}, 8, kUnknown},
        // A nested typed value does not fit a 16-byte value.
        RefusedCase{"NestedValueTooSmall", {1, 32}, 16, kUnknown},
        RefusedCase{"InterfaceTooSmall", kInterfaceProgram, 4, kUnknown},
        RefusedCase{"VectorTooSmall", Cat({{7}, kInt32Embedded}), 24, kUnknown},
        RefusedCase{"ReferenceWithoutTable", {0, 0}, 8, kUnknown},
        RefusedCase{"CustomWithoutTable", {11}, 8, kUnknown},
        RefusedCase{"FieldBeyondRecord", Cat({{4, 0}, FieldList({Field("a", 6, kInt32Embedded)})}), 8, kUnknown},
        RefusedCase{"FieldOffsetWraps",
                    Cat({{4, 0}, FieldList({Field("a", 0xfffffffe, kInt32Embedded)})}), 8, kUnknown},
        RefusedCase{"OptionalWithoutRoomForItsFlag", Cat({{8}, kInterfaceEmbedded}), 8, kUnknown},
        RefusedCase{"ArrayOfEmptyElements", Cat({{3}, Embedded(0, 0, {11})}), 8, kUnknown},
        // Programs that end early.
        RefusedCase{"EmptyProgram", {}, 8, "!empty()"},
        RefusedCase{"BuiltinWithoutKind", {1}, 8, "!empty()"},
        RefusedCase{"RecordWithoutList", {4, 0}, 8, "!empty()"},
        RefusedCase{"ArrayWithoutElementSize", {3, 0}, 8, "!empty()"},
        RefusedCase{"VectorWithoutElementType", {7}, 32, "!empty()"},
        RefusedCase{"ListLongerThanProgram", Cat({{4, 0}, Varint(50), Field("a", 0, kInt32Embedded)}), 8,
                    "current_instruction() <= m_end"},
        RefusedCase{"ReferenceWithoutIndex", {0}, 8, "!empty()"},
        RefusedCase{"OverLongElementSize", {3, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, 8, "false"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(TypeInterpreterRefusals, ProgramLengthWithoutProgramIsReportedAndNotRead) {
    host::ReportRecorder reports;
    // A length of 2 with a null program must be caught before the first byte is read. Copying and
    // destroying share the check and its report, hence one text for two calls.
    const type_descriptor_t t{nullptr, 8, 0, nullptr, 2};
    std::uint64_t value = 0x1234;
    const std::uint64_t source = 0x5678;
    zul::detail::copy_construct(t, &value, &source);
    zul::detail::destroy(t, &value);
    EXPECT_EQ(value, 0x1234u);
    // One place for every range check.
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"m_size == 0 || m_data"});
}

TEST(TypeInterpreterRefusals, TruncatedFieldNameIsNotReadPastTheList) {
    ProgramStore store;
    // The list claims a 5-character name but holds only two bytes of it.
    const Bytes program = Cat({{4, 0}, Varint(3), {5, 'a', 'b'}});
    const type_descriptor_t t = store.Type(program, 8, 0);
    std::uint8_t value[8];
    std::memset(value, 0xab, sizeof(value));
    std::uint8_t source[8] = {};
    zul::detail::copy_construct(t, value, source);
    zul::detail::destroy(t, value);
    for (auto b : value) EXPECT_EQ(b, 0xab);
}

TEST(TypeInterpreterRefusals, SelfReferenceIsRefusedInsteadOfRecursingForever) {
    ProgramStore store;
    // The entry's type is a reference to the same entry.
    const Bytes self = Embedded(0, 8, {0, 0});
    const std::uint8_t* blob = store.Keep(Cat({Varint(static_cast<std::uint32_t>(self.size())), self}));
    zul::detail::reference_entry_t entry{blob, nullptr};
    const void* table[1] = {&entry};
    // Set afterwards because entry and table point to each other. Following the reference leads
    // back to index 0 of the same table, so only a limit in the interpreter can end the search.
    entry.table = table;
    const type_descriptor_t t = store.Type({0, 0}, 8, 0, table);
    host::ReportRecorder reports;
    std::uint8_t value[8];
    std::memset(value, 0xab, sizeof(value));
    const std::uint8_t source[8] = {};
    zul::detail::copy_construct(t, value, source);
    zul::detail::destroy(t, value);
    for (auto b : value) EXPECT_EQ(b, 0xab);
    // One report from copying and one from destroying, not one for each level that was followed.
    EXPECT_EQ(reports.CountOf(kUnknown), 2u);
}

// The entry is found and describes a valid type, an int32, but a named reference accepts only an
// interface. Treating the integer as a pointer would call AddRef on an arbitrary address.
TEST(TypeInterpreterRefusals, NamedReferenceToANonInterfaceIsRefused) {
    ProgramStore store;
    const std::uint8_t* blob = store.Keep(Cat({Varint(static_cast<std::uint32_t>(kInt32Embedded.size())), kInt32Embedded}));
    zul::detail::reference_entry_t entry{blob, nullptr};
    const void* table[1] = {&entry};
    const type_descriptor_t t = store.Type({9, 0}, 8, 0, table);
    host::ReportRecorder reports;
    std::uint64_t value = 0x1234;
    const std::uint64_t source = 0x5678;
    zul::detail::copy_construct(t, &value, &source);
    zul::detail::destroy(t, &value);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(reports.Texts(), (std::vector<std::string>{kUnknown, kUnknown}));
}

TEST(TypeInterpreterRefusals, NamedReferenceWhoseGlyphDoesNotFitAByteReportsIt) {
    ProgramStore store;
    // The referenced program's first varint is 262: it truncates to 6 but is no glyph.
    const Bytes wide = Embedded(0, 8, {0x86, 0x02});
    const std::uint8_t* blob = store.Keep(Cat({Varint(static_cast<std::uint32_t>(wide.size())), wide}));
    zul::detail::reference_entry_t entry{blob, nullptr};
    const void* table[1] = {&entry};
    const type_descriptor_t t = store.Type({9, 0}, 8, 0, table);
    host::ReportRecorder reports;
    auto* object = new Counted();
    zul::IObject* source = object;
    zul::IObject* value = nullptr;
    zul::detail::copy_construct(t, &value, &source);
    EXPECT_EQ(value, nullptr);
    // Neither the slot nor the count has changed, so the object was not taken for an interface by
    // its low byte.
    EXPECT_EQ(object->RefCount(), 1u);
    EXPECT_EQ(reports.CountOf("static_cast<glyth_t>(result) == glyth"), 1u);
    EXPECT_EQ(reports.CountOf(kUnknown), 1u);
    // The test created the object and holds its only reference.
    object->Release();
}

TEST(TypeInterpreterRefusals, RangeOfRefusedElementsReportsOnceAndCopiesNothing) {
    ProgramStore store;
    // The program wraps an int32 in the unsupported type 2. With flags of 0 the integer's own
    // flags cannot rescue it.
    const type_descriptor_t element = store.Type({2, 0x1e, 4, 1, 20}, 4, 0);
    host::ReportRecorder reports;
    const std::int32_t source[3] = {1, 2, 3};
    std::int32_t copy[3] = {9, 9, 9};
    zul::detail::copy_construct_range(element, source, source + 3, copy);
    EXPECT_EQ(copy[0], 9);
    EXPECT_EQ(copy[2], 9);
    // Three elements, one report. The untouched 9s show that the refusal did not fall back to
    // copying bytes.
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{kUnknown});
}

// ---- strings ----

template <class String>
String Make(const char* text, zul::IAllocator* allocator) {
    // Builds the text unit by unit so that one narrow literal serves all three string types; the
    // cast suits ASCII only. With a null allocator the blocks are counted by the process heap, as
    // the test with a record uses it.
    String s{zul::abi_v1_allocator(allocator)};
    for (const char* p = text; *p; ++p) {
        const typename String::value_type unit = static_cast<typename String::value_type>(*p);
        s.append(&unit, 1);
    }
    return s;
}

template <class String>
class StringValues : public ::testing::Test {};

// Pairs a string type with its number in a type program, since a typed test gets only types as
// parameters.
template <class String, std::uint8_t Kind>
struct StringKind {
    using type = String;
    static constexpr std::uint8_t kind = Kind;
};
using StringKinds = ::testing::Types<StringKind<zul::string8_t, 7>, StringKind<zul::string16_t, 8>,
                                     StringKind<zul::string32_t, 9>>;
TYPED_TEST_SUITE(StringValues, StringKinds);

TYPED_TEST(StringValues, TypedValueCopiesTheStringWithTheSourcesAllocator) {
    using String = typename TypeParam::type;
    auto* allocator = new Counted();
    ProgramStore store;
    const type_descriptor_t t = store.Type({1, TypeParam::kind}, sizeof(String), 0);
    {
        const String text = Make<String>("a text longer than any inline buffer", allocator);
        // Counted after the text is built, because appending unit by unit may go through several
        // blocks before the final one.
        const std::size_t blocks = allocator->LiveBlocks();
        // The storage of the typed value does not come from this allocator, only the block of the
        // copied string does, hence one more and not two.
        const typed_value_t v(t, TypeParam::kind, &text);
        const auto* held = static_cast<const String*>(v.storage());
        EXPECT_EQ(v.kind(), TypeParam::kind);
        EXPECT_EQ(held->compare(text), 0);
        EXPECT_NE(held->data(), text.data());
        EXPECT_EQ(held->get_allocator().get(), allocator);
        EXPECT_EQ(allocator->LiveBlocks(), blocks + 1);

        const typed_value_t copy(v);
        EXPECT_EQ(static_cast<const String*>(copy.storage())->compare(text), 0);
        EXPECT_EQ(allocator->LiveBlocks(), blocks + 2);
    }
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
    EXPECT_EQ(allocator->ForeignFrees(), 0u);
    // The string, the value and its copy each held the allocator; the one reference left is the
    // test's own.
    EXPECT_EQ(allocator->RefCount(), 1u);
    allocator->Release();
}

TYPED_TEST(StringValues, RangeCopyWhoseThirdStringFailsDestroysTheFirstTwo) {
    using String = typename TypeParam::type;
    auto* allocator = new Counted();
    ProgramStore store;
    const type_descriptor_t t = store.Type({1, TypeParam::kind}, sizeof(String), 0);
    {
        const String source[3] = {Make<String>("first string on the heap", allocator),
                                  Make<String>("second string on the heap", allocator),
                                  Make<String>("third string on the heap", allocator)};
        const std::size_t blocks = allocator->LiveBlocks();
        // Room for three strings with none constructed. After the failed copy nothing in it is
        // alive, so the test must not destroy anything there.
        alignas(String) std::uint8_t raw[3 * sizeof(String)];
        // Each text is too long for the inline buffer and takes one block per copy, so the third
        // allocation belongs to the third string.
        allocator->FailAllocationNumber(3);
        EXPECT_THROW(zul::detail::copy_construct_range(t, source, source + 3, raw), std::bad_alloc);
        allocator->FailAllocationNumber(0);
        // The two copies that were built have returned their blocks.
        EXPECT_EQ(allocator->LiveBlocks(), blocks);
    }
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
    EXPECT_EQ(allocator->RefCount(), 1u);
    allocator->Release();
}

// A field that needs the interpreter next to one copied as bytes: the name must get its own block
// while the id is merely carried over.
TEST(StringValuesInRecords, RecordOfStringAndIntCopiesAndDestroysEachField) {
    struct Named {
        zul::string8_t name;
        std::int32_t id;
    };
    ProgramStore store;
    const Bytes program = Cat({{4, 0},
                               FieldList({Field("name", offsetof(Named, name), Embedded(0, sizeof(zul::string8_t), {1, 7})),
                                          Field("id", offsetof(Named, id), kInt32Embedded)})});
    const type_descriptor_t t = store.Type(program, sizeof(Named), 0);
    const std::int64_t live = platform::heap_control::LiveBlocks();
    {
        const Named source{Make<zul::string8_t>("a name that needs a heap block", nullptr), 42};
        // The record has no number of its own as a built-in type, so 0 is passed for the kind; the
        // copying follows the descriptor.
        const typed_value_t v(t, 0, &source);
        const auto* copy = static_cast<const Named*>(v.storage());
        EXPECT_EQ(copy->name.compare(source.name), 0);
        EXPECT_EQ(copy->id, 42);
        // source block, value storage, the copied name's block
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 3);
    }
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live);
}

TEST(StringValuesInVectors, VectorOfStringsCopiesDeeplyAndUndoesAFailedCopy) {
    auto* allocator = new Counted();
    ProgramStore store;
    const type_descriptor_t t =
        store.Type(Cat({{7}, Embedded(0, sizeof(zul::string8_t), {1, 7})}), sizeof(VectorLayout), 0);
    {
        VectorLayout source{nullptr, nullptr, nullptr, zul::abi_v1_allocator(allocator)};
        source.begin = static_cast<std::uint8_t*>(source.allocator.allocate(3 * sizeof(zul::string8_t), 8));
        // The end is set before the strings are constructed. They must all be in place before the
        // vector is copied.
        source.end = source.end_of_storage = source.begin + 3 * sizeof(zul::string8_t);
        auto* strings = reinterpret_cast<zul::string8_t*>(source.begin);
        new (strings + 0) zul::string8_t(Make<zul::string8_t>("the first of three heap strings", allocator));
        new (strings + 1) zul::string8_t(Make<zul::string8_t>("the second of three heap strings", allocator));
        // Short enough for the inline buffer, so this string takes no block. That is why a copy of
        // the vector adds three blocks and not four.
        new (strings + 2) zul::string8_t(Make<zul::string8_t>("short", allocator));
        const std::size_t blocks = allocator->LiveBlocks();
        const std::uint32_t refs = allocator->RefCount();

        alignas(VectorLayout) std::uint8_t raw[sizeof(VectorLayout)];
        zul::detail::copy_construct(t, raw, &source);
        auto* copy = reinterpret_cast<VectorLayout*>(raw);
        const auto* copied = reinterpret_cast<const zul::string8_t*>(copy->begin);
        EXPECT_EQ(copied[0].compare(strings[0]), 0);
        EXPECT_EQ(copied[1].compare(strings[1]), 0);
        EXPECT_EQ(copied[2].compare("short"), 0);
        EXPECT_EQ(allocator->LiveBlocks(), blocks + 3);  // storage and two heap strings
        // Ends the strings in the copy before its storage is returned; the bytes in raw can then
        // be used for the next copy.
        zul::detail::destroy(t, raw);
        EXPECT_EQ(allocator->LiveBlocks(), blocks);
        EXPECT_EQ(allocator->RefCount(), refs);

        // Storage, the first string, then the second string's block fails.
        allocator->FailAllocationNumber(3);
        EXPECT_THROW(zul::detail::copy_construct(t, raw, &source), std::bad_alloc);
        allocator->FailAllocationNumber(0);
        // The storage and the first string's block are returned on the way out. The reference
        // counts show that the allocators held by the copied string and the copied vector were
        // released too.
        EXPECT_EQ(allocator->LiveBlocks(), blocks);
        EXPECT_EQ(allocator->RefCount(), refs);

        // The strings were placed into raw storage, so no destructor runs for them by itself. It
        // has to happen before the block they lie in is given back.
        for (int i = 2; i >= 0; --i) strings[i].~basic_string_t();
        source.allocator.deallocate(source.begin, 3 * sizeof(zul::string8_t));
    }
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
    EXPECT_EQ(allocator->ForeignFrees(), 0u);
    EXPECT_EQ(allocator->RefCount(), 1u);
    allocator->Release();
}

}  // namespace
