#pragma once
// The key that compat-host protects a store's secrets with, kept in a key file of its own beside
// the store (never inside it), so that what one run encrypts the next run decrypts.
//
// The file is two lines: the marker "compat-host key file 1" and the 32-byte key in 64 lowercase
// hexadecimal digits. It must be a regular file of the user running compat-host, readable by that
// user only (mode 0600 or 0400): a file that group or others may read or write is refused, as is
// one of another form; the key is then not used and nothing is written. The key is never printed
// or traced, and its bytes are wiped when the object goes.
//
// Example:
//   KeyFile key = KeyFile::Open(path);          // loads the file, or a fresh key when it is absent
//   environment.SetKey(key.Key());
//   ... apply ...
//   if (!key.Exists()) key.Create();             // before the store is saved
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace compat_host {

// A key file that cannot be read, has another form, or cannot be created; one line naming the file.
class KeyFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class KeyFile {
public:
    static constexpr std::size_t kKeyBytes = 32;
    using KeyBytes = std::array<std::uint8_t, kKeyBytes>;

    // The file's key when it exists (KeyFileError when it cannot be used), else a fresh random key
    // that only Create writes.
    static KeyFile Open(const std::string& path);

    KeyFile(KeyFile&& other) noexcept;
    KeyFile& operator=(KeyFile&&) = delete;
    KeyFile(const KeyFile&) = delete;
    ~KeyFile();

    const std::string& Path() const { return m_path; }
    bool Exists() const { return m_exists; }
    const KeyBytes& Key() const { return m_key; }

    // Writes the fresh key as a new file with mode 0600. The file appears whole or not at all, and
    // never over one that appeared meanwhile (that would hold a key other than the one in use):
    // KeyFileError then, and nothing is changed.
    void Create();
    // Removes a file that Create wrote (when the save it was made for failed).
    void RemoveCreated();

private:
    KeyFile(std::string path, bool exists, const KeyBytes& key);

    std::string m_path;
    bool m_exists = false;
    bool m_created = false;
    KeyBytes m_key{};
};

// One key per use, derived from the file's key (HMAC-SHA256 keyed with it over the label), so that
// no two services of the host ever share a key.
KeyFile::KeyBytes DeriveServiceKey(const KeyFile::KeyBytes& key, const char* label);

}  // namespace compat_host
