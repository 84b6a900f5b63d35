/*
 * Checks how the host's tracer decides which levels it accepts and how it keeps the lines written
 * at them. BeginRecord with a null record asks about a level; with a record it lends a buffer,
 * which a second call can enlarge and CommitRecord turns into a line to read back. The filter set
 * last decides the answers, and a commit closes the open record.
 */
#include "host/tracer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(HostTracer, AnswersTheLevelQueryOnlyForAcceptedLevels) {
    auto tracer = host::MakeRef<host::Tracer>();
    EXPECT_EQ(tracer->BeginRecord(123, nullptr, 0), zul::eTraceLevelOk) << "every level until told otherwise";
    tracer->AcceptLevels({300, 700});
    EXPECT_EQ(tracer->BeginRecord(300, nullptr, 0), zul::eTraceLevelOk);
    EXPECT_EQ(tracer->BeginRecord(700, nullptr, 0), zul::eTraceLevelOk);
    EXPECT_NE(tracer->BeginRecord(800, nullptr, 0), zul::eTraceLevelOk);
    zul::TraceRecord record;
    EXPECT_NE(tracer->BeginRecord(800, &record, 512), zul::sOk);
    EXPECT_EQ(record.buffer, nullptr);
    tracer->AcceptAllLevels();
    EXPECT_EQ(tracer->BeginRecord(800, nullptr, 0), zul::eTraceLevelOk);
}

TEST(HostTracer, AcceptsTheGivenLevelsAndEveryLevelUpToALimit) {
    auto tracer = host::MakeRef<host::Tracer>();
    tracer->AcceptLevels({300, 500}, 700);
    // The list and the limit add up: 100 and 600 pass through the limit of 700 alone, and 701 is
    // the first level that neither covers.
    for (std::uint32_t level : {100u, 300u, 500u, 600u, 700u})
        EXPECT_EQ(tracer->BeginRecord(level, nullptr, 0), zul::eTraceLevelOk) << level;
    EXPECT_NE(tracer->BeginRecord(701, nullptr, 0), zul::eTraceLevelOk);
    EXPECT_NE(tracer->BeginRecord(800, nullptr, 0), zul::eTraceLevelOk);
    // A later filter without a limit drops the old limit.
    tracer->AcceptLevels({500});
    EXPECT_NE(tracer->BeginRecord(300, nullptr, 0), zul::eTraceLevelOk);
    EXPECT_EQ(tracer->BeginRecord(500, nullptr, 0), zul::eTraceLevelOk);
}

TEST(HostTracer, RecordsLinesWithTheirLevelAndGrowsKeepingTheText) {
    auto tracer = host::MakeRef<host::Tracer>();
    zul::TraceRecord record;
    ASSERT_EQ(tracer->BeginRecord(700, &record, 8), zul::sOk);
    ASSERT_NE(record.buffer, nullptr);
    std::memcpy(record.buffer, "12345678", 8);
    // Growing passes kGrowLevel in place of a level, yet the line keeps the 700 it was begun with.
    // The text goes on through record.buffer, read again after the call because growing may
    // replace it: 8 kept bytes and 3 new ones make the 11 committed.
    ASSERT_EQ(tracer->BeginRecord(host::Tracer::kGrowLevel, &record, 16), zul::sOk);
    std::memcpy(record.buffer + 8, "abc", 3);
    EXPECT_EQ(tracer->OpenRecords(), 1u);
    ASSERT_EQ(tracer->CommitRecord(record.buffer, 11), zul::sOk);
    EXPECT_EQ(tracer->OpenRecords(), 0u);
    const auto lines = tracer->Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 700u);
    EXPECT_EQ(lines[0].text, "12345678abc");
    EXPECT_EQ(tracer->GrowthRequests(), std::vector<std::uint64_t>{16});
    // A buffer it never lent is refused.
    char foreign[4];
    EXPECT_NE(tracer->CommitRecord(foreign, 4), zul::sOk);
}

}  // namespace
