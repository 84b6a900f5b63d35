/*
 * Backs each block with malloc and keeps a map from its address to the size asked for, from which
 * ownership and live blocks are answered. Alloc adds entries and Free removes them; Realloc is
 * built from the two, so a successful one counts as an allocation and a free. One mutex guards the
 * map and the counters. It is not recursive, so Realloc must not hold it while it calls Alloc or
 * Free.
 */
#include "host/counting_allocator.h"

#include <cstdlib>
#include <cstring>

namespace host {

CountingAllocator::~CountingAllocator() {
    // Blocks still live here are leaks of whoever allocated them; free them so the sanitizer
    // reports the test's own assertion rather than a second leak.
    for (auto& [block, size] : m_blocks) std::free(const_cast<void*>(block));
}

void* CountingAllocator::Alloc(std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    ++m_allocs;
    m_lastBytes = bytes;
    // Refused requests have been counted too, so a set number is met once and later allocations
    // succeed again.
    if (m_failAll || (m_failAt != 0 && m_allocs == m_failAt)) return nullptr;
    // A request for zero bytes still needs its own non-null address as a map key.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) return nullptr;
    m_blocks.emplace(block, bytes);
    m_liveBytes += bytes;
    return block;
}

void* CountingAllocator::Realloc(void* block, std::size_t bytes) {
    if (block == nullptr) return Alloc(bytes);
    void* fresh = Alloc(bytes);
    // As with the C realloc, the old block stays live and unchanged on failure.
    if (fresh == nullptr) return nullptr;
    std::size_t old;
    {
        std::lock_guard lock(m_mutex);
        // An unknown block has size 0: nothing is copied, and Free below counts it as foreign.
        old = m_blocks.count(block) ? m_blocks[block] : 0;
    }
    std::memcpy(fresh, block, old < bytes ? old : bytes);
    Free(block);
    return fresh;
}

void CountingAllocator::Free(void* block) {
    if (block == nullptr) return;
    std::lock_guard lock(m_mutex);
    ++m_frees;
    const auto it = m_blocks.find(block);
    if (it == m_blocks.end()) {
        // The pointer is not passed to std::free, so a double free is only counted.
        ++m_foreignFrees;
        return;
    }
    m_liveBytes -= it->second;
    m_blocks.erase(it);
    std::free(block);
}

void CountingAllocator::FailAllocationNumber(std::uint64_t k) {
    std::lock_guard lock(m_mutex);
    // After 7 allocations, k = 2 stores 9, the second one from now.
    m_failAt = k == 0 ? 0 : m_allocs + k;
}

void CountingAllocator::FailAll(bool fail) {
    std::lock_guard lock(m_mutex);
    m_failAll = fail;
}

std::size_t CountingAllocator::LiveBlocks() const {
    std::lock_guard lock(m_mutex);
    return m_blocks.size();
}
std::size_t CountingAllocator::LiveBytes() const {
    std::lock_guard lock(m_mutex);
    return m_liveBytes;
}
std::uint64_t CountingAllocator::AllocCount() const {
    std::lock_guard lock(m_mutex);
    return m_allocs;
}
std::uint64_t CountingAllocator::FreeCount() const {
    std::lock_guard lock(m_mutex);
    return m_frees;
}
std::size_t CountingAllocator::LastAllocBytes() const {
    std::lock_guard lock(m_mutex);
    return m_lastBytes;
}
std::uint64_t CountingAllocator::ForeignFrees() const {
    std::lock_guard lock(m_mutex);
    return m_foreignFrees;
}
bool CountingAllocator::Owns(const void* block) const {
    std::lock_guard lock(m_mutex);
    return m_blocks.count(block) != 0;
}

}  // namespace host
