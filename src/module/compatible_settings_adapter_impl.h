#pragma once
// CompatibleSettingsAdapter: what the host's user interface reads and changes settings through.
// It keeps a facade of its own (customised like the facade factory's) and runs every request
// with the user interface's settings type; every apply is first confirmed on the secure desktop;
// the task manager's profile-change messages become OnChanged calls to its subscribers.
// Every operation answers a result code; no exception leaves it.
#include <atomic>
#include <cstdint>
#include <memory>

#include "bridge/messages/tessel_msg_subscriber.h"
#include "bridge/tessel/task_manager.h"
#include "manager/settings_manager_provider.h"
#include "host_contract/compatible_settings_adapter.h"
#include "module/settings_events_notifier.h"
#include "zul/object.h"
#include "zul/settings_compatibility_facade.h"

namespace compatibility_layer {

class CompatibleSettingsAdapter final
    : public zul::object_impl_t<CompatibleSettingsAdapter, ICompatibleSettingsAdapter,
                                ICompatibleSettingsEventsSubscription> {
public:
    // Builds the adapter with a facade made as the facade factory makes it; the caller holds the
    // one reference. Throws what construction fails with (the facade's supported list or the
    // task manager that cannot be had, the message subscription that cannot be made,
    // zul::bad_alloc); nothing is left behind then.
    static zul::interface_ptr_t<ICompatibleSettingsAdapter> Create(zul::IServiceLocator* serviceLocator);
    // The same over a given facade.
    static zul::interface_ptr_t<ICompatibleSettingsAdapter> Create(
        zul::IServiceLocator* serviceLocator,
        zul::interface_ptr_t<pex_settings_compatibility::ISettingsCompatibilityFacade> facade);

    zul::result_t GetSettings(std::uint32_t settingsId, zul::anydescrptr_t& out) override;
    zul::result_t ApplyUnlockedSettings(const zul::anydescrptr_t& settings) override;
    zul::result_t GetSettingsByLevel(std::uint32_t settingsId, std::uint32_t level, zul::anydescrptr_t& out) override;
    zul::result_t GetLevelBySettings(const zul::anydescrptr_t& settings, std::uint32_t* level) override;
    zul::result_t GetTaskSettings(const zul::string8_t& taskId, zul::anydescrptr_t& out) override;
    zul::result_t ApplyTaskSettings(const zul::string8_t& taskId, const zul::anydescrptr_t& settings) override;

    zul::result_t Subscribe(ICompatibleSettingsEvents* subscriber) override;
    zul::result_t Unsubscribe(ICompatibleSettingsEvents* subscriber) override;

    // Adapters alive in the module.
    static std::uint32_t LiveAdapters();

    static void DestroyObject(CompatibleSettingsAdapter* adapter) { adapter->DestroySelf(); }

private:
    friend class zul::object_impl_t<CompatibleSettingsAdapter, ICompatibleSettingsAdapter,
                                    ICompatibleSettingsEventsSubscription>;
    using MsgSubscriber = tessel_helpers::tessel_msg_subscriber::TesselMsgSubscriber;

    CompatibleSettingsAdapter(zul::interface_ptr_t<zul::IServiceLocator>&& serviceLocator,
                              zul::interface_ptr_t<zul::ITracer>&& tracer,
                              std::shared_ptr<SettingsEventsNotifier>&& notifier,
                              zul::interface_ptr_t<pex_settings_compatibility::ISettingsCompatibilityFacade>&& facade,
                              MsgSubscriber* msgSubscriber);
    ~CompatibleSettingsAdapter();
    void DestroySelf() override { delete this; }

    zul::ITracer* Tracer() const { return m_tracer ? m_tracer.raw() : nullptr; }
    zul::IServiceLocator* ServiceLocator() const { return m_serviceLocator.raw(); }
    // Whether the user allowed the change; throws when the service cannot be had or fails.
    bool ConfirmOnSecureDesktop(const zul::anydescrptr_t& settings) const;

    zul::interface_ptr_t<zul::ITracer> m_tracer;
    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
    // Shared with the deliveries under way: it holds the subscribers and the profile map.
    std::shared_ptr<SettingsEventsNotifier> m_notifier;
    zul::interface_ptr_t<pex_settings_compatibility::ISettingsCompatibilityFacade> m_facade;
    MsgSubscriber* m_msgSubscriber;  // one reference
};

}  // namespace compatibility_layer
