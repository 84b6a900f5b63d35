#pragma once
// Texts of the compatible rows as Tessel strings; a string that cannot be made fails with
// zul::bad_alloc rather than leaving an empty text behind, and a text with a zero character,
// which a product string cannot hold whole, fails with zul::RuntimeError naming the product
// field it was meant for.
//
//   node.m_strName = ToTesselString(row.name, TextField(node, &node.m_strName));
#include "bridge/tessel/string.h"
#include "bridge/tessel/types.h"
#include "converters/common/product_text.h"
#include "zul/std_exceptions.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility::hips {

inline cStringObj ToTesselString(const zul::string16_t& text, const TextField& field) {
    cStringObj out;
    if (text.empty()) return out;
    RequireWholeText(text, field);
    if (tessel::Failed(tessel::AssignWhole(out, text))) throw zul::bad_alloc();
    return out;
}

}  // namespace pex_settings_compatibility::hips
