/*
 * Stands in for the settings facade in tests of code that calls one. GetSupportedSettings has a
 * path of its own, driven by supportedIds and supportedResult, while the other overrides go
 * through Called, which notes the name and answers the shared result. Those others leave their out
 * parameters untouched, and arguments are not kept, so a test can check which operations ran and
 * in what order, but not with what. The fields are plain and unlocked: set them before the call
 * under test and use the object from one thread at a time.
 */
#pragma once
// A facade for the tests of what stands in front of one: it answers its supported list (or a
// chosen failure) and a chosen result for every other operation, and keeps the names of the
// operations it was called with.
#include <string>
#include <vector>

#include "host/ref_counted.h"
#include "kinds/supported_settings_entry.h"
#include "zul/settings_compatibility_facade.h"

namespace module_test {

using pex_settings_compatibility::SettingsType;
using pex_settings_compatibility::SupportedSettingsEntry;
using pex_settings_compatibility::TaskInfo;

class RecordingFacade final : public host::RefCounted<pex_settings_compatibility::ISettingsCompatibilityFacade> {
public:
    std::vector<std::uint32_t> supportedIds;
    // Any nonzero value wins over supportedIds: the call then answers this code and appends
    // nothing.
    zul::result_t supportedResult = 0;
    zul::result_t result = 0;  // of every other operation
    std::vector<std::string> calls;

    // The name is noted before the result is chosen, so a failing call is counted as well. The
    // settings type is ignored: every type gets the same list.
    zul::result_t GetSupportedSettings(zul::types::vector_t<SupportedSettingsEntry>& out, SettingsType) override {
        calls.push_back("GetSupportedSettings");
        if (supportedResult) return supportedResult;
        for (std::uint32_t id : supportedIds) {
            // Only the id is filled in; code that reads other members of the entry sees what its
            // default constructor left there.
            SupportedSettingsEntry entry;
            entry.id = id;
            out.push_back(std::move(entry));
        }
        return 0;
    }
    zul::result_t GetSupportedSettingsDescription(std::uint32_t, SettingsType, zul::string16_t&) override {
        return Called("GetSupportedSettingsDescription");
    }
    zul::result_t GetSettings(std::uint32_t, zul::anydescrptr_t&, SettingsType) override {
        return Called("GetSettings");
    }
    zul::result_t GetSettingsInfo(std::uint32_t, SupportedSettingsEntry&, SettingsType) override {
        return Called("GetSettingsInfo");
    }
    zul::result_t ApplySettings(const zul::anydescrptr_t&, SettingsType) override { return Called("ApplySettings"); }
    zul::result_t DeletePolicyProfile(const zul::string8_t&) override { return Called("DeletePolicyProfile"); }
    zul::result_t GetTaskSettings(const zul::string8_t&, zul::anydescrptr_t&) override {
        return Called("GetTaskSettings");
    }
    zul::result_t ApplyTaskSettings(const zul::string8_t&, const zul::anydescrptr_t&) override {
        return Called("ApplyTaskSettings");
    }
    zul::result_t GetCurrentTaskList(zul::types::vector_t<TaskInfo>&) override { return Called("GetCurrentTaskList"); }
    zul::result_t GetTaskInfo(const zul::string8_t&, TaskInfo&, bool) override { return Called("GetTaskInfo"); }
    zul::result_t GetTaskInfoById(std::int32_t, TaskInfo&) override { return Called("GetTaskInfoById"); }
    zul::result_t GetTaskInfoByRuntimeId(std::int32_t, TaskInfo&, zul::anydescrptr_t&) override {
        return Called("GetTaskInfoByRuntimeId");
    }
    zul::result_t GetTaskInfoByProfileName(const zul::string8_t&, TaskInfo&) override {
        return Called("GetTaskInfoByProfileName");
    }
    zul::result_t DeleteTask(const zul::string8_t&) override { return Called("DeleteTask"); }
    zul::result_t GetTaskStatistics(const zul::string8_t&, zul::anydescrptr_t&) override {
        return Called("GetTaskStatistics");
    }
    // The bool is never written, so a caller has to give it a value before the call.
    zul::result_t IsSupportedTaskStatistics(const zul::string8_t&, bool*) override {
        return Called("IsSupportedTaskStatistics");
    }

private:
    zul::result_t Called(const char* name) {
        calls.push_back(name);
        return result;
    }
};

}  // namespace module_test
