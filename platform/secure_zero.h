#pragma once
// Clearing memory that held a secret (SecureZeroMemory): the writes are kept by the optimiser
// even when the block is never read again.
#include <cstddef>

namespace platform {

void SecureZeroMemory(void* p, std::size_t bytes) noexcept;

}  // namespace platform
