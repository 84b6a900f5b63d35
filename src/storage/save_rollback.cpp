/*
 * Keeps a list of what a save is about to overwrite, so that a save that fails midway can be
 * undone. The Note methods add a step holding the earlier state, and the Use methods and
 * SaveStorageRecord then complete the latest step of their kind, so each must follow its own note.
 * New storage records are held back until SavePendingStorageRecords writes them. RollBack walks
 * the steps from last to first through Undo, tracing failures instead of raising them.
 */
#include "storage/save_rollback.h"

#include "storage/storage_trace.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kRollBackName[] = "[pex_settings_compatibility::LegacySettingsFacade::SaveChanges] ";
// The flags of a save, as the writes being undone used them.
constexpr std::uint32_t kSaveFlags = 0x1000000;

void TraceFailure(zul::ITracer* tracer, const char* what, const zul::string8_t& name, tERROR rc) {
    compat_storage::TraceLine(tracer, zul::trace_level::kException, kRollBackName, "failed to restore ", what, " ",
                              name, ": ", compat_storage::TraceResult{static_cast<zul::result_t>(rc)});
}

}  // namespace

// The root creates these records, so they are given back to it and not deleted directly.
void SaveRollback::RootRecordDeleter::operator()(zul::SerializableObject* record) const {
    if (record && g_root) g_root->DestroySerObject(record);
}

// Destruction only releases the kept states; nothing is restored unless RollBack was called.
SaveRollback::~SaveRollback() = default;

// stored must not be null: UseMasksOfWrite and Undo use it unchecked.
void SaveRollback::NoteProfile(const zul::string8_t& name, std::unique_ptr<cTmProfile> stored) {
    Step step{Kind::Profile, name};
    step.profile = std::move(stored);
    m_steps.push_back(std::move(step));
}

// Gives the kept profile the mask and flags of the write that follows, so that undoing it covers
// the same parts. Only the latest profile step changes, and without one the call does nothing.
void SaveRollback::UseMasksOfWrite(std::uint32_t dataMask, std::uint32_t requestFlags) {
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
        if (it->kind != Kind::Profile) continue;
        it->profile->m_data.m_mask = dataMask;
        it->profile->m_requestFlags = requestFlags;
        return;
    }
}

// A null stored means that the policy did not exist before, which makes its undo a removal.
void SaveRollback::NotePolicy(const zul::string8_t& name, std::unique_ptr<cTmRecordNode> stored) {
    Step step{Kind::Policy, name};
    step.policy = std::move(stored);
    m_steps.push_back(std::move(step));
}

// Prepares the removal of a policy that is new. On an error no removal record is attached and Undo
// would skip the step, so the caller must not write the policy after a failure.
tERROR SaveRollback::UseTypeOfPolicyWrite(const cStringObj& componentType) {
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
        if (it->kind != Kind::Policy) continue;
        if (it->policy) return tessel::errOK;  // restored by writing it back
        // Made now, so that undoing the write needs nothing but the call.
        auto removal = std::make_unique<cTmProfile>(kRemovePolicyRecordFlags);
        const tERROR rc = removal->m_base.m_componentType.assign(componentType, 0, tessel::cSTRING_WHOLE);
        if (!tessel::Succeeded(rc)) return rc;
        it->profile = std::move(removal);
        return tessel::errOK;
    }
    return tessel::errOK;
}

void SaveRollback::NoteEnabled(const char* name, std::uint32_t previous) {
    Step step{Kind::Enabled, zul::string8_t(name ? name : "")};
    step.enabled = previous;
    m_steps.push_back(std::move(step));
}

// Reads the record as it stands and keeps it for the undo. Finding none is a valid outcome, kept
// as a step with a null record; other failures add no step.
tERROR SaveRollback::NoteStorageRecord(tessel::cStorage* storage, const zul::string8_t& profileName,
                                       const char* recordName) {
    if (!storage || !recordName || !g_root) return tessel::errPARAMETER_INVALID;
    Step step{Kind::StorageRecord, profileName};
    step.storage = storage;
    step.recordName = zul::string8_t(recordName);
    zul::SerializableObject* stored = nullptr;
    const tERROR rc = g_root->LoadSerObject(&stored, storage, recordName, tessel::cANY_SERID);
    // Ownership is taken before the code is looked at, so the early returns below cannot leak the
    // record.
    step.record.reset(stored);
    if (rc != tessel::errNOT_FOUND && !tessel::Succeeded(rc)) return rc;
    // A success without an object is refused, because a null record would later be read as one
    // that did not exist.
    if (tessel::Succeeded(rc) && !step.record) return tessel::errUNEXPECTED;
    if (!tessel::Succeeded(rc)) step.record.reset();
    m_steps.push_back(std::move(step));
    return tessel::errOK;
}

// Writes to the record noted last. One that existed is overwritten at once, since its old content
// can be put back; a new one is only copied into pending, since it could not be taken out again.
tERROR SaveRollback::SaveStorageRecord(const zul::SerializableObject& record) {
    if (!g_root) return tessel::errNOT_INITIALIZED;
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
        if (it->kind != Kind::StorageRecord) continue;
        if (it->record) return g_root->SaveSerObject(&record, tessel::cANY_SERID, it->storage, it->recordName.c_str());
        zul::SerializableObject* copy = nullptr;
        const tERROR rc = g_root->CopySerObject(&copy, &record);
        it->pending.reset(copy);
        if (!tessel::Succeeded(rc)) it->pending.reset();
        return rc;
    }
    return tessel::errNOT_FOUND;
}

// Writes the held-back records in the order they were noted and stops at the first failure,
// leaving later ones untried.
tERROR SaveRollback::SavePendingStorageRecords() {
    for (Step& step : m_steps) {
        if (step.kind != Kind::StorageRecord || !step.pending) continue;
        if (!g_root) return tessel::errNOT_INITIALIZED;
        // Set before the call, so that Undo also looks into a store that failed halfway.
        step.pendingTried = true;
        const tERROR rc =
            g_root->SaveSerObject(step.pending.get(), tessel::cANY_SERID, step.storage, step.recordName.c_str());
        if (!tessel::Succeeded(rc)) return rc;
    }
    return tessel::errOK;
}

void SaveRollback::NoteIocData(IIocDataService& service, const zul::string16_t& profileName,
                               const zul::string8_t& traceName, zul::blob_t data) {
    Step step{Kind::IocData, traceName};
    step.iocService = zul::interface_ptr_t<IIocDataService>(&service);
    step.iocProfile = profileName;
    step.iocData = std::move(data);
    m_steps.push_back(std::move(step));
}

// Restores one step. Error codes are traced and not returned, so the caller goes on with the
// remaining steps.
void SaveRollback::Undo(Step& step, tessel::cTaskManager& tm, zul::ITracer* tracer) {
    switch (step.kind) {
        case Kind::Profile: {
            const tERROR rc = tm.SetProfileInfo(step.name.c_str(), step.profile->object(), 0, kSaveFlags);
            if (!tessel::Succeeded(rc)) TraceFailure(tracer, "profile", step.name, rc);
            return;
        }
        case Kind::Policy: {
            if (step.policy) {
                const tERROR rc = tm.SetProfileInfo(nullptr, step.policy->object(), 0, kSaveFlags);
                if (!tessel::Succeeded(rc)) TraceFailure(tracer, "policy", step.name, rc);
                return;
            }
            // It was new: it goes again. Without its removal record the save failed before it
            // wrote the policy, and not found is a write that failed before it was made.
            if (!step.profile) return;
            // The record carries the removal flags, so this same call deletes the policy instead
            // of storing it.
            const tERROR rc = tm.SetProfileInfo(nullptr, step.profile->object(), 0, kSaveFlags);
            if (!tessel::Succeeded(rc) && rc != tessel::errNOT_FOUND) TraceFailure(tracer, "policy", step.name, rc);
            return;
        }
        case Kind::Enabled: {
            const tERROR rc = tm.SetProfileEnabled(step.name.c_str(), step.enabled, nullptr, nullptr);
            if (!tessel::Succeeded(rc)) TraceFailure(tracer, "the state of", step.name, rc);
            return;
        }
        case Kind::StorageRecord: {
            zul::string8_t what = step.name;
            what.append("/", 1);
            what.append(step.recordName);
            tERROR rc = tessel::errOK;  // a record held back and not stored is as it was
            if (!g_root) {
                rc = tessel::errNOT_INITIALIZED;
            } else if (step.record) {
                rc = g_root->SaveSerObject(step.record.get(), tessel::cANY_SERID, step.storage,
                                           step.recordName.c_str());
            } else if (step.pendingTried) {
                // It was new and its store failed. The root offers no way to take a record out
                // of a storage: only one that the failed store left out is as it was.
                zul::SerializableObject* now = nullptr;
                // Not found means that nothing was left behind and counts as restored. A record
                // that does load cannot be removed, so errNOT_IMPLEMENTED is traced for it.
                rc = g_root->LoadSerObject(&now, step.storage, step.recordName.c_str(), tessel::cANY_SERID);
                RootRecord held(now);
                rc = rc == tessel::errNOT_FOUND ? tessel::errOK
                     : tessel::Succeeded(rc)    ? tessel::errNOT_IMPLEMENTED
                                                : rc;
            }
            if (!tessel::Succeeded(rc)) TraceFailure(tracer, "storage record", what, rc);
            return;
        }
        case Kind::IocData: {
            // The indicator texts it answers are the old record's, which its restore puts back.
            zul::types::vector_t<zul::string16_t> texts;
            const zul::result_t rc = step.iocService->PutIocData(step.iocProfile.c_str(), step.iocData, texts);
            if (zul::Failed(rc)) TraceFailure(tracer, "the IOC data of", step.name, static_cast<tERROR>(rc));
            return;
        }
    }
}

// Clearing the steps at the end makes a second call restore nothing.
void SaveRollback::RollBack(tessel::cTaskManager& tm, zul::ITracer* tracer) noexcept {
    compat_storage::TraceLine(tracer, zul::trace_level::kCall, kRollBackName, "the save failed: restoring ",
                              compat_storage::TraceDecimal{m_steps.size()}, " writes");
    // Reverse order matters when one item was written twice: after A became B and then C, the undo
    // writes B first and A last, ending at the original.
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
        // An exception ends only its own step; the others are still restored, and none leaves this
        // noexcept function, which would end the process.
        try {
            Undo(*it, tm, tracer);
        } catch (...) {
            TraceFailure(tracer, "profile", it->name, tessel::errUNEXPECTED);
        }
    }
    m_steps.clear();
}

}  // namespace pex_settings_compatibility
