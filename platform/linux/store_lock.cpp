#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/store_lock.h"

namespace platform::store_lock {

namespace {

Status Fail(store_file::Failure& failure, Status status, const char* step, const std::string& path, int error) {
    failure = store_file::Failure{step, path, std::strerror(error)};
    return status;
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
    // Closing the only descriptor of the open file drops its lock.
    if (Held()) ::close(static_cast<int>(m_handle));
    m_handle = kNone;
}

Status Take(const std::string& lockPath, const std::string& guarded, Mode mode,
            const std::function<void()>& beforeWaiting, Lock& lock, store_file::Failure& failure) {
    lock.Release();
    mode_t bits = 0600;
    struct stat guardedStat {};
    if (::stat(guarded.c_str(), &guardedStat) == 0) bits = guardedStat.st_mode & 0666;
    // Never truncated or written: the lock is on the open file, not on its bytes. Not a link,
    // which could make the file elsewhere.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, bits);
    if (fd < 0) {
        const int createError = errno;
        // flock takes either lock on a descriptor open for reading only: a lock file that this
        // user may read but not write still serves.
        fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT)
            return Fail(failure, Status::kNoLockFile, "cannot create", lockPath, createError);
        if (fd < 0) return Fail(failure, Status::kFailed, "cannot open", lockPath, errno);
    }
    struct stat lockStat {};
    if (::fstat(fd, &lockStat) != 0) {
        const int error = errno;
        ::close(fd);
        return Fail(failure, Status::kFailed, "cannot read", lockPath, error);
    }
    if (!S_ISREG(lockStat.st_mode)) {
        ::close(fd);
        failure = store_file::Failure{"cannot lock with", lockPath, "not a regular file"};
        return Status::kFailed;
    }
    const int operation = mode == Mode::kExclusive ? LOCK_EX : LOCK_SH;
    int locked = ::flock(fd, operation | LOCK_NB);
    if (locked != 0 && errno == EWOULDBLOCK) {
        if (beforeWaiting) beforeWaiting();
        do {
            locked = ::flock(fd, operation);
        } while (locked != 0 && errno == EINTR);
    }
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        return Fail(failure, Status::kFailed, "cannot lock", lockPath, error);
    }
    lock.m_handle = fd;
    return Status::kLocked;
}

}  // namespace platform::store_lock
