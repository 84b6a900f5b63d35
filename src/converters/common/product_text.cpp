/*
 * Checks 16-bit and 8-bit texts for zero characters before they go into product fields, and copies
 * product strings back out as 16-bit text. The overloads that check or assign all end in one
 * template, which scans a text and throws on the first zero. A TextField travels along with the
 * text and is turned into a readable name only for that throw.
 */
#include "converters/common/product_text.h"

#include "converters/common/product_operations.h"

namespace pex_settings_compatibility {

namespace {

template <class Char>
void RequireNoZero(const Char* text, std::size_t length, const TextField& field) {
    // The search returns length itself when there is no zero, so an empty text passes.
    const std::size_t zero = tessel::FindZeroCharacter(text, length);
    if (zero != length) tessel::ThrowTextNotStorable(field.Name().c_str(), zero);
}

template <class Text>
void RequireEach(const zul::types::vector_t<Text>& texts, const TextField& field) {
    // Stops at the first refused element; those after it are not looked at.
    for (std::size_t i = 0; i < texts.size(); ++i) RequireNoZero(texts[i].data(), texts[i].size(), field.Element(i));
}

}  // namespace

std::string TextField::Name() const {
    if (m_fixed) return m_fixed;
    // An empty lookup result is returned bare, since an index or part alone would name nothing.
    // Otherwise the index comes before the parts: index 2 and part "path" give
    // "<record>.<member>[2].path".
    std::string name = tessel::ProductFieldName(m_record, m_member);
    if (name.empty()) return name;
    if (m_index != kWhole) name += "[" + std::to_string(m_index) + "]";
    name += m_parts;
    return name;
}

zul::string16_t ToString16(const cStringObj& text) {
    const char16_t* first = text.c_str();
    return zul::string16_t(first, first + text.length());
}

void AssignText(cStringObj& target, const zul::string16_t& text, const TextField& field) {
    // The field is named only when the text is refused: the lookup walks the record's descriptor.
    RequireNoZero(text.data(), text.size(), field);
    ThrowIfFailed(tessel::AssignWhole(target, text));
}

void AssignText(cStringObj& target, const zul::string16_t& text, const zul::SerializableObject* record) {
    // The address of target identifies the member, so target must be the field inside record, not
    // a local copy.
    AssignText(target, text, TextField(record, &target));
}

void RequireWholeText(const zul::string16_t& text, const TextField& field) {
    RequireNoZero(text.data(), text.size(), field);
}
void RequireWholeText(std::u16string_view text, const TextField& field) {
    RequireNoZero(text.data(), text.size(), field);
}
void RequireWholeText(const zul::string8_t& text, const TextField& field) {
    RequireNoZero(text.data(), text.size(), field);
}
void RequireWholeTexts(const zul::types::vector_t<zul::string16_t>& texts, const TextField& field) {
    RequireEach(texts, field);
}
void RequireWholeTexts(const zul::types::vector_t<zul::string8_t>& texts, const TextField& field) {
    RequireEach(texts, field);
}

}  // namespace pex_settings_compatibility
