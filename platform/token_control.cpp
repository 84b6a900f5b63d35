/*
 * Keeps the failures that tests arm through token_control and answers the questions of
 * token_injection from them. A setter arms a counter; each later question uses up one failure and
 * leaves its error as the last error. The state is atomic and process-wide, so one thread can arm
 * a failure that another meets.
 */
#include <atomic>

#include "platform/last_error.h"
#include "platform/token.h"
#include "platform/token_injection.h"

namespace platform {
namespace {

struct Injection {
    std::atomic<std::uint32_t> count{0};
    std::atomic<DWORD> error{0};

    bool Take() {
        std::uint32_t n = count.load();
        while (n != 0 && !count.compare_exchange_weak(n, n - 1)) {
        }
        if (n == 0) return false;
        SetLastError(error.load());
        return true;
    }
    void Set(std::uint32_t n, DWORD e) {
        // Error before count, so that no caller claims a failure while the previous error is still
        // stored.
        error.store(e);
        count.store(n);
    }
};

Injection g_open;
Injection g_revert;
Injection g_impersonate;
std::atomic<bool> g_denyOpenAsSelf{false};
std::atomic<std::uint32_t> g_unloadedProfiles{0};

}  // namespace

namespace token_injection {
// A counted failure goes first: with both kinds armed, an open reports the counted error and
// lowers the count.
bool OpenFails(bool openAsSelf) {
    if (g_open.Take()) return true;
    if (!openAsSelf || !g_denyOpenAsSelf.load()) return false;
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}
bool RevertFails() { return g_revert.Take(); }
bool ImpersonationFails() { return g_impersonate.Take(); }
void CountUnloadedProfile() { g_unloadedProfiles.fetch_add(1); }
}  // namespace token_injection

namespace token_control {
void FailNextOpens(std::uint32_t n, DWORD error) { g_open.Set(n, error); }
void DenyOpenAsSelf(bool deny) { g_denyOpenAsSelf.store(deny); }
void FailNextReverts(std::uint32_t n, DWORD error) { g_revert.Set(n, error); }
void FailNextImpersonations(std::uint32_t n, DWORD error) { g_impersonate.Set(n, error); }
std::uint32_t UnloadedProfiles() { return g_unloadedProfiles.load(); }
void Reset() {
    g_open.count.store(0);
    g_revert.count.store(0);
    g_impersonate.count.store(0);
    g_denyOpenAsSelf.store(false);
}
}  // namespace token_control

}  // namespace platform
