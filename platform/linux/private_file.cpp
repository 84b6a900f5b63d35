#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/private_file.h"

namespace platform::private_file {

namespace {

std::string Mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

ReadResult Failed(int error) {
    ReadResult r;
    r.status = ReadStatus::kFailed;
    r.reason = std::strerror(error);
    return r;
}

}  // namespace

ReadResult Read(const std::string& path, std::size_t maxBytes, std::string& text) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return ReadResult{ReadStatus::kAbsent, {}, {}, {}};
        if (error == ELOOP) return ReadResult{ReadStatus::kSymbolicLink, {}, {}, {}};
        return Failed(error);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Failed(errno);
    if (!S_ISREG(st.st_mode)) return ReadResult{ReadStatus::kNotRegular, {}, {}, {}};
    if (st.st_uid != ::geteuid()) return ReadResult{ReadStatus::kOtherOwner, {}, {}, {}};
    // As ssh treats a private key: one that others could read may have been read.
    if (st.st_mode & 077) return ReadResult{ReadStatus::kOpenToOthers, "mode " + Mode(st.st_mode), "chmod 600 " + path, {}};
    text.resize(maxBytes + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            text.clear();
            return Failed(error);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return ReadResult{ReadStatus::kRead, {}, {}, {}};
}

CreateStatus Create(const std::string& path, const std::string& text, std::string& reason) {
    // Written whole under a private name (mkstemp: O_EXCL, mode 0600), then linked into place:
    // link never replaces a file, so a file that appeared meanwhile is kept. The name has the
    // form of a store's temporaries, so that a killed run's file is cleared as theirs are; it is
    // held locked until it is gone, so that no other run takes it for a dead one.
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return CreateStatus::kFailed;
    }
    ::flock(fd, LOCK_EX);
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (ok && ::link(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    ::unlink(temp.c_str());
    // Flushed already: closing only lets go of the lock.
    ::close(fd);
    if (ok) return CreateStatus::kCreated;
    if (error == EEXIST) return CreateStatus::kExists;
    reason = std::strerror(error ? error : EIO);
    return CreateStatus::kFailed;
}

std::string CreateUnique(const std::string& prefix, const std::string& suffix, std::string& reason) {
    std::string path = prefix + "XXXXXX" + suffix;
    const int fd = ::mkstemps(path.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        reason = std::strerror(errno);
        return {};
    }
    ::close(fd);
    return path;
}

bool Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

namespace private_file_control {

bool ShareWithEveryone(const std::string& path) { return ::chmod(path.c_str(), 0644) == 0; }

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

}  // namespace private_file_control

}  // namespace platform::private_file
