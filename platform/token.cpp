/*
 * Simulates impersonation with one stored handle per thread. ImpersonateLoggedOnUser stores a new
 * handle to the token's object, OpenThreadToken gives out further handles to that object, and
 * RevertToSelf closes the stored one. The thread therefore keeps its identity even after the
 * caller closes the handle it passed in. Each of these calls asks its injection counter before it
 * touches the identity, so an injected failure leaves the thread as it was. The counters are
 * shared by the whole process, the identity is not.
 */
#include "platform/token.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/last_error.h"

namespace platform {
namespace {

class Token final : public KernelObject {
public:
    explicit Token(std::string user) : m_user(std::move(user)) {}
    const std::string& User() const { return m_user; }

private:
    std::string m_user;
};

class Profile final : public KernelObject {};

// The thread's impersonation: a handle of its own to the token it runs as, or null as the
// process. A plain handle, not an owning pointer: a thread-local object with a destructor would
// keep a loaded module from ever being unloaded.
thread_local HANDLE t_impersonation = nullptr;

std::shared_ptr<Token> Impersonation() { return t_impersonation ? LookupHandleAs<Token>(t_impersonation) : nullptr; }

// The parameter holds its own reference, so closing the old handle first cannot free the token,
// even when a thread impersonates the token it already runs as.
void SetImpersonation(std::shared_ptr<Token> token) {
    if (t_impersonation) CloseHandle(t_impersonation);
    t_impersonation = token ? InsertHandle(std::move(token)) : nullptr;
}

struct Injection {
    std::atomic<std::uint32_t> count{0};
    std::atomic<DWORD> error{0};

    // Claims one injected failure if any is left. A failed exchange reloads n, so with a count of
    // 2 and three racing callers exactly two fail and the count stops at 0.
    bool Take() {
        std::uint32_t n = count.load();
        while (n != 0 && !count.compare_exchange_weak(n, n - 1)) {
        }
        if (n == 0) return false;
        SetLastError(error.load());
        return true;
    }
};

Injection g_open;
Injection g_revert;
Injection g_impersonate;
std::atomic<bool> g_denyOpenAsSelf{false};
std::atomic<std::uint32_t> g_unloadedProfiles{0};

HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

}  // namespace

HANDLE GetCurrentThread() { return kCurrentThread; }

bool OpenThreadToken(HANDLE thread, DWORD, bool openAsSelf, HANDLE* token) {
    // A null token pointer decides the error even when the thread handle is wrong too. Neither
    // case uses up an injected failure.
    if (!token || thread != kCurrentThread) {
        SetLastError(token ? ERROR_INVALID_HANDLE : 87);
        return false;
    }
    if (g_open.Take()) return false;
    if (openAsSelf && g_denyOpenAsSelf.load()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::shared_ptr<Token> current = Impersonation();
    if (!current) {
        SetLastError(ERROR_NO_TOKEN);
        return false;
    }
    *token = InsertHandle(std::move(current));
    return true;
}

bool RevertToSelf() {
    if (g_revert.Take()) return false;
    SetImpersonation(nullptr);
    return true;
}

bool ImpersonateLoggedOnUser(HANDLE token) {
    if (g_impersonate.Take()) return false;
    auto object = LookupHandleAs<Token>(token);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    SetImpersonation(std::move(object));
    return true;
}

bool UnloadUserProfile(HANDLE token, HANDLE profile) {
    // Both handles are checked first, so a wrong one is neither counted nor closed.
    if (!LookupHandleAs<Token>(token) || !LookupHandleAs<Profile>(profile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    g_unloadedProfiles.fetch_add(1);
    return CloseHandle(profile);
}

namespace token_control {
HANDLE CreateUserToken(const std::string& user) { return InsertHandle(std::make_shared<Token>(user)); }
HANDLE CreateProfileHandle() { return InsertHandle(std::make_shared<Profile>()); }
std::string CurrentIdentity() {
    const std::shared_ptr<Token> current = Impersonation();
    return current ? current->User() : std::string();
}
void FailNextOpens(std::uint32_t n, DWORD error) {
    // The error goes in before the count: a thread that sees the new count must also find its
    // error.
    g_open.error.store(error);
    g_open.count.store(n);
}
void DenyOpenAsSelf(bool deny) { g_denyOpenAsSelf.store(deny); }
void FailNextReverts(std::uint32_t n, DWORD error) {
    g_revert.error.store(error);
    g_revert.count.store(n);
}
void FailNextImpersonations(std::uint32_t n, DWORD error) {
    g_impersonate.error.store(error);
    g_impersonate.count.store(n);
}
std::uint32_t UnloadedProfiles() { return g_unloadedProfiles.load(); }
// The count of unloaded profiles and the threads' impersonations stay as they are.
void Reset() {
    g_open.count.store(0);
    g_revert.count.store(0);
    g_impersonate.count.store(0);
    g_denyOpenAsSelf.store(false);
}
}  // namespace token_control

}  // namespace platform
