#pragma once
// A system error as the reason a message gives: for the faults the C library also knows, its
// words for them (so messages read alike on every system); the system's own text for the rest.
#include <cstdint>
#include <string>

namespace platform::windows {

std::string ErrorReason(std::uint32_t error);

// The system's own text for an error, without its line end; empty when it has none.
std::string SystemMessage(std::uint32_t error);

}  // namespace platform::windows
