/*
 * Exercises the trace stream from opening a record to the committed line as the tracer received
 * it. BeginTraceRecord borrows a buffer from the tracer, trace_stream_t formats into it and asks
 * for a larger one when needed, and the end of the stream commits the line. The fixture's Line
 * runs that whole path for one line, and the tests compare its text and the tracer's counters.
 * Refused records, failed growth, the lower-level text writers and the begin and end lines of
 * ScopeTracer are covered as well.
 */
#include "zul/trace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/report_recorder.h"
#include "host/tracer.h"

namespace {

// Each test gets a new fixture and with it a new tracer, so line counts and growth requests start
// from nothing.
class TraceStream : public ::testing::Test {
protected:
    // Writes one line through a stream at level 700 and gives its text.
    template <class Fn>
    std::string Line(Fn fn) {
        const std::size_t before = m_tracer->LineCount();
        {
            // The stream commits the line when it is destroyed, so it must go out of scope before
            // the lines are read. The record is declared first and thus outlives the stream that
            // points to it.
            zul::TraceRecord record;
            zul::TraceRecord* open = zul::BeginTraceRecord(&record, m_tracer.get(), 700);
            EXPECT_NE(open, nullptr);
            zul::trace_stream_t stream(open);
            fn(stream);
        }
        const auto lines = m_tracer->Lines();
        EXPECT_EQ(lines.size(), before + 1);
        // The guard keeps a run that committed nothing from calling back() on an empty list; the
        // count above has already reported it.
        return lines.empty() ? std::string() : lines.back().text;
    }

    host::Ref<host::Tracer> m_tracer = host::MakeRef<host::Tracer>();
};

TEST_F(TraceStream, NumbersByBaseAndShowBase) {
    struct Case {
        const char* what;
        void (*write)(zul::trace_stream_t&);
        const char* text;
    };
    // The rows fix where this stream follows its own rules: a zero in hex keeps its prefix and
    // prints "0x0", where a standard stream prints "0". A negative number in hex shows its 32-bit
    // pattern without a sign, and std::uppercase has no effect.
    const Case cases[] = {
        {"hex showbase 255", [](zul::trace_stream_t& s) { s << std::hex << std::showbase << 255u; }, "0xff"},
        {"oct showbase 8", [](zul::trace_stream_t& s) { s << std::oct << std::showbase << 8u; }, "010"},
        {"dec showbase 10", [](zul::trace_stream_t& s) { s << std::showbase << 10u; }, "10"},
        {"hex 0", [](zul::trace_stream_t& s) { s << std::hex << std::showbase << 0u; }, "0x0"},
        {"u64 max hex", [](zul::trace_stream_t& s) { s << std::hex << std::uint64_t{0xffffffffffffffff}; },
         "ffffffffffffffff"},
        {"u64 decimal", [](zul::trace_stream_t& s) { s << std::uint64_t{18446744073709551615ull}; },
         "18446744073709551615"},
        {"i32 -1 hex", [](zul::trace_stream_t& s) { s << std::hex << std::int32_t{-1}; }, "ffffffff"},
        {"i32 -1 hex showbase", [](zul::trace_stream_t& s) { s << std::hex << std::showbase << std::int32_t{-1}; },
         "0xffffffff"},
        {"i32 -1 dec showbase", [](zul::trace_stream_t& s) { s << std::showbase << std::int32_t{-1}; }, "-1"},
        {"i32 min", [](zul::trace_stream_t& s) { s << std::int32_t{INT32_MIN}; }, "-2147483648"},
        {"back to dec", [](zul::trace_stream_t& s) { s << std::hex << 255u << std::dec << 255u; }, "ff255"},
        {"ignored manipulator", [](zul::trace_stream_t& s) { s << std::boolalpha << std::uppercase << 10u; }, "10"},
    };
    for (const Case& c : cases) EXPECT_EQ(Line(c.write), c.text) << c.what;
}

TEST_F(TraceStream, WidthFillAndAdjustment) {
    // Gives back a writer for Line. Three characters in a width of 10 get 7 fills, placed by the
    // adjustment; the width then falls back to 0, so the "d" that follows is not padded.
    auto padded = [](std::ios_base& (*adjust)(std::ios_base&)) {
        return [adjust](zul::trace_stream_t& s) {
            s.width(10);
            s.fill('*');
            s << adjust << "abc";
            EXPECT_EQ(s.width(), 0);
            s << "d";  // the width applied only once
        };
    };
    EXPECT_EQ(Line(padded(std::right)), "*******abcd");
    EXPECT_EQ(Line(padded(std::left)), "abc*******d");
    // Internal adjustment puts the fill between prefix and digits: "0x" and "1f" take 4 of the 8
    // places, so four zeros go in the middle.
    EXPECT_EQ(Line([](zul::trace_stream_t& s) {
                  s.width(8);
                  s.fill('0');
                  s << std::internal << std::hex << std::showbase << 0x1fu;
              }),
              "0x00001f");
    // Without an adjustment the text goes to the right, filled with spaces, and the sign counts
    // towards the width.
    EXPECT_EQ(Line([](zul::trace_stream_t& s) {
                  s.width(6);
                  s << std::int32_t{-42};
              }),
              "   -42");
    EXPECT_EQ(Line([](zul::trace_stream_t& s) { s << static_cast<const char*>(nullptr); }), "(null)");
}

TEST_F(TraceStream, Utf16TextIsWrittenAsUtf8AndPaddedByUnits) {
    // Three units: the euro sign (3 bytes) and a surrogate pair (4 bytes).
    const char16_t text[] = {0x20AC, 0xD83D, 0xDE00};
    // The width counts UTF-16 units, not bytes or characters: 5 - 3 leaves two dots, although the
    // text takes 7 bytes and shows two characters.
    EXPECT_EQ(Line([&](zul::trace_stream_t& s) {
                  s.width(5);
                  s.fill('.');
                  s.WriteUtf16(text, 3);
                  s << "|";
              }),
              "..\xE2\x82\xAC\xF0\x9F\x98\x80|");
    EXPECT_EQ(Line([&](zul::trace_stream_t& s) {
                  s.width(5);
                  s.fill('.');
                  s << std::left;
                  s.WriteUtf16(text, 3);
              }),
              "\xE2\x82\xAC\xF0\x9F\x98\x80..");
    // A lone surrogate stands for itself.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    // 0xD800 is encoded like any other three-byte value. The expected literal is split because
    // "\x80b" would be read as one longer hex escape.
    EXPECT_EQ(Line([&](zul::trace_stream_t& s) { s.WriteUtf16(lone, 3); }), "a\xED\xA0\x80" "b");
}

TEST_F(TraceStream, LongLineIsCommittedWholeAfterDoubling) {
    const std::string piece(300, 'x');
    const std::string text = Line([&](zul::trace_stream_t& s) {
        // The line is 903 bytes long: the first piece fits into 512, the second forces the growth
        // to 1024, and the rest fits there.
        s << piece.c_str() << piece.c_str() << piece.c_str() << "end";
        EXPECT_GE(s.capacity(), 1024u);
    });
    EXPECT_EQ(text, piece + piece + piece + "end");
    const auto growth = m_tracer->GrowthRequests();
    ASSERT_FALSE(growth.empty());
    EXPECT_EQ(growth[0], 1024u) << "twice the 512 bytes first lent";
    // Growing must not leave the first buffer behind as a record that was never committed.
    EXPECT_EQ(m_tracer->OpenRecords(), 0u);

    const std::string big(5000, 'y');
    // One piece of 5000 bytes is more than doubling from 512 could hold, so the request follows
    // the need and not the factor.
    EXPECT_EQ(Line([&](zul::trace_stream_t& s) { s << big.c_str(); }), big);
    EXPECT_EQ(m_tracer->GrowthRequests().back(), 5000u) << "more than double: exactly what is needed";
}

TEST_F(TraceStream, FailedGrowthDropsTheTextAndLaterPiecesAskAgain) {
    host::ReportRecorder reports;
    // From here on the tracer answers requests for a larger buffer with this error code.
    m_tracer->FailGrowth(0x80000041);
    const std::string piece(600, 'x');
    const std::string text = Line([&](zul::trace_stream_t& s) {
        // "kept?" fits at first but is lost with the rest when the 600 bytes cannot be placed.
        // "tail" would have fitted into the first buffer, yet it is dropped too, since the length
        // is still 0 after it.
        s << "kept?" << piece.c_str() << "tail";
        EXPECT_EQ(s.length(), 0u);
    });
    EXPECT_EQ(text, "");
    EXPECT_EQ(reports.CountOf("newCapacity >= InitialCapacity"), 1u);

    m_tracer->FailGrowth(0);
    // A failure concerns only its own line: the next one starts with a new record and grows to
    // 1200 bytes as usual.
    EXPECT_EQ(Line([&](zul::trace_stream_t& s) { s << piece.c_str() << piece.c_str(); }), piece + piece);
}

TEST_F(TraceStream, EmptyLineIsCommittedToo) {
    EXPECT_EQ(Line([](zul::trace_stream_t&) {}), "");
}

// Goes through the ways to get no record: no tracer, a level that is not accepted, and a tracer
// that lends no buffer. In each case the null result can be handed straight to a stream, which
// then stays silent.
TEST(TraceRecords, NoRecordWithoutTracerLevelOrBuffer) {
    zul::TraceRecord record;
    EXPECT_EQ(zul::BeginTraceRecord(&record, nullptr, 700), nullptr);
    auto tracer = host::MakeRef<host::Tracer>();
    tracer->AcceptLevels({300});
    EXPECT_EQ(zul::BeginTraceRecord(&record, tracer.get(), 700), nullptr);
    EXPECT_FALSE(zul::IsTraceLevelEnabled(tracer.get(), 700));
    EXPECT_TRUE(zul::IsTraceLevelEnabled(tracer.get(), 300));
    tracer->LendNoBuffer(true);
    EXPECT_EQ(zul::BeginTraceRecord(&record, tracer.get(), 300), nullptr);
    tracer->LendNoBuffer(false);
    // On success the result is the caller's own record, so the caller must keep it alive as long
    // as the stream.
    ASSERT_EQ(zul::BeginTraceRecord(&record, tracer.get(), 300), &record);
    EXPECT_EQ(record.tracer, tracer.get());
    { zul::trace_stream_t close(&record); }
    EXPECT_EQ(tracer->Texts(300).size(), 1u);

    // A stream without a record writes and commits nothing.
    zul::trace_stream_t nothing(nullptr);
    nothing << "x" << 5u;
    EXPECT_EQ(nothing.length(), 0u);
}

TEST_F(TraceStream, TextWritersWriteIntoTheStream) {
    using zul::text::format_spec_t;
    // Width 10 with a zero fill puts six zeros between "0x" and "1f". The return value counts the
    // characters written, fill included.
    EXPECT_EQ(Line([](zul::trace_stream_t& s) {
                  const format_spec_t spec{10, 16, -1, 0, '0', true};
                  EXPECT_EQ(zul::text::detail::write_unsigned(s, spec, 0x1fu, 16, static_cast<const char*>(nullptr), 0),
                            10u);
              }),
              "0x0000001f");
    // Here the fourth value of the spec is -1 and the four fills come after the text; with 0 in
    // the spec above they went behind the prefix.
    EXPECT_EQ(Line([](zul::trace_stream_t& s) {
                  const format_spec_t spec{6, 10, -1, -1, '*', false};
                  zul::text::detail::write_padded(s, spec, "ab", 2, static_cast<const char*>(nullptr), 0);
              }),
              "ab****");
    // A fill with no one-byte form writes no fill; the text still comes.
    EXPECT_EQ(Line([](zul::trace_stream_t& s) {
                  const format_spec_t spec{6, 10, -1, 1, 0x20AC, false};
                  EXPECT_EQ(zul::text::detail::write_padded(s, spec, "ab", 2, static_cast<const char*>(nullptr), 0),
                            2u);
              }),
              "ab");
}

// Ids are padded with zeros, so 0x2a takes as much room as a full 32-bit value and the lines can
// be searched in one form.
TEST_F(TraceStream, InterfaceIdsHaveEightDigits) {
    EXPECT_EQ(Line([](zul::trace_stream_t& s) { zul::WriteInterfaceId(s, 0x2a); }), "iid:0x0000002a");
    EXPECT_EQ(Line([](zul::trace_stream_t& s) { zul::WriteInterfaceId(s, 0x6ef3329b); }), "iid:0x6ef3329b");
}

// Each narrow character has to arrive as one wide character, and a length of 0 must add nothing.
TEST(WriteUtf8, NarrowTextReachesAWideStream) {
    std::wostringstream stream;
    zul::WriteUtf8(stream, "component", 9);
    zul::WriteUtf8(stream, "", 0);
    EXPECT_EQ(stream.str(), L"component");
}

TEST(ScopeTracer, BeginAndEndLinesOnlyForANamedScope) {
    auto tracer = host::MakeRef<host::Tracer>();
    {
        zul::ScopeTracer scope(zul::interface_ptr_t<zul::ITracer>(tracer.get()), zul::string16_t(u"[Class::Method] "));
        // The name ends with a space and the tracer line adds one of its own, hence the two
        // spaces. Only "begin" may be there while the scope is still open.
        EXPECT_EQ(tracer->Texts(700), std::vector<std::string>{"[Class::Method]  begin"});
    }
    EXPECT_EQ(tracer->Texts(700), (std::vector<std::string>{"[Class::Method]  begin", "[Class::Method]  end"}));
    // The scope holds a reference to the tracer until it ends; a count of 1 shows that only the
    // test's own is left.
    EXPECT_EQ(tracer->RefCount(), 1u);

    { zul::ScopeTracer unnamed; }
    EXPECT_EQ(tracer->LineCount(), 2u);

    {
        zul::ScopeTracer later;
        // A scope that was created empty and started later writes both lines, which takes the
        // count from 2 to 4.
        later.Begin(zul::interface_ptr_t<zul::ITracer>(tracer.get()), zul::string16_t(u"x"));
    }
    EXPECT_EQ(tracer->LineCount(), 4u);

    // Level 700 is now refused, so even a named scope must write neither its first nor its last
    // line.
    tracer->AcceptLevels({300});
    { zul::ScopeTracer quiet(zul::interface_ptr_t<zul::ITracer>(tracer.get()), zul::string16_t(u"y")); }
    EXPECT_EQ(tracer->LineCount(), 4u);
}

}  // namespace
