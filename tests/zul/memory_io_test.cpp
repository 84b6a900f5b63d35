/*
 * Checks in-memory streams that read and write a string owned by the caller. Bind hands the stream
 * a string, Seek sets a 64-bit position that may lie beyond the end, and Read, Write and SetSize
 * then work on that string itself, so tests look for results there as well as in the outputs. Many
 * outputs are preset to odd values such as 99, so that a call which leaves them alone shows. The
 * module's object count, taken before creation and compared after release, catches a leaked
 * reference.
 */
#include "zul/memory_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "host/counting_allocator.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "zul/object.h"

namespace {

// Copies by size, not up to the first zero, so that the zero bytes of a filled gap stay in the
// comparison.
std::string Text(const zul::string8_t& s) { return std::string(s.data(), s.size()); }

class MemoryStream : public ::testing::Test {
protected:
    // Adopt takes over the one reference the factory returned without adding another; with an
    // extra one, the reset in TearDown could not bring the count back.
    void SetUp() override {
        m_before = zul::detail::GetModuleObjectCount();
        zul::MemoryIO* raw = nullptr;
        ASSERT_EQ(zul::CreateMemoryIO(nullptr, &raw), zul::sOk);
        m_stream = zul::interface_ptr_t<zul::MemoryIO>::adopt(raw);
        EXPECT_EQ(zul::detail::GetModuleObjectCount(), m_before + 1);
    }
    void TearDown() override {
        m_stream.reset();
        EXPECT_EQ(zul::detail::GetModuleObjectCount(), m_before);
    }
    void Bind(const char* text) {
        m_text = zul::string8_t(text);
        ASSERT_EQ(m_stream->Bind(m_text), zul::sOk);
    }

    std::uint32_t m_before = 0;
    zul::string8_t m_text;
    zul::interface_ptr_t<zul::MemoryIO> m_stream;
};

// Seeking to 8 in a 3-byte string grows nothing by itself; the write then needs 8 + 5 = 13 bytes,
// and bytes 3 to 7 become zeros.
TEST_F(MemoryStream, WritePastTheEndZeroFillsTheGapAndTerminates) {
    Bind("abc");
    ASSERT_EQ(m_stream->Seek(zul::MemoryIO::kBegin, 8, nullptr), zul::sOk);
    std::uint32_t written = 99;
    ASSERT_EQ(m_stream->Write("hello", 5, &written), zul::sOk);
    EXPECT_EQ(written, 5u);
    ASSERT_EQ(m_text.size(), 13u);
    EXPECT_EQ(Text(m_text), std::string("abc\0\0\0\0\0hello", 13));
    EXPECT_EQ(m_text.data()[13], '\0');
    std::uint64_t position = 0;
    m_stream->GetPosition(&position);
    EXPECT_EQ(position, 13u);

    // Overwrites in place without growing.
    m_stream->Seek(zul::MemoryIO::kBegin, 1, nullptr);
    ASSERT_EQ(m_stream->Write("XY", 2, &written), zul::sOk);
    EXPECT_EQ(Text(m_text), std::string("aXY\0\0\0\0\0hello", 13));
}

TEST_F(MemoryStream, WriteWhoseEndWrapsChangesNothing) {
    Bind("abc");
    // This is 2^64 - 3, so adding 5 wraps to 2, an end that would seem to fit in the string. The
    // cast below makes it -3, which a seek from the beginning takes as unsigned again.
    const std::uint64_t far = std::numeric_limits<std::uint64_t>::max() - 2;
    ASSERT_EQ(m_stream->Seek(zul::MemoryIO::kBegin, static_cast<std::int64_t>(far), nullptr), zul::sOk);
    std::uint32_t written = 99;
    EXPECT_EQ(m_stream->Write("hello", 5, &written), zul::eInvalidArgument);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Text(m_text), "abc");
    std::uint64_t position = 0;
    m_stream->GetPosition(&position);
    EXPECT_EQ(position, far);
}

TEST_F(MemoryStream, WriteThatCannotGrowReturnsTheGrowthFailure) {
    auto allocator = host::MakeRef<host::CountingAllocator>();
    {
        // The bound string carries the allocator, so growth asked for by the stream goes through
        // it and can be made to fail.
        zul::string8_t text("abc", zul::abi_v1_allocator(allocator.get()));
        ASSERT_EQ(m_stream->Bind(text), zul::sOk);
        // Switched on only after the string exists, so that just the growth fails: position 100
        // plus one byte needs 101.
        allocator->FailAll(true);
        m_stream->Seek(zul::MemoryIO::kBegin, 100, nullptr);
        std::uint32_t written = 99;
        EXPECT_EQ(m_stream->Write("x", 1, &written), zul::eOutOfMemory);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(Text(text), "abc");
        EXPECT_EQ(m_stream->SetSize(50), zul::eOutOfMemory);
        EXPECT_EQ(Text(text), "abc");
        allocator->FailAll(false);
        // The stream is bound to the member string again before text leaves its scope, or it would
        // stay bound to a destroyed string.
        m_text = zul::string8_t();
        m_stream->Bind(m_text);
    }
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

TEST_F(MemoryStream, SeekTable) {
    Bind("0123456789");
    struct Case {
        std::int32_t origin;
        std::int64_t offset;
        std::uint64_t start;  // position before the seek
        zul::result_t result;
        std::uint64_t position;  // after
    };
    const std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Origin 2 counts from the size, 10: -3 gives 7, while -11 would fall below zero and is
    // refused. Origin 1 counts from the current position and refuses a sum below 0 or above 2^64 -
    // 1; the lowest offset, -2^63, still fits. Origin 0 takes the offset as unsigned, so -1
    // becomes 2^64 - 1. A refused seek keeps the starting position.
    const Case cases[] = {
        {2, -3, 0, zul::sOk, 7},
        {2, -10, 4, zul::sOk, 0},
        {2, -11, 4, zul::eInvalidArgument, 4},
        {2, 5, 0, zul::sOk, 15},
        {1, 0, 6, zul::sOk, 6},
        {1, -6, 6, zul::sOk, 0},
        {1, -7, 6, zul::eInvalidArgument, 6},
        {1, 1, kMax - 1, zul::sOk, kMax},
        {1, 2, kMax - 1, zul::eInvalidArgument, kMax - 1},
        {1, std::numeric_limits<std::int64_t>::min(), kMax, zul::sOk, kMax - (1ull << 63)},
        {0, -1, 3, zul::sOk, kMax},
        {0, 4, 3, zul::sOk, 4},
    };
    for (const Case& c : cases) {
        m_stream->Seek(0, static_cast<std::int64_t>(c.start), nullptr);
        std::uint64_t out = 12345;
        EXPECT_EQ(m_stream->Seek(c.origin, c.offset, &out), c.result) << c.origin << " " << c.offset;
        std::uint64_t position = 0;
        m_stream->GetPosition(&position);
        EXPECT_EQ(position, c.position) << c.origin << " " << c.offset;
        EXPECT_EQ(out, c.result == zul::sOk ? c.position : 12345u) << "output only on success";
    }
}

TEST_F(MemoryStream, SeekWithAnUnknownOriginReportsAndRewinds) {
    host::ReportRecorder reports;
    Bind("0123456789");
    m_stream->Seek(0, 5, nullptr);
    std::uint64_t out = 99;
    // Origin 5 is not a known one: the seek still succeeds, but it ignores the offset 3, goes to
    // position 0 and leaves one report.
    EXPECT_EQ(m_stream->Seek(5, 3, &out), zul::sOk);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(reports.CountOf("0"), 1u);
}

TEST_F(MemoryStream, ReadsStopAtTheEnd) {
    Bind("0123456789");
    char buffer[16] = {};
    std::uint32_t read = 99;
    m_stream->Seek(0, 7, nullptr);
    // Sixteen bytes are asked for but only 10 - 7 = 3 remain; a short read, even of zero bytes,
    // still counts as success.
    ASSERT_EQ(m_stream->Read(buffer, 16, &read), zul::sOk);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    ASSERT_EQ(m_stream->Read(buffer, 16, &read), zul::sOk);
    EXPECT_EQ(read, 0u);

    // Past every size: nothing read.
    m_stream->Seek(0, -1, nullptr);
    ASSERT_EQ(m_stream->Read(buffer, 16, &read), zul::sOk);
    EXPECT_EQ(read, 0u);

    // Shrinking keeps the position; a read there then gives nothing.
    m_stream->Seek(0, 5, nullptr);
    ASSERT_EQ(m_stream->SetSize(2), zul::sOk);
    std::uint64_t position = 0, size = 0;
    m_stream->GetPosition(&position);
    m_stream->GetSize(&size);
    EXPECT_EQ(position, 5u);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(m_text.data()[2], '\0');
    ASSERT_EQ(m_stream->Read(buffer, 16, &read), zul::sOk);
    EXPECT_EQ(read, 0u);
}

TEST_F(MemoryStream, NullBuffersAreReportedAndRefused) {
    host::ReportRecorder reports;
    Bind("abc");
    m_stream->Seek(0, 1, nullptr);
    std::uint32_t n = 99;
    EXPECT_EQ(m_stream->Write(nullptr, 4, &n), zul::eInvalidArgument);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(m_stream->Write(nullptr, 4, &n), zul::eInvalidArgument);
    EXPECT_EQ(m_stream->Read(nullptr, 4, &n), zul::eInvalidArgument);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Text(m_text), "abc");
    std::uint64_t position = 0;
    m_stream->GetPosition(&position);
    EXPECT_EQ(position, 1u);
    // Once per place: the write's check and the read's.
    EXPECT_EQ(reports.CountOf("buf"), 2u);
}

TEST_F(MemoryStream, SetSizeGrowsByTheStringsRuleWithZeros) {
    Bind("abc");
    ASSERT_EQ(m_stream->SetSize(40), zul::sOk);
    EXPECT_EQ(m_text.size(), 40u);
    EXPECT_EQ(m_text.capacity(), 40u) << "max(2 x 15, 40)";
    // The loop includes 40, since that index is the terminator just past the last byte.
    for (std::size_t i = 3; i <= 40; ++i) EXPECT_EQ(m_text.data()[i], '\0') << i;
    EXPECT_EQ(m_stream->SetSize(40), zul::sOk);
    EXPECT_EQ(m_stream->Flush(), zul::sOk);
}

TEST_F(MemoryStream, QueryInterfaceAnswersIdsZeroAndTen) {
    void* out = nullptr;
    ASSERT_EQ(m_stream->QueryInterface(0, &out), zul::sOk);
    EXPECT_EQ(out, m_stream.get());
    // The successful query added a reference; without this release TearDown would find the object
    // still alive.
    static_cast<zul::MemoryIO*>(out)->Release();
    ASSERT_EQ(m_stream->QueryInterface(10, &out), zul::sOk);
    static_cast<zul::MemoryIO*>(out)->Release();
    // A non-null marker makes it visible that a failed query writes null here.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_stream->QueryInterface(0x6ef3329b, &out), zul::eNoInterface);
    EXPECT_EQ(out, nullptr);
}

// Stands outside the fixture, so it makes its own count check; the inner scope ends the stream
// before the count is read again.
TEST(ReadOnlyMemoryStream, RefusesWritesAndResizesButReads) {
    const std::uint32_t before = zul::detail::GetModuleObjectCount();
    {
        zul::MemoryIO* raw = nullptr;
        ASSERT_EQ(zul::CreateReadOnlyMemoryIO(nullptr, &raw), zul::sOk);
        auto stream = zul::interface_ptr_t<zul::MemoryIO>::adopt(raw);
        zul::string8_t text("{\"a\":1}");
        stream->Bind(text);
        std::uint32_t written = 7;
        EXPECT_EQ(stream->Write("x", 1, &written), zul::eNotSupported);
        EXPECT_EQ(stream->SetSize(1), zul::eNotSupported);
        char buffer[8];
        std::uint32_t read = 0;
        ASSERT_EQ(stream->Read(buffer, 8, &read), zul::sOk);
        EXPECT_EQ(std::string(buffer, read), "{\"a\":1}");
        EXPECT_EQ(Text(text), "{\"a\":1}");
    }
    EXPECT_EQ(zul::detail::GetModuleObjectCount(), before);
}

}  // namespace
