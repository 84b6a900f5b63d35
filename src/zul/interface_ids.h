#pragma once
// Interface ids of the host services and of the library's own interfaces, in one place.
#include <cstdint>

namespace zul::iid {

inline constexpr std::uint32_t IObject = 0;  // the object's own primary interface
inline constexpr std::uint32_t IServiceLocator = 0x5c4d2e21;  // never asked for by id
inline constexpr std::uint32_t IAllocator = 0x9cca5603;
inline constexpr std::uint32_t ITracer = 0x6ef3329b;
inline constexpr std::uint32_t IMetaInfoProvider = 0xfe7da4e6;
inline constexpr std::uint32_t IFallbackMetaInfoProvider = 0xa53230cb;
inline constexpr std::uint32_t IJsonFormatFactory = 0x2d52630a;
inline constexpr std::uint32_t IStructSerializer = 0x7cc64bff;
inline constexpr std::uint32_t IObjectFactory = 0x80077a33;

}  // namespace zul::iid
