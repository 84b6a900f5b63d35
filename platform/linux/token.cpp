/*
 * Keeps the token each thread impersonates and lets callers set, open and drop it. Impersonating
 * stores a new handle in a thread-local slot, opening gives the caller a further handle to the
 * same token, and reverting closes the slot's handle. Through token_injection these three can be
 * made to fail before the slot changes.
 */
#include "platform/token.h"

#include <memory>

#include "platform/last_error.h"
#include "platform/token_injection.h"

namespace platform {
namespace {

class Token final : public KernelObject {
public:
    explicit Token(std::string user) : m_user(std::move(user)) {}
    const std::string& User() const { return m_user; }

private:
    std::string m_user;
};

// Holds no data: its type alone lets UnloadUserProfile tell a profile handle from a token handle.
class Profile final : public KernelObject {};

// The thread's impersonation: a handle of its own to the token it runs as, or null as the
// process. A plain handle, not an owning pointer: a thread-local object with a destructor would
// keep a loaded module from ever being unloaded.
thread_local HANDLE t_impersonation = nullptr;

std::shared_ptr<Token> Impersonation() { return t_impersonation ? LookupHandleAs<Token>(t_impersonation) : nullptr; }

void SetImpersonation(std::shared_ptr<Token> token) {
    // The slot owns its handle, so the old one is closed before it is overwritten. The token
    // parameter holds its own reference, so impersonating the same token again survives this
    // close.
    if (t_impersonation) CloseHandle(t_impersonation);
    t_impersonation = token ? InsertHandle(std::move(token)) : nullptr;
}

// A fixed value that is compared and not looked up, so it means the calling thread wherever it is
// used.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

}  // namespace

HANDLE GetCurrentThread() { return kCurrentThread; }

bool OpenThreadToken(HANDLE thread, DWORD, bool openAsSelf, HANDLE* token) {
    if (!token || thread != kCurrentThread) {
        SetLastError(token ? ERROR_INVALID_HANDLE : 87);
        return false;
    }
    if (token_injection::OpenFails(openAsSelf)) return false;
    std::shared_ptr<Token> current = Impersonation();
    // This error tells the caller that the thread runs as the process, as opposed to a failed
    // open.
    if (!current) {
        SetLastError(ERROR_NO_TOKEN);
        return false;
    }
    *token = InsertHandle(std::move(current));
    return true;
}

bool RevertToSelf() {
    if (token_injection::RevertFails()) return false;
    SetImpersonation(nullptr);
    return true;
}

bool ImpersonateLoggedOnUser(HANDLE token) {
    if (token_injection::ImpersonationFails()) return false;
    auto object = LookupHandleAs<Token>(token);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The slot gets a handle of its own, so the caller may close the one passed in while the
    // impersonation lasts.
    SetImpersonation(std::move(object));
    return true;
}

bool UnloadUserProfile(HANDLE token, HANDLE profile) {
    // Both handles are checked first, so a refused call neither counts an unload nor closes the
    // profile.
    if (!LookupHandleAs<Token>(token) || !LookupHandleAs<Profile>(profile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    token_injection::CountUnloadedProfile();
    return CloseHandle(profile);
}

namespace token_control {
HANDLE CreateUserToken(const std::string& user) { return InsertHandle(std::make_shared<Token>(user)); }
HANDLE CreateProfileHandle() { return InsertHandle(std::make_shared<Profile>()); }
std::string CurrentIdentity() {
    const std::shared_ptr<Token> current = Impersonation();
    return current ? current->User() : std::string();
}
}  // namespace token_control

}  // namespace platform
