/*
 * Moves task headers between product profiles and the compatible model, and handles the schedules
 * of IOC scan tasks, which live in an external scheduler instead of the profile. For other tasks
 * the schedule is read with the header. For IOC scans it is fetched through the task manager, and
 * a change is packed into a reference-counted modifier: the scheduler side first asks it to fill
 * in the configuration, then reports the outcome, upon which the modifier stores the task's
 * option.
 */
#include "converters/tasks/task_headers_converter.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "bridge/compatibility_result.h"
#include "bridge/tessel_result.h"
#include "converters/common/product_text.h"
#include "converters/tasks/zul_schedule_converter.h"
#include "storage/storage_trace.h"
#include "storage/task_header_writer.h"
#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/result_text.h"

namespace pex_settings_compatibility {

namespace {

using compat_storage::TraceLine;

constexpr const char* kSource = kTaskConverterSource;
constexpr char kModifierName[] = "pex_settings_compatibility::`anonymous-namespace'::ZulScheduleModifier";
constexpr char kGetSchedulePrefix[] = "pex_settings_compatibility::TaskHeadersConverter::GetScheduleFromZulScheduler:";
constexpr char kCreateModifierPrefix[] =
    "pex_settings_compatibility::TaskHeadersConverter::CreateZulTaskScheduleModifier:";

// Counts the modifiers alive in the process: the constructor raises it, the destructor lowers it.
std::atomic<std::uint32_t> g_modifierCount{0};

bool SameText(const zul::string8_t& a, const zul::string8_t& b) {
    // The size test comes first so that memcmp is not handed the data pointers of empty strings.
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

zul::interface_ptr_t<zul::ITracer> OptionalTracer(zul::IServiceLocator* serviceLocator) noexcept {
    zul::interface_ptr_t<zul::ITracer> tracer;
    if (!serviceLocator) return tracer;
    void** slot = tracer.put();
    // A failed lookup hands out no reference, whatever it left in the slot.
    if (zul::Failed(serviceLocator->GetInterface(zul::ITracer::kIid, 0, slot))) *slot = nullptr;
    return tracer;
}

// Carries one converted schedule for one named task. Its callbacks trace standard exceptions
// instead of passing them on and answer sOk even then, so a caller learns of such a failure from
// the trace alone.
class ZulScheduleModifier final : public IZulScheduleModifier {
public:
    ZulScheduleModifier(zul::IServiceLocator* serviceLocator, const zul::string8_t& name,
                        ZulScheduleSettings&& settings, std::optional<bool> flag)
        : m_serviceLocator(serviceLocator),
          m_tracer(OptionalTracer(serviceLocator)),
          m_name(name),
          m_settings(std::move(settings)),
          m_flag(flag) {
        // A missing tracer is reported but does not stop construction; Tracer() then yields null.
        ZUL_ASSERT_TEXT(static_cast<bool>(m_tracer), "m_tracer");
        // Keeps the module's object count raised while the modifier lives; the destructor takes it
        // back.
        zul::detail::IncrementModuleObjectCount();
        g_modifierCount.fetch_add(1);
    }

    std::uint32_t AddRef() override {
        const std::uint32_t ref = m_refs.fetch_add(1) + 1;
        // A new count of 1 would mean that the object had already dropped to zero references.
        ZUL_ASSERT_TEXT(ref > 1, "ref > 1");
        return ref;
    }

    std::uint32_t Release() override {
        const std::uint32_t ref = m_refs.fetch_sub(1) - 1;
        ZUL_ASSERT_TEXT(static_cast<std::int32_t>(ref) >= 0, "static_cast<int32_t>(ref) >= 0");
        // The private destructor leaves this as the way to end the object, so it must be created
        // with new and not used after the last Release.
        if (ref == 0) delete this;
        return ref;
    }

    zul::result_t QueryInterface(std::uint32_t iid, void** out) override {
        if (!out) return zul::eInvalidArgument;
        // Id 0 is accepted as well as the modifier's own id.
        if (iid != 0 && iid != kIid) return zul::eNoInterface;
        // The reference belongs to the caller, who has to release it.
        AddRef();
        *out = static_cast<IZulScheduleModifier*>(this);
        return zul::sOk;
    }

    zul::result_t UpdateTaskConfiguration(std::uint32_t, TaskSchedulerConfiguration& configuration) override {
        try {
            // The copy may throw, so it is made before the configuration is touched. Copying also
            // leaves m_settings intact for a repeated call.
            ZulScheduleSettings copy(m_settings);
            configuration.settings = std::move(copy);
            TraceLine(Tracer(), zul::trace_level::kCall, kModifierName,
                      "::UpdateTaskConfiguration: update schedule for task ", m_name);
        } catch (const std::exception&) {
            zul::TraceCurrentException(Tracer(), (std::string(kModifierName) + "::UpdateTaskConfiguration:").c_str());
        }
        return zul::sOk;
    }

    zul::result_t ConfigurationUpdateRequestCompleted(zul::result_t result) override {
        try {
            // The option is stored just after a successful update, so it does not run ahead of a
            // schedule that was refused.
            if (!ZUL_FAILED(result)) {
                ZUL_ASSERT_TEXT(static_cast<bool>(m_serviceLocator), "m_serviceLocator");
                zul::interface_ptr_t<ITaskOptionService> options;
                zul::GetInterface(m_serviceLocator ? m_serviceLocator.get() : nullptr, options);
                const bool value = m_flag.value_or(false);
                // An absent flag is passed as null, which keeps it apart from a flag that is
                // false.
                ZUL_CHECK_RESULT_AT(kSource, 420,
                                    options->SetTaskOption(m_name.c_str(), m_flag.has_value() ? &value : nullptr));
            } else {
                // Takes bits 16 to 30, leaving out the top failure bit: 0xa07f0005 gives 0x207f
                // and so gets its text from the compatibility codes, while other facilities use
                // the general texts.
                const std::uint32_t facility = (static_cast<std::uint32_t>(result) >> 16) & 0x7fff;
                const zul::ResultTextView text =
                    facility == 0x207f ? GetCompatibilityResultCodeText(result) : zul::GetResultCodeText(result);
                char code[16];
                std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(result));
                const zul::string8_t described(text.data ? text.data : "", (text.data ? text.data : "") + text.length);
                TraceLine(Tracer(), zul::trace_level::kException, kModifierName,
                          "::ConfigurationUpdateRequestCompleted: failed to update schedule for task ", m_name,
                          ". Error is ", code, " (", described, ")");
            }
        } catch (const std::exception&) {
            zul::TraceCurrentException(Tracer(),
                                       (std::string(kModifierName) + "::ConfigurationUpdateRequestCompleted:").c_str());
        }
        return zul::sOk;
    }

private:
    ~ZulScheduleModifier() {
        g_modifierCount.fetch_sub(1);
        zul::detail::DecrementModuleObjectCount();
    }

    zul::ITracer* Tracer() const { return m_tracer ? m_tracer.get() : nullptr; }

    // Held: the modifier outlives the request (the store keeps it until it saves, the host until
    // it has reported the update).
    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
    zul::interface_ptr_t<zul::ITracer> m_tracer;
    zul::string8_t m_name;
    ZulScheduleSettings m_settings;
    std::optional<bool> m_flag;
    // Starts at 1: the creator holds the first reference without calling AddRef.
    std::atomic<std::uint32_t> m_refs{1};
};

// Guards both scheduler paths: a type other than the IOC scan fails the check before any service
// is asked for.
void CheckIocScan(const zul::string8_t& type) { ZUL_CHECK_AT(kSource, 300, IsIocScanType(type)); }

}  // namespace

std::uint32_t ZulScheduleModifierCount() noexcept { return g_modifierCount.load(); }

Task::Header TaskHeadersConverter::GetTaskHeaders(zul::IServiceLocator* serviceLocator, const cTmProfile& profile,
                                                  const DisplayNameFunction& displayName) {
    Task::Header header;
    tessel::ToString8(header.name, profile.m_base.m_name);
    tessel::ToString8(header.type, profile.m_base.m_componentType);
    header.displayName = ToString16(profile.m_base.m_text);
    header.profileFlagA = profile.m_base.m_value76 != 0;
    header.profileFlags = profile.m_base.m_flags;
    header.profileFlagB = profile.m_base.m_value80 != 0;
    header.origin = OriginFromProduct(profile.m_base.m_origin);
    const cTmRecord161400& account = profile.m_data.m_record161400;
    header.accountEnabled = account.m_flag80 != 0;
    header.accountName = ToString16(account.m_text88);
    header.accountPassword = ToString16(account.m_text104);
    // An IOC scan's header leaves with a default schedule; its real one comes from
    // GetScheduleFromZulScheduler.
    if (!IsIocScanType(header.type)) header.schedule = ScheduleFromRecord(serviceLocator, profile.m_data.m_schedule);
    // The callback supplies a name just when the profile stores no text, so a stored name takes
    // precedence.
    if (header.displayName.empty()) header.displayName = displayName(profile);
    return header;
}

void TaskHeadersConverter::WriteTaskHeader(zul::IServiceLocator* serviceLocator, const Task::Header& header,
                                           bool isIocScan, cTmProfile& profile) {
    // Named by the header's own fields: the profile's strings have no names a user would know.
    RequireWholeText(header.displayName, TextField("Task::Header.displayName"));
    RequireWholeText(header.accountName, TextField("Task::Header.accountName"));
    RequireWholeText(header.accountPassword, TextField("Task::Header.accountPassword"));
    // All three texts are checked by now, so a refused one leaves the profile unchanged. The
    // qualified name reaches the free function; without it the call would find this member again
    // and recurse.
    pex_settings_compatibility::WriteTaskHeader(serviceLocator, header, isIocScan, profile);
}

void TaskHeadersConverter::ApplyTaskHeaders(zul::IServiceLocator* serviceLocator, const Task::Header& header,
                                            cTmProfile& profile) {
    zul::string8_t name;
    zul::string8_t type;
    tessel::ToString8(name, profile.m_base.m_name);
    tessel::ToString8(type, profile.m_base.m_componentType);
    // Name and type identify the task and are not rewritten here: a header meant for another task
    // fails before anything is written.
    ZUL_CHECK_AT(kSource, 330, SameText(name, header.name) && SameText(type, header.type));
    WriteTaskHeader(serviceLocator, header, IsIocScanType(header.type), profile);
    // The profile's settings id names its settings record when it was not set yet.
    std::uint32_t& settingsId = profile.m_values856[0];
    // Both 0 and 0xffffffff count as not set. An id already present stays, even when it differs
    // from the record's.
    if (profile.m_data.m_settings && (settingsId == 0 || settingsId == 0xffffffffu)) {
        settingsId = profile.m_data.m_settings.get()->GetSerId();
    }
}

Task::Schedule TaskHeadersConverter::GetScheduleFromZulScheduler(zul::IServiceLocator* serviceLocator,
                                                                 const Task::Header& header,
                                                                 const zul::string8_t& type) {
    // Walks from the locator to the task manager, its scheduler access, the named task and that
    // task's configuration. Each step needs the result of the one before, and the first failure
    // ends the walk.
    try {
        CheckIocScan(type);
        zul::interface_ptr_t<ITaskManagerProvider> provider;
        zul::GetInterface(serviceLocator, provider);
        tessel::cTaskManager* tm = nullptr;
        ZUL_CHECK_RESULT_AT(kSource, 350, provider->GetTaskManager(&tm));
        // A call can succeed and still hand out a null pointer; that is turned into eNotFound here
        // and after the two later lookups.
        ZUL_CHECK_RESULT_AT(kSource, 351, tm ? zul::sOk : zul::eNotFound);
        void* rawAccess = nullptr;
        ZUL_CHECK_RESULT_AT(kSource, 353, ts_zul::TesselErrorToZulResult(tm->GetSchedulerAccess(&rawAccess)));
        // Takes over the reference that came with the raw pointer without adding one, so it is
        // released on every way out, exceptions included.
        auto access = zul::interface_ptr_t<ISchedulerAccess>::adopt(static_cast<ISchedulerAccess*>(rawAccess));
        ZUL_CHECK_RESULT_AT(kSource, 355, access ? zul::sOk : zul::eNotFound);
        IScheduledTask* rawTask = nullptr;
        ZUL_CHECK_RESULT_AT(kSource, 357, access->FindTask(header.name.c_str(), &rawTask));
        auto task = zul::interface_ptr_t<IScheduledTask>::adopt(rawTask);
        ZUL_CHECK_RESULT_AT(kSource, 359, task ? zul::sOk : zul::eNotFound);
        TaskSchedulerConfiguration configuration;
        ZUL_CHECK_RESULT_AT(kSource, 361,
                            task->ReadConfiguration(kSchedulerConfigurationKind, &configuration, nullptr, 0));
        return ZulSchedulerToTaskSchedule(serviceLocator, configuration.settings);
    } catch (const std::exception&) {
        zul::TraceCurrentException(serviceLocator, kGetSchedulePrefix);
        // The details go to the trace; callers see this one type whichever standard exception was
        // caught.
        throw zul::ResultCodeException();
    }
}

IZulScheduleModifier* TaskHeadersConverter::CreateZulTaskScheduleModifier(zul::IServiceLocator* serviceLocator,
                                                                          const Task::Header& header,
                                                                          const zul::string8_t& type,
                                                                          const Task::Schedule& schedule) {
    try {
        CheckIocScan(type);
        // Bit 0 of the extended flags becomes the task option. The optional is filled either way,
        // so a clear bit stores false, not an absent option.
        const std::optional<bool> flag = (schedule.extScheduleFlags & 1u) != 0;
        zul::interface_ptr_t<zul::IMetaInfoProvider> provider;
        zul::GetInterface(serviceLocator, provider);
        zul::interface_ptr_t<zul::IAllocator> allocator;
        zul::GetInterface(serviceLocator, allocator);
        // The context holds bare pointers, so provider and allocator must stay in scope until the
        // conversion is done.
        const MetaInfoContext context{provider.get(), allocator.get()};
        // Converting here lets a bad schedule fail in front of the caller; inside the modifier's
        // callbacks it would just be traced.
        ZulScheduleSettings settings = TaskScheduleToZulScheduler(serviceLocator, context, schedule);
        // The caller receives the initial reference and must release it.
        return new ZulScheduleModifier(serviceLocator, header.name, std::move(settings), flag);
    } catch (const std::exception&) {
        zul::TraceCurrentException(serviceLocator, kCreateModifierPrefix);
        throw zul::ResultCodeException();
    }
}

}  // namespace pex_settings_compatibility
