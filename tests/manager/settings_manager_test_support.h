#pragma once
// For the settings manager's tests: a host with meta-info (the schema and the hand-described
// test structures, a task structure among them), JSON services, tracer and allocator, and a
// dispatch table whose entries record what the manager handed them and answer what a test
// scripts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../meta/meta_test_support.h"
#include "../support/manager_recording_storage.h"
#include "bridge/settings_helper.h"
#include "host/report_recorder.h"
#include "manager/settings_manager.h"
#include "platform/process_heap.h"
#include "schema/gen/schema/application.h"

namespace manager_test {

namespace pex = pex_settings_compatibility;

enum class Op { GetSettings, ApplySettings, GetTaskSettings, ApplyTaskSettings, Adjust };

struct DispatchCall {
    Op op;
    std::uint32_t type;
    std::uint32_t id;
    zul::IServiceLocator* locator;
    pex::ISettingsStorage* storage;
    const zul::anydescrptr_t* settings;  // apply, apply task, adjust
    const pex::DependentProfile* task;   // get task
};

// What the fake entries do; reset by each fixture.
struct DispatchScript {
    std::vector<DispatchCall> calls;
    // The structure the reading entries answer (get, get task, adjust).
    std::function<zul::anydescrptr_t()> result;
    // Thrown by every entry when set.
    std::function<void()> fail;
    // The structure the last reading entry answered, to tell it from the caller's copy.
    const void* answered = nullptr;
};
inline DispatchScript g_dispatch;

inline zul::anydescrptr_t AnswerStructure() {
    if (g_dispatch.fail) g_dispatch.fail();
    zul::anydescrptr_t result = g_dispatch.result ? g_dispatch.result() : zul::anydescrptr_t();
    g_dispatch.answered = result.get();
    return result;
}

inline zul::types::vector_t<pex::DependentProfile> AnswerProfiles() {
    if (g_dispatch.fail) g_dispatch.fail();
    zul::types::vector_t<pex::DependentProfile> profiles;
    profiles.push_back(pex::DependentProfile(zul::string8_t("Answered"), zul::string8_t("answered"), true));
    return profiles;
}

inline std::vector<pex::DependentProfile> NoProfiles() { return {}; }

inline const pex::SettingsDispatchTable& FakeDispatchTable() {
    static const pex::SettingsDispatchTable table = [] {
        pex::SettingsDispatchTable t;
        t.getSettings = [](pex::SettingsType type, zul::types::serid_t id, zul::IServiceLocator* sl,
                           pex::ISettingsStorage& storage) {
            g_dispatch.calls.push_back({Op::GetSettings, std::uint32_t(type), id, sl, &storage, nullptr, nullptr});
            return AnswerStructure();
        };
        t.applySettings = [](pex::SettingsType type, zul::types::serid_t id, zul::IServiceLocator* sl,
                             const zul::anydescrptr_t& settings, pex::ISettingsStorage& storage) {
            g_dispatch.calls.push_back({Op::ApplySettings, std::uint32_t(type), id, sl, &storage, &settings, nullptr});
            return AnswerProfiles();
        };
        t.getTaskSettings = [](pex::SettingsType type, zul::types::serid_t id, zul::IServiceLocator* sl,
                               const pex::DependentProfile& task, pex::ISettingsStorage& storage,
                               const pex::TaskNameProvider&) {
            g_dispatch.calls.push_back({Op::GetTaskSettings, std::uint32_t(type), id, sl, &storage, nullptr, &task});
            return AnswerStructure();
        };
        t.applyTaskSettings = [](pex::SettingsType type, zul::types::serid_t id, zul::IServiceLocator* sl,
                                 const zul::anydescrptr_t& task, pex::ISettingsStorage& storage) {
            g_dispatch.calls.push_back({Op::ApplyTaskSettings, std::uint32_t(type), id, sl, &storage, &task, nullptr});
            return AnswerProfiles();
        };
        t.adjustSettingsToLevel = [](pex::SettingsType type, zul::types::serid_t id, zul::IServiceLocator* sl,
                                     const zul::anydescrptr_t& settings, pex::ISettingsStorage& storage) {
            g_dispatch.calls.push_back({Op::Adjust, std::uint32_t(type), id, sl, &storage, &settings, nullptr});
            return AnswerStructure();
        };
        for (auto& entry : t.dependentProfiles) entry = &NoProfiles;
        return t;
    }();
    return table;
}

inline constexpr std::uint32_t kApplicationSettingsId = 0x1d3e35bd;
inline constexpr char kHidden[] = "<sensitive data was hidden>";
// Bytes no dump or trace may ever show.
inline const std::vector<unsigned char> kPassword = {'p', '4', 's', 's', 'w', '0', 'r', 'd'};

class ManagerFixture : public ::testing::Test {
protected:
    ManagerFixture() {
        g_dispatch = DispatchScript{};
        host.locator->Register<zul::IAllocator>(host.allocator.get());
    }
    ~ManagerFixture() override { platform::heap_control::Reset(); }

    pex::SettingsManagerPtr Make(std::uint32_t type) {
        return pex::SettingsManagerPtr(
            new pex::SettingsManager(host.sl(), static_cast<pex::SettingsType>(type), FakeDispatchTable()));
    }
    zul::anydescrptr_t Create(std::uint32_t serid) { return compatibility_layer::CreateSettingsObject(host.sl(), serid); }
    // Application settings whose proxy password holds kPassword (or nothing).
    zul::anydescrptr_t ApplicationSettings(bool withPassword = true) {
        zul::anydescrptr_t settings = Create(kApplicationSettingsId);
        auto& password = static_cast<pex::ApplicationSettings::Settings*>(settings.get())->proxy.userPassword.value;
        if (withPassword) {
            for (unsigned char c : kPassword) password.push_back(c);
        }
        return settings;
    }
    // A TaskSettings-shaped structure (serid 0x4ab9be17) carrying body.
    zul::anydescrptr_t TaskWith(zul::anydescrptr_t body) {
        zul::anydescrptr_t task = Create(meta_test::kTaskSerid);
        static_cast<meta_test::Task*>(task.get())->settings = std::move(body);
        return task;
    }
    std::vector<std::string> Lines() const { return host.tracer->Texts(700); }
    // Lines of one method, without their prefix.
    std::vector<std::string> LinesOf(const std::string& method) const {
        const std::string prefix = "[pex_settings_compatibility::SettingsManager::" + method + "] ";
        std::vector<std::string> out;
        for (const std::string& line : Lines()) {
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        }
        return out;
    }
    std::string StructLine(std::uint32_t serid, const std::string& data) const {
        return "struct = " + meta_test::Text(compatibility_layer::SerIdToString(host.sl(), serid)) + "; data = " + data;
    }

    host::ReportRecorder reports;
    meta_test::Host host;
    RecordingStorage storage;
};

}  // namespace manager_test
