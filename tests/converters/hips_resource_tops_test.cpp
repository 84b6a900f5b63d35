// The index of the resource tree's top-level subtrees that the application rules keep across one
// apply: what it gives, and that after the packet rules' edits it gives what a fresh walk gives.
#include "converters/hips/hips_resource_tops.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "../support/hips_sample_record.h"
#include "converters/hips/hips_tree.h"
#include "hips_test_fixture.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility::hips;
namespace sample = hips_sample;

class HipsResourceTopsTest : public HipsTest {
protected:
    CHipsSettings s;
    HipsResourceTopsTest() { sample::FillRecord(s); }

    CHipsResource& Node(std::uint32_t id) {
        CHipsResource* node = FindResourceBreadthFirst(s.m_resourceRoot, id);
        EXPECT_NE(node, nullptr) << id;
        return *node;
    }
    // Every id of the tree and of the ids asked for, as the index and a fresh walk see them.
    void ExpectSameAsFresh(const ResourceTops& kept, const std::vector<std::uint32_t>& alsoAsk) {
        const ResourceTops fresh(s.m_resourceRoot);
        std::vector<std::uint32_t> ids = alsoAsk;
        ids.push_back(s.m_resourceRoot.m_nID);
        TreeIterator<CHipsResource> it(s.m_resourceRoot);
        while (const CHipsResource* node = it.Next()) ids.push_back(node->m_nID);
        for (const std::uint32_t id : ids) {
            EXPECT_EQ(kept.Contains(id), fresh.Contains(id)) << std::hex << id;
            EXPECT_EQ(kept.TopOf(id), fresh.TopOf(id)) << std::hex << id;
        }
    }
};

TEST_F(HipsResourceTopsTest, EachIdNamesItsTopLevelSubtree) {
    const ResourceTops tops(s.m_resourceRoot);
    struct Case {
        std::uint32_t id;
        std::optional<std::uint32_t> top;
    };
    const std::vector<Case> cases{
        {sample::kFile, 2u},       {sample::kKey, 3u}, {sample::kPrivilege, 6u}, {sample::kExclusion, 5004u},
        {7u, 7u},                  {5004u, 5004u},     {1u, std::nullopt},       {0x7777u, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tops.TopOf(c.id), c.top) << std::hex << c.id;
        EXPECT_EQ(tops.Contains(c.id), c.top.has_value()) << std::hex << c.id;
    }
}

TEST_F(HipsResourceTopsTest, FollowsServicesAndRangesAddedAndRemoved) {
    AddRes(Node(7), 0x40000100, "old service");
    AddRes(Node(8), 0x40000101, "old range");
    ResourceTops tops(s.m_resourceRoot);
    const ResourceTops::Snapshot before = tops.TakeSnapshot();
    RemoveNode(s.m_resourceRoot, 0x40000100u);
    AddRes(Node(7), 0x40000102, "new service");
    AddRes(Node(0x40000102), 0x40000103, "below it");
    AddRes(Node(8), 0x40000104, "new range");
    tops.Follow(before);
    ExpectSameAsFresh(tops, {0x40000100u});
    EXPECT_FALSE(tops.Contains(0x40000100u));
    EXPECT_EQ(tops.TopOf(0x40000103u), 7u);
    EXPECT_EQ(tops.TopOf(0x40000104u), 8u);
}

// With an id held twice the first in pre-order decides, which the subtrees alone cannot tell.
TEST_F(HipsResourceTopsTest, WithAnIdHeldTwiceTheFirstInPreOrderDecides) {
    // The other node of the id lies before the services (files, 2) or after them (exclusions).
    for (const std::uint32_t elsewhere : {2u, 5004u}) {
        CHipsSettings record;
        sample::FillRecord(record);
        const auto node = [&](std::uint32_t id) -> CHipsResource& {
            return *FindResourceBreadthFirst(record.m_resourceRoot, id);
        };
        AddRes(node(elsewhere), 0x40000200, "twin");
        AddRes(node(7), 0x40000200, "service");
        ResourceTops tops(record.m_resourceRoot);
        EXPECT_EQ(tops.TopOf(0x40000200u), elsewhere == 2u ? 2u : 7u);
        const ResourceTops::Snapshot before = tops.TakeSnapshot();
        RemoveChildAt(node(7), 0);
        AddRes(node(7), 0x40000201, "new service");
        tops.Follow(before);
        const ResourceTops fresh(record.m_resourceRoot);
        for (const std::uint32_t id : {0x40000200u, 0x40000201u, 7u, elsewhere}) {
            EXPECT_EQ(tops.TopOf(id), fresh.TopOf(id)) << std::hex << id;
        }
        EXPECT_EQ(tops.TopOf(0x40000200u), elsewhere) << elsewhere;
    }
}

TEST_F(HipsResourceTopsTest, UnchangedSubtreesKeepTheIndexAsItWas) {
    ResourceTops tops(s.m_resourceRoot);
    const ResourceTops::Snapshot before = tops.TakeSnapshot();
    tops.Follow(before);
    ExpectSameAsFresh(tops, {});
}

}  // namespace
}  // namespace hips_test
