#pragma once
// The lock that the runs using one store file share, on the system's own file locks (flock on
// Linux, LockFileEx on Windows): held shared by those that only read the file, alone by one
// that replaces it, from before it reads the file until its replacement is in place.
//
// The lock is taken on a lock file of its own beside the file, never on the file itself: a
// replacement is a rename, which would leave a waiter holding the old file, and on Windows a
// file that any handle holds open cannot be renamed over, while a locked range of it cannot be
// read. The lock file is made once and kept: deleting it while another run has it open would let
// two runs lock two different files of one name. The system drops a lock with the process that
// held it, so a killed run leaves none behind.
//
// Example:
//   store_lock::Lock lock;
//   store_file::Failure failure;
//   store_lock::Take(path + ".lock", path, store_lock::Mode::kExclusive, [] { /* say it waits */ }, lock, failure);
#include <cstdint>
#include <functional>
#include <string>

#include "platform/store_file.h"

namespace platform::store_lock {

enum class Mode { kShared, kExclusive };

enum class Status {
    kLocked,
    // The lock file is absent and cannot be made (its directory is not this user's to write);
    // nothing is held. failure says why it could not be made.
    kNoLockFile,
    kFailed,
};

// A held lock (or none); released when it goes, or at Release.
class Lock {
public:
    Lock() = default;
    ~Lock() { Release(); }
    Lock(Lock&& other) noexcept : m_handle(other.m_handle) { other.m_handle = kNone; }
    Lock& operator=(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    bool Held() const { return m_handle != kNone; }
    void Release();

private:
    friend Status Take(const std::string&, const std::string&, Mode, const std::function<void()>&, Lock&,
                       store_file::Failure&);
    static constexpr std::intptr_t kNone = -1;
    // The lock file's descriptor on Linux, its handle on Windows.
    std::intptr_t m_handle = kNone;
};

// Takes the lock in mode on the lock file at lockPath; the lock that lock held before is
// released first. When another run holds the lock in a mode that excludes this one,
// beforeWaiting is called once and the call waits until it is free. A lock file that is absent is
// made empty: on Linux with the read and write bits of the file at guarded (0600 when there is
// none), so that whoever may read that file may lock it and nobody else. On Windows a held lock
// file cannot be deleted (its handle shares no deletion).
Status Take(const std::string& lockPath, const std::string& guarded, Mode mode,
            const std::function<void()>& beforeWaiting, Lock& lock, store_file::Failure& failure);

}  // namespace platform::store_lock
