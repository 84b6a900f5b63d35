/*
 * Serves the settings operations of the user interface on top of a settings facade, and turns
 * exceptions from reading and applying into result codes. Both applying operations first ask the
 * secure desktop and go on only when it allows the change. The level operations check with the
 * facade that the settings are supported and then leave the work to the free functions of the same
 * names. Profile messages travel from the message subscriber straight to a shared notifier, whose
 * dispatcher also holds the subscribers registered here. Create acquires these parts in order of
 * dependence and hands them to the constructor.
 */
#include "module/compatible_settings_adapter_impl.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "bridge/compatibility_result.h"
#include "bridge/settings_helper.h"
#include "host_contract/task_settings.h"
#include "kinds/supported_settings_entry.h"
#include "meta/meta_info.h"
#include "module/compatible_settings_adapter_source.h"
#include "module/facade_call_context.h"
#include "module/facade_exception_ladder.h"
#include "module/facade_trace.h"
#include "module/host_tracer.h"
#include "module/settings_compatibility_facade_factory.h"
#include "module/supported_settings.h"
#include "host_contract/host_services.h"
#include "manager/settings_by_level.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/trace.h"

namespace compatibility_layer {

namespace {

using pex_settings_compatibility::SettingsType;
using pex_settings_compatibility::SupportedSettingsEntry;
using pex_settings_compatibility::TraceDecimal;
using pex_settings_compatibility::TraceLine;
using pex_settings_compatibility::TraceSettingsId;
using pex_settings_compatibility::eNotSupportedOrNotInstalled;

// Adjacent literals are joined by the compiler, so each name below is one constant: "GetSettings"
// becomes "compatibility_layer::CompatibleSettingsAdapter::GetSettings".
#define ADAPTER_NAME(name) "compatibility_layer::CompatibleSettingsAdapter::" name
constexpr char kConstructor[] = ADAPTER_NAME("CompatibleSettingsAdapter");
constexpr char kGetSettings[] = ADAPTER_NAME("GetSettings");
constexpr char kApplyUnlockedSettings[] = ADAPTER_NAME("ApplyUnlockedSettings");
constexpr char kGetSettingsByLevel[] = ADAPTER_NAME("GetSettingsByLevel");
constexpr char kGetLevelBySettings[] = ADAPTER_NAME("GetLevelBySettings");
constexpr char kGetTaskSettings[] = ADAPTER_NAME("GetTaskSettings");
constexpr char kApplyTaskSettings[] = ADAPTER_NAME("ApplyTaskSettings");
#undef ADAPTER_NAME


// Counts adapters between the end of construction and the end of destruction. No other data is
// published through it, so relaxed updates are enough.
std::atomic<std::uint32_t> g_liveAdapters{0};

// An id as "0x" and lower-case hexadecimal without padding.
struct ShortHex {
    std::uint32_t id;
};
void TraceWrite(zul::trace_stream_t& s, ShortHex h) {
    // The longest text is "0x", eight digits and the closing zero, 11 bytes in all. An id of 255
    // is written as "0xff" and 0 as "0x0".
    char digits[16];
    std::snprintf(digits, sizeof digits, "0x%x", static_cast<unsigned>(h.id));
    s << digits;
}
using pex_settings_compatibility::TraceWrite;
using compat_storage::TraceWrite;

// The 16-bit form of an ASCII text, for the messages of result-code exceptions.
zul::string16_t Text16(const char* text) {
    zul::string16_t out;
    for (; *text; ++text) {
        // Going through unsigned char keeps a byte above 0x7f from being sign-extended where char
        // is signed: 0xe9 stays 0x00e9 instead of becoming 0xffe9.
        const char16_t u = static_cast<unsigned char>(*text);
        out.append(&u, 1);
    }
    return out;
}

// The scope of an operation: its name, then directly the pieces given (a task id).
void BeginOperationScope(zul::ScopeTracer& scope, zul::ITracer* tracer, const char* name,
                         const char* suffix = nullptr, const zul::string8_t* value = nullptr) {
    // The value alone decides the form, so a suffix without a value is ignored. The scope object
    // belongs to the caller, because one created here would already end on return.
    if (!value) {
        compat_storage::BeginScope(scope, tracer, name);
        return;
    }
    compat_storage::BeginScope(scope, tracer, name, suffix, value->c_str());
}

// Turns the list around, from settings with their profiles to profile names with the settings that
// depend on them. If entry 10 names A and B and entry 20 names B, then A leads to 10, and B to 10
// and 20. The names are copied into the keys, so the map does not depend on the list afterwards.
ProfileSerIds CollectProfileSerIds(const zul::types::vector_t<SupportedSettingsEntry>& supported) {
    // 8 is only the bucket count to start with; the map grows when there are more names than
    // buckets.
    ProfileSerIds map(8);
    map.max_load_factor(1.0f);
    for (const SupportedSettingsEntry& entry : supported)
        for (const pex_settings_compatibility::DependentProfile& profile : entry.dependentProfiles)
            map[std::string(profile.name.data(), profile.name.size())].insert(entry.id);
    return map;
}

// The task manager as the adapter asks for it; the failures carry the given place.
tessel::cTaskManager* TaskManagerOf(zul::IServiceLocator* serviceLocator, const char* file, std::int32_t line,
                                    const char* message, const char* suffix) {
    zul::interface_ptr_t<ITaskManagerProvider> provider;
    zul::GetInterface(serviceLocator, provider);
    tessel::cTaskManager* tm = nullptr;
    ZUL_CHECK_RESULT_AT(file, line, provider->GetTaskManager(&tm)) << message << suffix;
    // A provider that succeeds without a task manager gives nothing to subscribe to or read.
    ZUL_CHECK_AT(file, line, tm != nullptr) << message << suffix;
    // A plain pointer: no reference is added here, and the provider's holder is released on
    // return.
    return tm;
}

}  // namespace

zul::interface_ptr_t<ICompatibleSettingsAdapter> CompatibleSettingsAdapter::Create(
    zul::IServiceLocator* serviceLocator) {
    const zul::interface_ptr_t<zul::IServiceLocator> sl(serviceLocator);
    pex_settings_compatibility::ResultOrObject<pex_settings_compatibility::ISettingsCompatibilityFacade> facade =
        pex_settings_compatibility::SettingsCompatibilityFacadeFactory(sl);
    // The factory traced why; the adapter fails with the same result.
    if (facade.HasError()) throw zul::ResultCodeException(facade.GetError(), Text16(" CreateFacade failed"));
    return Create(serviceLocator, facade.TakeObject());
}

zul::interface_ptr_t<ICompatibleSettingsAdapter> CompatibleSettingsAdapter::Create(
    zul::IServiceLocator* serviceLocator,
    zul::interface_ptr_t<pex_settings_compatibility::ISettingsCompatibilityFacade> facade) {
    // Everything that can fail is had before the object exists, so a failure leaves nothing behind.
    zul::interface_ptr_t<zul::ITracer> tracer = pex_settings_compatibility::TakeHostTracer(serviceLocator);
    ZUL_ASSERT_TEXT(tracer, "m_tracer");
    ZUL_ASSERT_TEXT(serviceLocator != nullptr, "m_serviceLocator");
    // The facade is called just below, so an empty one has to be refused first. It reports the
    // same place and text as a failed GetSupportedSettings.
    ZUL_CHECK_AT(source::kAdapter, 40, facade) << kConstructor << " GetSupportedSettings failed";

    zul::types::vector_t<SupportedSettingsEntry> supported;
    ZUL_CHECK_RESULT_AT(source::kAdapter, 40, facade->GetSupportedSettings(supported, SettingsType::UI))
        << kConstructor << " GetSupportedSettings failed";
    // Shared ownership is needed because both the adapter and the message handler below keep the
    // notifier.
    auto notifier = std::make_shared<SettingsEventsNotifier>(tracer, CollectProfileSerIds(supported));

    tessel::cTaskManager* tm = TaskManagerOf(serviceLocator, source::kAdapter, 52, kConstructor, " GetTaskManager failed");
    // The handler holds the notifier, not the adapter: a delivery that outlives the adapter
    // still finds its subscribers.
    std::vector<tessel_helpers::tessel_msg_subscriber::Registration> registrations;
    // The capture is by value, so the handler owns a share of the notifier. The task manager goes
    // into the registration as the integer value of its address.
    registrations.push_back({[notifier](const tessel_helpers::tessel_msg_subscriber::TesselMessage& message) {
                                 return static_cast<tERROR>(notifier->MsgReceive(message));
                             },
                             kProfileMessageClass, 0, reinterpret_cast<std::uintptr_t>(tm)});
    auto* msgSubscriber = new MsgSubscriber(serviceLocator, registrations, nullptr);
    // This reference is meant for the adapter, whose destructor releases it. Until the adapter
    // exists it belongs to this function.
    msgSubscriber->AddRef();
    try {
        return zul::interface_ptr_t<ICompatibleSettingsAdapter>::adopt(new CompatibleSettingsAdapter(
            zul::interface_ptr_t<zul::IServiceLocator>(serviceLocator), std::move(tracer), std::move(notifier),
            std::move(facade), msgSubscriber));
    } catch (...) {
        // When the adapter could not be made, its destructor never runs, so the reference has to
        // be given back here before the exception goes on.
        msgSubscriber->Release();
        throw;
    }
}

CompatibleSettingsAdapter::CompatibleSettingsAdapter(
    zul::interface_ptr_t<zul::IServiceLocator>&& serviceLocator, zul::interface_ptr_t<zul::ITracer>&& tracer,
    std::shared_ptr<SettingsEventsNotifier>&& notifier,
    zul::interface_ptr_t<pex_settings_compatibility::ISettingsCompatibilityFacade>&& facade,
    MsgSubscriber* msgSubscriber)
    : m_tracer(std::move(tracer)),
      m_serviceLocator(std::move(serviceLocator)),
      m_notifier(std::move(notifier)),
      m_facade(std::move(facade)),
      m_msgSubscriber(msgSubscriber) {
    // The subscriber pointer is stored without a further AddRef, because the constructor takes
    // over the caller's reference. Counting comes last, when all members are set.
    g_liveAdapters.fetch_add(1, std::memory_order_relaxed);
}

// The message delivery ends first, then the facade goes; the subscribers go with the notifier
// (at once, or with the last delivery that still runs).
CompatibleSettingsAdapter::~CompatibleSettingsAdapter() {
    // The subscriber is held by a plain pointer, so nothing would release it without this call.
    m_msgSubscriber->Release();
    m_facade.reset();
    m_notifier.reset();
    g_liveAdapters.fetch_sub(1, std::memory_order_relaxed);
}

// A momentary value: other threads may create or destroy adapters right after the read.
std::uint32_t CompatibleSettingsAdapter::LiveAdapters() { return g_liveAdapters.load(); }

// Returns whether the change was allowed. Failing to find or ask the service throws instead of
// returning false, so callers can tell a refusal from an error; in both cases the settings are not
// applied.
bool CompatibleSettingsAdapter::ConfirmOnSecureDesktop(const zul::anydescrptr_t& settings) const {
    zul::interface_ptr_t<ISecureDesktop> secureDesktop;
    zul::IServiceLocator* sl = ServiceLocator();
    // A missing locator becomes an error code, so the one check below covers it together with a
    // failed lookup.
    const zul::result_t found = sl ? sl->GetInterface(ISecureDesktop::kIid, 0, secureDesktop.put()) : zul::eInvalidArgument;
    ZUL_CHECK_RESULT_AT(source::kAdapter, 280, found);
    // A service that answers success without an interface cannot be asked.
    ZUL_CHECK_AT(source::kAdapter, 280, secureDesktop);
    SecureDesktopRequest request{settings.get(), settings.GetSerId(), nullptr};
    // Starts as a refusal, so a service that succeeds without writing an answer does not allow the
    // change.
    std::uint8_t allowed = 0;
    const zul::result_t asked = secureDesktop->Confirm(request, &allowed);
    // Must come before the check of asked: that check throws on failure, and a context handed over
    // by the service would then not be released.
    if (request.context) request.context->Release();
    ZUL_CHECK_RESULT_AT(source::kAdapter, 281, asked);
    return allowed != 0;
}

zul::result_t CompatibleSettingsAdapter::GetSettings(std::uint32_t settingsId, zul::anydescrptr_t& out) {
    // Declared outside the try block, so the scope is still open while the handler traces the
    // failure.
    zul::ScopeTracer scope;
    try {
        BeginOperationScope(scope, Tracer(), kGetSettings);
        TraceLine(Tracer(), zul::trace_level::kCall, kGetSettings, "id = ", TraceSettingsId{settingsId});
        const zul::result_t rc = m_facade->GetSettings(settingsId, out, SettingsType::UI);
        // This code is thrown with its value kept, apart from the general check, and is also the
        // one listed for the handler's conversion. Other failures carry the place and text of the
        // check below.
        if (rc == eNotSupportedOrNotInstalled) throw zul::ResultCodeException(rc, Text16("GetSettings failed"));
        ZUL_CHECK_RESULT_AT(source::kAdapter, 92, rc) << kGetSettings << " GetSettings failed";
        return zul::sOk;
    } catch (...) {
        // Converts the exception being handled, so it can only be called from inside the handler.
        return pex_settings_compatibility::FacadeExceptionToResult(Tracer(), nullptr, {eNotSupportedOrNotInstalled});
    }
}

zul::result_t CompatibleSettingsAdapter::ApplyUnlockedSettings(const zul::anydescrptr_t& settings) {
    zul::ScopeTracer scope;
    try {
        BeginOperationScope(scope, Tracer(), kApplyUnlockedSettings);
        ZUL_ASSERT_TEXT(!settings.empty(), "settings.IsValid()");
        TraceLine(Tracer(), zul::trace_level::kCall, kApplyUnlockedSettings, "serId = ",
                  TraceSettingsId{settings.GetSerId()});
        // The question comes before the facade is touched. A refusal is an ordinary outcome: it is
        // traced and returned as eOperationCancelled without an exception.
        if (!ConfirmOnSecureDesktop(settings)) {
            TraceLine(Tracer(), zul::trace_level::kCall, kApplyUnlockedSettings,
                      " applying settings cancelled by secure desktop");
            return zul::eOperationCancelled;
        }
        // Reached only with an explicit permission, since a failed question has already thrown to
        // the handler.
        ZUL_CHECK_RESULT_AT(source::kAdapter, 113, m_facade->ApplySettings(settings, SettingsType::UI))
            << kApplyUnlockedSettings << " ApplySettings failed";
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(Tracer(), nullptr);
    }
}

zul::result_t CompatibleSettingsAdapter::GetSettingsByLevel(std::uint32_t settingsId, std::uint32_t level,
                                                            zul::anydescrptr_t& out) {
    try {
        TraceLine(Tracer(), zul::trace_level::kCall, kGetSettingsByLevel, " begin. ", "serId = ", ShortHex{settingsId},
                  " level = ", TraceDecimal{level});
        // Throws for unsupported settings before anything is read for them.
        ThrowIfSettingsNotSupported(settingsId, SettingsType::UI, *m_facade);

        // The read itself (the kinds' profiles, the task manager, the 5/6/7 numbering of the
        // user interface's levels) belongs to settings by level.
        zul::anydescrptr_t settings = compatibility_layer::GetSettingsByLevel(ServiceLocator(), settingsId, level);

        // The level is tested first because the arguments of TraceLine are evaluated before the
        // call: without the test, the name lookup and the serialization would run even when
        // nothing is traced.
        if (Tracer() && zul::IsTraceLevelEnabled(Tracer(), zul::trace_level::kCall)) {
            TraceLine(Tracer(), zul::trace_level::kCall, kGetSettingsByLevel, ": struct = ",
                      GetStructName(ServiceLocator(), settingsId), " (serId = ", ShortHex{settingsId}, "); data = ",
                      meta::helpers::SerializeSettingsForTrace(ServiceLocator(), settings));
            TraceLine(Tracer(), zul::trace_level::kCall, kGetSettingsByLevel, " end");
        }
        // Assigned last, so a failure leaves the caller's value as it was, and after the trace,
        // which still needs the settings that are moved away here.
        out = std::move(settings);
        return zul::sOk;
    } catch (...) {
        return pex_settings_compatibility::FacadeExceptionToResult(Tracer(), nullptr, {eNotSupportedOrNotInstalled});
    }
}

zul::result_t CompatibleSettingsAdapter::GetLevelBySettings(const zul::anydescrptr_t& settings, std::uint32_t* level) {
    try {
        // The id read next comes from the settings themselves, so empty settings are reported
        // first.
        ZUL_ASSERT_TEXT(!settings.empty(), "settings.IsValid()");
        const std::uint32_t settingsId = settings.GetSerId();
        TraceLine(Tracer(), zul::trace_level::kCall, kGetLevelBySettings, " begin. serId = ", ShortHex{settingsId});
        // This trace comes before the support check, so the data of settings that are then refused
        // can still appear in it.
        if (Tracer() && zul::IsTraceLevelEnabled(Tracer(), zul::trace_level::kCall))
            TraceLine(Tracer(), zul::trace_level::kCall, kGetLevelBySettings, ": struct = ",
                      GetStructName(ServiceLocator(), settingsId), " (serId = ", ShortHex{settingsId}, "); data = ",
                      meta::helpers::SerializeSettingsForTrace(ServiceLocator(), settings));
        // Runs before the null test of level, so with unsupported settings the caller gets that
        // failure even when level is null as well.
        ThrowIfSettingsNotSupported(settingsId, SettingsType::UI, *m_facade);
        // Nowhere to put the answer: refused before the search runs.
        if (!level) return zul::eInvalidArgument;
        *level = compatibility_layer::GetLevelBySettings(ServiceLocator(), settings, SettingsType::UI);
        // Traced after the search has stored its answer. When the search throws, the caller's
        // level is not written by this method.
        TraceLine(Tracer(), zul::trace_level::kCall, kGetLevelBySettings, " end. level = ", TraceDecimal{*level});
        return zul::sOk;
    } catch (...) {
        return pex_settings_compatibility::FacadeExceptionToResult(Tracer(), nullptr, {eNotSupportedOrNotInstalled});
    }
}

zul::result_t CompatibleSettingsAdapter::GetTaskSettings(const zul::string8_t& taskId, zul::anydescrptr_t& out) {
    zul::ScopeTracer scope;
    try {
        // The task id becomes part of the scope, which ties the trace of this operation to one
        // task.
        BeginOperationScope(scope, Tracer(), kGetTaskSettings, "taskId = ", &taskId);
        // The facade writes directly into the caller's value, unlike GetSettingsByLevel, which
        // fills a local one first.
        const zul::result_t rc = m_facade->GetTaskSettings(taskId, out);
        if (rc == eNotSupportedOrNotInstalled) throw zul::ResultCodeException(rc, Text16("GetTaskSettings failed"));
        ZUL_CHECK_RESULT_AT(source::kAdapter, 293, rc) << kGetTaskSettings << " GetTaskSettings failed";
        return zul::sOk;
    } catch (...) {
        return pex_settings_compatibility::FacadeExceptionToResult(Tracer(), nullptr, {eNotSupportedOrNotInstalled});
    }
}

zul::result_t CompatibleSettingsAdapter::ApplyTaskSettings(const zul::string8_t& taskId,
                                                           const zul::anydescrptr_t& settings) {
    zul::ScopeTracer scope;
    try {
        BeginOperationScope(scope, Tracer(), kApplyTaskSettings, "taskId = ", &taskId);
        // The secure desktop is shown the kind's own settings that the task structure holds.
        const zul::anydescrptr_t* inner = &settings;
        // The id test is what makes the cast valid, and the empty test keeps it from reading
        // through a null object. Any other structure is shown as it was passed.
        if (settings.GetSerId() == pex_settings_compatibility::kTaskSettingsSerid && !settings.empty())
            inner = &static_cast<const pex_settings_compatibility::TaskSettings*>(settings.get())->settings;
        if (!ConfirmOnSecureDesktop(*inner)) {
            TraceLine(Tracer(), zul::trace_level::kCall, kApplyTaskSettings,
                      " applying task settings cancelled by secure desktop");
            return zul::eOperationCancelled;
        }
        // The facade receives the whole task structure, although the question was asked about the
        // inner settings only.
        ZUL_CHECK_RESULT_AT(source::kAdapter, 314, m_facade->ApplyTaskSettings(taskId, settings))
            << kApplyTaskSettings << " ApplyTaskSettings failed";
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(Tracer(), nullptr);
    }
}

// Goes straight to the notifier's dispatcher, so the subscription belongs to the notifier and
// lasts as long as it does, even if a running delivery keeps it alive after the adapter. The
// dispatcher's result is returned unchanged.
zul::result_t CompatibleSettingsAdapter::Subscribe(ICompatibleSettingsEvents* subscriber) {
    return m_notifier->Dispatcher().Subscribe(subscriber);
}

// Must reach the same dispatcher as Subscribe, since the adapter keeps no list of its own.
zul::result_t CompatibleSettingsAdapter::Unsubscribe(ICompatibleSettingsEvents* subscriber) {
    return m_notifier->Dispatcher().Unsubscribe(subscriber);
}

}  // namespace compatibility_layer
