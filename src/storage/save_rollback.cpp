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

void SaveRollback::NoteProfile(const zul::string8_t& name, std::unique_ptr<cTmProfile> stored) {
    m_steps.push_back({Kind::Profile, name, std::move(stored), nullptr, 0});
}

void SaveRollback::UseMasksOfWrite(std::uint32_t dataMask, std::uint32_t requestFlags) {
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
        if (it->kind != Kind::Profile) continue;
        it->profile->m_data.m_mask = dataMask;
        it->profile->m_requestFlags = requestFlags;
        return;
    }
}

void SaveRollback::NotePolicy(const zul::string8_t& name, std::unique_ptr<cTmRecordNode> stored) {
    m_steps.push_back({Kind::Policy, name, nullptr, std::move(stored), 0});
}

void SaveRollback::NoteEnabled(const char* name, std::uint32_t previous) {
    m_steps.push_back({Kind::Enabled, zul::string8_t(name ? name : ""), nullptr, nullptr, previous});
}

void SaveRollback::RollBack(tessel::cTaskManager& tm, zul::ITracer* tracer) noexcept {
    compat_storage::TraceLine(tracer, zul::trace_level::kCall, kRollBackName, "the save failed: restoring ",
                              compat_storage::TraceDecimal{m_steps.size()}, " writes");
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
        Step& step = *it;
        try {
            switch (step.kind) {
                case Kind::Profile: {
                    const tERROR rc = tm.SetProfileInfo(step.name.c_str(), step.profile->object(), 0, kSaveFlags);
                    if (!tessel::Succeeded(rc)) TraceFailure(tracer, "profile", step.name, rc);
                    break;
                }
                case Kind::Policy: {
                    if (!step.policy) {
                        // The task manager offers no way to take a policy back out.
                        compat_storage::TraceLine(tracer, zul::trace_level::kException, kRollBackName,
                                                  "failed to restore policy ", step.name,
                                                  ": it was new and stays as written");
                        break;
                    }
                    const tERROR rc = tm.SetProfileInfo(nullptr, step.policy->object(), 0, kSaveFlags);
                    if (!tessel::Succeeded(rc)) TraceFailure(tracer, "policy", step.name, rc);
                    break;
                }
                case Kind::Enabled: {
                    const tERROR rc = tm.SetProfileEnabled(step.name.c_str(), step.enabled, nullptr, nullptr);
                    if (!tessel::Succeeded(rc)) TraceFailure(tracer, "the state of", step.name, rc);
                    break;
                }
            }
        } catch (...) {
            TraceFailure(tracer, "profile", step.name, tessel::errUNEXPECTED);
        }
    }
    m_steps.clear();
}

}  // namespace pex_settings_compatibility
