/*
 * Answers for a query before the system is asked. FailWith stores an error in one process-wide
 * atomic, and RefusedBeforeQuery returns true with it as the last error until 0 is stored.
 */
#include "platform/file_attributes_shared.h"

#include <atomic>
#include <cstdint>

#include "platform/file_attributes.h"
#include "platform/last_error.h"

namespace platform {
namespace {

std::atomic<std::uint32_t> g_failWith{0};

}  // namespace

namespace file_attributes_shared {

bool RefusedBeforeQuery(const char16_t* path) {
    // Tested first, so a null path gives 87 even while another error is injected.
    if (!path) {
        SetLastError(87);
        return true;
    }
    if (const std::uint32_t injected = g_failWith.load()) {
        SetLastError(injected);
        return true;
    }
    return false;
}

}  // namespace file_attributes_shared

namespace file_attributes_control {
void FailWith(std::uint32_t error) { g_failWith.store(error); }
}  // namespace file_attributes_control

}  // namespace platform
