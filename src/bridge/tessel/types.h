#pragma once
// Basic vocabulary of the older framework: its result codes (tERROR), code pages and the
// report-once raise of its own failed checks.
#include <cstdint>

#include "bridge/tessel_result.h"

namespace tessel {

// Result codes: bridge/tessel_result.h.
inline constexpr bool Succeeded(tERROR e) { return static_cast<std::int32_t>(e) >= 0; }
inline constexpr bool Failed(tERROR e) { return static_cast<std::int32_t>(e) < 0; }

// Code pages as the older framework names them.
inline constexpr std::uint32_t cCP_UNICODE = 1200;        // UTF-16, a string's own form
inline constexpr std::uint32_t cCP_ANSI = 0xfffffff4u;    // narrow names and literals
inline constexpr std::uint32_t cCP_EXPORT8 = 0xfffffff2u; // narrow form exported to zul strings

// "Up to the end of the string" in count arguments.
inline constexpr std::uint32_t cSTRING_WHOLE = 0xffffu;

// Any record type: every record is based on it.
inline constexpr std::uint32_t cANY_SERID = 0xffffffffu;

// Raises the older framework's continuable report 0x42849FC0 (no arguments). Callers guard
// it with a flag of their own (RaiseAssertOnce) so that each place reports once.
void RaiseAssert();

// Tests and sets the place's flag; raises only the first time. The flag must have static
// storage: a raised flag is listed so that tests can clear it (ResetReportFlagsForTesting).
void RaiseAssertOnce(bool& raised);

// TEST-ONLY. Clears every flag that RaiseAssertOnce has set, so that each place reports again.
// The library never calls it; tests call it between test cases, while no other thread runs.
void ResetReportFlagsForTesting() noexcept;

}  // namespace tessel
