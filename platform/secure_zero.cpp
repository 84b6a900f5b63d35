/*
 * Overwrites a block with zeros through a volatile pointer, so each byte store counts as
 * observable behaviour; null or zero length does nothing.
 */
#include "platform/secure_zero.h"

#include <cstdint>

namespace platform {

void SecureZeroMemory(void* p, std::size_t bytes) noexcept {
    if (!p || bytes == 0) return;
    volatile std::uint8_t* q = static_cast<volatile std::uint8_t*>(p);
    for (std::size_t i = 0; i < bytes; ++i) q[i] = 0;
}

}  // namespace platform
