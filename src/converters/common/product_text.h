#pragma once
// Product strings and the compatible side's 16-bit texts, both ways. A product string ends at its
// first zero character, and so does every reader of the product's own text fields, so a text that
// holds one is refused, never stored cut short: the refusal names the product field it was meant
// for (never the text, which may be a password).
//
//   AssignText(device.m_strComment, in.comment, device);              // "cDcTrustedDevice.m_strComment"
//   AssignText(element, text, TextField(settings, &settings.m_masks, i));  // "...m_masks[2]"
//   RequireWholeText(in.commandLine.value, TextField(record, &record.m_commandLine));
#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/tessel/records.h"
#include "bridge/tessel/string.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

// The product field a text is written to. Its name is looked up (in the record's descriptor) only
// when a text is refused: "<record type>.<member>", with "[index]" for an element of a list member
// and ".<part>" for a part of a plain structure that the member (or element) is, or a fixed name
// where no record describes the field.
class TextField {
public:
    static constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

    // member lies inside record (a member of it or of a record nested in it); index names an
    // element of the list that member is.
    TextField(const zul::SerializableObject* record, const void* member, std::size_t index = kWhole)
        : m_record(record), m_member(member), m_index(index) {}
    template <class R>
    TextField(const tessel::RecordApi<R>& record, const void* member, std::size_t index = kWhole)
        : TextField(record.object(), member, index) {}
    explicit TextField(const char* name) : m_fixed(name) {}

    // The same field's element index of a list.
    TextField Element(std::size_t index) const {
        TextField element = *this;
        element.m_index = index;
        return element;
    }
    // A part of the plain structure the field is ("path" of a file identity); parts of parts
    // follow one another.
    TextField Part(const char* part) const {
        TextField inner = *this;
        inner.m_parts += ".";
        inner.m_parts += part;
        return inner;
    }

    std::string Name() const;

private:
    const zul::SerializableObject* m_record = nullptr;
    const void* m_member = nullptr;
    std::size_t m_index = kWhole;
    std::string m_parts;
    const char* m_fixed = nullptr;
};

zul::string16_t ToString16(const cStringObj& text);

// The product string made from the whole 16-bit text (code page 1200); a failure to store it
// fails the call, and so does a text with a zero character (tessel::AssignWhole, naming field);
// target is then unchanged.
void AssignText(cStringObj& target, const zul::string16_t& text, const TextField& field);
// The same for target, a member of record: a refused text names the member ("<record>.<member>").
void AssignText(cStringObj& target, const zul::string16_t& text, const zul::SerializableObject* record);
template <class R>
void AssignText(cStringObj& target, const zul::string16_t& text, const tessel::RecordApi<R>& record) {
    AssignText(target, text, TextField(record, &target));
}

// A product field that keeps a framework text as it is given (a 16-bit or 8-bit string) takes
// text; one with a zero character fails the call with zul::RuntimeError naming the member of
// record, and target is unchanged.
template <class R>
void AssignText(zul::string16_t& target, const zul::string16_t& text, const tessel::RecordApi<R>& record);
template <class R>
void AssignText(zul::string8_t& target, const zul::string8_t& text, const tessel::RecordApi<R>& record);

// For a product field that keeps a framework text as it is given (a 16-bit or 8-bit string, or a
// list of them): a text with a zero character fails the call with zul::RuntimeError naming field
// (with the element's index in a list).
void RequireWholeText(const zul::string16_t& text, const TextField& field);
void RequireWholeText(std::u16string_view text, const TextField& field);
void RequireWholeText(const zul::string8_t& text, const TextField& field);
void RequireWholeTexts(const zul::types::vector_t<zul::string16_t>& texts, const TextField& field);
void RequireWholeTexts(const zul::types::vector_t<zul::string8_t>& texts, const TextField& field);

template <class R>
void AssignText(zul::string16_t& target, const zul::string16_t& text, const tessel::RecordApi<R>& record) {
    RequireWholeText(text, TextField(record, &target));
    target = text;
}
template <class R>
void AssignText(zul::string8_t& target, const zul::string8_t& text, const tessel::RecordApi<R>& record) {
    RequireWholeText(text, TextField(record, &target));
    target = text;
}

// The two texts hold the same code units.
inline bool SameUnits(const zul::string16_t& a, const zul::string16_t& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a.data()[i] != b.data()[i]) return false;
    return true;
}

}  // namespace pex_settings_compatibility
