#include <windows.h>

#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "platform/process_run.h"
#include "platform/windows/utf8_wide.h"

namespace platform::process_run {

namespace {

std::wstring Wide(const std::string& utf8) { return windows::Utf8ToWide(utf8); }

// One argument quoted so that the C runtime of the started program reads it back unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += arg[i];
    }
    line += L'"';
}

std::wstring Upper(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

// This process's environment with the overrides, sorted by name as the system keeps it.
std::wstring EnvironmentBlock(const std::vector<std::string>& overrides) {
    std::map<std::wstring, std::wstring> entries;  // upper-cased name -> "Name=value"
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) {
            const std::wstring entry(p);
            const std::size_t eq = entry.find(L'=', 1);  // names of drive entries start with '='
            if (eq != std::wstring::npos) entries[Upper(entry.substr(0, eq))] = entry;
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const std::string& o : overrides) {
        const std::wstring entry = Wide(o);
        const std::size_t eq = entry.find(L'=');
        if (eq != std::wstring::npos) entries[Upper(entry.substr(0, eq))] = entry;
    }
    std::wstring block;
    for (const auto& [name, entry] : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// Why the program could not be started, in the error file (when that one is open), so that a
// caller that shows the program's standard error shows the reason too.
void WriteStartFailure(HANDLE err, const std::string& what, const std::string& path, DWORD error) {
    if (err == INVALID_HANDLE_VALUE) return;
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = n && text ? std::string(text, n) : std::string();
    if (text) ::LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
    const std::string line =
        "process_run: " + what + " " + path + ": system error " + std::to_string(error) + (reason.empty() ? "" : " (" + reason + ")") + "\n";
    DWORD written = 0;
    ::WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

HANDLE OpenOutput(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The attribute list that names the handles a child may inherit; deleted with it.
class ProcThreadAttributes {
public:
    ProcThreadAttributes() = default;
    ProcThreadAttributes(const ProcThreadAttributes&) = delete;
    ProcThreadAttributes& operator=(const ProcThreadAttributes&) = delete;
    ~ProcThreadAttributes() {
        if (m_initialised) ::DeleteProcThreadAttributeList(List());
    }

    // The handles must outlive the list (the system keeps a pointer to them).
    bool Init(HANDLE* handles, std::size_t bytes) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        if (size == 0) return false;
        m_storage.resize(size);
        if (!::InitializeProcThreadAttributeList(List(), 1, 0, &size)) return false;
        m_initialised = true;
        return ::UpdateProcThreadAttribute(List(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, bytes, nullptr,
                                           nullptr) != FALSE;
    }
    LPPROC_THREAD_ATTRIBUTE_LIST List() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.data()); }

private:
    std::vector<unsigned char> m_storage;
    bool m_initialised = false;
};

}  // namespace

int Run(const std::vector<std::string>& args, const std::vector<std::string>& overrides, const std::string& outPath,
        const std::string& errPath) {
    if (args.empty()) return -1;
    std::wstring line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += L' ';
        AppendQuoted(line, Wide(arg));
    }
    std::wstring environment = EnvironmentBlock(overrides);
    HANDLE out = OpenOutput(outPath);
    const DWORD outError = ::GetLastError();
    HANDLE err = OpenOutput(errPath);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr);
    const DWORD inError = ::GetLastError();
    int code = -1;
    if (out == INVALID_HANDLE_VALUE) WriteStartFailure(err, "cannot open the output file", outPath, outError);
    if (in == INVALID_HANDLE_VALUE) WriteStartFailure(err, "cannot open", "NUL", inError);
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE) {
        // The child inherits its three standard handles and nothing else: without the list it
        // would get every inheritable handle this process holds (other children's files too).
        HANDLE inherited[] = {in, out, err};
        ProcThreadAttributes attributes;
        if (!attributes.Init(inherited, sizeof inherited)) {
            WriteStartFailure(err, "cannot limit the inherited handles of", args[0], ::GetLastError());
        } else {
            STARTUPINFOEXW startup{};
            startup.StartupInfo.cb = sizeof startup;
            startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
            startup.StartupInfo.hStdInput = in;
            startup.StartupInfo.hStdOutput = out;
            startup.StartupInfo.hStdError = err;
            startup.lpAttributeList = attributes.List();
            PROCESS_INFORMATION process{};
            std::wstring program = Wide(args[0]);
            // Wine's process creation now and then fails with ERROR_INTERNAL_ERROR while several
            // processes start at once; nothing was started then, so the start is tried again.
            bool started = false;
            DWORD startError = 0;
            for (int attempt = 0; attempt < 3 && !started; ++attempt) {
                if (attempt > 0) ::Sleep(50);
                started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                           CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                           environment.data(), nullptr, &startup.StartupInfo, &process);
                if (!started) {
                    startError = ::GetLastError();
                    if (startError != ERROR_INTERNAL_ERROR) break;
                }
            }
            if (started) {
                ::CloseHandle(process.hThread);
                ::WaitForSingleObject(process.hProcess, INFINITE);
                DWORD exit = 0;
                if (::GetExitCodeProcess(process.hProcess, &exit)) code = static_cast<int>(exit);
                ::CloseHandle(process.hProcess);
            } else {
                WriteStartFailure(err, "cannot start", args[0], startError);
            }
        }
    }
    for (HANDLE h : {out, err, in})
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return code;
}

}  // namespace platform::process_run
