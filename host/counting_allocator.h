#pragma once
// The host's allocator (zul::IAllocator): counts live blocks and bytes, remembers what it was
// asked, and can fail the k-th allocation to drive the failure paths.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "host/ref_counted.h"

namespace host {

class CountingAllocator final : public RefCounted<zul::IAllocator> {
public:
    CountingAllocator() = default;
    ~CountingAllocator() override;

    void* Alloc(std::size_t bytes) override;
    void* Realloc(void* block, std::size_t bytes) override;
    void Free(void* block) override;

    // The k-th Alloc from now on (1-based) returns null; 0 turns it off.
    void FailAllocationNumber(std::uint64_t k);
    // Every Alloc returns null while set.
    void FailAll(bool fail);

    std::size_t LiveBlocks() const;
    std::size_t LiveBytes() const;
    std::uint64_t AllocCount() const;
    std::uint64_t FreeCount() const;
    std::size_t LastAllocBytes() const;
    // A Free of a pointer this allocator never handed out (or freed twice).
    std::uint64_t ForeignFrees() const;
    bool Owns(const void* block) const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<const void*, std::size_t> m_blocks;
    std::size_t m_liveBytes = 0;
    std::uint64_t m_allocs = 0;
    std::uint64_t m_frees = 0;
    std::uint64_t m_foreignFrees = 0;
    std::uint64_t m_failAt = 0;
    bool m_failAll = false;
    std::size_t m_lastBytes = 0;
};

}  // namespace host
