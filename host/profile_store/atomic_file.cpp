#include "host/profile_store/profile_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <vector>

// The store's file on the disk: written whole or not at all, and the temporary files that a
// killed save left behind.
namespace host::profile_store {
namespace {

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

namespace {
std::string DirectoryOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool IsTemporaryName(const std::string& name, const std::string& base) {
    const std::string prefix = base + ".tmp-";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}
}  // namespace

void RemoveStaleTemporaries(const std::string& path) {
    const std::string directory = DirectoryOf(path);
    const std::string::size_type slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (IsTemporaryName(entry->d_name, base)) names.push_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string full = directory + "/" + name;
        // A save holds its temporary file locked until the rename: one that can be locked
        // belongs to no living save.
        const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(full.c_str());
        ::close(fd);
    }
}

namespace {

// The temporary file's bytes as the writer gives them, in large writes; the first failure is
// kept (with its errno) and every later byte refused.
class FileBuffer : public std::streambuf {
public:
    explicit FileBuffer(int fd) : m_fd(fd), m_buffer(std::size_t{1} << 20) {
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }
    ~FileBuffer() override = default;
    // Writes what is buffered; false (errno set) when a write failed, now or before.
    bool Finish() {
        Drain();
        if (m_error) errno = m_error;
        return m_error == 0;
    }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain() {
        const char* p = pbase();
        const char* end = pptr();
        while (m_error == 0 && p < end) {
            const ssize_t n = ::write(m_fd, p, static_cast<std::size_t>(end - p));
            if (n < 0) {
                if (errno == EINTR) continue;
                m_error = errno;
                break;
            }
            p += n;
        }
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        return m_error == 0;
    }
    int m_fd;
    int m_error = 0;
    std::vector<char> m_buffer;
};

}  // namespace

void WriteFileAtomically(const std::string& path, const std::string& text) {
    WriteFileAtomically(path, [&](std::ostream& out) { out.write(text.data(), static_cast<std::streamsize>(text.size())); });
}

void WriteFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write) {
    const std::string directory = DirectoryOf(path);
    RemoveStaleTemporaries(path);
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw StoreError(SystemError("cannot create a temporary file beside", path));
    // Held until the file is renamed or the process ends, so that a later run knows it is live.
    ::flock(fd, LOCK_EX);
    auto discard = [&] {
        ::close(fd);
        ::unlink(temporary.c_str());
    };
    auto fail = [&](const std::string& what) {
        const std::string message = SystemError(what, temporary);
        discard();
        throw StoreError(message);
    };
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0) fail("cannot set the mode of");
    {
        FileBuffer buffer(fd);
        std::ostream out(&buffer);
        try {
            write(out);
        } catch (...) {
            discard();
            throw;
        }
        if (!buffer.Finish()) fail("cannot write");
    }
    if (::fsync(fd) != 0) fail("cannot flush");
    // Renamed while still open and locked, so that no other run takes it for a stale one; the
    // bytes are on the disk already.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string message = SystemError("cannot replace", path);
        ::close(fd);
        ::unlink(temporary.c_str());
        throw StoreError(message);
    }
    ::close(fd);
    // The rename itself reaches the disk with the directory.
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace host::profile_store
