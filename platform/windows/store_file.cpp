/*
 * Reads whole files under a size limit and replaces files by way of a temporary that takes over
 * the target's name in one step. New contents go through a stream into the temporary, are flushed,
 * and only then renamed, so a failure before the rename leaves the old file as it was. The
 * temporary is held open unshared all that time, and the cleanup of leftovers relies on this to
 * pass over one still being written. Failures reach the caller as a step, a path and the system's
 * reason.
 */
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "platform/store_file.h"
#include "platform/windows/error_reason.h"
#include "platform/windows/utf8_wide.h"

#include "platform/chunk_stream_buffer.h"

namespace platform::store_file {

namespace {

std::wstring Wide(const std::string& utf8) { return windows::Utf8ToWide(utf8); }

// The default argument is evaluated at each call, so the last error must still be that of the
// failed step: no other system call may come in between. The result is false so that callers can
// return it directly.
bool Fail(Failure& failure, const char* step, const std::string& path, DWORD error = ::GetLastError()) {
    failure = Failure{step, path, windows::ErrorReason(error)};
    return false;
}

class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Resetting the handle makes a second call harmless, as when the destructor runs after an
    // explicit close.
    void Close() {
        if (valid()) ::CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }
    bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    HANDLE get() const { return m_h; }

private:
    HANDLE m_h;
};

}  // namespace

ReadStatus ReadRegularFile(const std::string& path, std::uint64_t limit, std::string& text, Failure& failure) {
    text.clear();
    const std::wstring wide = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // CreateFileW without backup semantics refuses a directory, which would come out as kFailed. A
    // missing file passes this test and is reported by the open below.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ReadStatus::kNotRegular;
    Handle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return Fail(failure, "cannot open", path), ReadStatus::kFailed;
    // Names such as NUL and pipes open without error but are not disk files.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return ReadStatus::kNotRegular;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return Fail(failure, "cannot read", path), ReadStatus::kFailed;
    if (static_cast<std::uint64_t>(size.QuadPart) > limit) return ReadStatus::kTooLarge;
    text.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr))
            return Fail(failure, "cannot read", path), ReadStatus::kFailed;
        if (n == 0) break;
        // Writers are not shut out, so the file may grow after the size check. With a limit of
        // 100000, a first read of 65536 bytes and a second of 34465 make 100001: the result is
        // kTooLarge, and text keeps the first 65536.
        if (text.size() + n > limit) return ReadStatus::kTooLarge;
        text.append(buffer, n);
    }
    return ReadStatus::kRead;
}

bool ReplaceContents(const std::string& path, const std::string& temporaryPrefix,
                     const std::function<void(std::ostream&)>& write, Failure& failure) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string temporary;
    HANDLE created = INVALID_HANDLE_VALUE;
    std::random_device random;
    for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = temporaryPrefix;
        // The array's size counts its terminator, so the index runs from 0 to 61.
        for (int i = 0; i < 6; ++i) temporary += kLetters[random() % (sizeof kLetters - 1)];
        // Shared with nobody until it is renamed: a later run cannot take it for a stale one.
        created = ::CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already taken is worth another draw; other errors end the search at once.
        if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return Fail(failure, "cannot create a temporary file beside", path);
    }
    if (created == INVALID_HANDLE_VALUE) return Fail(failure, "cannot create a temporary file beside", path);
    Handle file(created);
    // Records the failure first, because the deletion calls below may change the last error.
    auto fail = [&](const char* step) {
        Fail(failure, step, temporary);
        // Deleted on close, by the handle that holds it.
        FILE_DISPOSITION_INFO dispose{TRUE};
        ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose, sizeof dispose);
        file.Close();
        ::DeleteFileW(Wide(temporary).c_str());
        return false;
    };
    DWORD writeError = 0;
    // WriteFile counts in a DWORD and may take less than it was given, so the loop advances by
    // what was written: 2.5 MiB goes out as 1, 1 and 0.5 MiB. Zero bytes written counts as
    // failure, or the loop could run forever. The error is saved here and put back before it is
    // reported.
    ChunkStreamBuffer buffer([&](const char* data, std::size_t size) {
        while (size > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 20));
            DWORD n = 0;
            if (!::WriteFile(file.get(), data, chunk, &n, nullptr) || n == 0) {
                writeError = ::GetLastError();
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    });
    {
        std::ostream out(&buffer);
        try {
            write(out);
        } catch (...) {
            // An exception from the writer still reaches the caller, after the temporary is
            // removed.
            fail("cannot write");
            throw;
        }
    }
    if (!buffer.Finish()) {
        ::SetLastError(writeError);
        return fail("cannot write");
    }
    // Flushed before the rename, so that the target's name does not come to stand for data not yet
    // on disk.
    if (!::FlushFileBuffers(file.get())) return fail("cannot flush");
    // Renamed through the handle that holds it, replacing the old file in one step.
    const std::wstring target = Wide(path);
    // The structure already ends in one character of the name, so this size also leaves room for a
    // terminator. FileNameLength is in bytes without it: "C:\a" gives 8.
    std::string info(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t), '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.data(), target.size() * sizeof(wchar_t));
    if (!::SetFileInformationByHandle(file.get(), FileRenameInfo, rename, static_cast<DWORD>(info.size()))) {
        // Saved before the cleanup changes it; the failure is then rewritten to name the target
        // instead of the temporary.
        const DWORD error = ::GetLastError();
        fail("cannot replace");
        failure = Failure{"cannot replace", path, windows::ErrorReason(error)};
        return false;
    }
    return true;
}

void RemoveIfUnheld(const std::string& path) {
    // A living writer shares its temporary with nobody, so it cannot be opened to delete it.
    const std::wstring wide = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return;
    ::DeleteFileW(wide.c_str());
}

// Falls back to the path as given whenever it is no file link or a step fails.
std::string ResolveSymbolicLinks(const std::string& path) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return path;
    // The system follows the links when it opens the name; the handle then names the file.
    Handle file(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return path;
    std::wstring final(MAX_PATH, L'\0');
    auto finalName = [&] {
        return ::GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                           FILE_NAME_NORMALIZED);
    };
    DWORD n = finalName();
    // A buffer too small yields the needed size with the terminator, a success the length without
    // it: 259 characters fit in MAX_PATH (260), while 260 return 261 and need the second call.
    if (n >= final.size()) {
        final.resize(n + 1);
        n = finalName();
    }
    if (n == 0 || n >= final.size()) return path;
    final.resize(n);
    // "\\?\C:\dir\file" and "\\?\UNC\server\share\file" in the forms every call takes.
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
        final = L"\\" + final.substr(7);
    else if (final.rfind(L"\\\\?\\", 0) == 0 && final.size() > 6 && final[5] == L':')
        final = final.substr(4);
    const int length = static_cast<int>(final.size());
    // The length is passed explicitly, so the count measured here includes no terminator.
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, final.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return path;
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, final.data(), length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

}  // namespace platform::store_file
