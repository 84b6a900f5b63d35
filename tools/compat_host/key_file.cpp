#include "tools/compat_host/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/crypto/crypto.h"
#include "platform/secure_zero.h"

namespace compat_host {
namespace {

constexpr std::string_view kMarker = "compat-host key file 1";
// The marker line, 64 digits and a line end; anything longer is not a key file.
constexpr std::size_t kLongestFile = kMarker.size() + 1 + 2 * KeyFile::kKeyBytes + 2;

std::string Named(const std::string& path) { return "key file " + path; }

std::string Mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text buffer held a key: wiped whatever way the scope is left.
struct WipedText {
    std::string text;
    ~WipedText() { platform::SecureZeroMemory(text.data(), text.size()); }
};

KeyFile::KeyBytes ParseKeyFile(const std::string& path, const std::string& text) {
    const std::size_t lineEnd = text.find('\n');
    if (lineEnd == std::string::npos || std::string_view(text).substr(0, lineEnd) != kMarker)
        throw KeyFileError(Named(path) + " is not a compat-host key file (its first line is not \"" +
                           std::string(kMarker) + "\")");
    std::string_view digits = std::string_view(text).substr(lineEnd + 1);
    if (!digits.empty() && digits.back() == '\n') digits.remove_suffix(1);
    KeyFile::KeyBytes key{};
    bool wellFormed = digits.size() == 2 * KeyFile::kKeyBytes;
    for (std::size_t i = 0; wellFormed && i < KeyFile::kKeyBytes; ++i) {
        const int high = HexDigit(digits[2 * i]);
        const int low = HexDigit(digits[2 * i + 1]);
        wellFormed = high >= 0 && low >= 0;
        if (wellFormed) key[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (!wellFormed) {
        platform::SecureZeroMemory(key.data(), key.size());
        throw KeyFileError(Named(path) + " holds no key of " + std::to_string(KeyFile::kKeyBytes) +
                           " bytes (64 hexadecimal digits on its second line)");
    }
    return key;
}

}  // namespace

KeyFile::KeyFile(std::string path, bool exists, const KeyBytes& key)
    : m_path(std::move(path)), m_exists(exists), m_key(key) {}

KeyFile::KeyFile(KeyFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_exists(other.m_exists), m_created(other.m_created), m_key(other.m_key) {
    platform::SecureZeroMemory(other.m_key.data(), other.m_key.size());
    other.m_created = false;
}

KeyFile::~KeyFile() { platform::SecureZeroMemory(m_key.data(), m_key.size()); }

KeyFile KeyFile::Open(const std::string& path) {
    KeyBytes key{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            if (!platform::crypto::RandomBytes(key.data(), key.size()))
                throw KeyFileError("no random key could be made for " + Named(path));
            KeyFile fresh(path, false, key);
            platform::SecureZeroMemory(key.data(), key.size());
            return fresh;
        }
        if (error == ELOOP) throw KeyFileError(Named(path) + " is a symbolic link; name the file itself");
        throw KeyFileError(Named(path) + " cannot be read: " + std::strerror(error));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) throw KeyFileError(Named(path) + " cannot be read: " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw KeyFileError(Named(path) + " is not a regular file");
    if (st.st_uid != ::geteuid()) throw KeyFileError(Named(path) + " belongs to another user");
    // As ssh treats a private key: one that others could read may have been read.
    if (st.st_mode & 077)
        throw KeyFileError(Named(path) + " is open to group or others (mode " + Mode(st.st_mode) +
                           "); it must be readable by its owner only (chmod 600 " + path + ")");
    WipedText text;
    text.text.resize(kLongestFile + 1);
    std::size_t got = 0;
    while (got < text.text.size()) {
        const ssize_t n = ::read(fd, text.text.data() + got, text.text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw KeyFileError(Named(path) + " cannot be read: " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kLongestFile) throw KeyFileError(Named(path) + " is not a compat-host key file (it is too long)");
    text.text.resize(got);
    key = ParseKeyFile(path, text.text);
    KeyFile loaded(path, true, key);
    platform::SecureZeroMemory(key.data(), key.size());
    return loaded;
}

void KeyFile::Create() {
    if (m_exists) return;
    WipedText text;
    text.text.append(kMarker).append("\n");
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::uint8_t b : m_key) {
        text.text += kDigits[b >> 4];
        text.text += kDigits[b & 15];
    }
    text.text += "\n";

    // Written whole under a private name (mkstemp: O_EXCL, mode 0600), then linked into place:
    // link never replaces a file, so a key file that appeared meanwhile is kept and this run fails.
    std::string temp = m_path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw KeyFileError(Named(m_path) + " cannot be created: " + std::strerror(errno));
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t written = 0;
    while (ok && written < text.text.size()) {
        const ssize_t n = ::write(fd, text.text.data() + written, text.text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::link(temp.c_str(), m_path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    ::unlink(temp.c_str());
    if (!ok) {
        if (error == EEXIST)
            throw KeyFileError(Named(m_path) + " appeared while this run used a key of its own; nothing was saved");
        throw KeyFileError(Named(m_path) + " cannot be created: " + std::strerror(error ? error : EIO));
    }
    m_exists = true;
    m_created = true;
}

void KeyFile::RemoveCreated() {
    if (!m_created) return;
    ::unlink(m_path.c_str());
    m_created = false;
    m_exists = false;
}

KeyFile::KeyBytes DeriveServiceKey(const KeyFile::KeyBytes& key, const char* label) {
    KeyFile::KeyBytes derived{};
    static_assert(sizeof derived == platform::crypto::kSha256Bytes);
    const auto* data = reinterpret_cast<const std::uint8_t*>(label);
    if (!platform::crypto::HmacSha256(key.data(), key.size(), data, std::strlen(label), derived.data()))
        throw KeyFileError("the service keys could not be derived");
    return derived;
}

}  // namespace compat_host
