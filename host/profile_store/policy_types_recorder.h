#pragma once
// A task manager in front of the policy-keeping one that remembers the component type of every
// policy written through it (a record node set without a profile name), so the profile store
// knows which policies to save: the policy-keeping task manager answers by type but does not
// list its types. Everything else passes through unchanged.
#include <set>
#include <string>

#include "bridge/tessel/records.h"
#include "host/tessel/forwarding_task_manager.h"
#include "host/tessel/tessel_text.h"

namespace host::profile_store {

class PolicyTypesRecorder final : public ForwardingTaskManager {
public:
    using ForwardingTaskManager::ForwardingTaskManager;

    tERROR SetProfileInfo(const char* profileName, const zul::SerializableObject* record, std::uint32_t reserved,
                          std::uint32_t flags) override {
        const tERROR rc = Inner().SetProfileInfo(profileName, record, reserved, flags);
        if (const cTmRecordNode* node = tessel::RecordCast<cTmRecordNode>(record); node && !profileName)
            m_types.insert(tessel_text::ToUtf8(node->m_componentType));
        return rc;
    }

    // The component types of the policies written so far.
    const std::set<std::string>& Types() const { return m_types; }

private:
    std::set<std::string> m_types;
};

}  // namespace host::profile_store
