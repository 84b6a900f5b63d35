#pragma once
// The calling thread's last error value (GetLastError / SetLastError).
#include <cstdint>

namespace platform {

std::uint32_t GetLastError();
void SetLastError(std::uint32_t error);

}  // namespace platform
