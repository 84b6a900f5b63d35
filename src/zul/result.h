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

// Named values of the framework facility.
inline constexpr result_t sOk = 0;
inline constexpr result_t sFalse = 1;
inline constexpr result_t eNoInterface = 0x80000001;
inline constexpr result_t eUnexpected = 0x80000040;
inline constexpr result_t eOutOfMemory = 0x80000041;
inline constexpr result_t eNotSupported = 0x80000042;
inline constexpr result_t eNotImplemented = 0x80000043;
inline constexpr result_t eBufferTooSmall = 0x80000044;
inline constexpr result_t eAccessDenied = 0x80000045;
inline constexpr result_t eInvalidArgument = 0x80000046;
inline constexpr result_t eBadCast = 0x80000047;
inline constexpr result_t eNotMatched = 0x8000004a;
inline constexpr result_t eUnspecified = 0x8000004b;
inline constexpr result_t eNotFound = 0x8000004c;
inline constexpr result_t eFound = 0x8000004d;
inline constexpr result_t eOperationCancelled = 0x80000051;
inline constexpr result_t eInvalidSize = 0x8000005c;
inline constexpr result_t eInvalidType = 0x8000005d;
inline constexpr result_t eOutOfRange = 0x8000005e;
inline constexpr result_t eInvalidState = 0x8000006a;
inline constexpr result_t eNotInitialized = 0x8000006b;
inline constexpr result_t eUnknownException = 0x80000072;
inline constexpr result_t eMetaInfoNotFound = 0x80000076;
inline constexpr result_t eTraceLevelOk = 0x80000079;
inline constexpr result_t eTraceLevelProhibited = 0x8000007a;
inline constexpr result_t eNoCurrentException = 0x80000150;
inline constexpr result_t eExceptionHasNoResultCode = 0x80000151;
inline constexpr result_t eExceptionWithSuccessfulResult = 0x80000152;
inline constexpr result_t ePropertyNotFound = 0x80000180;

// Operating-system facility.
inline constexpr result_t eUnspecifiedPlatformError = 0x80010100;
inline constexpr result_t eFileNotFound = 0x80010102;
inline constexpr result_t ePathNotFound = 0x80010103;
inline constexpr result_t eAlreadyExists = 0x80010105;

}  // namespace zul

#define ZUL_SUCCEEDED(rc) (::zul::Succeeded(rc))
#define ZUL_FAILED(rc) (::zul::Failed(rc))
#define ZUL_GET_RESULT_FACILITY(rc) (::zul::GetResultFacility(rc))
