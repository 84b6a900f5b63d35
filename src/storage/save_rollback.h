#pragma once
// What one save wrote to the task manager, in order, with what was stored before each write, so
// that a save whose later step fails can put every profile, policy and container state back as
// the request found it. Nothing here is written to the task manager unless RollBack is called.
#include <cstdint>
#include <memory>
#include <vector>

#include "bridge/tessel/records.h"
#include "bridge/tessel/task_manager.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility {

class SaveRollback {
public:
    SaveRollback() = default;
    SaveRollback(const SaveRollback&) = delete;
    SaveRollback& operator=(const SaveRollback&) = delete;

    // A profile about to be written by name; stored is the record as the task manager held it.
    void NoteProfile(const zul::string8_t& name, std::unique_ptr<cTmProfile> stored);
    // The masks the write of the last noted profile uses: its restore writes the same parts.
    void UseMasksOfWrite(std::uint32_t dataMask, std::uint32_t requestFlags);
    // A policy about to be written; stored is the policy as it was, null when there was none.
    void NotePolicy(const zul::string8_t& name, std::unique_ptr<cTmRecordNode> stored);
    // A container profile whose enabled state is about to change from previous.
    void NoteEnabled(const char* name, std::uint32_t previous);

    bool Empty() const { return m_steps.empty(); }
    void Clear() { m_steps.clear(); }

    // Puts back every noted write, last first. A step that cannot be put back is traced and the
    // others are still tried; nothing is thrown.
    void RollBack(tessel::cTaskManager& tm, zul::ITracer* tracer) noexcept;

private:
    enum class Kind { Profile, Policy, Enabled };
    struct Step {
        Kind kind;
        zul::string8_t name;
        std::unique_ptr<cTmProfile> profile;
        std::unique_ptr<cTmRecordNode> policy;
        std::uint32_t enabled = 0;
    };
    std::vector<Step> m_steps;
};

}  // namespace pex_settings_compatibility
