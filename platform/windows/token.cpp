// This layer's headers come first: <windows.h> defines the ERROR_* and TOKEN_* names of token.h
// as macros.
#include "platform/last_error.h"
#include "platform/system_handle.h"
#include "platform/token.h"
#include "platform/token_injection.h"

#include <windows.h>
#include <userenv.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

void KeepSystemError() { SetLastError(static_cast<std::uint32_t>(::GetLastError())); }

// A profile handle a test hands to UnloadUserProfile: loading a real one takes privileges a test
// process does not hold.
class Profile final : public KernelObject {};

// The names tests gave their tokens, by the token object's id: every handle to one token, and a
// thread that impersonates it, report the same id.
struct TokenNames {
    std::mutex mutex;
    std::map<std::uint64_t, std::string> names;
};

TokenNames& Names() {
    static TokenNames names;
    return names;
}

bool TokenId(::HANDLE token, std::uint64_t& id) {
    TOKEN_STATISTICS statistics{};
    ::DWORD size = 0;
    if (!::GetTokenInformation(token, TokenStatistics, &statistics, sizeof statistics, &size)) return false;
    id = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(statistics.TokenId.HighPart)) << 32) |
         statistics.TokenId.LowPart;
    return true;
}

std::string Utf8(const wchar_t* text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// The account the token stands for, as the system names it.
std::string AccountName(::HANDLE token) {
    ::DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<std::uint8_t> buffer(size);
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    wchar_t name[256];
    wchar_t domain[256];
    ::DWORD nameLength = 256;
    ::DWORD domainLength = 256;
    SID_NAME_USE use{};
    if (!::LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, name, &nameLength,
                             domain, &domainLength, &use)) {
        return {};
    }
    return Utf8(name);
}

}  // namespace

HANDLE GetCurrentThread() { return ::GetCurrentThread(); }

bool OpenThreadToken(HANDLE thread, DWORD desiredAccess, bool openAsSelf, HANDLE* token) {
    if (!token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (token_injection::OpenFails(openAsSelf)) return false;
    ::HANDLE opened = nullptr;
    if (!::OpenThreadToken(static_cast<::HANDLE>(thread), desiredAccess, openAsSelf ? TRUE : FALSE, &opened)) {
        KeepSystemError();
        return false;
    }
    *token = system_handle::Track(opened);
    return true;
}

bool RevertToSelf() {
    if (token_injection::RevertFails()) return false;
    if (!::RevertToSelf()) {
        KeepSystemError();
        return false;
    }
    return true;
}

bool ImpersonateLoggedOnUser(HANDLE token) {
    if (token_injection::ImpersonationFails()) return false;
    if (!::ImpersonateLoggedOnUser(static_cast<::HANDLE>(token))) {
        KeepSystemError();
        return false;
    }
    return true;
}

bool UnloadUserProfile(HANDLE token, HANDLE profile) {
    token_injection::CountUnloadedProfile();
    if (LookupHandleAs<Profile>(profile)) return CloseHandle(profile);
    if (!::UnloadUserProfile(static_cast<::HANDLE>(token), static_cast<::HANDLE>(profile))) {
        KeepSystemError();
        return false;
    }
    return true;
}

namespace token_control {

// Only the process's own account can be logged on without its password, so every test token is
// a new impersonation token of that account; the name tells the tokens apart.
HANDLE CreateUserToken(const std::string& user) {
    ::HANDLE process = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process)) return nullptr;
    ::HANDLE token = nullptr;
    const BOOL duplicated = ::DuplicateTokenEx(process, TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr,
                                               SecurityImpersonation, TokenImpersonation, &token);
    ::CloseHandle(process);
    std::uint64_t id = 0;
    if (!duplicated || !TokenId(token, id)) {
        if (duplicated) ::CloseHandle(token);
        return nullptr;
    }
    {
        TokenNames& names = Names();
        std::lock_guard lock(names.mutex);
        names.names[id] = user;
    }
    return system_handle::Track(token);
}

HANDLE CreateProfileHandle() { return InsertHandle(std::make_shared<Profile>()); }

std::string CurrentIdentity() {
    ::HANDLE token = nullptr;
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return {};
    std::uint64_t id = 0;
    std::string identity;
    if (TokenId(token, id)) {
        TokenNames& names = Names();
        std::lock_guard lock(names.mutex);
        const auto found = names.names.find(id);
        if (found != names.names.end()) identity = found->second;
    }
    if (identity.empty()) identity = AccountName(token);
    ::CloseHandle(token);
    return identity;
}

}  // namespace token_control

}  // namespace platform
