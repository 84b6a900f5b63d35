// Any-pointers over the schema's descriptors: ownership, copies with and without an allocator,
// moves, resets and typed access; every block and allocator reference must balance.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "host/counting_allocator.h"
#include "host/report_recorder.h"
#include "schema/gen/schema/basic.h"
#include "meta/any_ptr.h"
#include "../support/raw_bytes.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "zul/exceptions.h"
#include "zul/exceptions_detail.h"
#include "zul/types/vector.h"

namespace psc = pex_settings_compatibility;

namespace {

using Text = psc::PolicyValue<zul::string16_t>;
using Number = psc::PolicyValue<std::uint32_t>;

// Gives the address of the one static descriptor of the type, so tests can compare descriptors by
// pointer.
const zul::StructDescriptor* TextDescriptor() { return &psc::SchemaTraits<Text>::descriptor; }
const zul::StructDescriptor* NumberDescriptor() { return &psc::SchemaTraits<Number>::descriptor; }

// The length matters: the text must take a block from the allocator, or the block and reference
// counts expected below would not come out.
constexpr char16_t kLong[] = u"a value that needs a block of its own";

// Two allocators let a test tell whose memory an operation used. The fixture holds one reference
// to each, so a count of 1 means that nobody else holds the allocator.
class AnyPtrTest : public ::testing::Test {
protected:
    host::Ref<host::CountingAllocator> a = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::CountingAllocator> b = host::MakeRef<host::CountingAllocator>();

    // Runs after the locals of the test body are destroyed, so each test also checks its
    // destructors: no block left, no reference beyond the fixture's own, and no block handed back
    // to an allocator that did not make it.
    void TearDown() override {
        EXPECT_EQ(a->LiveBlocks(), 0u);
        EXPECT_EQ(b->LiveBlocks(), 0u);
        EXPECT_EQ(a->RefCount(), 1u);
        EXPECT_EQ(b->RefCount(), 1u);
        EXPECT_EQ(a->ForeignFrees() + b->ForeignFrees(), 0u);
    }

    // A text value with its string on the given allocator, so copies allocate twice.
    zul::any_struct_t MakeText(host::CountingAllocator& allocator) {
        // Costs two blocks and two references on the allocator, one of each for the object and one
        // for its string. The counts in the tests below are sums of these.
        zul::any_struct_t p(TextDescriptor(), &allocator);
        p.as<Text>().value = zul::string16_t(kLong, zul::abi_v1_allocator(&allocator));
        p.as<Text>().locked = true;
        return p;
    }
};

TEST_F(AnyPtrTest, CreationHoldsADefaultObjectAndOneAllocatorReference) {
    {
        zul::any_struct_t p(TextDescriptor(), a.get());
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.descriptor(), TextDescriptor());
        EXPECT_EQ(p.allocator(), a.get());
        EXPECT_EQ(p.GetSerId(), 0xbc6f0338u);
        // The fixture's reference and the pointer's; the empty string has taken none.
        EXPECT_EQ(a->RefCount(), 2u);
        // The block is the bare object: a string of 48 bytes and two flags make 50, rounded up to
        // 56 by the alignment of 8.
        EXPECT_EQ(a->LastAllocBytes(), 56u);
        EXPECT_EQ(p.as<Text>().value.size(), 0u);
        EXPECT_FALSE(p.as<Text>().mandatory);
    }
    EXPECT_EQ(a->FreeCount(), 1u);
}

TEST_F(AnyPtrTest, FailedCreationThrowsAndLeavesThePointerEmpty) {
    a->FailAll(true);
    EXPECT_THROW(zul::any_struct_t(TextDescriptor(), a.get()), std::bad_alloc);
    // The second form fails on a pointer that already exists, which makes its state visible:
    // neither object nor descriptor may be set when the block cannot be had.
    zul::any_struct_t p;
    EXPECT_THROW(p.create(TextDescriptor(), a.get()), std::bad_alloc);
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.descriptor(), nullptr);
    a->FailAll(false);
}

TEST_F(AnyPtrTest, CreationWithoutDescriptorOrAllocatorReportsAndRefuses) {
    host::ReportRecorder recorder;
    // A missing argument ends in the same exception as a lack of memory, so only the reported
    // condition tells the two apart.
    EXPECT_THROW(zul::any_struct_t(nullptr, a.get()), std::bad_alloc);
    EXPECT_THROW(zul::any_struct_t(TextDescriptor(), nullptr), std::bad_alloc);
    EXPECT_EQ(recorder.CountOf("descr != nullptr"), 1u);
    EXPECT_EQ(recorder.CountOf("alloc"), 1u);
}

TEST_F(AnyPtrTest, CreateReplacesThePreviousObject) {
    zul::any_struct_t p = MakeText(*a);
    // The old object lies on one allocator and the new one on the other, so the counts show that
    // each was handled by its own.
    p.create(NumberDescriptor(), b.get());
    EXPECT_EQ(p.GetSerId(), 0xa211699au);
    EXPECT_EQ(a->LiveBlocks(), 0u) << "object and string of the text value are gone";
    EXPECT_EQ(a->RefCount(), 1u);
    EXPECT_EQ(b->RefCount(), 2u);
}

// The target is empty and has no allocator of its own, so the only one to be had is that of the
// source.
TEST_F(AnyPtrTest, CopyWithoutAnAllocatorUsesTheSourcesAllocator) {
    zul::any_struct_t source = MakeText(*a);
    zul::any_struct_t copy;
    copy.copy(source);
    ASSERT_FALSE(copy.empty());
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(copy.descriptor(), source.descriptor());
    EXPECT_EQ(copy.allocator(), a.get());
    EXPECT_EQ(a->RefCount(), 5u) << "the owner's, and one each for both pointers and both strings";
    EXPECT_EQ(std::u16string(copy.as<Text>().value.data()), kLong);
    EXPECT_TRUE(copy.as<Text>().locked);
    // The copy's string is its own.
    EXPECT_NE(copy.as<Text>().value.data(), source.as<Text>().value.data());
}

TEST_F(AnyPtrTest, CopyWithAnAllocatorMakesTheObjectThere) {
    zul::any_struct_t source = MakeText(*a);
    zul::any_struct_t copy = MakeText(*a);
    // Before this call the first allocator has four blocks and five references. The copy's old
    // object and string go, and a new string comes, which gives 4 - 2 + 1 = 3 blocks and 5 - 2 + 1
    // = 4 references.
    copy.copy(source, b.get());
    EXPECT_EQ(copy.allocator(), b.get());
    EXPECT_EQ(b->LiveBlocks(), 1u) << "the object; its string keeps the source string's allocator";
    EXPECT_EQ(a->LiveBlocks(), 3u) << "the source's two blocks and the copy's string";
    EXPECT_EQ(a->RefCount(), 4u) << "the owner's, the source's pointer and string, the copy's string";
    EXPECT_EQ(b->RefCount(), 2u);
}

TEST_F(AnyPtrTest, CopyConstructionAndAssignmentAreDeep) {
    zul::any_struct_t source = MakeText(*a);
    zul::any_struct_t constructed(source);
    zul::any_struct_t assigned;
    assigned = source;
    assigned = assigned;  // onto itself: unchanged
    EXPECT_NE(constructed.get(), source.get());
    EXPECT_NE(assigned.get(), source.get());
    EXPECT_EQ(std::u16string(assigned.as<Text>().value.data()), kLong);
    // Releases the source's object and string, so the copy can be read afterwards only if it
    // shares neither.
    source.reset();
    EXPECT_EQ(std::u16string(constructed.as<Text>().value.data()), kLong);
}

TEST_F(AnyPtrTest, CopyingAnEmptyPointerResetsTheTargetButKeepsItsDescriptorAndAllocator) {
    zul::any_struct_t target = MakeText(*a);
    zul::any_struct_t empty;
    // With nothing to copy no object is made, so the allocator passed in has no use. The target
    // keeps its own reference until it is destroyed.
    target.copy(empty, b.get());
    EXPECT_TRUE(target.empty());
    EXPECT_EQ(target.descriptor(), TextDescriptor());
    EXPECT_EQ(target.allocator(), a.get());
    EXPECT_EQ(a->LiveBlocks(), 0u);
    EXPECT_EQ(b->RefCount(), 1u) << "the given allocator is not kept";
}

TEST_F(AnyPtrTest, CopyWithNoAllocatorAnywhereReportsAndThrows) {
    host::ReportRecorder recorder;
    Number number{5, false, false};
    zul::any_struct_t target = MakeText(*a);
    void* before = target.get();
    // The target has an allocator, but it is not used as a fallback: a bare object brings none,
    // none is given, and the call must refuse before it touches what the target holds.
    EXPECT_THROW(target.assign_copy(&number, NumberDescriptor(), nullptr), std::bad_alloc);
    EXPECT_EQ(target.get(), before);
    EXPECT_EQ(recorder.CountOf(
                  "false && \"Allocator should be specified for make a copy of anyptr_t or anydescrptr_t value\""),
              1u);
}

// The copy has to be complete before the old object is given up. With k = 1 nothing is made; with
// k = 2 the new object exists when its string fails, and its block must be returned, as the
// unchanged block count shows.
TEST_F(AnyPtrTest, AFailedCopyKeepsThePreviousState) {
    zul::any_struct_t source = MakeText(*a);
    zul::any_struct_t target = MakeText(*b);
    void* before = target.get();
    for (std::uint64_t k : {1u, 2u}) {  // the object's block, then the string's block
        SCOPED_TRACE(k);
        const std::size_t live = a->LiveBlocks();
        // The number counts from this call, since the source has already made two allocations
        // here. Zero switches the failure off again.
        a->FailAllocationNumber(k);
        EXPECT_THROW(target.copy(source), std::bad_alloc);
        a->FailAllocationNumber(0);
        EXPECT_EQ(target.get(), before);
        EXPECT_EQ(target.allocator(), b.get());
        EXPECT_EQ(a->LiveBlocks(), live);
    }
}

TEST_F(AnyPtrTest, MoveTakesEverythingAndMoveAssignmentDropsThePreviousObject) {
    zul::any_struct_t source = MakeText(*b);
    void* held = source.get();
    // A move hands over the object, the descriptor and the allocator reference, so the address
    // stays the same, the reference count does not change, and the source is left with none of the
    // three.
    zul::any_struct_t moved(std::move(source));
    EXPECT_EQ(moved.get(), held);
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(source.descriptor(), nullptr);
    EXPECT_EQ(source.allocator(), nullptr);
    EXPECT_EQ(b->RefCount(), 3u) << "the owner's, the pointer's, the string's";

    zul::any_struct_t target = MakeText(*a);
    target = std::move(moved);
    EXPECT_EQ(target.get(), held);
    EXPECT_EQ(target.allocator(), b.get());
    EXPECT_EQ(a->LiveBlocks(), 0u) << "the previous object went through its own allocator";
    EXPECT_EQ(a->RefCount(), 1u);
    EXPECT_TRUE(moved.empty());
}

TEST_F(AnyPtrTest, AnObjectHeldWithoutAllocatorIsNotOwned) {
    Number number{9, true, false};
    // A record as a host hands it over: object and descriptor, no allocator.
    zul::any_struct_t p;
    // The order of the three words is the pointer's own layout: object, descriptor, allocator. A
    // null allocator marks the object as borrowed.
    const void* record[3] = {&number, NumberDescriptor(), nullptr};
    std::memcpy(static_cast<void*>(&p), record, sizeof(record));
    EXPECT_EQ(p.as<Number>().value, 9u);
    // Only forgets the object. Freeing it would be fatal, because it is a local variable of this
    // test.
    p.reset();
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(number.value, 9u);
    EXPECT_EQ(p.descriptor(), NumberDescriptor());
    EXPECT_EQ(a->AllocCount() + b->AllocCount(), 0u);
}

TEST_F(AnyPtrTest, TypedAccessComparesSerids) {
    zul::any_struct_t p(NumberDescriptor(), a.get());
    p.as<Number>().value = 3;
    EXPECT_EQ(p.as<Number>().value, 3u);
    struct Case {
        const char* what;
        zul::any_struct_t* pointer;
        std::uint32_t typeId;
    };
    zul::any_struct_t empty;
    zul::any_struct_t reset(TextDescriptor(), a.get());
    reset.reset();
    // The expected id is the one the pointer reports, not the one asked for. The last case matches
    // the requested type and must still throw, since after a reset there is a descriptor but no
    // object.
    for (const Case& c : {Case{"other type", &p, 0xa211699au}, Case{"empty", &empty, 0u},
                          Case{"reset, descriptor kept", &reset, 0xbc6f0338u}}) {
        SCOPED_TRACE(c.what);
        try {
            (void)c.pointer->as<Text>();
            ADD_FAILURE() << "no exception";
        } catch (const zul::exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Containted serializable doesn`t match the requested one", 0),
                      std::string::npos) << "the full text starts with the source, not the message";
            EXPECT_NE(std::string(e.what()).find("Containted serializable doesn`t match the requested one"),
                      std::string::npos);
            EXPECT_EQ(e.GetLine(), 102);
            EXPECT_STREQ(e.GetFile(), "component\\zul\\include\\component\\zul/util/rtl_impl/anyptr_helpers");
            const auto& properties = e.PeekDetails()->properties;
            const auto typeId = std::find_if(properties.begin(), properties.end(), [](const auto& p) {
                return std::string_view(p.key.c_str()) == "zul.typeid";
            });
            // Asserted because the next line reads through the iterator, which must not be the
            // end.
            ASSERT_NE(typeId, properties.end());
            EXPECT_EQ(typeId->value.as_uint32(), c.typeId);
        }
    }
}

TEST_F(AnyPtrTest, DestructionLeavesTheComplementOfTheAllocatorBehind) {
    // Raw storage lets the destructor be called by hand while the bytes stay in place to be read
    // afterwards.
    alignas(zul::any_struct_t) unsigned char storage[sizeof(zul::any_struct_t)];
    auto* p = ::new (storage) zul::any_struct_t(NumberDescriptor(), a.get());
    p->~anydescrptr_t();
    // Offset 16 is the third word of 8 bytes, after object and descriptor, where the allocator is
    // kept.
    const std::uintptr_t field = test_support::ReadWordAfterLifetime(storage, 16);
    // The cast to the interface comes first because the stored pointer is of that type, and its
    // address may differ from that of the whole object.
    EXPECT_EQ(field, ~reinterpret_cast<std::uintptr_t>(static_cast<zul::IAllocator*>(a.get())));
    EXPECT_EQ(a->RefCount(), 1u);
}

TEST_F(AnyPtrTest, AVectorOfAnyPointersReleasesEveryElement) {
    {
        zul::types::vector_t<zul::any_struct_t> list;
        list.push_back(MakeText(*a));
        list.push_back(MakeText(*b));
        list.push_back(zul::any_struct_t());
        zul::types::vector_t<zul::any_struct_t> copy(list);
        // Each text element holds two references, one for its pointer and one for its string. Two
        // lists make 1 + 2 + 2 = 5, and clearing one list brings the count back to 3.
        EXPECT_EQ(a->RefCount(), 5u);
        EXPECT_EQ(b->RefCount(), 5u);
        EXPECT_NE(copy.data()[0].get(), list.data()[0].get());
        EXPECT_TRUE(copy.data()[2].empty());
        list.clear();
        EXPECT_EQ(a->RefCount(), 3u);
    }
}

}  // namespace
