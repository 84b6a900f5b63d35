#pragma once
// On the UI settings type the host's user interface hands the application settings' passwords
// over in the form it protected them (get --type UI prints them so): the proxy password and the
// e-mail notification password are base64 text of the bytes the user interface protected under
// the store's key file, and any other text fails the module's save with 0x80000046. This check
// refuses such an input first, naming the field; it never shows the password.
#include <cstdint>
#include <string>

#include "host/meta/json_document.h"
#include "zul/host_interfaces.h"

namespace compat_host {

// CommandError "<where>: \"<path>\" ..." for the first password of a UI apply of kind that the
// user interface's protection (the host's service behind locator) does not open.
void CheckUiProtectedPasswords(zul::IServiceLocator* locator, std::uint32_t type, std::uint32_t kind,
                               const host::DocumentValue& input, const std::string& where);

}  // namespace compat_host
