/*
 * Checks the accessors through which a vector can be counted, indexed, measured, described and
 * resized by code that knows only its address. Each call takes an untyped container or output
 * pointer and answers with a result code, so the tests look at the code, at the output and at the
 * reports that a failed check leaves. Element descriptors come from a static slot for each
 * structure type, and a report is made once per text in the process, so both outlive a single
 * test. The last test takes the route of a real caller, from a schema descriptor through a field
 * record to the accessor.
 */
#include "meta/container_accessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/report_recorder.h"
#include "meta_test_support.h"
#include "schema/schema_table.h"

namespace {

using meta_test::Leaf;
using zul::meta::kContainerAccessor;

// Each string made from this text takes one block from its allocator, which the block counts below
// rely on.
const char16_t kLong[] = u"a text that does not fit the inline buffer";

TEST(ContainerAccessor, CountAndElementAddresses) {
    zul::types::vector_t<std::uint32_t> values;
    // Starts at a value that an empty vector cannot give, so the zero expected below must have
    // been written by the call.
    std::uint32_t count = 99;
    EXPECT_EQ(kContainerAccessor<std::uint32_t>.GetCount(&values, &count), zul::sOk);
    EXPECT_EQ(count, 0u);

    for (std::uint32_t v : {10u, 20u, 30u}) values.push_back(v);
    ASSERT_EQ(kContainerAccessor<std::uint32_t>.GetCount(&values, &count), zul::sOk);
    EXPECT_EQ(count, 3u);

    void* element = nullptr;
    // Index 2 is the last valid one of three. The address is that of the element in the vector's
    // own storage, so growing the vector may invalidate it.
    ASSERT_EQ(kContainerAccessor<std::uint32_t>.GetElement(&values, 2, &element), zul::sOk);
    EXPECT_EQ(element, &values[2]);

    // The count itself is out of range, and the output stays as it was.
    host::ReportRecorder reports;
    // Preset to a real address rather than null, so that even a null written on failure would be
    // noticed.
    void* untouched = &count;
    EXPECT_EQ(kContainerAccessor<std::uint32_t>.GetElement(&values, 3, &untouched), zul::eInvalidArgument);
    EXPECT_EQ(untouched, &count);
    EXPECT_EQ(reports.CountOf(zul::meta::detail::kElementIndex), 1u);

    std::uint32_t size = 0;
    // Needs no container, since the size follows from the element type alone. It is the step from
    // one element to the next.
    EXPECT_EQ(kContainerAccessor<Leaf>.GetElementSize(&size), zul::sOk);
    EXPECT_EQ(size, sizeof(Leaf));
    EXPECT_EQ(kContainerAccessor<zul::string16_t>.GetElementSize(&size), zul::sOk);
    EXPECT_EQ(size, 48u);
}

TEST(ContainerAccessor, ElementDescriptorOfTypesThatAreNotDescribed) {
    const zul::StructDescriptor* descriptor = &meta_test::kLeaf;  // must be overwritten with null
    EXPECT_EQ(kContainerAccessor<zul::string16_t>.GetElementDescriptor(&descriptor), zul::eNotFound);
    EXPECT_EQ(descriptor, nullptr);
    descriptor = &meta_test::kLeaf;
    // The records in such a vector can each hold another type, so there is no single descriptor to
    // give, although every record has room for its own.
    EXPECT_EQ(kContainerAccessor<zul::any_struct_t>.GetElementDescriptor(&descriptor), zul::eNotFound);
    EXPECT_EQ(descriptor, nullptr);

    // A structure element answers its slot: null before registration, then the descriptor.
    zul::meta::ElementSlot<Leaf>::slot = nullptr;
    // Preset to a third descriptor, different from both possible answers, so that neither null nor
    // the right one can be left over from before.
    descriptor = &meta_test::kRule;
    EXPECT_EQ(kContainerAccessor<Leaf>.GetElementDescriptor(&descriptor), zul::eNotFound);
    EXPECT_EQ(descriptor, nullptr);
    // The slot is static and keeps this value after the test, so the type is left registered.
    zul::meta::ElementSlot<Leaf>::slot = &meta_test::kLeaf;
    EXPECT_EQ(kContainerAccessor<Leaf>.GetElementDescriptor(&descriptor), zul::sOk);
    EXPECT_EQ(descriptor, &meta_test::kLeaf);
}

// Every argument check answers 0x80000046, writes nothing, and reports its text once in the
// process, whichever accessor fails it.
TEST(ContainerAccessor, ArgumentChecksShareOneGatePerText) {
    host::ReportRecorder reports;
    zul::types::vector_t<zul::string16_t> names;
    std::uint32_t count = 7;
    void* element = nullptr;
    const zul::StructDescriptor* descriptor = nullptr;

    // Both functions fail the same check, but through accessors of different element types. They
    // are lambdas without captures, stored as plain function pointers, so the test's variables
    // have to be passed in as arguments.
    struct Case {
        const char* text;
        zul::result_t (*call)(void* names, std::uint32_t* count, void** element, const zul::StructDescriptor** d);
        zul::result_t (*other)(void* names, std::uint32_t* count, void** element, const zul::StructDescriptor** d);
    };
    const Case cases[] = {
        {zul::meta::detail::kResizeNullContainer,
         [](void*, std::uint32_t*, void**, const zul::StructDescriptor**) {
             return kContainerAccessor<zul::string16_t>.Resize(nullptr, 3);
         },
         [](void*, std::uint32_t*, void**, const zul::StructDescriptor**) {
             return kContainerAccessor<Leaf>.Resize(nullptr, 1);
         }},
        {zul::meta::detail::kCountNullContainer,
         [](void*, std::uint32_t* c, void**, const zul::StructDescriptor**) {
             return kContainerAccessor<zul::string16_t>.GetCount(nullptr, c);
         },
         [](void*, std::uint32_t* c, void**, const zul::StructDescriptor**) {
             return kContainerAccessor<std::uint8_t>.GetCount(nullptr, c);
         }},
        {zul::meta::detail::kCountNullOutput,
         [](void* n, std::uint32_t*, void**, const zul::StructDescriptor**) {
             return kContainerAccessor<zul::string16_t>.GetCount(n, nullptr);
         },
         [](void* n, std::uint32_t*, void**, const zul::StructDescriptor**) {
             // The vector really holds another string type. This works only because the null
             // output is refused before the container is read.
             return kContainerAccessor<zul::string8_t>.GetCount(n, nullptr);
         }},
        {zul::meta::detail::kElementNullContainer,
         [](void*, std::uint32_t*, void** e, const zul::StructDescriptor**) {
             return kContainerAccessor<zul::string16_t>.GetElement(nullptr, 0, e);
         },
         [](void*, std::uint32_t*, void** e, const zul::StructDescriptor**) {
             return kContainerAccessor<std::uint32_t>.GetElement(nullptr, 0, e);
         }},
        {zul::meta::detail::kElementNullOutput,
         [](void* n, std::uint32_t*, void**, const zul::StructDescriptor**) {
             // The vector is empty, so index 0 is out of range as well. The expected text
             // therefore also fixes the order of the checks: the output pointer comes before the
             // index.
             return kContainerAccessor<zul::string16_t>.GetElement(n, 0, nullptr);
         },
         [](void* n, std::uint32_t*, void**, const zul::StructDescriptor**) {
             // Here too the container is not a vector of this element type, so the check must fail
             // before any element is reached.
             return kContainerAccessor<Leaf>.GetElement(n, 0, nullptr);
         }},
        {zul::meta::detail::kDescriptorNullOutput,
         [](void*, std::uint32_t*, void**, const zul::StructDescriptor**) {
             return kContainerAccessor<zul::string16_t>.GetElementDescriptor(nullptr);
         },
         [](void*, std::uint32_t*, void**, const zul::StructDescriptor**) {
             return kContainerAccessor<Leaf>.GetElementDescriptor(nullptr);
         }},
        {zul::meta::detail::kSizeNullOutput,
         [](void*, std::uint32_t*, void**, const zul::StructDescriptor**) {
             return kContainerAccessor<zul::string16_t>.GetElementSize(nullptr);
         },
         [](void*, std::uint32_t*, void**, const zul::StructDescriptor**) {
             return kContainerAccessor<zul::any_struct_t>.GetElementSize(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Two calls through one accessor and one through another give three failures for each text
        // but a single report, which shows that the gate belongs to the text and not to the
        // accessor.
        EXPECT_EQ(c.call(&names, &count, &element, &descriptor), zul::eInvalidArgument);
        EXPECT_EQ(c.call(&names, &count, &element, &descriptor), zul::eInvalidArgument);
        EXPECT_EQ(c.other(&names, &count, &element, &descriptor), zul::eInvalidArgument);
        EXPECT_EQ(reports.CountOf(c.text), 1u);
    }
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(names.size(), 0u);
    // Seven cases with three failures each make 21 failures and seven reports; any further text
    // would raise the total.
    EXPECT_EQ(reports.Count(), std::size(cases));
}

TEST(ContainerAccessor, ResizeBuildsDefaultsAndDestroysOnlyTheTail) {
    auto allocator = host::MakeRef<host::CountingAllocator>();
    zul::types::vector_t<Leaf> leaves;
    ASSERT_EQ(kContainerAccessor<Leaf>.Resize(&leaves, 2), zul::sOk);
    ASSERT_EQ(leaves.size(), 2u);
    for (const Leaf& leaf : leaves) {
        EXPECT_EQ(leaf.number, 0u);
        EXPECT_TRUE(leaf.flag);  // the type's own default, not zero
        EXPECT_TRUE(leaf.text.empty());
    }
    // Only the texts use the counting allocator. The vector's own storage comes from elsewhere and
    // does not show in the block counts.
    leaves[0].text = zul::string16_t(kLong, zul::abi_v1_allocator(allocator.get()));
    leaves[1].text = zul::string16_t(kLong, zul::abi_v1_allocator(allocator.get()));
    const std::size_t blocks = allocator->LiveBlocks();
    // Kept to show that shrinking neither moves the remaining elements nor gives up capacity, so
    // the address of the first element stays good.
    const void* storage = leaves.data();
    const auto capacity = leaves.capacity();

    ASSERT_EQ(kContainerAccessor<Leaf>.Resize(&leaves, 2), zul::sOk);  // the same count: nothing happens
    EXPECT_EQ(allocator->LiveBlocks(), blocks);

    ASSERT_EQ(kContainerAccessor<Leaf>.Resize(&leaves, 1), zul::sOk);
    EXPECT_EQ(leaves.size(), 1u);
    EXPECT_EQ(allocator->LiveBlocks(), blocks - 1);  // only the second element's text went
    EXPECT_EQ(leaves.data(), storage);
    EXPECT_EQ(leaves.capacity(), capacity);
    EXPECT_EQ(meta_test::Text(leaves[0].text), std::u16string(kLong));
}

TEST(ContainerAccessor, FailedGrowthKeepsTheContents) {
    auto allocator = host::MakeRef<host::CountingAllocator>();
    // Here the vector itself uses the counting allocator, so its growth can be made to fail.
    zul::types::vector_t<zul::string16_t> names{zul::abi_v1_allocator(allocator.get())};
    names.push_back(zul::string16_t(u"one"));
    names.push_back(zul::string16_t(u"two"));
    const void* storage = names.data();
    const auto capacity = names.capacity();
    allocator->FailAll(true);
    // A thousand elements are beyond the present capacity, so new storage is needed before
    // anything can change. The failure must come out as a result code, with the old storage still
    // in place.
    EXPECT_EQ(kContainerAccessor<zul::string16_t>.Resize(&names, 1000), zul::eOutOfMemory);
    allocator->FailAll(false);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names.data(), storage);
    EXPECT_EQ(names.capacity(), capacity);
    EXPECT_EQ(meta_test::Text(names[1]), u"two");
}

TEST(ContainerAccessor, ShrinkingAnyStructuresDestroysWhatTheyHold) {
    auto allocator = host::MakeRef<host::CountingAllocator>();
    zul::types::vector_t<zul::any_struct_t> held;
    // New elements are default records: they hold no object and no descriptor until something is
    // created in them.
    ASSERT_EQ(kContainerAccessor<zul::any_struct_t>.Resize(&held, 2), zul::sOk);
    EXPECT_TRUE(held[0].empty());
    EXPECT_EQ(held[0].descriptor(), nullptr);
    held[1].create(&meta_test::kLeaf, allocator.get());
    // The Leaf object is the first counted block and this text the second. Destroying the record
    // must free both, and the text first, as it lies inside the object.
    static_cast<Leaf*>(held[1].get())->text = zul::string16_t(kLong, zul::abi_v1_allocator(allocator.get()));
    EXPECT_EQ(allocator->LiveBlocks(), 2u);

    void* element = nullptr;
    ASSERT_EQ(kContainerAccessor<zul::any_struct_t>.GetElement(&held, 1, &element), zul::sOk);
    EXPECT_EQ(element, &held[1]);  // the record, not the object it holds

    // Also gives back the two references held by the record and by its text, leaving just the
    // test's own.
    ASSERT_EQ(kContainerAccessor<zul::any_struct_t>.Resize(&held, 0), zul::sOk);
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
    EXPECT_EQ(allocator->RefCount(), 1u);
}

// The schema's own accessors, reached through its descriptors: a field record of a vector of
// FileAv::ScanObject points at the accessor, whose new elements follow symbolic links.
TEST(ContainerAccessor, SchemaScanObjectDefaults) {
    const auto& table = pex_settings_compatibility::SchemaTable();
    const pex_settings_compatibility::schema_table::Entry* scanObject = nullptr;
    const pex_settings_compatibility::schema_table::Entry* holder = nullptr;
    for (std::size_t i = 0; i < table.count; ++i) {
        if (table.entries[i].serid == 0xb4b6faf0) scanObject = &table.entries[i];
        if (table.entries[i].serid == 0x7e7b2eff) holder = &table.entries[i];
    }
    // Skipping also ends the test here, so the pointers used below are not null.
    if (scanObject == nullptr || holder == nullptr) GTEST_SKIP() << "the anti-malware area is not in the schema yet";

    const zul::FieldDescriptor& value = holder->descriptor->fields[0];
    // For a vector field the record names the type of the elements, not of the container; the
    // accessor is what marks it as a vector.
    ASSERT_EQ(value.type, 0xb4b6faf0u);
    const zul::ContainerAccessor* accessor = value.containerAccessor();
    ASSERT_NE(accessor, nullptr);
    const zul::StructDescriptor* element = nullptr;
    ASSERT_EQ(accessor->GetElementDescriptor(&element), zul::sOk);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->Serid(), 0xb4b6faf0u);
    std::uint32_t size = 0;
    ASSERT_EQ(accessor->GetElementSize(&size), zul::sOk);
    // The accessor's step and the described size must agree, or the field offsets used below would
    // miss in every element after the first.
    EXPECT_EQ(size, element->size);

    const zul::FieldDescriptor* follow = nullptr;
    // The field array has no count and ends with a record of type 0. A name may be null, so it is
    // tested before a string is made from it.
    for (const zul::FieldDescriptor* f = element->fields; f->type != 0; ++f)
        if (f->name && std::string(f->name) == "followSymLinks") follow = f;
    ASSERT_NE(follow, nullptr);

    auto allocator = host::MakeRef<host::CountingAllocator>();
    zul::any_struct_t object(holder->descriptor, allocator.get());
    // The holder's type is known only through its descriptor, so the vector is found by adding the
    // field's byte offset to the start of the object.
    void* vector = static_cast<char*>(object.get()) + value.offset;
    // Growing from nothing makes both elements by default construction, so the flag found below
    // comes from the element type itself and not from zeroed memory.
    ASSERT_EQ(accessor->Resize(vector, 2), zul::sOk);
    for (std::uint32_t i = 0; i < 2; ++i) {
        void* item = nullptr;
        ASSERT_EQ(accessor->GetElement(vector, i, &item), zul::sOk);
        // followSymLinks is a PolicyValue<bool>: its value is the first byte.
        EXPECT_EQ(*(static_cast<const unsigned char*>(item) + follow->offset), 1u) << "element " << i;
    }
}

}  // namespace
