// The pairing of compatible rows with tree nodes: by name at the leaves and anywhere, by the
// shape of the children, and in key order for the rest; and that the pairing stays one-to-one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "converters/hips/hips_tree_matcher.h"

namespace hips_tree_matcher_test {
namespace {

using pex_settings_compatibility::hips::MatchedTree;
using pex_settings_compatibility::hips::MatchTree;
using Match = pex_settings_compatibility::hips::TreeMatch<std::uint64_t, std::uint64_t>;

struct Row {
    std::uint64_t parent;
    std::u16string name;
};
struct Node {
    std::u16string name;
    std::vector<std::uint64_t> children;
};

// Rows name their parent by index (a root names itself); nodes list their children.
Match MatchRows(const std::vector<Row>& rows, const std::map<std::uint64_t, Node>& nodes, std::uint64_t rootId,
          const std::map<std::uint64_t, std::uint64_t>& prefixed = {}) {
    MatchedTree tree;
    tree.rowChildren = [&](std::uint64_t key) {
        std::vector<std::uint64_t> out;
        for (std::size_t i = rows.size(); i-- > key + 1;) {
            if (rows[i].parent == key) out.push_back(i);
        }
        return out;
    };
    tree.nodeChildren = [&](std::uint64_t id) { return nodes.at(id).children; };
    tree.rowSignature = [&](std::uint64_t key) { return rows[key].name; };
    tree.nodeSignature = [&](std::uint64_t id) { return nodes.at(id).name; };
    return MatchTree(tree, 0, rootId, prefixed);
}

using Pairs = std::map<std::uint64_t, std::uint64_t>;
using Set = std::set<std::uint64_t>;

TEST(HipsTreeMatcher, IdenticalTreesPairEveryRowWithItsNode) {
    const std::vector<Row> rows{{0, u"root"}, {0, u"a"}, {0, u"b"}, {1, u"a1"}, {2, u"b1"}};
    const std::map<std::uint64_t, Node> nodes{{100, {u"root", {10, 20}}},
                                              {10, {u"a", {11}}},
                                              {20, {u"b", {21}}},
                                              {11, {u"a1", {}}},
                                              {21, {u"b1", {}}}};
    const Match match = MatchRows(rows, nodes, 100);
    EXPECT_EQ(match.pairs, (Pairs{{0, 100}, {1, 10}, {2, 20}, {3, 11}, {4, 21}}));
    EXPECT_TRUE(match.unmatchedRows.empty());
    EXPECT_TRUE(match.unmatchedIds.empty());
}

TEST(HipsTreeMatcher, ARenamedLeafKeepsItsNode) {
    const std::vector<Row> rows{{0, u"root"}, {0, u"a"}, {1, u"renamed"}, {1, u"kept"}};
    const std::map<std::uint64_t, Node> nodes{
        {100, {u"root", {10}}}, {10, {u"a", {11, 12}}}, {11, {u"old", {}}}, {12, {u"kept", {}}}};
    const Match match = MatchRows(rows, nodes, 100);
    EXPECT_EQ(match.pairs, (Pairs{{0, 100}, {1, 10}, {2, 11}, {3, 12}}));
}

TEST(HipsTreeMatcher, EqualNameDuplicatesPairInKeyOrder) {
    const std::vector<Row> rows{{0, u"root"}, {0, u"x"}, {0, u"x"}};
    const std::map<std::uint64_t, Node> nodes{{100, {u"root", {30, 20}}}, {30, {u"x", {}}}, {20, {u"x", {}}}};
    const Match match = MatchRows(rows, nodes, 100);
    EXPECT_EQ(match.pairs, (Pairs{{0, 100}, {1, 20}, {2, 30}}));
}

TEST(HipsTreeMatcher, SurplusRowsOrNodesAreLeftUnmatched) {
    const std::map<std::uint64_t, Node> nodes{{100, {u"root", {10}}}, {10, {u"a", {}}}};
    const Match more = MatchRows({{0, u"root"}, {0, u"a"}, {0, u"new"}}, nodes, 100);
    EXPECT_EQ(more.pairs, (Pairs{{0, 100}, {1, 10}}));
    EXPECT_EQ(more.unmatchedRows, (Set{2}));
    EXPECT_TRUE(more.unmatchedIds.empty());

    const Match fewer = MatchRows({{0, u"root"}}, nodes, 100);
    EXPECT_EQ(fewer.pairs, (Pairs{{0, 100}}));
    EXPECT_TRUE(fewer.unmatchedRows.empty());
    EXPECT_EQ(fewer.unmatchedIds, (Set{10}));
}

// A renamed branch: with more than half of its children already paired it is paired with the
// first unmatched node; with fewer it only becomes a candidate, which the ambiguous groups then
// pair all the same, smallest first.
TEST(HipsTreeMatcher, ABranchIsPairedByTheShapeOfItsChildren) {
    const std::map<std::uint64_t, Node> nodes{{100, {u"root", {10, 40}}},
                                              {10, {u"old", {11, 12, 13}}},
                                              {11, {u"c1", {}}},
                                              {12, {u"c2", {}}},
                                              {13, {u"c3", {}}},
                                              {40, {u"other", {}}}};
    const Match two = MatchRows({{0, u"root"}, {0, u"new"}, {1, u"c1"}, {1, u"c2"}, {1, u"changed"}}, nodes, 100);
    EXPECT_EQ(two.pairs, (Pairs{{0, 100}, {1, 10}, {2, 11}, {3, 12}, {4, 13}}));
    EXPECT_EQ(two.unmatchedIds, (Set{40}));

    const Match one = MatchRows({{0, u"root"}, {0, u"new"}, {1, u"c1"}, {1, u"x"}, {1, u"y"}}, nodes, 100);
    EXPECT_EQ(one.pairs.at(1), 10u);
    EXPECT_EQ(one.pairs.at(2), 11u);
}

TEST(HipsTreeMatcher, PrefixedPairsHold) {
    const std::vector<Row> rows{{0, u"root"}, {0, u"a"}, {0, u"b"}};
    const std::map<std::uint64_t, Node> nodes{{100, {u"root", {10, 20}}}, {10, {u"a", {}}}, {20, {u"b", {}}}};
    const Match match = MatchRows(rows, nodes, 100, {{1, 20}, {2, 10}});
    EXPECT_EQ(match.pairs, (Pairs{{0, 100}, {1, 20}, {2, 10}}));
}

// Two rows "x" below a renamed branch, and one node "x" below it and another below a sibling:
// both rows find the branch's "x" as their only candidate there. Each node still gets one row,
// so no node is lost as unmatched while another is applied twice.
TEST(HipsTreeMatcher, ANodeIsNeverPairedWithTwoRows) {
    const std::vector<Row> rows{{0, u"root"}, {0, u"renamed"}, {0, u"b"}, {1, u"x"}, {1, u"x"}, {1, u"y"}};
    const std::map<std::uint64_t, Node> nodes{{100, {u"root", {10, 20}}}, {10, {u"a", {11, 12}}},
                                              {11, {u"x", {}}},           {12, {u"y", {}}},
                                              {20, {u"b", {21}}},         {21, {u"x", {}}}};
    const Match match = MatchRows(rows, nodes, 100);
    std::map<std::uint64_t, int> partners;
    for (const auto& [key, id] : match.pairs) ++partners[id];
    for (const auto& [id, count] : partners) EXPECT_EQ(count, 1) << id;
    EXPECT_EQ(match.pairs.size(), 6u);
    EXPECT_TRUE(match.unmatchedIds.empty());
    EXPECT_TRUE(match.unmatchedRows.empty());
    EXPECT_EQ(match.pairs.at(1), 10u);
    EXPECT_EQ(match.pairs.at(5), 12u);
    EXPECT_EQ((Set{match.pairs.at(3), match.pairs.at(4)}), (Set{11, 21}));
}

}  // namespace
}  // namespace hips_tree_matcher_test
