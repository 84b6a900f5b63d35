#pragma once
// A task manager in front of the policy-keeping one that remembers the component type of every
// policy written through it (a record node set without a profile name), so the profile store
// knows which policies to save: the policy-keeping task manager answers by type but does not
// list its types. Everything else passes through unchanged.
#include <set>
#include <string>

#include "bridge/tessel/records.h"
#include "bridge/tessel/task_manager.h"
#include "host/tessel/tessel_text.h"

namespace host::profile_store {

class PolicyTypesRecorder final : public tessel::cTaskManager {
public:
    explicit PolicyTypesRecorder(tessel::cTaskManager& inner) : m_inner(inner) {}

    tERROR SetProfileInfo(const char* profileName, const zul::SerializableObject* record, std::uint32_t reserved,
                          std::uint32_t flags) override {
        const tERROR rc = m_inner.SetProfileInfo(profileName, record, reserved, flags);
        if (const cTmRecordNode* node = tessel::RecordCast<cTmRecordNode>(record); node && !profileName)
            m_types.insert(tessel_text::ToUtf8(node->m_componentType));
        return rc;
    }
    tERROR SendMsg(std::uint32_t c, std::uint32_t id, tessel::cObject* ctx, void* data, std::uint32_t size) override {
        return m_inner.SendMsg(c, id, ctx, data, size);
    }
    tERROR FlushProfiles(const char* r) override { return m_inner.FlushProfiles(r); }
    tERROR GetProfileInfo(const char* n, zul::SerializableObject* record) override {
        return m_inner.GetProfileInfo(n, record);
    }
    tERROR CreateProfile(const char* r, zul::SerializableObject* p, std::uint32_t a, std::uint32_t b) override {
        return m_inner.CreateProfile(r, p, a, b);
    }
    tERROR GetProfileStorage(const char* n, std::uint32_t r, tessel::cStorage** out, std::uint32_t r2) override {
        return m_inner.GetProfileStorage(n, r, out, r2);
    }
    tERROR DeleteProfile(const char* n, std::uint32_t f) override { return m_inner.DeleteProfile(n, f); }
    tERROR SetProfileEnabled(const char* n, std::uint32_t e, void* a, void* b) override {
        return m_inner.SetProfileEnabled(n, e, a, b);
    }
    tERROR RequestProfileState(const char* n, std::uint32_t s, std::uint32_t a, std::uint32_t b,
                               std::uint32_t c) override {
        return m_inner.RequestProfileState(n, s, a, b, c);
    }
    tERROR GetSettingsByLevel(const char* n, std::uint32_t l, std::uint32_t r, zul::SerializableObject* d) override {
        return m_inner.GetSettingsByLevel(n, l, r, d);
    }
    tERROR GetProfileConfigurations(tessel::cProfileConfigurations** out) override {
        return m_inner.GetProfileConfigurations(out);
    }
    tERROR GetTaskInfo(std::uint32_t id, zul::SerializableObject* p) override { return m_inner.GetTaskInfo(id, p); }
    tERROR FindTaskType(const char* t, std::uint64_t* out) override { return m_inner.FindTaskType(t, out); }
    tERROR DeleteProfile2(const char* n, std::uint32_t f) override { return m_inner.DeleteProfile2(n, f); }

    // The component types of the policies written so far.
    const std::set<std::string>& Types() const { return m_types; }

private:
    tessel::cTaskManager& m_inner;
    std::set<std::string> m_types;
};

}  // namespace host::profile_store
