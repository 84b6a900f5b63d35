#pragma once
// De-duplication of the trusted zone's lists. Each element gets a 64-bit key combined over its
// fields; the first element met with a key stays. Keys only sort elements into buckets: two
// elements are duplicates only when they are equal field by field, so a key collision never
// drops a distinct element. Strings and lists enter a key with their lengths, so that content
// moving between adjacent fields changes the key.
//
// Expected cost is linear in the list (one hash lookup per element, whole-element comparisons
// only inside a bucket of equal keys); nothing compares every pair of elements.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "schema/gen/schema/trusted_zone.h"

namespace pex_settings_compatibility::trusted_zone {

// A key built from fields fed in a fixed order. An element's two forms (the compatible one and
// the stored one) feed the same order, so that a stored element is matched without converting it.
class KeyBuilder {
public:
    void Number(std::uint64_t value);
    void Text(std::u16string_view text);
    void Bytes(const std::uint8_t* bytes, std::size_t count);
    std::uint64_t Value() const { return m_seed; }

private:
    std::size_t m_seed = 0;
};

std::uint64_t HashScanExclusion(const ExclusionsSettings::ScanExclusionSettings& element);
std::uint64_t HashTrustedApplication(const ExclusionsSettings::TrustedApplicationSettings& element);
std::uint64_t HashExclusionGroup(const ExclusionsSettings::ExclusionGroup& element);

// Equality over the fields that the key covers (a trusted application's appId is not one).
bool SameScanExclusion(const ExclusionsSettings::ScanExclusionSettings& a,
                       const ExclusionsSettings::ScanExclusionSettings& b);
bool SameTrustedApplication(const ExclusionsSettings::TrustedApplicationSettings& a,
                            const ExclusionsSettings::TrustedApplicationSettings& b);
bool SameExclusionGroup(const ExclusionsSettings::ExclusionGroup& a, const ExclusionsSettings::ExclusionGroup& b);

// The elements already kept in one list, by key. Kept elements are named by their index in
// whatever sequence the caller keeps them in. One open-addressed table of keys and one array of
// kept entries: no allocation per element.
class SeenElements {
public:
    explicit SeenElements(std::size_t expected) {
        m_kept.reserve(expected);
        Resize(SlotsFor(expected));
    }

    // True when an element equal to candidate (same key, then same) was kept; otherwise the
    // candidate is recorded as kept at index and false is returned.
    template <class Element, class KeptAt, class Same>
    bool SeenBefore(std::uint64_t key, const Element& candidate, std::size_t index, KeptAt keptAt, Same same) {
        Slot& slot = SlotOf(key);
        if (slot.newest != kNone) {
            for (std::size_t at = slot.newest; at != kNone; at = m_kept[at].next) {
                if (same(keptAt(m_kept[at].index), candidate)) return true;
            }
        }
        // Chained in front of the others of its key.
        const bool fresh = slot.newest == kNone;
        m_kept.push_back({index, slot.newest});
        slot.key = key;
        slot.newest = m_kept.size() - 1;
        if (fresh && ++m_used * 2 > m_slots.size()) Resize(m_slots.size() * 2);
        return false;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Kept {
        std::size_t index;
        std::size_t next;
    };
    struct Slot {
        std::uint64_t key;
        std::size_t newest;  // kNone: an empty slot
    };

    // A power of two at least twice expected: probes stay short.
    static std::size_t SlotsFor(std::size_t expected) {
        std::size_t slots = 16;
        while (slots < expected * 2) slots *= 2;
        return slots;
    }
    static std::size_t Start(std::uint64_t key) { return static_cast<std::size_t>(key ^ (key >> 29)); }

    // The slot of key, or the empty slot where it goes.
    Slot& SlotOf(std::uint64_t key) {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = Start(key) & mask;
        while (m_slots[at].newest != kNone && m_slots[at].key != key) at = (at + 1) & mask;
        return m_slots[at];
    }

    void Resize(std::size_t slots) {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(slots, Slot{0, kNone});
        for (const Slot& slot : old) {
            if (slot.newest != kNone) SlotOf(slot.key) = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;  // slots that hold a key
    std::vector<Kept> m_kept;
};

// The stored elements of a list being replaced, by key, to find the one an element was read
// from. Each is taken once; those of one key are offered in their stored order. One sorted
// array and no allocation per element: a lookup is a binary search.
class StoredMatches {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    explicit StoredMatches(std::size_t expected) { m_entries.reserve(expected); }

    // The key of the next stored element (its index is the count added before it).
    void Add(std::uint64_t key) { m_entries.push_back({key, m_entries.size()}); }
    // Called once, after the last Add and before the first Take.
    void Seal() {
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return a.key != b.key ? a.key < b.key : a.index < b.index;
        });
        m_skip.assign(m_entries.size(), 0);
        m_taken.assign(m_entries.size(), false);
    }

    // The index of the first stored element of key not yet taken for which same(index) holds,
    // now taken; kNone when there is none.
    template <class Same>
    std::size_t Take(std::uint64_t key, Same same) {
        const auto first = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                            [](const Entry& e, std::uint64_t k) { return e.key < k; });
        if (first == m_entries.end() || first->key != key) return kNone;
        const std::size_t group = static_cast<std::size_t>(first - m_entries.begin());
        // Those taken at the front of the group are passed over once, not on every lookup.
        std::size_t& skip = m_skip[group];
        const auto inGroup = [&](std::size_t at) { return at < m_entries.size() && m_entries[at].key == key; };
        while (inGroup(group + skip) && m_taken[m_entries[group + skip].index]) ++skip;
        for (std::size_t at = group + skip; inGroup(at); ++at) {
            const std::size_t index = m_entries[at].index;
            if (!m_taken[index] && same(index)) {
                m_taken[index] = true;
                return index;
            }
        }
        return kNone;
    }

private:
    struct Entry {
        std::uint64_t key;
        std::size_t index;
    };
    std::vector<Entry> m_entries;
    std::vector<std::size_t> m_skip;  // at a group's first entry: how many of its front are taken
    std::vector<bool> m_taken;        // by stored index
};

}  // namespace pex_settings_compatibility::trusted_zone
