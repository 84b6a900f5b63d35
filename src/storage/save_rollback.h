#pragma once
// What one save wrote to the task manager and to the profiles' storages, in order, with what was
// stored before each write, so that a save whose later step fails can put every profile, policy,
// container state and storage record back as the request found it; and what the request wrote
// beside its profiles before the save (the IOC data of an IOC-scan task), which goes back with
// them. Nothing here is written unless RollBack is called.
#include <cstdint>
#include <memory>
#include <vector>

#include "bridge/tessel/records.h"
#include "bridge/tessel/root.h"
#include "bridge/tessel/task_manager.h"
#include "host_contract/ioc_data_service.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

class SaveRollback {
public:
    // The profile record that, written without a name, removes the policy of its type.
    static constexpr std::uint32_t kRemovePolicyRecordFlags = 0x200008;

    SaveRollback() = default;
    SaveRollback(const SaveRollback&) = delete;
    SaveRollback& operator=(const SaveRollback&) = delete;
    ~SaveRollback();

    // A profile about to be written by name; stored is the record as the task manager held it.
    void NoteProfile(const zul::string8_t& name, std::unique_ptr<cTmProfile> stored);
    // The masks the write of the last noted profile uses: its restore writes the same parts.
    void UseMasksOfWrite(std::uint32_t dataMask, std::uint32_t requestFlags);
    // A policy about to be written; stored is the policy as it was, null when there was none.
    void NotePolicy(const zul::string8_t& name, std::unique_ptr<cTmRecordNode> stored);
    // The component type the write of the last noted policy uses: a policy that was not there
    // before is removed by it. Called before that write; a failure leaves the step unable to
    // remove the policy, and the caller must not write it.
    tERROR UseTypeOfPolicyWrite(const cStringObj& componentType);
    // A container profile whose enabled state is about to change from previous.
    void NoteEnabled(const char* name, std::uint32_t previous);
    // A record of a profile's storage (profileName: for traces) about to be saved under
    // recordName: keeps a copy of the record stored there now, or that there is none. Any answer
    // but success is the caller's to raise, before it saves.
    tERROR NoteStorageRecord(tessel::cStorage* storage, const zul::string8_t& profileName, const char* recordName);
    // Saves record where the last NoteStorageRecord points: now when a record was there (the
    // rollback writes it back), or by SavePendingStorageRecords when there was none, since the
    // root offers no way to take a record out of a storage again.
    tERROR SaveStorageRecord(const zul::SerializableObject& record);
    // The last step of a save: stores the records held back by SaveStorageRecord.
    tERROR SavePendingStorageRecords();
    // The IOC data that service holds for a task profile (profileName as the service names it;
    // traceName for traces) before the request writes it: data, empty when it holds none. Put
    // back through the same service, empty data included (the host then holds none).
    void NoteIocData(IIocDataService& service, const zul::string16_t& profileName, const zul::string8_t& traceName,
                     zul::blob_t data);

    bool Empty() const { return m_steps.empty(); }
    void Clear() { m_steps.clear(); }

    // Puts back every noted write, last first. A step that cannot be put back is traced and the
    // others are still tried; nothing is thrown.
    void RollBack(tessel::cTaskManager& tm, zul::ITracer* tracer) noexcept;

private:
    enum class Kind { Profile, Policy, Enabled, StorageRecord, IocData };
    // A record of the root's heap, destroyed by the root.
    struct RootRecordDeleter {
        void operator()(zul::SerializableObject* record) const;
    };
    using RootRecord = std::unique_ptr<zul::SerializableObject, RootRecordDeleter>;
    struct Step {
        Step(Kind k, zul::string8_t n) : kind(k), name(std::move(n)) {}
        Kind kind;
        zul::string8_t name;
        std::unique_ptr<cTmProfile> profile;  // Policy: the removal record of a policy that was new
        std::unique_ptr<cTmRecordNode> policy;
        std::uint32_t enabled = 0;
        tessel::cStorage* storage = nullptr;
        zul::string8_t recordName;
        RootRecord record;   // null: there was none
        RootRecord pending;  // the record to store where there was none
        bool pendingTried = false;
        zul::interface_ptr_t<IIocDataService> iocService;
        zul::string16_t iocProfile;
        zul::blob_t iocData;
    };
    void Undo(Step& step, tessel::cTaskManager& tm, zul::ITracer* tracer);

    std::vector<Step> m_steps;
};

}  // namespace pex_settings_compatibility
