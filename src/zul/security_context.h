#pragma once
// The calling thread's execution context (its impersonation token and a loaded user profile)
// and the scope that runs a stretch of code under the process's own identity.
#include <cstdint>

#include "platform/sync_handle.h"
#include "zul/result.h"

namespace zul::system {

class execution_context_t {
public:
    execution_context_t() = default;
    execution_context_t(const execution_context_t&) = delete;
    execution_context_t& operator=(const execution_context_t&) = delete;
    ~execution_context_t() { Release(); }

    bool empty() const { return m_handle == nullptr; }
    platform::HANDLE token() const { return m_handle; }
    platform::HANDLE profile() const { return m_profile; }

    // Takes over the token and profile of other (releasing what this one held first).
    void TakeFrom(execution_context_t& other);
    // Takes ownership of a token and, optionally, a profile; a profile held before is unloaded
    // and the token held before closed first.
    void Reset(platform::HANDLE token, platform::HANDLE profile = nullptr);
    // Unloads the profile when one is set, then closes the token when one is set.
    void Release();

private:
    platform::HANDLE m_handle = nullptr;
    platform::HANDLE m_profile = nullptr;
};

// Opens the calling thread's token into holder: 0, 0x8000004C when the thread is not
// impersonating, or the mapped system error.
result_t GetThreadToken(execution_context_t& holder);
// The thread takes on the context's identity again; 0 for an empty context.
result_t ImpersonateExecutionContext(const execution_context_t& context);
// The thread runs as the process.
result_t RevertExecutionContextImpersonation();

// While it lives, the thread runs as the process; when it ends, the thread impersonates again
// what it impersonated before. A thread that was not impersonating is left alone.
//
// Restore() gives the thread its identity back early and tells whether that worked. When the
// scope ends without Restore() and the identity cannot be given back, the failure is reported
// and thrown (zul::ResultCodeException with the result), unless another exception is already
// leaving the scope; the thread is never left running as the process unnoticed.
class RevertToSelfScope {
public:
    RevertToSelfScope();
    ~RevertToSelfScope() noexcept(false);
    RevertToSelfScope(const RevertToSelfScope&) = delete;
    RevertToSelfScope& operator=(const RevertToSelfScope&) = delete;

    // Whether the thread was impersonating and now runs as the process.
    bool Reverted() const { return !m_context.empty(); }
    // Impersonates the saved context again and releases it; the result of that. Later calls
    // and the destructor do nothing more.
    result_t Restore();

private:
    execution_context_t m_context;
    int m_uncaught;
};

}  // namespace zul::system
