#pragma once
// The lock of compat-host's runs on one store: held shared by a verb that only reads the store,
// alone by one that saves it (and may make its key file), from before the key file and the store
// are read until the save is in place, so that no save is built on a store that another run
// replaces meanwhile and no run reads a store while another replaces it.
#include <ostream>
#include <string>

#include "platform/store_lock.h"
#include "tools/compat_host/commands.h"

namespace compat_host {

class StoreLock {
public:
    enum class Use { kRead, kSave };

    // Takes the lock on "<store>.lock" beside the store, saying on notices that it waits when
    // another run holds it. A run that saves holds it alone and so may clear what killed saves
    // left beside the store and its key file; it does. A run that reads a store in a directory
    // where no lock file can be made reads it without a lock (a save there cannot be made
    // either). CommandError when the lock cannot be taken.
    StoreLock(const RunPaths& paths, Use use, std::ostream& notices);

private:
    platform::store_lock::Lock m_lock;
};

// The lock file of the store at path.
std::string StoreLockPath(const std::string& store);

}  // namespace compat_host
