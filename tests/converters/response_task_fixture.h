#pragma once
// The response-task and IOC scan converters over the host stand-in: the scan-family fixture
// (profile store, meta-info, allocator), the host's IOC data service, and a store that carries a
// task header for the converters that read it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "../support/response_task_profiles.h"
#include "host/module_services/ioc_data_service.h"
#include "product/tasks/response_task_records.h"
#include "host_contract/task_header.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"

namespace response_test {

namespace pex = pex_settings_compatibility;
using threat_test::FieldFlags;
using threat_test::FlagsOf;
using threat_test::kBoth;
using threat_test::kLocked;
using threat_test::kMandatory;
using threat_test::kNone;

class ResponseTaskTest : public threat_test::ThreatScanTest {
protected:
    ResponseTaskTest() { locator->Register<pex::IIocDataService>(ioc.get()); }

    // A task profile holding a copy of record; the stored record is returned.
    template <class R>
    R& AddTask(const char* name, const char* type, const R& record) {
        AddScanProfile(name, type, record.object());
        return *SettingsOf<R>(name);
    }

    // The converter called directly on a store of its profiles, as the task functors call it.
    template <class X>
    std::unique_ptr<pex::LegacySettingsFacade> TaskStore(const std::optional<pex::Task::Header>& header = {}) {
        pex::AllowedProfiles allowed;
        const auto profiles = X::GetDependentProfiles();
        for (const auto& profile : profiles) allowed.emplace(profile.name, profile);
        return std::make_unique<pex::LegacySettingsFacade>(locator.get(), pex::SettingsType::LocalTask, allowed, &tm,
                                                           profiles.front(), header, 1, 3);
    }
    template <class X>
    typename X::Settings ReadTask() {
        auto store = TaskStore<X>();
        X converter(locator.get());
        return converter.GetSettings(*store);
    }
    // Applies and saves; a failure passes on and nothing is saved.
    template <class X>
    void ApplyTask(const typename X::Settings& settings, const std::optional<pex::Task::Header>& header = {}) {
        auto store = TaskStore<X>(header);
        X converter(locator.get());
        converter.ApplySettings(settings, *store);
        store->SaveChanges();
    }

    host::Ref<host::module_services::IocDataService> ioc = host::MakeRef<host::module_services::IocDataService>();
};

// The result code of the zul::exception that f throws, 0 when none.
template <class F>
zul::result_t ThrownResult(F&& f) {
    try {
        f();
    } catch (const zul::exception& e) {
        return e.GetResult();
    }
    return 0;
}

template <class F>
bool ThrowsCheckResultFailed(F&& f, zul::result_t rc) {
    try {
        f();
    } catch (const zul::CheckResultFailedException& e) {
        return e.GetResult() == rc;
    } catch (...) {
    }
    return false;
}

}  // namespace response_test
