#include "tools/compat_host/ui_protected_passwords.h"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "host/meta/struct_serializer.h"
#include "host_contract/host_services.h"
#include "host_contract/settings_storage.h"
#include "platform/secure_zero.h"
#include "tools/compat_host/commands.h"
#include "tools/compat_host/settings_names.h"

namespace compat_host {
namespace {

using pex_settings_compatibility::SettingsType;

// The passwords the user interface protects, by kind and path; a blob's JSON text and a text's
// value alike are base64 of the protected bytes.
struct ProtectedPassword {
    std::string_view kind;
    std::initializer_list<const char*> path;
};
const ProtectedPassword kProtectedPasswords[] = {
    {"Miscellaneous", {"proxy", "userPassword", "ZRPRSS_Val"}},
    {"Miscellaneous", {"notifications", "email", "userPassword", "ZRPRSS_Val"}},
};

// Whether the user interface's protection opens the bytes; the text it opens them to is wiped.
bool Opens(IUiDataProtector& protector, const std::string& bytes) {
    zul::string16_t plain;
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const zul::result_t rc = protector.UnprotectText(first, first + bytes.size(), plain);
    platform::SecureZeroMemory(plain.data(), (plain.capacity() + 1) * sizeof(char16_t));
    return zul::Succeeded(rc);
}

}  // namespace

void CheckUiProtectedPasswords(zul::IServiceLocator* locator, std::uint32_t type, std::uint32_t kind,
                               const host::DocumentValue& input, const std::string& where) {
    if (type != static_cast<std::uint32_t>(SettingsType::UI)) return;
    void* service = nullptr;
    if (zul::Failed(locator->GetInterface(IUiDataProtector::kIid, 0, &service)) || !service) return;
    auto* protector = static_cast<IUiDataProtector*>(service);
    struct Release {
        IUiDataProtector* p;
        ~Release() { p->Release(); }
    } release{protector};
    for (const ProtectedPassword& password : kProtectedPasswords) {
        const std::optional<SettingsKindName> named = FindSettingsKind(std::string(password.kind));
        if (!named || named->serid != kind) continue;
        const host::DocumentValue* value = &input;
        std::string path;
        for (const char* key : password.path) {
            value = value ? value->Find(key) : nullptr;
            path += (path.empty() ? "" : ".") + std::string(key);
        }
        // An empty password keeps what is stored; one of another type the structure check refused.
        if (!value || !value->IsString() || value->Text().empty()) continue;
        std::string bytes;
        if (!host::DecodeBase64(value->Text(), bytes) || !Opens(*protector, bytes))
            throw CommandError(where + ": \"" + path +
                               "\" is not a password as the user interface protects it: on the UI settings type a "
                               "password is given in the protected form that get --type UI prints (under the "
                               "store's key file)");
    }
}

}  // namespace compat_host
