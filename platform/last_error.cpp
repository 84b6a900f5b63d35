/*
 * Keeps one value per thread, starting at 0, so threads cannot overwrite each other's error.
 */
#include "platform/last_error.h"

namespace platform {
namespace {
thread_local std::uint32_t t_lastError = 0;
}

std::uint32_t GetLastError() { return t_lastError; }
void SetLastError(std::uint32_t error) { t_lastError = error; }

}  // namespace platform
