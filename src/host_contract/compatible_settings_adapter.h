#pragma once
// The compatible-settings adapter as the host's user interface sees it, its change events, and
// the host's secure-desktop confirmation that the adapter asks before every apply. Operations
// sit in the slots of their tables after the three counting ones; destructors are protected and
// not virtual, so the tables hold exactly these slots.
#include <cstddef>
#include <cstdint>

#include "meta/any_ptr.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"

namespace compatibility_layer {

// Implemented by the host's components that want to hear of changed settings. It has no id of
// its own: the adapter only calls it.
class ICompatibleSettingsEvents : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0;
    // 3: the compatible settings of this id may have changed. A failure (bit 31) ends the
    // notification under way.
    virtual zul::result_t OnChanged(std::uint32_t settingsId) = 0;

protected:
    ~ICompatibleSettingsEvents() = default;
};

class ICompatibleSettingsEventsSubscription : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0x3e14d3b3u;
    // 3: 0, or 0x80000041 when memory runs out. One reference is kept per subscription; the same
    // subscriber may hold several.
    virtual zul::result_t Subscribe(ICompatibleSettingsEvents* subscriber) = 0;
    // 4: 0 when removed; 1 when it is being called right now (it is released when that call
    // returns; no further call reaches it); 0x8000004c for a subscriber that is not subscribed.
    // Never waits, so a subscriber may call it from inside its own OnChanged.
    virtual zul::result_t Unsubscribe(ICompatibleSettingsEvents* subscriber) = 0;

protected:
    ~ICompatibleSettingsEventsSubscription() = default;
};

// Every request runs with the user interface's settings type.
class ICompatibleSettingsAdapter : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0xb244855fu;
    // 3: out changes only on success; 0xa07f0002 for a kind that is not supported or installed.
    virtual zul::result_t GetSettings(std::uint32_t settingsId, zul::anydescrptr_t& out) = 0;
    // 4: asks the secure desktop first; its refusal answers 0x80000051 and applies nothing.
    virtual zul::result_t ApplyUnlockedSettings(const zul::anydescrptr_t& settings) = 0;
    // 5: the settings of the kind as a protection level gives them; levels 5, 6 and 7 name the
    // task manager's levels 0, 1 and 2.
    virtual zul::result_t GetSettingsByLevel(std::uint32_t settingsId, std::uint32_t level,
                                             zul::anydescrptr_t& out) = 0;
    // 6: the level that the settings match.
    virtual zul::result_t GetLevelBySettings(const zul::anydescrptr_t& settings, std::uint32_t* level) = 0;
    // 7
    virtual zul::result_t GetTaskSettings(const zul::string8_t& taskId, zul::anydescrptr_t& out) = 0;
    // 8: asks the secure desktop with the settings that the task structure holds.
    virtual zul::result_t ApplyTaskSettings(const zul::string8_t& taskId, const zul::anydescrptr_t& settings) = 0;

protected:
    // 9: the slot of the deleting destructor. The adapter destroys itself here when its last
    // reference goes; nobody else calls it.
    virtual void DestroySelf() = 0;
    ~ICompatibleSettingsAdapter() = default;
};

// What the secure desktop is shown: the settings about to be applied. The service may place an
// interface in context; the adapter releases it after the call.
struct SecureDesktopRequest {
    const void* settings;
    std::uint32_t serid;  // of the settings' descriptor, 0 without one
    zul::IObject* context;
};
static_assert(offsetof(SecureDesktopRequest, settings) == 0);
static_assert(offsetof(SecureDesktopRequest, serid) == 8);
static_assert(offsetof(SecureDesktopRequest, context) == 16);
static_assert(sizeof(SecureDesktopRequest) == 24);

class ISecureDesktop : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0xbd5f8d26u;
    // 3: asks the user; allowed is nonzero when the change may go ahead.
    virtual zul::result_t Confirm(SecureDesktopRequest& request, std::uint8_t* allowed) = 0;

protected:
    ~ISecureDesktop() = default;
};

}  // namespace compatibility_layer
