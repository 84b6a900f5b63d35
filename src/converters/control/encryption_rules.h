#pragma once
// What the file encryption, disk encryption, disk accounts and disk protection converters share:
// the settings-record checks of both directions, the lists of texts that the product keeps as one
// text, and the product's 64-bit times.
//
// Lists of texts. The product joins a list with ";" and its own readers split the text at ";" and
// at ",". Reading splits the same way (parts in order, untrimmed, empty parts kept). Writing
// refuses an element that holds either separator, since it would read back as several elements,
// and the empty list is the empty text both ways.
//
//   const auto& s = ReadSettingsRecord<cFileEncryptionSettings>(storage, "FileEncryption", kSource, 40);
//   category.extensions = SplitTexts(c.m_strExtensions, EmptyText::NoElement);
#include <cstdint>
#include <string_view>

#include "bridge/tessel/record.h"
#include "converters/common/profile_records.h"
#include "schema/gen/schema/basic.h"
#include "host_contract/settings_storage.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

class cStringObj;

namespace pex_settings_compatibility::encryption {

// The settings-record checks of these converters: one gate for every reading check, one for
// every applying check.
ZUL_SHARED_GATE(ReadSettingsRecordGate)
ZUL_SHARED_GATE(ApplySettingsRecordGate)

// The settings record of the profile (converters/common/profile_records.h), its failed checks
// reported once for the whole family under one gate for reads and one for applies.
template <class R>
const R& ReadSettingsRecord(ISettingsStorage& storage, const char* profile, const char* file, std::int32_t line) {
    return ReadProfileRecord<R>(storage, profile, RecordCheck{ReadSettingsRecordGate(), file, line});
}
template <class R>
R& ModifySettingsRecord(ISettingsStorage& storage, const char* profile, const char* file, std::int32_t line) {
    return ModifyProfileRecord<R>(storage, profile, RecordCheck{ApplySettingsRecordGate(), file, line});
}

// ---- Lists of texts -----------------------------------------------------------------------

// What an empty product text reads as.
enum class EmptyText {
    OneElement,  // one empty element: a text that is itself one element (a rule entry)
    NoElement    // the empty list: a text that holds a whole list
};

inline constexpr char16_t kListSeparator = u';';

// The parts of text split at every ';' and ','.
zul::types::vector_t<zul::string16_t> SplitTexts(const cStringObj& text, EmptyText empty);

// Refuses (zul::RuntimeError naming what) an element that holds ';' or ','.
void RequireNoListSeparator(const zul::string16_t& element, const char* what);

// The elements joined by ";", each first checked by RequireNoListSeparator.
zul::string16_t JoinTexts(const zul::types::vector_t<zul::string16_t>& elements, const char* what);

// ---- Times --------------------------------------------------------------------------------

// 584388 days in 100-nanosecond intervals.
inline constexpr std::uint64_t kTimeShift = 504911232000000000ull;
inline constexpr std::uint64_t kNoTime = 0;
inline constexpr std::uint64_t kEveryTime = ~std::uint64_t{0};

// Unsigned, wrapping; 0 and the all-ones value stay as they are in both directions.
constexpr std::uint64_t ProductTimeToCompatible(std::uint64_t product) {
    if (product == kNoTime || product == kEveryTime) return product;
    return (product - 10 * kTimeShift) / 10;
}
constexpr std::uint64_t CompatibleTimeToProduct(std::uint64_t compatible) {
    if (compatible == kNoTime || compatible == kEveryTime) return compatible;
    return (compatible + kTimeShift) * 10;
}

}  // namespace pex_settings_compatibility::encryption
