/*
 * Checks the walk over described structures that tells whether a container holds more elements
 * than a limit, and the views and iterator beneath it. The tests fill a fixture object, wrap it in
 * a view made through the host's locator and compare the answer. The provider's count of
 * descriptor lookups shows how far a walk went, and the locator's reference count shows that views
 * give back what they hold. Failure tests also pin the line number an exception carries, so moving
 * such a check in the library means changing the number here.
 */
#include <gtest/gtest.h>

#include "host/report_recorder.h"
#include "meta/zul_ser_traversal.h"
#include "meta_test_support.h"
#include "zul/exceptions.h"

namespace {

using meta::helpers::ElementIterator;
using meta::helpers::FieldView;
using meta::helpers::HasLargeContainer;
using meta::helpers::MakeStructView;
using meta::helpers::SerObjectRef;
using meta_test::Host;

// The null third member means that no carried object is handed over for MakeStructView to release.
// The view lives until the return, so locator references are back to their old count when the
// caller looks at them.
template <class T>
bool Large(Host& h, T& object, zul::types::serid_t serid, std::uint32_t limit = 500) {
    const auto view = MakeStructView(h.sl(), SerObjectRef{&object, serid, nullptr});
    return HasLargeContainer(view, limit);
}

// Appends to what is already there, so a test that reuses an object has to clear or replace its
// old elements itself.
void Fill(zul::types::vector_t<zul::string16_t>& v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) v.push_back(zul::string16_t(u"x"));
}
void Fill(zul::types::vector_t<std::uint32_t>& v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) v.push_back(static_cast<std::uint32_t>(i));
}

// The limit itself is still allowed: 500 elements pass and 501 do not. Bytes are exempt, so even
// 100000 of them do not count as large.
TEST(HasLargeContainer, ContainerSizesAgainstTheLimit) {
    struct Case {
        const char* name;
        std::size_t names, numbers, bytes;
        bool large;
    };
    const Case cases[] = {
        {"nothing", 0, 0, 0, false},
        {"500 strings", 500, 0, 0, false},
        {"501 strings", 501, 0, 0, true},
        {"501 numbers", 0, 501, 0, true},
        {"a byte vector is no container", 0, 0, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        meta_test::Holder holder;
        Fill(holder.names, c.names);
        Fill(holder.numbers, c.numbers);
        holder.bytes.resize(c.bytes);
        EXPECT_EQ(Large(h, holder, meta_test::kHolderSerid), c.large);
    }
    // With a limit of 0 a single counted element would be enough to answer true.
    Host h;
    meta_test::Empty empty;
    EXPECT_FALSE(Large(h, empty, meta_test::kEmptySerid, 0));
}

TEST(HasLargeContainer, StopsAtTheFirstLargeElement) {
    Host h;
    meta_test::AppControl settings;
    settings.rules.resize(3);
    // Rule 0 has no paths and rule 1 has 600 against a limit of 500, so the answer is known at the
    // second element.
    Fill(settings.rules[1].paths, 600);
    EXPECT_TRUE(Large(h, settings, meta_test::kAppControlSerid));
    // Each element entered looks up its descriptor: the third was never entered.
    EXPECT_EQ(h.provider->FindCount(meta_test::kRuleSerid), 2u);
}

TEST(HasLargeContainer, TooManyStructuresAnswerWithoutEnteringOne) {
    Host h;
    meta_test::AppControl settings;
    settings.rules.resize(501);
    // The list's own size, 501, already decides, so no rule has its descriptor looked up.
    EXPECT_TRUE(Large(h, settings, meta_test::kAppControlSerid));
    EXPECT_EQ(h.provider->FindCount(meta_test::kRuleSerid), 0u);

    // At exactly 500 rules the list passes and each rule must be entered. The last one holds 500
    // paths, also just within the limit, so the walk runs to its end: 500 lookups on top of the 0
    // counted above.
    settings.rules.resize(500);
    Fill(settings.rules[499].paths, 500);
    EXPECT_FALSE(Large(h, settings, meta_test::kAppControlSerid));
    EXPECT_EQ(h.provider->FindCount(meta_test::kRuleSerid), 500u);
}

// The 600 inherited numbers are over the limit and still give false, without a lookup of the base
// descriptor. A true answer therefore speaks only for containers outside the base part.
TEST(HasLargeContainer, BaseEntriesAreNotWalked) {
    Host h;
    meta_test::Derived derived;
    Fill(derived.baseNumbers, 600);
    EXPECT_FALSE(Large(h, derived, meta_test::kDerivedSerid));
    EXPECT_EQ(h.provider->FindCount(meta_test::kBaseSerid), 0u);
}

TEST(HasLargeContainer, WalksIntoHeldAnyStructures) {
    Host h;
    meta_test::Holder holder;
    // The first any-structure stays empty, so the walk has to get past it to reach the large list
    // in the second.
    holder.anys.resize(2);
    holder.anys[1].create(&meta_test::kAppControl, h.allocator.get());
    auto& inner = *static_cast<meta_test::AppControl*>(holder.anys[1].get());
    inner.rules.resize(1);
    Fill(inner.rules[0].paths, 501);
    EXPECT_TRUE(Large(h, holder, meta_test::kHolderSerid));

    // The same for a single any-structure field, which is not an element of a container.
    meta_test::Task task;
    task.settings.create(&meta_test::kAppControl, h.allocator.get());
    Fill(static_cast<meta_test::AppControl*>(task.settings.get())->ids, 501);
    EXPECT_TRUE(Large(h, task, meta_test::kTaskSerid));
    Fill(holder.names, 1);
    // Drops the element with the 501 paths. One name and one empty any-structure remain, which
    // shows that the earlier answer came from the held settings.
    holder.anys.resize(1);
    EXPECT_FALSE(Large(h, holder, meta_test::kHolderSerid));
}

TEST(HasLargeContainer, UnknownNestedSeridFailsOnlyWhenReached) {
    Host h;
    h.provider->FailFind(meta_test::kLeafSerid, 0x80000099);
    meta_test::Holder holder;
    Fill(holder.names, 501);  // found before the nested structure
    EXPECT_TRUE(Large(h, holder, meta_test::kHolderSerid));

    // With the names gone nothing answers early any more, so the walk gets to the nested leaf and
    // its failing lookup.
    holder.names.clear();
    host::ReportRecorder reports;
    try {
        Large(h, holder, meta_test::kHolderSerid);
        FAIL() << "no exception";
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetLine(), 29);
        EXPECT_EQ(e.GetResult(), zul::result_t(0x80000099));
    }
    // Every view of the walk gave its locator reference back.
    EXPECT_EQ(h.locator->RefCount(), 1u);
}

TEST(Traversal, ViewsHoldTheirOwnLocatorReference) {
    Host h;
    meta_test::Holder holder;
    auto carried = host::MakeRef<host::CountingAllocator>();  // any object the caller hands over
    // MakeStructView uses up one reference of the carried object. This adds the one it will
    // release, so the count goes from 2 back to 1 and `carried` stays valid.
    carried->AddRef();
    {
        const auto view = MakeStructView(h.sl(), SerObjectRef{&holder, meta_test::kHolderSerid, carried.get()});
        EXPECT_EQ(carried->RefCount(), 1u);  // released by MakeStructView
        // One reference is the host's own and one the view's; the nested view below adds a third.
        EXPECT_EQ(h.locator->RefCount(), 2u);
        EXPECT_EQ(view.Descriptor(), &meta_test::kHolder);
        EXPECT_EQ(view.FieldCount(), 10u);

        // Fields are picked by their position in kHolderFields, so a change to the order of that
        // table must be followed here and in the other tests that index it.
        const FieldView nested{&view, &meta_test::kHolderFields[7]};
        const auto inner = meta::helpers::GetNestedStruct(nested);
        EXPECT_EQ(inner.Object(), &holder.nested);
        EXPECT_EQ(inner.Descriptor(), &meta_test::kLeaf);
        EXPECT_EQ(h.locator->RefCount(), 3u);

        const FieldView names{&view, &meta_test::kHolderFields[3]};
        const auto none = meta::helpers::GetNestedStruct(names);
        // A field that is no nested structure gives an empty view that still carries the parent's
        // descriptor and field count. Only Empty() tells the two apart.
        EXPECT_TRUE(none.Empty());
        EXPECT_EQ(none.Descriptor(), &meta_test::kHolder);
        EXPECT_EQ(none.FieldCount(), view.FieldCount());
        // A single any-structure has no accessor and counts as empty.
        const FieldView any{&view, &meta_test::kHolderFields[8]};
        EXPECT_EQ(meta::helpers::GetStructContainerSize(any), 0u);
        EXPECT_EQ(meta::helpers::GetContainerFieldSize(names), 0u);
    }
    EXPECT_EQ(h.locator->RefCount(), 1u);
}

TEST(Traversal, ElementIteratorStopsAtTheCount) {
    Host h;
    meta_test::Holder holder;
    holder.leaves.resize(2);
    holder.leaves[1].number = 42;
    const auto view = MakeStructView(h.sl(), SerObjectRef{&holder, meta_test::kHolderSerid, nullptr});
    const FieldView leaves{&view, &meta_test::kHolderFields[6]};
    ASSERT_EQ(meta::helpers::GetStructContainerSize(leaves), 2u);

    // The iterator starts at element 0, stands on the one numbered 42 after one step, and equals
    // the end position 2 after another.
    ElementIterator it(&leaves, 0);
    ++it;
    EXPECT_EQ(static_cast<meta_test::Leaf*>((*it).Object())->number, 42u);
    ++it;
    EXPECT_TRUE(it == ElementIterator(&leaves, 2));

    // At the end position both reading and stepping on throw, each from its own check, and each
    // failure is reported once.
    host::ReportRecorder reports;
    try {
        *it;
        FAIL() << "no exception";
    } catch (const zul::CheckFailedException& e) {
        EXPECT_EQ(e.GetLine(), 254);
    }
    try {
        ++it;
        FAIL() << "no exception";
    } catch (const zul::CheckFailedException& e) {
        EXPECT_EQ(e.GetLine(), 238);
    }
    EXPECT_EQ(reports.Count(), 2u);
}

TEST(Traversal, ContainerWithoutAccessorIsRefused) {
    Host h;
    const zul::FieldDescriptor broken[] = {
        meta_test::Field(meta_test::kLeafSerid, "leaves", zul::field_flags::KindStructVector, 0, 32, nullptr),
        zul::kEndField,
    };
    const zul::StructDescriptor descriptor{0x7e5a00a1, "broken", 32, broken, nullptr};
    h.provider->Register(&descriptor);
    // The vector alone serves as the whole object, because the descriptor's single field lies at
    // offset 0.
    zul::types::vector_t<meta_test::Leaf> leaves;
    host::ReportRecorder reports;
    try {
        const auto view = MakeStructView(h.sl(), SerObjectRef{&leaves, 0x7e5a00a1, nullptr});
        HasLargeContainer(view, 500);
        FAIL() << "no exception";
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetLine(), 193);
        EXPECT_EQ(e.GetResult(), zul::eInvalidArgument);
    }
}

}  // namespace
