#pragma once
// The host's profile store kept in a JSON file: the Tessel task manager's profile tree, the task
// types it knows, its tasks by id, the active policies by component type, and the records each
// profile keeps in its storage. The file is one object:
//   {"profiles": <the root tree record>,                      (required)
//    "taskTypes": {"<type name>": <number>, ...},             (optional)
//    "tasks": [{"id": <number>, "profile": "<name>"}, ...],   (optional)
//    "policies": {"<component type>": <record node>, ...},    (optional)
//    "storages": {"<profile name>":                           (optional)
//                   {"<record name>": {"serid": <number>, "value": <record>}, ...}, ...}}
// and the sections of the host services that keep state of their own, each present only when a
// section of that key was added to the store (see StoreSection) and only when it holds anything:
//    "scheduler": {"<profile name>": <scheduled task>, ...}    (the host's scheduler)
//    "iocData": {"<profile name>": "<hex bytes>", ...}         (the IOC data service)
// with the records in the form of record_json.h. A storage belongs to a profile of the tree
// and is named as the tree spells the profile (the updater's save hook, for one, keeps the
// update's group record there); a storage without records is not written. Anything else in
// the file is an error.
//
// Loading reads the whole file into a document (json_document.h) before it touches the task
// manager: a file that cannot be read, is not JSON or does not fit the descriptors throws
// StoreError and leaves the task manager as it was. The sections are read and checked whole with
// the rest, and taken over only after it. Saving writes a temporary file in the store's
// directory, flushes it to disk and renames it over the store, so a reader sees the old store or
// the new one, never a part.
#include <cstdint>
#include <functional>
#include <ostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/profile_store/record_json.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_task_manager.h"

namespace host::profile_store {

// A section of the store file that a host service keeps its state in, under Key().
class StoreSection {
public:
    virtual ~StoreSection() = default;
    virtual const char* Key() const = 0;
    // Reads and checks the whole section, keeping what it read aside (StoreError naming the
    // place, where is the section's path); the service is not touched.
    virtual void Read(const Json::Value& value, const std::string& where) = 0;
    // Hands what Read kept to the service; called only once the rest of the store was taken.
    virtual void Take() = 0;
    // The service's state, or an empty object when it holds nothing (StoreError for a value
    // that has no stored form).
    virtual Json::Value Write(const std::string& where) const = 0;
};

class ProfileStore {
public:
    // The section must outlive the store; a store file may then hold the section's key.
    void AddSection(StoreSection* section) { m_sections.push_back(section); }

    // The task manager should be fresh: task types, tasks and policies are added to what it
    // has, the tree is replaced. The policies go to policies; a store that has policies needs
    // one. g_root must be the task manager's root.
    void Load(const std::string& path, TesselTaskManager& tm, storage::PolicyTaskManager* policies = nullptr);
    void LoadText(const std::string& text, TesselTaskManager& tm, const std::string& source = "store",
                  storage::PolicyTaskManager* policies = nullptr);

    // The store's text for the task manager's tree with the task types and tasks that Load
    // read (the task manager does not list its own), and the policies of the component types
    // that Load read or that written names (the policy-keeping task manager does not list its
    // types either). Throws StoreError for a record that has no stored form.
    std::string Format(TesselTaskManager& tm, const storage::PolicyTaskManager* policies = nullptr,
                       const std::set<std::string>& written = {}) const;
    // The same text written into out piece by piece, never held whole (StoreError as Format;
    // out may then hold part of it).
    void Write(std::ostream& out, TesselTaskManager& tm, const storage::PolicyTaskManager* policies = nullptr,
               const std::set<std::string>& written = {}) const;
    // Write into the file, atomically; on failure the file at path is unchanged.
    void Save(const std::string& path, TesselTaskManager& tm, const storage::PolicyTaskManager* policies = nullptr,
              const std::set<std::string>& written = {}) const;

    const std::map<std::string, std::uint64_t>& TaskTypes() const { return m_taskTypes; }
    const std::map<std::uint32_t, std::string>& Tasks() const { return m_tasks; }

private:
    void LoadParsed(const DocumentValue& root, TesselTaskManager& tm, const std::string& source,
                    storage::PolicyTaskManager* policies);

    std::map<std::string, std::uint64_t> m_taskTypes;
    std::map<std::uint32_t, std::string> m_tasks;
    std::set<std::string> m_policyTypes;
    std::vector<StoreSection*> m_sections;
};

// The whole file or nothing: a temporary file beside path (same directory, so the rename
// cannot cross file systems), written, flushed with fsync, renamed over path, then the
// directory flushed. An existing file's permissions are kept. Throws StoreError.
void WriteFileAtomically(const std::string& path, const std::string& text);
// The same with the text that write puts into the stream (which goes to the temporary file as it
// comes); an exception from write leaves the file at path unchanged and is passed on.
void WriteFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write);

// The file's bytes; throws StoreError naming the file and the reason. Only a regular file is
// read (a device, a pipe or a directory is refused before any byte), and only up to the read
// size limit: a larger file is refused whole.
std::string ReadWholeFile(const std::string& path);

// The most bytes ReadWholeFile reads, for every file of the process; well above any real store.
inline constexpr std::uint64_t kDefaultReadSizeLimit = std::uint64_t{1} << 30;
void SetReadSizeLimit(std::uint64_t bytes);
std::uint64_t ReadSizeLimit();

// Removes the temporary files beside path that a save killed before its rename left behind
// ("<path>.tmp-XXXXXX" that no living save holds). A save holds its temporary file from just
// after making it, not from the making itself: where other processes may save path at the same
// time, call it only under the lock that keeps them away (as compat-host's saving runs hold the
// store's). WriteFileAtomically does it before it writes.
void RemoveStaleTemporaries(const std::string& path);

}  // namespace host::profile_store
