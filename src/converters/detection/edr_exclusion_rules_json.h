#pragma once
// The exclusion rules of EDR telemetry are kept as JSON documents in UTF-16 text: each document
// is an object whose member named by a key ("inclusiveRules", "rules") is an array of rules.
// Rules are never looked into; merging appends them whole, in order.
#include <string>
#include <string_view>
#include <vector>

#include "zul/result.h"

namespace pex_settings_compatibility::edr_exclusion_rules {

inline constexpr char kIncludeRulesKey[] = "inclusiveRules";
inline constexpr char kExcludeRulesKey[] = "rules";

// UTF-16 into UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 into UTF-16; each ill-formed sequence becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Merges the rule arrays under key of every text into one compact document, the first
// document's other members kept. Empty texts (blank) contribute nothing; a document without the
// key counts as holding an empty array; when every text is blank the result is the empty text.
// Returns sOk, or eConversionFailed for text that is not JSON (or nests too deep), a document
// that is not an object, or a key whose member is not an array; out is then left as it was.
// Never throws.
zul::result_t Merge(const std::vector<std::u16string_view>& texts, const char* key, std::u16string& out) noexcept;

}  // namespace pex_settings_compatibility::edr_exclusion_rules
