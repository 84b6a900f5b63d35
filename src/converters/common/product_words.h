#pragma once
// Product switch words and bytes: how a compatible switch is stored, and the switch fields read
// and written with their flags. Two byte forms exist because kinds differ: a plain switch stores
// 1 or 0 and reads any other byte as on; a stored switch keeps its byte both ways (a 2 reads as
// set and is written back as 2).
#include <cstdint>

#include "converters/common/field_flags.h"
#include "schema/schema_bool.h"

namespace pex_settings_compatibility {

// A product boolean word as written: 1 or 0.
constexpr std::uint32_t ToWord(bool value) { return value ? 1u : 0u; }
constexpr std::uint8_t ToByte(bool value) { return value ? 1u : 0u; }

// A product boolean word to write for a compatible switch: the stored word (null: none) while the
// switch reads as that word does (a stored 2 reads as off and stays 2 while the switch stays off),
// else the switch's own word.
constexpr std::uint32_t KeptOrWord(bool value, const std::uint32_t* stored) {
    return stored && value == (*stored == 1) ? *stored : ToWord(value);
}

// A bit of a flags word set or cleared, the other bits kept.
constexpr std::uint32_t WithBit(std::uint32_t word, std::uint32_t bit, bool value) {
    return value ? (word | bit) : (word & ~bit);
}

// A plain switch byte (not 0: on) with its flags, and back as 1 or 0.
template <class R>
PolicyValue<bool_t> ReadSwitchByte(const R& record, const std::uint8_t& field) {
    return ReadFlagged(record, field, static_cast<bool_t>(field != 0));
}
template <class R, class T>
void WriteSwitchByte(R& record, std::uint8_t& field, bool value, const PolicyValue<T>& flagsFrom) {
    WriteField(record, field, ToByte(value), flagsFrom);
}
template <class R>
void WriteSwitchByte(R& record, std::uint8_t& field, const PolicyValue<bool_t>& value) {
    WriteSwitchByte(record, field, static_cast<bool>(value.value), value);
}

// A switch byte copied as stored, both ways, with its flags.
template <class R>
PolicyValue<bool_t> ReadStoredByte(const R& record, const std::uint8_t& field) {
    return ReadFlagged(record, field, bool_t::FromByte(field));
}
template <class R>
void WriteStoredByte(R& record, std::uint8_t& field, const PolicyValue<bool_t>& value) {
    WriteField(record, field, value.value.Byte(), value);
}

// A switch word (not 0: on) with its flags, and back as 1 or 0.
template <class R>
PolicyValue<bool_t> ReadSwitchWord(const R& record, const std::uint32_t& field) {
    return ReadFlagged(record, field, static_cast<bool_t>(field != 0));
}
template <class R>
void WriteSwitchWord(R& record, std::uint32_t& field, const PolicyValue<bool_t>& value) {
    WriteField(record, field, ToWord(static_cast<bool>(value.value)), value);
}

}  // namespace pex_settings_compatibility
