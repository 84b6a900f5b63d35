/*
 * Builds the error text for an unsupported settings id by hand and throws it.
 */
#include "kinds/unsupported_settings_id.h"

#include "zul/exceptions.h"

namespace pex_settings_compatibility {

zul::string16_t UnsupportedSettingsIdMessage(zul::types::serid_t id) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    char16_t digits[8];
    std::size_t first = 8;
    // Digits fill the buffer from its end, and testing after the first pass lets 0 print one
    // digit. 0x1a stores a, then 1, leaving first at 6.
    do {
        digits[--first] = kDigits[id & 0xfu];
        id >>= 4;
    } while (id != 0);
    zul::string16_t message(u"Unsupported settings id: 0x");
    message.append(digits + first, 8 - first);
    return message;
}

void ThrowUnsupportedSettingsId(zul::types::serid_t id) {
    throw zul::RuntimeError(kSettingsManagerSourceFile, kUnsupportedSettingsIdLine, UnsupportedSettingsIdMessage(id));
}

}  // namespace pex_settings_compatibility
