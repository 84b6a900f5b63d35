#include "tools/compat_host/store_lock.h"

#include "host/profile_store/profile_store.h"

namespace compat_host {

std::string StoreLockPath(const std::string& store) { return store + ".lock"; }

StoreLock::StoreLock(const RunPaths& paths, Use use, std::ostream& notices) {
    namespace sl = platform::store_lock;
    const sl::Mode mode = use == Use::kSave ? sl::Mode::kExclusive : sl::Mode::kShared;
    platform::store_file::Failure failure;
    const sl::Status status = sl::Take(
        StoreLockPath(paths.store), paths.store, mode,
        [&] { notices << "compat-host: waiting for another run to finish with " << paths.store << std::endl; },
        m_lock, failure);
    if (status == sl::Status::kNoLockFile && use == Use::kRead) return;
    if (status != sl::Status::kLocked)
        throw CommandError("store: cannot lock " + paths.store + ": " + failure.step + " " + failure.path + ": " +
                           failure.reason);
    if (use == Use::kSave) {
        // No save of this store is alive while this run holds its lock: every temporary file
        // beside the store, or beside its key file, that no process holds is a killed save's.
        host::profile_store::RemoveStaleTemporaries(paths.store);
        host::profile_store::RemoveStaleTemporaries(paths.keyFile);
    }
}

}  // namespace compat_host
