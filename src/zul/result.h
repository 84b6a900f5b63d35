#pragma once
// Result codes: bit 31 marks a failure, bits 16..30 the facility, bits 0..15 the code.
#include <cstdint>

namespace zul {

using result_t = std::uint32_t;

inline constexpr bool Succeeded(result_t rc) { return static_cast<std::int32_t>(rc) >= 0; }
inline constexpr bool Failed(result_t rc) { return static_cast<std::int32_t>(rc) < 0; }
inline constexpr std::uint32_t GetResultFacility(result_t rc) { return (rc >> 16) & 0x7fffu; }
inline constexpr bool HasFacility(result_t rc, std::uint32_t facility) {
    return (rc & 0x7fff0000u) == (facility << 16);
}

namespace result_facility {
inline constexpr std::uint32_t facRtl = 0;
inline constexpr std::uint32_t facSystem = 1;
inline constexpr std::uint32_t facNetwork = 2;
inline constexpr std::uint32_t facWin32 = 7;
inline constexpr std::uint32_t facTaskManager = 0x2641;
inline constexpr std::uint32_t facTaskScheduler = 0x2642;
inline constexpr std::uint32_t facSettingsManager = 0x2643;
inline constexpr std::uint32_t facServiceManager = 0x2644;
}  // namespace result_facility

// The named codes of the framework, operating-system and service-manager facilities, one
// table per facility (the same tables give the texts, zul/result_text.cpp).
#define ZUL_RESULT(name, value, text) inline constexpr result_t name = value##u;
#include "zul/result_codes_rtl.def"
#include "zul/result_codes_system.def"
#include "zul/result_codes_service_manager.def"
#undef ZUL_RESULT

}  // namespace zul

#define ZUL_SUCCEEDED(rc) (::zul::Succeeded(rc))
#define ZUL_FAILED(rc) (::zul::Failed(rc))
#define ZUL_GET_RESULT_FACILITY(rc) (::zul::GetResultFacility(rc))
