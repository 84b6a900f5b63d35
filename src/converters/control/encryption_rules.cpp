/*
 * Converts between a list of texts and the single text the product stores. SplitTexts cuts at
 * either separator, while JoinTexts writes only ';' and sends each element through
 * RequireNoListSeparator first, so no element can fall apart when the text is split again. The
 * functions share no state.
 */
#include "converters/control/encryption_rules.h"

#include <string>

#include "bridge/tessel/string.h"

namespace pex_settings_compatibility::encryption {

namespace {
constexpr char kSourceFile[] = "encryption_rules";
constexpr std::int32_t kSeparatorLine = 1;

bool IsSeparator(char16_t c) { return c == u';' || c == u','; }
}  // namespace

zul::types::vector_t<zul::string16_t> SplitTexts(const cStringObj& text, EmptyText empty) {
    zul::types::vector_t<zul::string16_t> out;
    const char16_t* first = text.c_str();
    const char16_t* last = first + text.length();
    // Only a text of length zero leaves here; ";" still gives two empty elements.
    if (first == last && empty == EmptyText::NoElement) return out;
    const char16_t* start = first;
    for (const char16_t* p = first; p != last; ++p) {
        if (!IsSeparator(*p)) continue;
        out.push_back(zul::string16_t(start, p));
        start = p + 1;
    }
    // Adds the part after the last separator, or the whole text if there was none: "a;b," gives
    // "a", "b" and an empty element.
    out.push_back(zul::string16_t(start, last));
    return out;
}

void RequireNoListSeparator(const zul::string16_t& element, const char* what) {
    const std::u16string_view view(element.data(), element.size());
    if (view.find_first_of(u";,") == std::u16string_view::npos) return;
    std::u16string message = u"A list element of ";
    for (const char* c = what; *c; ++c) message.push_back(static_cast<char16_t>(*c));
    message += u" holds a list separator (';' or ','): it cannot be stored apart from its neighbours";
    throw zul::RuntimeError(kSourceFile, kSeparatorLine, zul::string16_t(message.c_str()));
}

zul::string16_t JoinTexts(const zul::types::vector_t<zul::string16_t>& elements, const char* what) {
    zul::string16_t out;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        RequireNoListSeparator(elements[i], what);
        if (!elements[i].empty()) out.append(elements[i].data(), elements[i].size());
        // Separators go between elements only, so two empty elements give ";".
        if (i + 1 < elements.size()) out.append(&kListSeparator, 1);
    }
    return out;
}

}  // namespace pex_settings_compatibility::encryption
