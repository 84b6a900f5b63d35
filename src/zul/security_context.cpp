/*
 * Saves a thread's impersonation token, lets the thread run as the process, and puts the identity
 * back afterwards. The context object owns its handles and is moved, never copied, so each handle
 * is closed once. The scope's constructor opens the token before reverting, since afterwards the
 * thread has none to open; Restore or the destructor then hands it back to the thread. An empty
 * context means that there is nothing to restore.
 */
#include "zul/security_context.h"

#include <exception>

#include "platform/last_error.h"
#include "platform/token.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/result_text.h"

namespace zul::system {
namespace {
constexpr platform::DWORD kTokenAccess =
    platform::TOKEN_DUPLICATE | platform::TOKEN_IMPERSONATE | platform::TOKEN_QUERY;
}  // namespace

void execution_context_t::TakeFrom(execution_context_t& other) {
    // Without this test Release would close the handles and the copy would then pick up nulls.
    if (&other == this) return;
    Release();
    m_handle = other.m_handle;
    m_profile = other.m_profile;
    other.m_handle = nullptr;
    other.m_profile = nullptr;
}

void execution_context_t::Reset(platform::HANDLE token, platform::HANDLE profile) {
    // A profile loaded with the old token goes with it; unloading needs that token.
    if (m_profile) {
        platform::UnloadUserProfile(m_handle, m_profile);
        m_profile = nullptr;
    }
    // A failed close is only reported; the new token is stored all the same.
    if (m_handle && !platform::CloseHandle(m_handle)) {
        ZUL_ASSERT_TEXT(false, "!static_cast<const void *>(\"zul::sOk == Close()\")");
    }
    m_handle = token;
    m_profile = profile;
}

// Both fields end up null, even after a failed close, so a repeated call or the later destructor
// does nothing.
void execution_context_t::Release() {
    if (m_profile) {
        platform::UnloadUserProfile(m_handle, m_profile);
        m_profile = nullptr;
    }
    if (m_handle) {
        if (!platform::CloseHandle(m_handle)) {
            ZUL_ASSERT_TEXT(false, "!static_cast<const void *>(\"zul::sOk == Traits::Close(m_handle)\")");
        }
        m_handle = nullptr;
    }
}

result_t GetThreadToken(execution_context_t& holder) {
    platform::HANDLE token = nullptr;
    // The first try has the access check made against the process identity, because the
    // impersonated user may not be allowed to open the token. Only a denial leads to a second try
    // under the thread's own identity.
    bool opened = platform::OpenThreadToken(platform::GetCurrentThread(), kTokenAccess, true, &token);
    if (!opened && platform::GetLastError() == platform::ERROR_ACCESS_DENIED) {
        opened = platform::OpenThreadToken(platform::GetCurrentThread(), kTokenAccess, false, &token);
    }
    if (!opened) {
        const std::uint32_t error = platform::GetLastError();
        // ERROR_NO_TOKEN is the ordinary case of a thread that does not impersonate, so it gets
        // its own code instead of the generic wrapped form.
        return error == platform::ERROR_NO_TOKEN ? eNotFound : Win32ErrorToResult(error);
    }
    holder.Reset(token);
    return sOk;
}

result_t ImpersonateExecutionContext(const execution_context_t& context) {
    if (context.empty()) return sOk;
    return platform::ImpersonateLoggedOnUser(context.token()) ? sOk : LastErrorToResult();
}

result_t RevertExecutionContextImpersonation() { return platform::RevertToSelf() ? sOk : LastErrorToResult(); }

RevertToSelfScope::RevertToSelfScope() : m_uncaught(std::uncaught_exceptions()) {
    execution_context_t scratch;
    if (Failed(GetThreadToken(scratch))) return;
    if (RevertExecutionContextImpersonation() != sOk) return;
    // The token is kept only once the revert has worked. On the early returns m_context stays
    // empty, so the destructor will not touch the thread.
    m_context.TakeFrom(scratch);
}

result_t RevertToSelfScope::Restore() {
    const result_t rc = ImpersonateExecutionContext(m_context);
    m_context.Release();
    return rc;
}

// Destructors are noexcept by default, so the throw below needs noexcept(false). The exception
// count is compared with the one saved at construction, not with zero: a scope created during
// unwinding starts at 1 and may still throw while the count is 1.
RevertToSelfScope::~RevertToSelfScope() noexcept(false) {
    if (m_context.empty()) return;
    const result_t rc = Restore();
    if (Succeeded(rc)) return;
    ZUL_ASSERT_TEXT(false, "!static_cast<const void *>(\"ZUL_SUCCEEDED(ImpersonateExecutionContext(m_context))\")");
    // Another exception already tells the caller that the work failed; a second one would end
    // the process.
    if (std::uncaught_exceptions() > m_uncaught) return;
    throw ResultCodeException(rc, string16_t(u"Can't return to the impersonated identity"));
}

}  // namespace zul::system
