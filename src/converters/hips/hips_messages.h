#pragma once
// The pieces that the HIPS conversions put into their exception messages; each appends one
// piece to the exception being built, so they chain: AppendInvalidProtocol(e) ... AppendPairEnd(e).
#include <cstdint>
#include <string>

#include "zul/exceptions.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility::hips::messages {

inline constexpr char kSeparator[] = " - ";
inline constexpr char kInvalidProtocol[] = "Invalid chips parameter `cWebService::m_nProto' value (";
inline constexpr char kUnsupportedAccessMask[] =
    "Unsupported chips parameter `CHipsRuleItem::m_AccessFlag' access mask value (";
inline constexpr char kValueSeparator[] = ") value (";
inline constexpr char kFilePermissionTwice[] = "Hips application-to-file/regkey permission type set more than once ([";
inline constexpr char kPrivilegePermissionTwice[] =
    "Hips application-to-privilege permission type set more than once ([";
inline constexpr char kNetworkRuleTwice[] = "Hips application-to-network rule set more than once! ([";
inline constexpr char kPairSeparator[] = "] x [";
inline constexpr char kPairEnd[] = "])";

template <class E>
E& AppendText(E& e, const char* text) {
    return e << text;
}
// An 8-bit value as its decimal number (never as a character).
template <class E>
E& AppendUInt8(E& e, std::uint8_t value) {
    return e << static_cast<unsigned>(value);
}
// A UTF-16 text as narrow characters (units above 0x7F become "?").
template <class E>
E& AppendWideText(E& e, const zul::string16_t& text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return e << narrow.c_str();
}

}  // namespace pex_settings_compatibility::hips::messages
