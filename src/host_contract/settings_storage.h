#pragma once
// The product profile store as the converters see it, and the request's task context.
#include <cstdint>

#include "bridge/tessel/records.h"
#include "host_contract/host_services.h"
#include "host_contract/task_header.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility {

// The source of a settings request.
enum class SettingsType : std::uint32_t {
    Local = 0,
    Policy = 1,
    LocalTask = 2,
    GroupTask = 3,
    WebApi = 4,
    UI = 5,
    Console = 6,
};

class ITaskContext {
public:
    // The base name of the request's task profile (before the group-task marker).
    virtual zul::string8_t GetTaskProfileName() const = 0;
    // The request's task header, or null.
    virtual const Task::Header* GetTaskHeader() const = 0;
    virtual ~ITaskContext() = default;
};

class ISettingsStorage {
public:
    virtual std::uint32_t IsAvailable() const = 0;
    virtual bool HasProfile(const zul::string8_t& profileName) const = 0;
    // Modification access: the profile is written back by SaveChanges.
    virtual cTmProfile& operator[](const zul::string8_t& profileName) = 0;
    virtual const cTmProfile& operator[](const zul::string8_t& profileName) const = 0;
    // Takes over the modifier's reference.
    virtual void SetConfigurationModifier(const zul::string8_t& profileName, IConfigurationModifier* modifier) = 0;
    virtual void SaveChanges() = 0;
    virtual ITaskContext* GetTaskContext() = 0;
    virtual ~ISettingsStorage() = default;
    // True when the task profile existed, false when it was created now.
    virtual bool EnsureTaskExists(const Task::Header& task) = 0;
};

}  // namespace pex_settings_compatibility
