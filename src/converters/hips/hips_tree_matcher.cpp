#include "converters/hips/hips_tree_matcher.h"

#include <deque>
#include <iterator>
#include <optional>

namespace pex_settings_compatibility::hips {
namespace {

using Key = std::uint64_t;
using Id = std::uint64_t;

// Rows and nodes that are still ambiguous: each member compared equal with some member of the
// other side. A key or an id is in at most one group, so the groups are indexed by member.
struct CandidateGroup {
    std::set<Key> keys;
    std::set<Id> ids;
};

// What MatchChildren gives for one candidate node.
struct ChildMatch {
    std::map<Key, Id> matched;
    std::map<Key, std::set<Id>> candidates;
};

class Matcher {
public:
    explicit Matcher(const MatchedTree& tree) : m_tree(tree) {}

    TreeMatch<Key, Id> Run(Key rootKey, Id rootId, const std::map<Key, Id>& prefixed) {
        // 1. Both subtrees, breadth-first.
        std::set<Key> rowLeaves = CollectRows(rootKey);
        std::set<Id> nodeLeaves = CollectNodes(rootId);

        // 2. The pairs known in advance.
        std::map<Key, Id> fixed = prefixed;
        fixed[rootKey] = rootId;
        for (const auto& [key, id] : fixed) {
            FixPair(key, id);
            rowLeaves.erase(key);
            nodeLeaves.erase(id);
        }

        // 3, 4. Leaves by name.
        AddCandidatesBySignature(rowLeaves, nodeLeaves);
        ResolveUniqueCandidates();

        // 5, 6. Everything by name.
        {
            const std::set<Key> rows = m_match.unmatchedRows;
            const std::set<Id> ids = m_match.unmatchedIds;
            AddCandidatesBySignature(rows, ids);
        }
        ResolveUniqueCandidates();

        // 7. By the shape of the children.
        const std::set<Key> rows = m_match.unmatchedRows;
        for (const Key key : rows) MatchByShape(key);

        // 8. The ambiguous groups in list order, smallest members first.
        while (!m_groups.empty()) {
            const CandidateGroup& first = m_groups.begin()->second;
            FixPair(*first.keys.begin(), *first.ids.begin());
        }
        // 9. The rest in key order. An id that already has a row is never given to another: it
        // leaves the unmatched set instead (FixPair keeps paired ids out of it; this holds the
        // pairing one-to-one whatever led here).
        while (!m_match.unmatchedRows.empty() && !m_match.unmatchedIds.empty()) {
            const Id id = *m_match.unmatchedIds.begin();
            if (m_partnerOf.count(id)) {
                m_match.unmatchedIds.erase(m_match.unmatchedIds.begin());
                continue;
            }
            FixPair(*m_match.unmatchedRows.begin(), id);
        }
        return std::move(m_match);
    }

private:
    std::set<Key> CollectRows(Key root) {
        std::set<Key> leaves;
        std::deque<Key> queue{root};
        while (!queue.empty()) {
            const Key key = queue.front();
            queue.pop_front();
            m_match.unmatchedRows.insert(key);
            const std::vector<Key> children = RowChildren(key);
            if (children.empty()) leaves.insert(key);
            queue.insert(queue.end(), children.begin(), children.end());
        }
        return leaves;
    }

    std::set<Id> CollectNodes(Id root) {
        std::set<Id> leaves;
        std::deque<Id> queue{root};
        while (!queue.empty()) {
            const Id id = queue.front();
            queue.pop_front();
            m_match.unmatchedIds.insert(id);
            const std::vector<Id> children = m_tree.nodeChildren(id);
            if (children.empty()) leaves.insert(id);
            for (const Id child : children) m_nodeParent.emplace(child, id);
            queue.insert(queue.end(), children.begin(), children.end());
        }
        return leaves;
    }

    const std::vector<Key>& RowChildren(Key key) {
        auto it = m_rowChildren.find(key);
        if (it == m_rowChildren.end()) it = m_rowChildren.emplace(key, m_tree.rowChildren(key)).first;
        return it->second;
    }

    // Every (row, node) with equal signatures in ascending row, then ascending id order; the
    // ids are bucketed by signature so that the pass stays linear in the two sizes.
    void AddCandidatesBySignature(const std::set<Key>& rows, const std::set<Id>& ids) {
        std::map<std::u16string, std::vector<Id>> byName;
        for (const Id id : ids) byName[m_tree.nodeSignature(id)].push_back(id);
        for (const Key key : rows) {
            const auto it = byName.find(m_tree.rowSignature(key));
            if (it == byName.end()) continue;
            for (const Id id : it->second) AddCandidate(key, id);
        }
    }

    // Groups are kept in list order by a running number: new groups go to the end and a merge
    // keeps the earlier one.
    std::optional<std::uint64_t> GroupOfKey(Key key) const {
        const auto it = m_groupOfKey.find(key);
        return it == m_groupOfKey.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::uint64_t> GroupOfId(Id id) const {
        const auto it = m_groupOfId.find(id);
        return it == m_groupOfId.end() ? std::nullopt : std::optional(it->second);
    }

    void AddCandidate(Key key, Id id) {
        if (m_match.pairs.count(key)) return;
        // An id with a partner is no candidate: it would be paired twice.
        if (m_partnerOf.count(id)) return;
        const std::optional<std::uint64_t> byKey = GroupOfKey(key);
        const std::optional<std::uint64_t> byId = GroupOfId(id);
        std::uint64_t target;
        if (!byKey && !byId) {
            target = m_nextGroup++;
            m_groups.emplace(target, CandidateGroup{});
        } else if (byKey && byId && *byKey != *byId) {
            target = std::min(*byKey, *byId);
            Merge(target, std::max(*byKey, *byId));
        } else {
            target = byKey ? *byKey : *byId;
        }
        CandidateGroup& group = m_groups.at(target);
        group.keys.insert(key);
        group.ids.insert(id);
        m_groupOfKey[key] = target;
        m_groupOfId[id] = target;
        m_match.unmatchedRows.erase(key);
        m_match.unmatchedIds.erase(id);
    }

    void Merge(std::uint64_t target, std::uint64_t source) {
        CandidateGroup moved = std::move(m_groups.at(source));
        m_groups.erase(source);
        CandidateGroup& into = m_groups.at(target);
        for (const Key key : moved.keys) {
            into.keys.insert(key);
            m_groupOfKey[key] = target;
        }
        for (const Id id : moved.ids) {
            into.ids.insert(id);
            m_groupOfId[id] = target;
        }
    }

    void FixPair(Key key, Id id) {
        if (const auto it = m_match.pairs.find(key); it != m_match.pairs.end() && it->second != id) {
            // The row's former node is free again.
            m_partnerOf.erase(it->second);
            m_match.unmatchedIds.insert(it->second);
        }
        if (const auto it = m_partnerOf.find(id); it != m_partnerOf.end() && it->second != key) {
            // The node's former row is free again.
            m_match.pairs.erase(it->second);
            m_match.unmatchedRows.insert(it->second);
        }
        m_match.pairs[key] = id;
        m_partnerOf[id] = key;
        m_match.unmatchedRows.erase(key);
        m_match.unmatchedIds.erase(id);

        std::set<std::uint64_t> touched;
        if (const auto group = GroupOfKey(key)) {
            m_groups.at(*group).keys.erase(key);
            m_groupOfKey.erase(key);
            touched.insert(*group);
        }
        if (const auto group = GroupOfId(id)) {
            m_groups.at(*group).ids.erase(id);
            m_groupOfId.erase(id);
            touched.insert(*group);
        }
        for (const std::uint64_t number : touched) {
            CandidateGroup& group = m_groups.at(number);
            if (!group.keys.empty() && !group.ids.empty()) continue;
            for (const Key k : group.keys) {
                m_groupOfKey.erase(k);
                m_match.unmatchedRows.insert(k);
            }
            for (const Id i : group.ids) {
                m_groupOfId.erase(i);
                m_match.unmatchedIds.insert(i);
            }
            m_groups.erase(number);
        }
    }

    void ResolveUniqueCandidates() {
        for (auto it = m_groups.begin(); it != m_groups.end();) {
            const CandidateGroup& group = it->second;
            if (group.keys.size() != 1 || group.ids.size() != 1) {
                ++it;
                continue;
            }
            const Key key = *group.keys.begin();
            const Id id = *group.ids.begin();
            m_groupOfKey.erase(key);
            m_groupOfId.erase(id);
            it = m_groups.erase(it);
            FixPair(key, id);
        }
    }

    // The children of row key matched against node candidates. A child row that already has a
    // pair counts as matched whatever its node's parent; the others count by the ids of their
    // group that are children of the candidate node. Only nodes that are parents of such ids can
    // differ from the others, so only those (and the first unmatched node) are compared.
    void MatchByShape(Key key) {
        const std::vector<Key> children = RowChildren(key);
        if (children.empty()) return;
        // Nothing changes the unmatched ids until the best node is chosen, so they are read in
        // place (a copy per row would make this step quadratic).
        const std::set<Id>& unmatched = m_match.unmatchedIds;
        if (unmatched.empty()) return;

        ChildMatch common;
        std::set<Key> open;
        for (const Key child : children) {
            if (const auto it = m_match.pairs.find(child); it != m_match.pairs.end()) {
                common.matched[child] = it->second;
            } else {
                open.insert(child);
            }
        }
        std::map<Id, ChildMatch> byNode;
        for (const Key child : open) {
            const auto group = GroupOfKey(child);
            if (!group) continue;
            for (const Id id : m_groups.at(*group).ids) {
                const auto parent = m_nodeParent.find(id);
                if (parent == m_nodeParent.end() || !unmatched.count(parent->second)) continue;
                byNode[parent->second].candidates[child].insert(id);
            }
        }

        struct Best {
            Id id;
            ChildMatch match;
        };
        std::optional<Best> best;
        const auto consider = [&](Id id, ChildMatch match) {
            for (auto it = match.candidates.begin(); it != match.candidates.end();) {
                if (it->second.size() == 1) {
                    match.matched[it->first] = *it->second.begin();
                    it = match.candidates.erase(it);
                } else {
                    ++it;
                }
            }
            const std::size_t m = match.matched.size();
            const std::size_t a = match.candidates.size();
            if (!best) {
                if (m + a > 0) best = Best{id, std::move(match)};
                return;
            }
            const std::size_t bestM = best->match.matched.size();
            if (m > bestM || (m == bestM && a > best->match.candidates.size())) best = Best{id, std::move(match)};
        };
        const Id first = *unmatched.begin();
        if (!common.matched.empty() && !byNode.count(first)) consider(first, common);
        for (auto& [id, match] : byNode) {
            ChildMatch whole = common;
            whole.candidates = std::move(match.candidates);
            consider(id, std::move(whole));
        }
        if (!best) return;

        if (best->match.matched.size() <= children.size() / 2) {
            AddCandidate(key, best->id);
            return;
        }
        FixPair(key, best->id);
        for (const auto& [child, id] : best->match.matched) FixPair(child, id);
        for (const auto& [child, ids] : best->match.candidates) {
            for (const Id id : ids) AddCandidate(child, id);
        }
    }

    const MatchedTree& m_tree;
    TreeMatch<Key, Id> m_match;
    std::map<Id, Key> m_partnerOf;
    std::map<Id, Id> m_nodeParent;
    std::map<Key, std::vector<Key>> m_rowChildren;
    std::map<std::uint64_t, CandidateGroup> m_groups;
    std::map<Key, std::uint64_t> m_groupOfKey;
    std::map<Id, std::uint64_t> m_groupOfId;
    std::uint64_t m_nextGroup = 0;
};

}  // namespace

TreeMatch<std::uint64_t, std::uint64_t> MatchTree(const MatchedTree& tree, std::uint64_t rootKey,
                                                  std::uint64_t rootId,
                                                  const std::map<std::uint64_t, std::uint64_t>& prefixed) {
    return Matcher(tree).Run(rootKey, rootId, prefixed);
}

}  // namespace pex_settings_compatibility::hips
