#pragma once
// A task manager in front of another that passes every operation through unchanged: the base of
// the host's wrappers (the policy keeper, the policy-types recorder, the scheduler access), which
// override only what they add. The scheduler access and the reserved slots keep the interface's
// own answers.
#include "bridge/tessel/task_manager.h"

namespace host {

class ForwardingTaskManager : public tessel::cTaskManager {
public:
    explicit ForwardingTaskManager(tessel::cTaskManager& inner) : m_inner(inner) {}

    tERROR SendMsg(std::uint32_t c, std::uint32_t id, tessel::cObject* ctx, void* data, std::uint32_t size) override {
        return m_inner.SendMsg(c, id, ctx, data, size);
    }
    tERROR FlushProfiles(const char* r) override { return m_inner.FlushProfiles(r); }
    tERROR GetProfileInfo(const char* n, zul::SerializableObject* r) override { return m_inner.GetProfileInfo(n, r); }
    tERROR SetProfileInfo(const char* n, const zul::SerializableObject* r, std::uint32_t a, std::uint32_t f) override {
        return m_inner.SetProfileInfo(n, r, a, f);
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

protected:
    tessel::cTaskManager& Inner() { return m_inner; }

private:
    tessel::cTaskManager& m_inner;
};

}  // namespace host
