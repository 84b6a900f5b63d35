#pragma once
// A map from integer keys (node ids, content hashes) to small values, held in one array (open
// addressing with linear probing), for the indexes an apply builds over a whole tree or list:
// one allocation per growth, none per key.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace pex_settings_compatibility::hips {

template <class Key, class Value>
class IdTable {
    static_assert(std::is_integral_v<Key> && std::is_trivially_copyable_v<Value>);

public:
    // Room for count keys without growing.
    void reserve(std::size_t count) {
        std::size_t wanted = kFirstCapacity;
        while (wanted / 2 < count) wanted *= 2;
        if (wanted > m_slots.size()) Rehash(wanted);
    }
    // Holds key with value; false, the held value kept, when key is held already.
    bool emplace(Key key, Value value) {
        if (2 * (m_size + 1) > m_slots.size()) Rehash(m_slots.empty() ? kFirstCapacity : 2 * m_slots.size());
        std::size_t i = Home(key);
        for (; m_slots[i].used; i = Next(i)) {
            if (m_slots[i].key == key) return false;
        }
        m_slots[i] = {key, value, true};
        ++m_size;
        return true;
    }
    Value* find(Key key) {
        const std::size_t i = IndexOf(key);
        return i == kNone ? nullptr : &m_slots[i].value;
    }
    const Value* find(Key key) const { return const_cast<IdTable*>(this)->find(key); }
    bool contains(Key key) const { return IndexOf(key) != kNone; }
    // Starts loading the slot where key's probe begins, for a caller that knows its next keys
    // ahead: a table larger than the caches otherwise waits on memory at every probe.
    void prefetch(Key key) const {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[Home(key)]);
    }
    // Takes key out; false when it was not held.
    bool erase(Key key) {
        std::size_t hole = IndexOf(key);
        if (hole == kNone) return false;
        // Later keys of the run that could sit in the hole move back, so no probe stops early.
        for (std::size_t j = Next(hole); m_slots[j].used; j = Next(j)) {
            const std::size_t home = Home(m_slots[j].key);
            const bool stays = hole < j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (stays) continue;
            m_slots[hole] = m_slots[j];
            hole = j;
        }
        m_slots[hole].used = false;
        --m_size;
        return true;
    }
    void clear() {
        for (Slot& slot : m_slots) slot.used = false;
        m_size = 0;
    }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    struct Slot {
        Key key;
        Value value;
        bool used;
    };
    static constexpr std::size_t kFirstCapacity = 16;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Ids are dense and hashes already mixed; the finalizer spreads both over the table.
    static std::uint64_t Mix(std::uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return x;
    }
    std::size_t Home(Key key) const {
        return static_cast<std::size_t>(Mix(static_cast<std::uint64_t>(key))) & (m_slots.size() - 1);
    }
    std::size_t Next(std::size_t i) const { return (i + 1) & (m_slots.size() - 1); }
    std::size_t IndexOf(Key key) const {
        if (m_slots.empty()) return kNone;
        for (std::size_t i = Home(key); m_slots[i].used; i = Next(i)) {
            if (m_slots[i].key == key) return i;
        }
        return kNone;
    }
    void Rehash(std::size_t capacity) {
        std::vector<Slot> old(capacity, Slot{Key{}, Value{}, false});
        old.swap(m_slots);
        m_size = 0;
        for (const Slot& slot : old) {
            if (slot.used) emplace(slot.key, slot.value);
        }
    }

    std::vector<Slot> m_slots;  // a power of two long, at most half used
    std::size_t m_size = 0;
};

}  // namespace pex_settings_compatibility::hips
