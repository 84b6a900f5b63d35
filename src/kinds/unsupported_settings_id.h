#pragma once
// The failure of a settings id that the chain of the manager's type does not hold:
// zul::RuntimeError "Unsupported settings id: 0x" and the id in lower-case hexadecimal without
// leading zeros (0 gives "0"), source file "settings_manager", line 291.
#include "meta/descriptors.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility {

inline constexpr char kSettingsManagerSourceFile[] = "settings_manager";
inline constexpr int kUnsupportedSettingsIdLine = 291;

zul::string16_t UnsupportedSettingsIdMessage(zul::types::serid_t id);
[[noreturn]] void ThrowUnsupportedSettingsId(zul::types::serid_t id);

}  // namespace pex_settings_compatibility
