#pragma once
// Thread tokens and impersonation: the system's own on Windows, simulated per thread elsewhere.
// The process runs as itself; a thread takes on a user's identity by impersonating a token and
// drops it with RevertToSelf. Every handle to one token stands for the same identity. The
// failures token_control injects hold on both.
#include <cstdint>
#include <string>

#include "platform/sync_handle.h"

namespace platform {

inline constexpr DWORD TOKEN_DUPLICATE = 0x0002;
inline constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_NO_TOKEN = 1008;
inline constexpr DWORD ERROR_BAD_IMPERSONATION_LEVEL = 1346;

// The pseudo handle of the calling thread.
HANDLE GetCurrentThread();

// Opens the calling thread's impersonation token: false with ERROR_NO_TOKEN when the thread is
// not impersonating, ERROR_INVALID_HANDLE for a thread other than the pseudo handle.
bool OpenThreadToken(HANDLE thread, DWORD desiredAccess, bool openAsSelf, HANDLE* token);
// The thread runs as the process again (also when it was not impersonating).
bool RevertToSelf();
// The thread takes on the identity of the token.
bool ImpersonateLoggedOnUser(HANDLE token);
// Unloads a profile loaded for the token (a test's profile handle is only counted and closed).
bool UnloadUserProfile(HANDLE token, HANDLE profile);

namespace token_control {
// A token of a logged-on user with the given name, as a new handle (close it when done). On
// Windows it is a new impersonation token of the process's own account (the only one a test can
// log on), known by the given name.
HANDLE CreateUserToken(const std::string& user);
// A stand-in profile handle for UnloadUserProfile (close it with CloseHandle).
HANDLE CreateProfileHandle();
// The calling thread's identity: the name of the token it impersonates (on Windows the account's
// name for a token no test created), empty as the process.
std::string CurrentIdentity();
// Failure injection, process-wide, each for the next n calls.
void FailNextOpens(std::uint32_t n, DWORD error);
// Only opens with openAsSelf fail (access denied), as for a thread whose token the process may
// not open as itself.
void DenyOpenAsSelf(bool deny);
void FailNextReverts(std::uint32_t n, DWORD error);
void FailNextImpersonations(std::uint32_t n, DWORD error);
std::uint32_t UnloadedProfiles();
// Clears the injected failures.
void Reset();
}  // namespace token_control

}  // namespace platform
