#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/store_file.h"

#include "platform/chunk_stream_buffer.h"

namespace platform::store_file {

namespace {

bool Fail(Failure& failure, const char* step, const std::string& path) {
    failure = Failure{step, path, std::strerror(errno)};
    return false;
}

std::string DirectoryOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

ReadStatus ReadRegularFile(const std::string& path, std::uint64_t limit, std::string& text, Failure& failure) {
    text.clear();
    // Not blocking: opening a pipe without a writer would wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Fail(failure, "cannot open", path), ReadStatus::kFailed;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Fail(failure, "cannot read", path), ReadStatus::kFailed;
    if (!S_ISREG(st.st_mode)) return ReadStatus::kNotRegular;
    if (static_cast<std::uint64_t>(st.st_size) > limit) return ReadStatus::kTooLarge;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(failure, "cannot read", path), ReadStatus::kFailed;
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > limit) return ReadStatus::kTooLarge;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return ReadStatus::kRead;
}

bool ReplaceContents(const std::string& path, const std::string& temporaryPrefix,
                     const std::function<void(std::ostream&)>& write, Failure& failure) {
    std::string temporary = temporaryPrefix + "XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return Fail(failure, "cannot create a temporary file beside", path);
    // Held until the file is renamed or the process ends, so that a later run knows it is live.
    ::flock(fd, LOCK_EX);
    auto discard = [&] {
        ::close(fd);
        ::unlink(temporary.c_str());
    };
    auto fail = [&](const char* step) {
        Fail(failure, step, temporary);
        discard();
        return false;
    };
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0)
        return fail("cannot set the mode of");
    int writeError = 0;
    ChunkStreamBuffer buffer([&](const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                writeError = errno;
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    });
    {
        std::ostream out(&buffer);
        try {
            write(out);
        } catch (...) {
            discard();
            throw;
        }
    }
    if (!buffer.Finish()) {
        errno = writeError;
        return fail("cannot write");
    }
    if (::fsync(fd) != 0) return fail("cannot flush");
    // Renamed while still open and locked, so that no other run takes it for a stale one; the
    // bytes are on the disk already.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        Fail(failure, "cannot replace", path);
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    ::close(fd);
    // The rename itself reaches the disk with the directory.
    const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void RemoveIfUnheld(const std::string& path) {
    // A writer holds its temporary file locked until the rename: one that can be locked belongs
    // to no living writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(path.c_str());
    ::close(fd);
}

std::string ResolveSymbolicLinks(const std::string& path) {
    // As many links as the system itself follows in one name.
    constexpr int kMostLinks = 40;
    std::string at = path;
    for (int followed = 0; followed < kMostLinks; ++followed) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = 0;
        // A link that grew since lstat fills the buffer: read again with more room.
        while ((n = ::readlink(at.c_str(), target.data(), target.size())) >= static_cast<ssize_t>(target.size()))
            target.resize(target.size() * 2);
        if (n <= 0) return at;
        target.resize(static_cast<std::size_t>(n));
        const std::string::size_type slash = at.rfind('/');
        at = target[0] == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
    }
    return path;
}

}  // namespace platform::store_file
