// The statistics records and layer structures as the host stand-in knows them: each record type
// once, based on the common record, with a descriptor of its size; each layer structure of the
// size the host gives it; every key of both registries known to the host.
#include <gtest/gtest.h>

#include <map>

#include "../support/record_group_checks.h"
#include "manager/statistics/statistics_registry.h"
#include "statistics_fixture.h"

namespace statistics_test {
namespace {

namespace st = pex_settings_compatibility::statistics;

class StatisticsRecords : public StatisticsTest {};

TEST_F(StatisticsRecords, EveryRecordTypeIsRegisteredOnceWithADescriptorOfItsSize) {
    const auto undescribed =
        test_support::CheckRecordGroup(tessel::registry::kStatisticsTypes, tessel::descriptors::kStatisticsDescriptors);
    EXPECT_TRUE(undescribed.empty());
}

TEST_F(StatisticsRecords, EveryKindsRecordIsMadeByTheRootAndBasedOnTheCommonRecord) {
    for (const st::TesselToLayerRow& row : st::TesselToLayerStatisticsRegistry()) {
        SCOPED_TRACE(row.taskType);
        cSerObj holder;
        ASSERT_EQ(holder.create(row.typeId), 0u);
        EXPECT_EQ(holder.get()->GetSerId(), row.typeId);
        EXPECT_TRUE(holder.get()->isBasedOn(cTaskStatistics::kSerId));
        EXPECT_EQ(holder.get()->m_refs, 1u);
    }
}

TEST_F(StatisticsRecords, TheHostDescribesEveryLayerStructureAtItsSize) {
    const std::map<std::uint32_t, std::uint64_t> sizes = {
        {0x1c5dbc9bu, 24}, {0x86c95488u, 104}, {0x147c8527u, 104}, {0x880e0c8du, 104}, {0x4907b9c4u, 128},
        {0x582e90bcu, 32}, {0x6e8e07dau, 96},  {0xa31a9afcu, 32},  {0x16a52ca1u, 232}, {0x92a500cbu, 56},
        {0x8137b2aau, 32}, {0x6341e174u, 72},  {0x33f2043fu, 40},  {0x343cb34du, 40},  {0xd0cbe5ccu, 40},
        {0x0940b11bu, 40}, {0xebc65390u, 56}};
    for (const auto& [serid, size] : sizes) {
        SCOPED_TRACE(serid);
        const zul::StructDescriptor* d = zul::FindStructDescriptor(locator.get(), serid);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->size, size);
        EXPECT_NE(d->operations, nullptr);
    }
    for (const st::LayerToTesselRow& row : st::LayerToTesselStatisticsRegistry()) EXPECT_EQ(sizes.count(row.serid), 1u);
}

}  // namespace
}  // namespace statistics_test
