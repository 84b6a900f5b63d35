#pragma once
// The objects scan, inventory scan and update task converters over task profiles of the host's
// task manager: each call gets the profile store of one local task request, whose task context
// names the task, as the task functors hand it.
#include <gtest/gtest.h>

#include <memory>

#include "../support/scan_update_task_profiles.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"

namespace task_test {

using threat_test::CheckFailureOf;
using threat_test::V;

class ScanUpdateTaskTest : public threat_test::ThreatScanTest {
protected:
    // The store of a local task request for the task profile of that name, of the converter's
    // type, with the task's header as the facade hands it to a task request.
    template <class X>
    std::unique_ptr<pex::LegacySettingsFacade> TaskStore(const char* task) {
        const auto profiles = X::GetDependentProfiles();
        return std::make_unique<pex::LegacySettingsFacade>(
            locator.get(), pex::SettingsType::LocalTask, AllowedOf<X>(), &tm,
            pex::DependentProfile(zul::string8_t(task), profiles.front().type, true), pex::Task::Header{}, 1, 3);
    }

    // The store of a settings request of the console: a task context, but no task.
    template <class X>
    std::unique_ptr<pex::LegacySettingsFacade> ConsoleStore() {
        return MakeStore(pex::SettingsType::Console, AllowedOf<X>());
    }

    template <class X>
    static pex::AllowedProfiles AllowedOf() {
        pex::AllowedProfiles allowed;
        for (const auto& profile : X::GetDependentProfiles()) allowed.emplace(profile.name, profile);
        return allowed;
    }

    template <class X>
    typename X::Settings ReadTask(const char* task) {
        auto store = TaskStore<X>(task);
        X converter;
        return converter.GetSettings(*store);
    }

    // Applies and saves, as the task functors' caller does after a whole apply.
    template <class X>
    void ApplyTask(const char* task, const typename X::Settings& settings) {
        auto store = TaskStore<X>(task);
        X converter;
        converter.ApplySettings(settings, *store);
        store->SaveChanges();
    }

    // Whether the apply failed; nothing is saved then.
    template <class X>
    bool ApplyTaskFails(const char* task, const typename X::Settings& settings) {
        auto store = TaskStore<X>(task);
        X converter;
        try {
            converter.ApplySettings(settings, *store);
        } catch (const std::exception&) {
            return true;
        }
        store->SaveChanges();
        return false;
    }

    template <class X>
    bool ReadTaskFails(const char* task) {
        try {
            ReadTask<X>(task);
        } catch (const std::exception&) {
            return true;
        }
        return false;
    }
};

}  // namespace task_test
