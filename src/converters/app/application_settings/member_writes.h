#pragma once
// How applying writes a member of a product record: the value first, then the mandatory and the
// locked bit of every field in the member's bytes. A whole-record member (a record without
// bitmaps of its own inside one that has them) is flagged as the one field it is in its holder.
#include <cstddef>
#include <cstdint>

#include "bridge/tessel/records.h"
#include "bridge/tessel/string.h"
#include "converters/common/converter_toolkit.h"
#include "schema/gen/schema/basic.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility::app_settings {

// Both bits of the holder's own fields (not descended into) that lie wholly inside the size
// bytes at member. Throws when the holder's structure cannot be described.
void SetWholeMemberFlags(zul::SerializableObject* holder, const void* member, std::size_t size, bool mandatory,
                         bool locked);

template <class R, class M, class T>
void FlagWholeMember(tessel::RecordApi<R>& holder, const M& member, const PolicyValue<T>& flagsFrom) {
    SetWholeMemberFlags(holder.object(), &member, sizeof(M), flagsFrom.mandatory, flagsFrom.locked);
}

// A product switch: 1 for a non-zero compatible value, else 0.
template <class R, class B>
void WriteSwitch(tessel::RecordApi<R>& record, std::uint32_t& field, const PolicyValue<B>& in) {
    WriteField(record, field, ToWord(static_cast<bool>(in.value)), in);
}

// An older-framework text from the whole compatible wide text (a text the field cannot hold
// whole fails the apply, naming the field).
template <class R>
void WriteText(tessel::RecordApi<R>& record, cStringObj& field, const PolicyValue<zul::string16_t>& in) {
    AssignText(field, in.value, record.object());
    SetFlags(record, field, in);
}

// A switch-and-number pair, both halves with the flags of flagsFrom.
template <class R, class T>
void WritePair(tessel::RecordApi<R>& record, std::array<std::uint32_t, 2>& pair, bool on, std::uint32_t number,
               const PolicyValue<T>& flagsFrom) {
    pair[0] = ToWord(on);
    pair[1] = number;
    SetFlags(record, pair, flagsFrom);
}

}  // namespace pex_settings_compatibility::app_settings
