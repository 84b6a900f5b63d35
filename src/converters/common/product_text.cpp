#include "converters/common/product_text.h"

#include "converters/common/product_operations.h"

namespace pex_settings_compatibility {

zul::string16_t ToString16(const cStringObj& text) {
    const char16_t* first = text.c_str();
    return zul::string16_t(first, first + text.length());
}

void AssignText(cStringObj& target, const zul::string16_t& text) { ThrowIfFailed(tessel::AssignWhole(target, text)); }

void AssignText(cStringObj& target, const zul::string16_t& text, const zul::SerializableObject* record) {
    // The member is named only when the text is refused: the lookup walks the record's descriptor.
    const std::size_t zero = tessel::FindZeroCharacter(text.data(), text.size());
    if (zero != text.size()) tessel::ThrowTextNotStorable(tessel::ProductFieldName(record, &target).c_str(), zero);
    AssignText(target, text);
}

}  // namespace pex_settings_compatibility
