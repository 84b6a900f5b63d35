/*
 * Reads and creates files that only the current user should be able to read. Read refuses links,
 * non-files, other owners and access lists that let others read, and only then takes the content.
 * Create writes a private temporary file and renames it into place, so the final name never shows
 * half-written text. CreateNamed makes the new files for both Create and CreateUnique, with the
 * security attributes of PrivateAttributes. The control functions at the end set up the shared
 * files and links that Read turns down.
 */
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/private_file.h"
#include "platform/windows/error_reason.h"
#include "platform/windows/utf8_wide.h"

namespace platform::private_file {

namespace {

std::wstring Wide(const std::string& utf8) { return windows::Utf8ToWide(utf8); }

// CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null. Such a Handle still
// tests as true, so callers compare with that value instead.
struct HandleCloser {
    void operator()(void* h) const {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* p) const { ::LocalFree(p); }
};

// The user this process runs as.
std::vector<std::uint8_t> CurrentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    Handle owned(token);
    // The first query only asks for the size and is expected to fail; a size still 0 afterwards
    // means there is nothing to fetch.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    // This pointer leads into buffer, so the bytes are copied out before buffer goes away. An
    // empty result means the user could not be found out.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const DWORD length = ::GetLengthSid(sid);
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    return std::vector<std::uint8_t>(bytes, bytes + length);
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return ::IsWellKnownSid(sid, type) != FALSE; }

// Security attributes that give the new file to this user alone, not inherited from its folder.
class PrivateAttributes {
public:
    PrivateAttributes() {
        std::vector<std::uint8_t> user = CurrentUserSid();
        if (user.empty()) return;
        wchar_t* text = nullptr;
        if (!::ConvertSidToStringSidW(user.data(), &text)) return;
        // O: names the owner, D:P a protected list that takes no entries from the folder, and the
        // single entry allows (A) full file access (FA) to the same user. The owner is set
        // explicitly because an elevated process may otherwise create files owned by the
        // administrators group, which the owner check in Read would turn down.
        const std::wstring sddl = L"O:" + std::wstring(text) + L"D:P(A;;FA;;;" + std::wstring(text) + L")";
        ::LocalFree(text);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
            return;
        m_descriptor.reset(descriptor);
        // The attributes only point to the descriptor, so this object must outlive the call that
        // creates the file.
        m_attributes = SECURITY_ATTRIBUTES{sizeof m_attributes, descriptor, FALSE};
    }
    // Null when any step of the constructor failed; callers must not go on with it, since null
    // attributes mean default access.
    SECURITY_ATTRIBUTES* get() { return m_descriptor ? &m_attributes : nullptr; }

private:
    std::unique_ptr<void, LocalFreer> m_descriptor;
    SECURITY_ATTRIBUTES m_attributes{};
};

// A junction (mount point) at link naming target, which need not exist. False, and nothing
// left at link, where the system makes none.
bool MakeJunction(const std::string& target, const std::wstring& link) {
    wchar_t full[MAX_PATH];
    const DWORD length = ::GetFullPathNameW(Wide(target).c_str(), MAX_PATH, full, nullptr);
    // A result of MAX_PATH or more is the size needed, not a length written.
    if (length == 0 || length >= MAX_PATH) return false;
    const std::wstring substitute = L"\\??\\" + std::wstring(full, length);
    const std::wstring print(full, length);
    // The mount-point reparse data: the tag, the sizes, then both names, each ending in a null.
    const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    // The header is a 4-byte tag, a 2-byte data length and 2 reserved bytes. Four 16-bit fields
    // follow: offset and length of the first name, then of the second.
    constexpr std::size_t kHeader = 8;
    constexpr std::size_t kOffsets = 8;
    std::vector<std::uint8_t> buffer(kHeader + kOffsets + names);
    const auto put16 = [&](std::size_t at, std::size_t value) {
        const std::uint16_t v = static_cast<std::uint16_t>(value);
        std::memcpy(buffer.data() + at, &v, sizeof v);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, sizeof tag);
    // For C:\a the names have 8 and 4 units, so they take (8+1+4+1)*2 = 28 bytes and the data
    // length is 36. The first name is at 0 with length 16, the second at 18 with length 8. Offsets
    // count from the start of the names, and lengths leave out the nulls.
    put16(4, kOffsets + names);
    put16(8, 0);
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    // Fails when something already has this name, so the cleanup below removes only a directory
    // made here.
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    bool made = false;
    {
        // Backup semantics are required to open a directory. The handle shares nothing, so the
        // block closes it before RemoveDirectoryW runs.
        Handle directory(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        DWORD returned = 0;
        made = directory.get() != INVALID_HANDLE_VALUE &&
               ::DeviceIoControl(directory.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                                 static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    }
    if (!made) ::RemoveDirectoryW(link.c_str());
    return made;
}

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!::ConvertSidToStringSidA(sid, &text)) return "another account";
    std::string result(text);
    ::LocalFree(text);
    return result;
}

}  // namespace

ReadResult Read(const std::string& path, std::size_t maxBytes, std::string& text) {
    text.clear();
    const std::wstring wide = Wide(path);
    // The name itself, not what a link at it points to (a link to nothing is still a link).
    DWORD attributes = 0;
    {
        // Asks only for attributes and shares everything, so the probe gets along with other users
        // of the file.
        Handle probe(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                   nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (probe.get() == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(probe.get(), &info)) {
            // Fetched before the probe closes, as later calls may overwrite it.
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return ReadResult{ReadStatus::kAbsent, {}, {}, {}};
            return ReadResult{ReadStatus::kFailed, {}, {}, windows::ErrorReason(error)};
        }
        attributes = info.dwFileAttributes;
    }
    // Tested before the directory flag, because a junction carries both.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return ReadResult{ReadStatus::kSymbolicLink, {}, {}, {}};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ReadResult{ReadStatus::kNotRegular, {}, {}, {}};
    // Sharing only for reading keeps writers out while the access list is checked and the content
    // read. READ_CONTROL is needed to query the owner and the list, and a link that took the name
    // after the probe is not followed.
    Handle file(::CreateFileW(wide.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return ReadResult{ReadStatus::kFailed, {}, {}, windows::ErrorReason(::GetLastError())};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return ReadResult{ReadStatus::kNotRegular, {}, {}, {}};

    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                          nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return ReadResult{ReadStatus::kFailed, {}, {}, windows::ErrorReason(::GetLastError())};
    // owner and dacl point into this one block, so it has to live until the checks are over.
    std::unique_ptr<void, LocalFreer> ownedDescriptor(descriptor);
    std::vector<std::uint8_t> user = CurrentUserSid();
    // An unknown current user counts as another owner, so the file is refused rather than read.
    if (user.empty() || !owner || !::EqualSid(owner, user.data())) return ReadResult{ReadStatus::kOtherOwner, {}, {}, {}};
    // The command drops inherited entries and grants the user full access; the asterisk tells
    // icacls that a SID follows instead of a name.
    const std::string remedy = "icacls \"" + path + "\" /inheritance:r /grant:r *" + SidText(user.data()) + ":F";
    // As ssh treats a private key: one that others could read may have been read. The system and
    // the administrators can read every file anyway.
    if (!dacl) return ReadResult{ReadStatus::kOpenToOthers, "no access list: everyone may read it", remedy, {}};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // Inherit-only entries do not apply to the file itself. Deny entries are passed over too,
        // so an entry that allows reading counts even if an earlier one denies it.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // Any one of these bits lets the holder read the content; an entry that grants only
        // writing does not count.
        const DWORD reading = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
        if (!(allowed->Mask & reading)) continue;
        if (::EqualSid(sid, user.data()) || IsWellKnown(sid, WinLocalSystemSid) ||
            IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinCreatorOwnerSid))
            continue;
        return ReadResult{ReadStatus::kOpenToOthers, "its access list lets " + SidText(sid) + " read it", remedy, {}};
    }
    // One byte more than the limit lets the caller tell a file that is too long: with maxBytes
    // 100, a file of 250 bytes yields 101 and one of 100 yields 100.
    text.resize(maxBytes + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), text.data() + got, static_cast<DWORD>(text.size() - got), &n, nullptr)) {
            const DWORD error = ::GetLastError();
            text.clear();
            return ReadResult{ReadStatus::kFailed, {}, {}, windows::ErrorReason(error)};
        }
        // Zero bytes with success is the end of the file.
        if (n == 0) break;
        got += n;
    }
    text.resize(got);
    return ReadResult{ReadStatus::kRead, {}, {}, {}};
}

namespace {

// A new private file named prefix + six letters or digits + suffix, open for writing.
Handle CreateNamed(const std::string& prefix, const std::string& suffix, std::string& path, DWORD& error) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    PrivateAttributes attributes;
    // Without the private attributes nothing is created, rather than a file with the folder's
    // access.
    if (!attributes.get()) {
        error = ::GetLastError();
        return Handle(INVALID_HANDLE_VALUE);
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = prefix;
        // sizeof also counts the closing null, hence the minus one: 62 characters to choose from.
        for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
        path += suffix;
        // DELETE: a temporary file is renamed, or deleted, through the handle that holds it.
        Handle file(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE | DELETE, 0, attributes.get(),
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() != INVALID_HANDLE_VALUE) return file;
        error = ::GetLastError();
        // Only a taken name is worth another try; an error such as a missing folder would come
        // back each time.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    path.clear();
    return Handle(INVALID_HANDLE_VALUE);
}

}  // namespace

CreateStatus Create(const std::string& path, const std::string& text, std::string& reason) {
    // The name has the form of a store's temporaries, so that a killed run's file is cleared as
    // theirs are; shared with nobody until it is in place, so that no other run deletes it.
    std::string temp;
    DWORD error = 0;
    Handle file = CreateNamed(path + ".tmp-", "", temp, error);
    if (file.get() == INVALID_HANDLE_VALUE) {
        reason = windows::ErrorReason(error);
        return CreateStatus::kFailed;
    }
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        DWORD n = 0;
        // A write may take only part of the text, so the loop goes on from written. Demanding n >
        // 0 keeps it from running forever.
        ok = ::WriteFile(file.get(), text.data() + written, static_cast<DWORD>(text.size() - written), &n, nullptr) && n > 0;
        written += n;
    }
    // Flushed before the rename, so the final name is not given to content that has yet to reach
    // the disk.
    ok = ok && ::FlushFileBuffers(file.get());
    if (!ok) error = ::GetLastError();
    // Renamed through the handle that holds it, without replacing: a file that appeared
    // meanwhile is kept.
    if (ok) {
        const std::wstring target = Wide(path);
        // The structure already has room for one unit of the name, which leaves space for a null
        // after it. FileNameLength is in bytes without that null: 8 for C:\a.
        std::vector<std::uint8_t> info(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
        rename->ReplaceIfExists = FALSE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
        std::memcpy(rename->FileName, target.data(), target.size() * sizeof(wchar_t));
        if (!::SetFileInformationByHandle(file.get(), FileRenameInfo, rename, static_cast<DWORD>(info.size()))) {
            ok = false;
            error = ::GetLastError();
        }
    }
    if (ok) return CreateStatus::kCreated;
    // Marks the file for deletion through its own handle. The handle shares nothing, so it is
    // closed before the attempt to delete by name.
    FILE_DISPOSITION_INFO dispose{TRUE};
    ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose, sizeof dispose);
    file.reset();
    ::DeleteFileW(Wide(temp).c_str());
    // Another file took the name first; reason stays untouched, since this is an outcome of its
    // own.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return CreateStatus::kExists;
    reason = windows::ErrorReason(error);
    return CreateStatus::kFailed;
}

std::string CreateUnique(const std::string& prefix, const std::string& suffix, std::string& reason) {
    std::string path;
    DWORD error = 0;
    Handle file = CreateNamed(prefix, suffix, path, error);
    if (file.get() == INVALID_HANDLE_VALUE) {
        reason = windows::ErrorReason(error);
        return {};
    }
    // The handle closes on return, and the empty private file stays behind to hold the name.
    return path;
}

bool Remove(const std::string& path) { return ::DeleteFileW(Wide(path).c_str()) != FALSE; }

namespace private_file_control {

bool ShareWithEveryone(const std::string& path) {
    std::vector<std::uint8_t> user = CurrentUserSid();
    wchar_t* text = nullptr;
    if (user.empty() || !::ConvertSidToStringSidW(user.data(), &text)) return false;
    // The owner keeps full access; Everyone (WD) may read.
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(text) + L")(A;;FR;;;WD)";
    ::LocalFree(text);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    std::unique_ptr<void, LocalFreer> owned(descriptor);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return false;
    std::wstring wide = Wide(path);
    // The protected flag keeps the folder's entries out. Read then finds the entry for Everyone,
    // whose FR includes reading data, and answers kOpenToOthers.
    return ::SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   dacl, nullptr) == ERROR_SUCCESS;
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
    const std::wstring wideLink = Wide(link);
    // Some systems report success and make nothing: only a link that is there counts.
    const auto isLink = [&] {
        const DWORD attributes = ::GetFileAttributesW(wideLink.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    // Unprivileged where the system allows it (developer mode); an administrator otherwise.
    constexpr DWORD kAllowUnprivileged = 0x2;
    // The result is checked as well as the return value. If either fails, whatever file or empty
    // directory is at the link's name is removed, because MakeJunction needs the name free.
    if (::CreateSymbolicLinkW(wideLink.c_str(), Wide(target).c_str(), kAllowUnprivileged) && isLink()) return true;
    // Else a junction, the link every user may make: a directory that is a reparse point.
    ::RemoveDirectoryW(wideLink.c_str());
    ::DeleteFileW(wideLink.c_str());
    return MakeJunction(target, wideLink) && isLink();
}

}  // namespace private_file_control

}  // namespace platform::private_file
