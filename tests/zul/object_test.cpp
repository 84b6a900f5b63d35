/*
 * Checks the reference-counted object base, the interface holder and the service lookup that fills
 * such holders. A new object starts with one reference, a successful query adds one, and the
 * release that brings the count to 0 destroys the object and lowers the module's count. Holders
 * take part in the same counting, so the tests read the tracer's or locator's count after copies,
 * moves and resets. Failed checks inside the library are gathered by a report recorder, created
 * before the call under test.
 */
#include "zul/object.h"

#include <gtest/gtest.h>

#include "host/ref_counted.h"
#include "platform/process_heap.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tracer.h"

namespace {

// The destructor is protected and not virtual, so outside code cannot delete an object through
// this interface; its life ends through Release.
class ISecond : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0x12345678;
    virtual int Second() = 0;

protected:
    ~ISecond() = default;
};

// Second interface of Sample, so a pointer to it has a different address from the primary one,
// which the query must allow for.
class IThird : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0x0badf00d;
    virtual int Third() = 0;

protected:
    ~IThird() = default;
};

// Shared by the tests of this process and raised by each destroyed Sample, so a test sets it to 0
// before it counts.
int g_destroyed = 0;

class Sample final : public zul::object_impl_t<Sample, ISecond, IThird> {
public:
    int Second() override { return 2; }
    int Third() override { return 3; }
    ~Sample() { ++g_destroyed; }
};

TEST(ObjectModel, QueryInterfaceByCastTable) {
    const std::uint32_t before = zul::detail::GetModuleObjectCount();
    Sample* object = new Sample();
    EXPECT_EQ(zul::detail::GetModuleObjectCount(), before + 1);

    void* out = nullptr;
    ASSERT_EQ(object->QueryInterface(0, &out), zul::sOk);
    EXPECT_EQ(out, static_cast<ISecond*>(object)) << "id 0 is the primary interface";
    // One reference from creation, one from the query and this one make 3; the next query makes 4,
    // which the four releases below take back.
    EXPECT_EQ(object->AddRef(), 3u) << "the query added a reference";

    void* third = nullptr;
    ASSERT_EQ(object->QueryInterface(IThird::kIid, &third), zul::sOk);
    EXPECT_EQ(third, static_cast<IThird*>(object));
    EXPECT_EQ(static_cast<IThird*>(third)->Third(), 3);

    void* untouched = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(object->QueryInterface(0x6ef3329b, &untouched), zul::eNoInterface);
    EXPECT_EQ(untouched, reinterpret_cast<void*>(0x1234)) << "an unknown id leaves out alone";

    g_destroyed = 0;
    EXPECT_EQ(object->Release(), 3u);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(static_cast<IThird*>(third)->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(zul::detail::GetModuleObjectCount(), before);
}

TEST(ObjectModel, ObjectsLiveOnTheProcessHeap) {
    const std::int64_t live = platform::heap_control::LiveBlocks();
    Sample* object = new Sample();
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 1);
    object->Release();
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live);

    platform::heap_control::FailAllAllocations(true);
    EXPECT_THROW(new Sample(), std::bad_alloc);
    // Must be switched off again, or later allocations from that heap would keep failing.
    platform::heap_control::FailAllAllocations(false);
}

TEST(ObjectModel, FindCastOffsetTakesTheFirstMatch) {
    const std::uint32_t ids[] = {0, 5, 5, 9};
    const std::ptrdiff_t offsets[] = {0, 8, 16, 24};
    char object[32];
    // Id 5 stands at indexes 1 and 2 and the first one wins, giving offset 8 and not 16.
    EXPECT_EQ(zul::detail::FindCastOffset(object, 5, ids, offsets, 4), object + 8);
    EXPECT_EQ(zul::detail::FindCastOffset(object, 9, ids, offsets, 4), object + 24);
    // With a count of 3 the entry for 9, at index 3, is outside the search, hence null.
    EXPECT_EQ(zul::detail::FindCastOffset(object, 9, ids, offsets, 3), nullptr);
}

TEST(ObjectModel, CountAssertionsOnlyReport) {
    host::ReportRecorder reports;
    std::atomic<std::uint32_t> refs{0};
    // From 0 the new count 1 is not above 1.
    EXPECT_EQ(zul::detail::AddRefCount(refs), 1u);
    // Going from 1 to 0 is quiet. The next two releases give -1 and -2 as signed values; both fail
    // the check, but it reports only the first time.
    EXPECT_EQ(zul::detail::ReleaseCount(refs), 0u);
    EXPECT_EQ(zul::detail::ReleaseCount(refs), 0xffffffffu);
    EXPECT_EQ(zul::detail::ReleaseCount(refs), 0xfffffffeu);
    EXPECT_EQ(reports.CountOf("ref > 1"), 1u);
    EXPECT_EQ(reports.CountOf("static_cast<int32_t>(ref) >= 0"), 1u);
}

TEST(InterfacePtr, ResetLeavesTheComplementAndReleasesOnce) {
    auto tracer = host::MakeRef<host::Tracer>();
    zul::ITracer* raw = tracer.get();
    {
        zul::interface_ptr_t<zul::ITracer> p(raw);
        EXPECT_EQ(tracer->RefCount(), 2u);
        zul::interface_ptr_t<zul::ITracer> copy(p);
        EXPECT_EQ(tracer->RefCount(), 3u);
        zul::interface_ptr_t<zul::ITracer> moved(std::move(copy));
        EXPECT_EQ(copy.raw(), nullptr);
        EXPECT_EQ(tracer->RefCount(), 3u);

        p.reset();
        // Reset stores the bitwise complement of the old pointer rather than null, so raw() is not
        // null after it although the holder tests as false.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.raw()), ~reinterpret_cast<std::uintptr_t>(raw));
        EXPECT_EQ(tracer->RefCount(), 2u);
        EXPECT_FALSE(p);
        p.reset();  // a released holder releases nothing more
        EXPECT_EQ(tracer->RefCount(), 2u);
        // Copying a released holder gives a plain null and not the marker, so no reference is
        // taken through a false address.
        zul::interface_ptr_t<zul::ITracer> fromReleased(p);
        EXPECT_EQ(fromReleased.raw(), nullptr);
        p = moved;  // filled again: the marker is overwritten
        EXPECT_EQ(p.raw(), raw);
        EXPECT_EQ(tracer->RefCount(), 3u);
    }
    // At the end of the scope p and moved each gave back one reference; the test's own remains.
    EXPECT_EQ(tracer->RefCount(), 1u);
}

TEST(InterfacePtr, AccessToAnEmptyHolderReportsOnceAndGivesNull) {
    host::ReportRecorder reports;
    zul::interface_ptr_t<zul::ITracer> empty;
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(empty.operator->(), nullptr);
    EXPECT_EQ(reports.CountOf("m_interface"), 1u);
}

TEST(GetInterface, FetchesWithServiceKeyZero) {
    auto locator = host::MakeRef<host::ServiceLocator>();
    auto tracer = host::MakeRef<host::Tracer>();
    locator->Register<zul::ITracer>(tracer.get());
    zul::interface_ptr_t<zul::ITracer> out;
    zul::GetInterface(locator.get(), out);
    EXPECT_EQ(out.raw(), tracer.get());
    EXPECT_EQ(tracer->RefCount(), 3u);  // test, locator, out
}

TEST(GetInterface, FailedLookupThrowsWithTheIdAndLeavesOutEmpty) {
    auto locator = host::MakeRef<host::ServiceLocator>();
    auto tracer = host::MakeRef<host::Tracer>();
    locator->Register<zul::ITracer>(tracer.get());
    locator->FailLookup(zul::ITracer::kIid, 0x8000004c);
    // Filled in advance to show that a failed lookup drops the old reference: test, locator and
    // out make 3, and 2 remain afterwards.
    zul::interface_ptr_t<zul::ITracer> out(tracer.get());
    try {
        zul::GetInterface(locator.get(), out);
        ADD_FAILURE() << "no throw";
    } catch (const zul::GetInterfaceException& e) {
        EXPECT_EQ(e.GetResult(), 0x8000004cu);
        EXPECT_STREQ(e.GetFile(), "component\\zul\\include\\component/zul/rtl/objclient");
        EXPECT_EQ(e.GetLine(), 103);
        const std::string text = e.what();
        EXPECT_NE(text.find("Can't get interface. Properties:\nzul.iid=0x6ef3329b\nzul.serviceKey=0x00000000\n"
                            "zul.result=0x8000004c\n"),
                  std::string::npos)
            << text;
    }
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(out.raw(), nullptr);
    EXPECT_EQ(tracer->RefCount(), 2u) << "what out held was released";
}

TEST(GetInterface, NullLocatorReportsAndThrowsInsteadOfCallingThroughNull) {
    host::ReportRecorder reports;
    zul::interface_ptr_t<zul::ITracer> out;
    EXPECT_THROW(zul::GetInterface(nullptr, out), zul::GetInterfaceException);
    EXPECT_THROW(zul::GetInterface(nullptr, out), zul::GetInterfaceException);
    EXPECT_EQ(reports.CountOf("sl && iface"), 1u);
}

class Holder : public zul::ServiceLocatorHolder {
public:
    using ServiceLocatorHolder::ServiceLocatorHolder;
};

TEST(ServiceLocatorHolder, TakesTheReferenceAndChecksIt) {
    auto locator = host::MakeRef<host::ServiceLocator>();
    zul::interface_ptr_t<zul::IServiceLocator> ref(locator.get());
    // The move hands over the reference without adding one, so the count is 2: the test's and the
    // holder's.
    Holder holder(std::move(ref));
    EXPECT_TRUE(ref.empty());
    EXPECT_EQ(holder.GetServiceLocator(), locator.get());
    EXPECT_EQ(locator->RefCount(), 2u);

    host::ReportRecorder reports;
    // An empty pointer does not make the constructor throw; the getter then gives null, and one
    // report is left in all.
    Holder empty{zul::interface_ptr_t<zul::IServiceLocator>()};
    EXPECT_EQ(empty.GetServiceLocator(), nullptr);
    EXPECT_EQ(reports.CountOf("m_serviceLocator"), 1u);
}

}  // namespace
