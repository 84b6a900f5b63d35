#pragma once
// Product strings and the compatible side's 16-bit texts, both ways.
#include <cstddef>

#include "bridge/tessel/records.h"
#include "bridge/tessel/string.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility {

zul::string16_t ToString16(const cStringObj& text);
// The product string made from the whole 16-bit text (code page 1200); a failure to store it
// fails the call, and so does a text with a zero character, which a product string cannot hold
// whole (tessel::AssignWhole); target is then unchanged.
void AssignText(cStringObj& target, const zul::string16_t& text);
// The same for target, a member of record: a refused text names the member ("<record>.<member>").
void AssignText(cStringObj& target, const zul::string16_t& text, const zul::SerializableObject* record);

// The two texts hold the same code units.
inline bool SameUnits(const zul::string16_t& a, const zul::string16_t& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a.data()[i] != b.data()[i]) return false;
    return true;
}

}  // namespace pex_settings_compatibility
