// The object operations and layouts on the test schema's structures: bases, empty structures,
// type-erased members, defaults that allocate, and the allocators that copies use.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

#include "host/counting_allocator.h"
#include "schema/gen/fixture.h"
#include "meta/object_operations.h"
#include "schema_test_support.h"

namespace psc = pex_settings_compatibility;
namespace fx = pex_settings_compatibility::SchemaFixture;

namespace {

using schema_test::DescriptorOf;
using schema_test::OpsOf;
using schema_test::Text;

// C++ gives even a structure without members a size of at least one byte, so the descriptor must
// say 1 and not 0. With no fields, the end record comes first, and a reader that loops until IsEnd
// does nothing. Move and Copy must still accept such objects.
TEST(SchemaLayout, EmptyStructuresHaveSizeOneAndOnlyTheEndRecord) {
    EXPECT_EQ(DescriptorOf<fx::Empty>().size, 1u);
    EXPECT_TRUE(DescriptorOf<fx::Empty>().fields[0].IsEnd());
    fx::Empty a, b;
    EXPECT_TRUE(OpsOf<fx::Empty>().Move(&a, &b));
    OpsOf<fx::Empty>().Copy(&a, &b);
}

TEST(SchemaLayout, AnEmptyBaseTakesNoRoom) {
    const zul::FieldDescriptor* f = DescriptorOf<fx::OnEmpty>().fields;
    // The base is listed as the first record, ahead of the own members, and is recognised by its
    // flags. Its type is the base's identifier, so own fields start at index 1.
    EXPECT_EQ(f[0].flags, zul::field_flags::KindBase);
    EXPECT_EQ(f[0].type, fx::Empty::eIID);
    EXPECT_STREQ(f[1].name, "count");
    // Offset 0 is shared with the empty base. If the base took up its one byte, count would be
    // pushed to offset 4 by alignment and the structure would grow to 8.
    EXPECT_EQ(f[1].offset, 0u);
    EXPECT_EQ(sizeof(fx::OnEmpty), 4u);
}

TEST(SchemaLayout, DerivedMembersStartWhereTheBasesSizeEnds) {
    // The base ends in three bytes of padding; the first own member must not move into them,
    // or a reader that handles the base by its size would overwrite it.
    EXPECT_EQ(sizeof(fx::Padded), 8u);
    fx::AfterPadding object;
    // The distance is measured on a real object because offsetof is only conditionally supported
    // for a class that has data members in both itself and its base.
    EXPECT_EQ(reinterpret_cast<const char*>(&object.extra) - reinterpret_cast<const char*>(&object), 8);
    const zul::FieldDescriptor* f = DescriptorOf<fx::AfterPadding>().fields;
    EXPECT_EQ(f[0].typeExtension()->size, 8u);
    // The descriptor has to agree with the compiler's layout measured above: extra lies at 8,
    // directly behind the base's 8 bytes, the next member at 10, and the whole structure takes 12.
    EXPECT_EQ(f[1].offset, 8u);
    EXPECT_EQ(f[2].offset, 10u);
    EXPECT_EQ(DescriptorOf<fx::AfterPadding>().size, 12u);
}

TEST(SchemaLayout, AStructureWithoutOwnFieldsListsOnlyItsBase) {
    const zul::FieldDescriptor* f = DescriptorOf<fx::NoOwnFields>().fields;
    EXPECT_EQ(f[0].flags, zul::field_flags::KindBase);
    // A base record has no name, so code that looks up fields by key must allow for a null name
    // before comparing text.
    EXPECT_EQ(f[0].name, nullptr);
    // The record points to the extension object that belongs to the base's own traits, which is
    // how a reader gets from the derived structure to the base's fields and size.
    EXPECT_EQ(f[0].extension, &psc::SchemaTraits<fx::Padded>::kBaseExtension);
    EXPECT_TRUE(f[1].IsEnd());
    EXPECT_EQ(DescriptorOf<fx::NoOwnFields>().size, sizeof(fx::Padded));
}

TEST(SchemaLayout, HostRootIsDescribedButItsSlotStaysEmpty) {
    EXPECT_TRUE(psc::SchemaTraits<fx::Settings>::kHostRoot);
    EXPECT_EQ(psc::SchemaTraits<fx::Settings>::slot, nullptr);
    // Here the scopes are joined by double underscores, unlike the PolicyValue instances, whose
    // names contain "::". The text is compared as it stands, so the two forms are not
    // interchangeable.
    EXPECT_STREQ(DescriptorOf<fx::Settings>().name, "pex_settings_compatibility__SchemaFixture__Settings");
    EXPECT_EQ(DescriptorOf<fx::Settings>().Serid(), 0x7e57000bu);
    // Nested structures of the root are the library's and registered.
    EXPECT_EQ(psc::SchemaTraits<fx::Rules>::slot, &DescriptorOf<fx::Rules>());
}

TEST(SchemaDefaults, VectorDefaultsHoldTheirElementsInOrder) {
    host::CountingAllocator allocator;
    // A null source asks for the schema's defaults, and the object's own block comes from the
    // allocator passed in. The result is untyped and belongs to the caller, who ends it with
    // Destroy and then Free.
    auto* rules = static_cast<fx::Rules*>(OpsOf<fx::Rules>().Create(nullptr, &allocator));
    ASSERT_NE(rules, nullptr);
    // The size is asserted before the elements are read, since data()[0] and data()[1] exist only
    // if both default rules were built.
    ASSERT_EQ(rules->rules.value.size(), 2u);
    const fx::Rule& first = rules->rules.value.data()[0];
    const fx::Rule& second = rules->rules.value.data()[1];
    EXPECT_TRUE(first.enable);
    EXPECT_EQ(Text(first.ruleName), u"Application popup detection");
    EXPECT_EQ(Text(first.logName), "System");
    ASSERT_EQ(first.eventIds.size(), 1u);
    EXPECT_EQ(first.eventIds.data()[0], 26u);
    EXPECT_FALSE(second.enable);
    ASSERT_EQ(second.eventIds.size(), 2u);
    EXPECT_EQ(second.eventIds.data()[0], 4698u);
    EXPECT_EQ(second.eventIds.data()[1], 602u);
    EXPECT_FALSE(rules->rules.mandatory);
    EXPECT_FALSE(rules->rules.locked);
    // A structure default names some fields; the others keep the element type's own defaults.
    EXPECT_EQ(Text(rules->first.name), u"named");
    EXPECT_EQ(rules->first.port, 8081u);
    EXPECT_TRUE(rules->first.followed);
    // Destroy ends the object's life but does not return its block, so Free has to follow. The
    // order matters: members release what they own in Destroy, and after Free they could no longer
    // be reached. Only after both can the count be zero.
    OpsOf<fx::Rules>().Destroy(rules);
    allocator.Free(rules);
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
}

TEST(SchemaCopies, ConstructWithASourceUsesTheSourcesAllocators) {
    auto a = host::MakeRef<host::CountingAllocator>();
    auto b = host::MakeRef<host::CountingAllocator>();
    fx::Item source;
    // The text has 31 characters and a string16_t holds 7 inline, so it must take a block from a.
    // A short name would stay inside the object and the counts below would show nothing.
    source.name = zul::string16_t(u"a name that needs its own block", zul::abi_v1_allocator(a.get()));
    // Counted after the source is complete, so the one extra block expected below can only be the
    // copy's string.
    const std::size_t before = a->LiveBlocks();
    // The object itself comes from b, its string from the source string's allocator a.
    auto* copy = static_cast<fx::Item*>(OpsOf<fx::Item>().Create(&source, b.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(b->LiveBlocks(), 1u);
    EXPECT_EQ(a->LiveBlocks(), before + 1);
    EXPECT_EQ(copy->name.get_allocator().get(), a.get());
    source = fx::Item{};  // the source goes; the copy keeps its own text
    EXPECT_EQ(Text(copy->name), u"a name that needs its own block");
    // The two allocators are emptied by different steps: Destroy gives the string's block back to
    // a, and Free returns the object's block to b. For a to reach zero, the source must have
    // dropped its name as well, which the assignment above takes care of.
    OpsOf<fx::Item>().Destroy(copy);
    b->Free(copy);
    EXPECT_EQ(a->LiveBlocks(), 0u);
    EXPECT_EQ(b->LiveBlocks(), 0u);
}

TEST(SchemaCopies, TypeErasedMembersAreCopiedDeeplyAndKeptOnSelfCopy) {
    auto allocator = host::MakeRef<host::CountingAllocator>();
    using Held = fx::Item;
    fx::Everything source;
    source.erased.create(&DescriptorOf<Held>(), allocator.get());
    // 77 differs from the default port 443, so finding it in the copy proves that the held
    // object's contents were copied and not just a new default object created.
    source.erased.as<Held>().port = 77;
    fx::Everything copy;
    OpsOf<fx::Everything>().Copy(&source, &copy);
    ASSERT_FALSE(copy.erased.empty());
    EXPECT_NE(copy.erased.get(), source.erased.get()) << "a fresh object";
    EXPECT_EQ(copy.erased.descriptor(), source.erased.descriptor());
    // The copied object is made with the allocator of the source's held object, the same rule that
    // strings follow; Copy itself is given no allocator.
    EXPECT_EQ(copy.erased.allocator(), allocator.get());
    EXPECT_EQ(copy.erased.as<Held>().port, 77u);

    void* held = copy.erased.get();
    // Source and destination are the same object here. A copy that first cleared its destination
    // would destroy the very object it is about to read, so the held pointer must come out
    // unchanged.
    OpsOf<fx::Everything>().Copy(&copy, &copy);
    EXPECT_EQ(copy.erased.get(), held) << "copying onto itself keeps the object";

    // Moving hands the object over and leaves the source empty.
    fx::Everything target;
    // The target ends up with the same address that copy held, so nothing is cloned, and the
    // emptied source no longer owns the object. Two owners would destroy it twice.
    EXPECT_TRUE(OpsOf<fx::Everything>().Move(&copy, &target));
    EXPECT_EQ(target.erased.get(), held);
    EXPECT_TRUE(copy.erased.empty());
}

TEST(SchemaCopies, MoveEmptiesTheSourcesContainersAndMoveOntoItselfKeepsThem) {
    fx::Everything source;
    source.items.push_back(fx::Item{});
    source.pvItems.value.push_back(fx::Item{});
    // The flag is set so that the test also sees whether Move carries the members next to the
    // value, not only the containers.
    source.pvItems.locked = true;
    fx::Everything target;
    EXPECT_TRUE(OpsOf<fx::Everything>().Move(&source, &target));
    EXPECT_EQ(target.items.size(), 1u);
    EXPECT_EQ(target.pvItems.value.size(), 1u);
    EXPECT_TRUE(target.pvItems.locked);
    EXPECT_TRUE(source.items.empty());
    EXPECT_TRUE(source.pvItems.value.empty());
    EXPECT_EQ(target.numbers.size(), 3u) << "defaults of the source moved along";

    // Moving onto itself must not run the step that empties the source, as that would drop the
    // element just received.
    EXPECT_TRUE(OpsOf<fx::Everything>().Move(&target, &target));
    EXPECT_EQ(target.items.size(), 1u);
}

TEST(SchemaCopies, AFailedVectorCopyLeavesTheDestinationsVector) {
    auto allocator = host::MakeRef<host::CountingAllocator>();
    fx::Everything source;
    // The source's vector is tied to the counting allocator because a copy takes its storage from
    // the source's allocator. Otherwise FailAll would have no effect on the copy below.
    source.items = zul::types::vector_t<fx::Item>(zul::abi_v1_allocator(allocator.get()));
    source.items.push_back(fx::Item{});
    fx::Everything target;
    // The target gets two elements against the source's one, so the size alone tells the old
    // contents from the new.
    target.items.push_back(fx::Item{});
    target.items.push_back(fx::Item{});
    // Failure is switched on only once both objects are built, since building them needs the same
    // allocator, and off again right after the copy.
    allocator->FailAll(true);
    EXPECT_THROW(OpsOf<fx::Everything>().Copy(&source, &target), std::bad_alloc);
    allocator->FailAll(false);
    EXPECT_EQ(target.items.size(), 2u);
}

// Items whose names are long enough to need blocks of their own, all from one allocator.
zul::types::vector_t<fx::Item> ItemsOn(host::CountingAllocator& allocator, std::initializer_list<const char16_t*> names) {
    // The same allocator serves the vector and each string, so every block of the result shows up
    // in one counter and FailAll reaches them all.
    const zul::abi_v1_allocator alloc(&allocator);
    zul::types::vector_t<fx::Item> items(alloc);
    for (const char16_t* name : names) {
        fx::Item item;
        item.name = zul::string16_t(name, alloc);
        item.port = 1;
        // The vector stores its own copy of the item. The copied name keeps the allocator of the
        // string it came from, so it stays on the same counter when the local item goes away at
        // the end of the round.
        items.push_back(item);
    }
    return items;
}

// Copying onto a structure of the same shape and allocator reuses its storage: nothing is
// allocated, the blocks stay, the contents are the source's, longer or shorter.
TEST(SchemaCopies, CopyOntoRoomEnoughReusesTheStorage) {
    auto allocator = host::MakeRef<host::CountingAllocator>();
    const zul::abi_v1_allocator alloc(allocator.get());
    fx::Everything source;
    source.items = ItemsOn(*allocator, {u"first name long enough for a block", u"second"});
    source.numbers = zul::types::vector_t<std::uint32_t>(alloc);
    for (std::uint32_t n : {4u, 5u, 6u, 7u}) source.numbers.push_back(n);
    fx::Everything target;
    // The first name has 34 characters, exactly as many as the source's first name, so its block
    // is just large enough to be reused. The third element has no counterpart in the source and
    // must be dropped.
    target.items = ItemsOn(*allocator, {u"an older name of the same length.!", u"old two", u"third to go"});
    // The vector is created with 8 as its second argument, so the source's four numbers need no
    // larger block.
    target.numbers = zul::types::vector_t<std::uint32_t>(alloc, 8);
    target.numbers.push_back(9);
    const fx::Item* itemsBlock = target.items.data();
    const char16_t* nameBlock = target.items[0].name.data();
    const std::uint32_t* numbersBlock = target.numbers.data();
    // Taken last, after both objects are complete. AllocCount is compared rather than the number
    // of live blocks, because freeing one block and allocating another would leave the live count
    // the same.
    const std::uint64_t allocations = allocator->AllocCount();

    OpsOf<fx::Everything>().Copy(&source, &target);
    EXPECT_EQ(allocator->AllocCount(), allocations);
    EXPECT_EQ(target.items.data(), itemsBlock);
    EXPECT_EQ(target.items[0].name.data(), nameBlock);
    EXPECT_EQ(target.numbers.data(), numbersBlock);
    ASSERT_EQ(target.items.size(), 2u);
    EXPECT_EQ(Text(target.items[0].name), u"first name long enough for a block");
    EXPECT_EQ(Text(target.items[1].name), u"second");
    ASSERT_EQ(target.numbers.size(), 4u);
    EXPECT_EQ(target.numbers[3], 7u);
}

// When any element would need a new block, nothing is assigned in place: a failing copy leaves
// every element of the destination as it was, the ones that had room too.
TEST(SchemaCopies, ACopyThatNeedsStorageIsAllOrNothing) {
    auto allocator = host::MakeRef<host::CountingAllocator>();
    fx::Everything source;
    // The first name would fit in place while the second cannot, as the target's "short" has too
    // little room. Assigning element by element would therefore change the first name to "new"
    // before failing on the second, and that is the case the checks below rule out.
    source.items = ItemsOn(*allocator, {u"new", u"a second name far longer than the one it replaces"});
    fx::Everything target;
    target.items = ItemsOn(*allocator, {u"old one", u"short"});
    allocator->FailAll(true);
    EXPECT_THROW(OpsOf<fx::Everything>().Copy(&source, &target), std::bad_alloc);
    allocator->FailAll(false);
    ASSERT_EQ(target.items.size(), 2u);
    EXPECT_EQ(Text(target.items[0].name), u"old one");
    EXPECT_EQ(Text(target.items[1].name), u"short");
    // More elements than the destination holds need building: also all or nothing.
    source.items = ItemsOn(*allocator, {u"x", u"y", u"z"});
    allocator->FailAll(true);
    EXPECT_THROW(OpsOf<fx::Everything>().Copy(&source, &target), std::bad_alloc);
    allocator->FailAll(false);
    EXPECT_EQ(target.items.size(), 2u);
    // The same copy succeeds once allocation works again, so the failed attempts left a target
    // that can still be used.
    OpsOf<fx::Everything>().Copy(&source, &target);
    ASSERT_EQ(target.items.size(), 3u);
    EXPECT_EQ(Text(target.items[2].name), u"z");
}

TEST(SchemaOperations, TheTableHoldsTheFiveOperationsInSlotOrder) {
    // The host calls through the table, with the operations object as the first argument.
    using Item = fx::Item;
    const zul::ObjectOperations* ops = DescriptorOf<Item>().operations;
    void* const* table;
    // The first word of the operations object is the pointer to its table of functions. It is read
    // as bytes, so the test calls each slot by position, as the host does, and not through the C++
    // declaration. Reordering the operations breaks the host even if all C++ callers still
    // compile.
    std::memcpy(&table, ops, sizeof(table));
    auto construct = reinterpret_cast<void (*)(const void*, void*, const void*)>(table[0]);
    auto create = reinterpret_cast<void* (*)(const void*, const void*, zul::IAllocator*)>(table[1]);
    auto destroy = reinterpret_cast<void (*)(const void*, void*)>(table[2]);
    auto copy = reinterpret_cast<void (*)(const void*, const void*, void*)>(table[3]);
    auto move = reinterpret_cast<bool (*)(const void*, void*, void*)>(table[4]);

    host::CountingAllocator allocator;
    // This is raw, suitably aligned memory with no object in it until construct runs. That
    // separates slot 0, which builds in place, from slot 1, which allocates as well.
    alignas(Item) unsigned char storage[sizeof(Item)];
    construct(ops, storage, nullptr);
    auto& built = *reinterpret_cast<Item*>(storage);
    EXPECT_EQ(built.port, 443u);
    // The port is set to a new value before each call, 1 for create, 2 for copy and 3 for move, so
    // each result can only come from the slot just called.
    built.port = 1;
    auto* created = static_cast<Item*>(create(ops, storage, &allocator));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->port, 1u);
    built.port = 2;
    copy(ops, storage, created);
    EXPECT_EQ(created->port, 2u);
    built.port = 3;
    EXPECT_TRUE(move(ops, storage, created));
    EXPECT_EQ(created->port, 3u);
    destroy(ops, created);
    allocator.Free(created);
    // The object on the stack needs destroy but no Free, as its memory never came from the
    // allocator; the created one above needs both.
    destroy(ops, storage);
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
}

}  // namespace
