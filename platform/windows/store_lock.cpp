#include <windows.h>

#include "platform/store_lock.h"
#include "platform/windows/error_reason.h"
#include "platform/windows/utf8_wide.h"

namespace platform::store_lock {

namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

Status Fail(store_file::Failure& failure, Status status, const char* step, const std::string& path, DWORD error) {
    failure = store_file::Failure{step, path, windows::ErrorReason(error)};
    return status;
}

HANDLE Open(const std::wstring& path, DWORD access, DWORD disposition) {
    // Shared for reading and writing with the other runs; not for deletion, so that the file
    // stays while any run holds it.
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Lock& Lock::operator=(Lock&& other) noexcept {
    if (this != &other) {
        Release();
        m_handle = other.m_handle;
        other.m_handle = kNone;
    }
    return *this;
}

void Lock::Release() {
    if (Held()) {
        OVERLAPPED range{};
        ::UnlockFileEx(AsHandle(m_handle), 0, 1, 0, &range);
        ::CloseHandle(AsHandle(m_handle));
    }
    m_handle = kNone;
}

Status Take(const std::string& lockPath, const std::string& /*guarded: files here have no mode bits*/, Mode mode,
            const std::function<void()>& beforeWaiting, Lock& lock, store_file::Failure& failure) {
    lock.Release();
    const std::wstring wide = windows::Utf8ToWide(lockPath);
    HANDLE file = Open(wide, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD createError = ::GetLastError();
        // LockFileEx takes either lock through a handle open for reading only.
        file = Open(wide, GENERIC_READ, OPEN_EXISTING);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return Fail(failure, Status::kNoLockFile, "cannot create", lockPath, createError);
            return Fail(failure, Status::kFailed, "cannot open", lockPath, error);
        }
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        failure = store_file::Failure{"cannot lock with", lockPath, "not a regular file"};
        return Status::kFailed;
    }
    // The first byte stands for the whole file (a range past its end can be locked).
    const DWORD flags = mode == Mode::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    OVERLAPPED range{};
    BOOL locked = ::LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range);
    if (!locked && ::GetLastError() == ERROR_LOCK_VIOLATION) {
        if (beforeWaiting) beforeWaiting();
        range = OVERLAPPED{};
        locked = ::LockFileEx(file, flags, 0, 1, 0, &range);
    }
    if (!locked) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        return Fail(failure, Status::kFailed, "cannot lock", lockPath, error);
    }
    lock.m_handle = reinterpret_cast<std::intptr_t>(file);
    return Status::kLocked;
}

}  // namespace platform::store_lock
