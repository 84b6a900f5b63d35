/*
 * Loads a key file or makes a fresh random key, writes a fresh key to disk on request, and derives
 * separate service keys from it. Open either parses an existing file or returns a key that lives
 * only in memory until Create is called. Two flags steer the rest: m_exists stops Create from
 * writing again, and m_created limits RemoveCreated to a file that this object wrote. Local copies
 * of the key are wiped once the KeyFile object holds its own.
 */
#include "tools/compat_host/key_file.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/crypto/crypto.h"
#include "platform/private_file.h"
#include "platform/secure_zero.h"

namespace compat_host {
namespace {

constexpr std::string_view kMarker = "compat-host key file 1";
// The marker line, 64 digits and a line end; anything longer is not a key file.
constexpr std::size_t kLongestFile = kMarker.size() + 1 + 2 * KeyFile::kKeyBytes + 2;

std::string Named(const std::string& path) { return "key file " + path; }

// Takes both cases, though Create writes lowercase only. Returns -1 for any other character, which
// ParseKeyFile relies on to spot a bad digit.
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
    // The first line must equal the marker exactly; a file with CRLF line ends fails here, because
    // the '\r' stays in the compared text.
    if (lineEnd == std::string::npos || std::string_view(text).substr(0, lineEnd) != kMarker)
        throw KeyFileError(Named(path) + " is not a compat-host key file (its first line is not \"" +
                           std::string(kMarker) + "\")");
    std::string_view digits = std::string_view(text).substr(lineEnd + 1);
    // One final line end is optional. A second one stays in the text, makes it 65 characters long
    // and so fails the length test.
    if (!digits.empty() && digits.back() == '\n') digits.remove_suffix(1);
    KeyFile::KeyBytes key{};
    bool wellFormed = digits.size() == 2 * KeyFile::kKeyBytes;
    // The length test above guards the indexing: the loop is entered only with exactly 64 digits,
    // so 2 * i + 1 reaches 63 at most. It stops at the first bad digit.
    for (std::size_t i = 0; wellFormed && i < KeyFile::kKeyBytes; ++i) {
        const int high = HexDigit(digits[2 * i]);
        const int low = HexDigit(digits[2 * i + 1]);
        wellFormed = high >= 0 && low >= 0;
        // The first digit of a pair is the high half: "a3" gives 10 << 4 | 3 = 163.
        if (wellFormed) key[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (!wellFormed) {
        // The digits before a bad one are already decoded into the array, so it is wiped before
        // the throw.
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
    // Moving an array copies it, so the source's bytes are wiped here. Clearing its m_created
    // leaves the new object alone in charge of removing the file.
    platform::SecureZeroMemory(other.m_key.data(), other.m_key.size());
    other.m_created = false;
}

KeyFile::~KeyFile() { platform::SecureZeroMemory(m_key.data(), m_key.size()); }

KeyFile KeyFile::Open(const std::string& path) {
    KeyBytes key{};
    namespace pf = platform::private_file;
    WipedText text;
    const pf::ReadResult read = pf::Read(path, kLongestFile, text.text);
    switch (read.status) {
        case pf::ReadStatus::kRead:
            break;
        case pf::ReadStatus::kAbsent: {
            // Without random bytes there is no fallback key: the run fails rather than go on with
            // the zeroed array.
            if (!platform::crypto::RandomBytes(key.data(), key.size()))
                throw KeyFileError("no random key could be made for " + Named(path));
            // Built with exists set to false, which tells the caller that Create is still to be
            // called. The object has its own copy, so the local one can be wiped.
            KeyFile fresh(path, false, key);
            platform::SecureZeroMemory(key.data(), key.size());
            return fresh;
        }
        case pf::ReadStatus::kSymbolicLink:
            throw KeyFileError(Named(path) + " is a symbolic link; name the file itself");
        case pf::ReadStatus::kNotRegular:
            throw KeyFileError(Named(path) + " is not a regular file");
        case pf::ReadStatus::kOtherOwner:
            throw KeyFileError(Named(path) + " belongs to another user");
        case pf::ReadStatus::kOpenToOthers:
            throw KeyFileError(Named(path) + " is open to group or others (" + read.exposure +
                               "); it must be readable by its owner only (" + read.remedy + ")");
        case pf::ReadStatus::kFailed:
            throw KeyFileError(Named(path) + " cannot be read: " + read.reason);
    }
    const std::size_t got = text.text.size();
    // Create writes 22 + 1 + 64 + 1 = 88 bytes and the limit is 89, so a longer text is refused
    // before it is parsed.
    if (got > kLongestFile) throw KeyFileError(Named(path) + " is not a compat-host key file (it is too long)");
    key = ParseKeyFile(path, text.text);
    KeyFile loaded(path, true, key);
    platform::SecureZeroMemory(key.data(), key.size());
    return loaded;
}

void KeyFile::Create() {
    // Does nothing for a key that was loaded, or that an earlier call has already written.
    if (m_exists) return;
    WipedText text;
    text.text.append(kMarker).append("\n");
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::uint8_t b : m_key) {
        // High half first, as ParseKeyFile reads it: 0xa3 becomes "a3".
        text.text += kDigits[b >> 4];
        text.text += kDigits[b & 15];
    }
    text.text += "\n";

    // Written whole under a private name, then put in place without replacing anything: a key
    // file that appeared meanwhile is kept and this run fails.
    std::string reason;
    switch (platform::private_file::Create(m_path, text.text, reason)) {
        case platform::private_file::CreateStatus::kCreated:
            break;
        case platform::private_file::CreateStatus::kExists:
            // Both flags are still false at this throw, so a later RemoveCreated leaves the other
            // file in place.
            throw KeyFileError(Named(m_path) + " appeared while this run used a key of its own; nothing was saved");
        case platform::private_file::CreateStatus::kFailed:
            throw KeyFileError(Named(m_path) + " cannot be created: " + reason);
    }
    m_exists = true;
    m_created = true;
}

void KeyFile::RemoveCreated() {
    // A file that Open loaded is never removed here, since only Create sets m_created.
    if (!m_created) return;
    platform::private_file::Remove(m_path);
    m_created = false;
    // The key itself stays in memory, so Create can write the same one again.
    m_exists = false;
}

KeyFile::KeyBytes DeriveServiceKey(const KeyFile::KeyBytes& key, const char* label) {
    KeyFile::KeyBytes derived{};
    // HmacSha256 is given only a pointer to write to, so the array must be exactly as long as the
    // digest.
    static_assert(sizeof derived == platform::crypto::kSha256Bytes);
    const auto* data = reinterpret_cast<const std::uint8_t*>(label);
    // strlen leaves the terminating zero out of the label's bytes; including it would change every
    // derived key.
    if (!platform::crypto::HmacSha256(key.data(), key.size(), data, std::strlen(label), derived.data()))
        throw KeyFileError("the service keys could not be derived");
    return derived;
}

}  // namespace compat_host
