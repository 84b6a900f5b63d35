/*
 * Switches the "Protection" and "Controls" container profiles to match the state of their
 * children. Both entry points fetch a container's tree from the task manager and pass it to a
 * detail helper; a failed fetch of "Protection" throws, while "Controls" is then skipped. One path
 * runs before a child is stored and can only switch its container on, through SetProfileEnabled.
 * The other asks the task manager for the children's current state, sends the container's new
 * state through its profile configuration and then requests that state. In both, the note callback
 * gets the old value before the first changing call.
 */
#include "storage/container_profiles_helpers.h"

#include <atomic>
#include <cstring>

#include "bridge/tessel_result.h"
#include "storage/storage_trace.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/trace.h"

namespace trunel_common::container_profile_helpers {

namespace {

constexpr char kFile[] = "include/common/container_profiles_helpers";
// Stays in a Completion until the host calls Complete, so a request that never reported back can
// be told from one that reported success.
constexpr std::uint32_t kNoCompletion = app_core::helpers::eTaskConfigurationError;

constexpr char kIfNecessaryName[] = "[trunel_common::container_profile_helpers::EnableContainerProfilesIfNecessary] ";
constexpr char kEnableName[] = "[trunel_common::container_profile_helpers::EnableContainerProfiles] ";
constexpr char kChildPrefix[] =
    "[trunel_common::container_profile_helpers::detail::EnableContainerProfileIfChildEnabled] ";
constexpr char kAnyPrefix[] = "[trunel_common::container_profile_helpers::detail::AreAnyChildrenEnabled] ";
constexpr char kSetPrefix[] = "[trunel_common::container_profile_helpers::detail::SetEnabledForContainerProfile] ";

// Compares length first and bytes second, so case counts and a mere prefix does not match. The
// test for n == 0 keeps memcmp away from the data pointer of an empty string.
bool NameEquals(const cStringObj& name, const char* wanted) {
    zul::string8_t narrow;
    tessel::ToString8(narrow, name);
    const std::size_t n = std::strlen(wanted);
    return narrow.size() == n && (n == 0 || std::memcmp(narrow.data(), wanted, n) == 0);
}

const char* StateText(bool enabled) { return enabled ? "enabled" : "disabled"; }

ZUL_SHARED_GATE(CompletionRefGate)

// Hands out the requested state and keeps the request's result; lives on the caller's stack.
class Completion final : public IProfileStateCompletion {
public:
    explicit Completion(std::uint8_t requested) : m_requested(requested) {}
    // The object lives in the caller's stack frame, so a reference still held here would point at
    // dead memory; the count has to be back at zero.
    ~Completion() { ZUL_ASSERT_SHARED(CompletionRefGate(), m_ref.load() == 0, "m_ref == 0"); }
    std::uint32_t AddRef() override { return ++m_ref; }
    // Counts down without deleting at zero, because the stack frame owns the object.
    std::uint32_t Release() override { return --m_ref; }
    // Interface id 0 and kIid both yield this object. A refused id takes no reference and leaves
    // *out as it was.
    std::uint32_t QueryInterface(std::uint32_t iid, void** out) override {
        if (!out) return zul::eInvalidArgument;
        if (iid != 0 && iid != kIid) return zul::eNoInterface;
        AddRef();
        *out = static_cast<IProfileStateCompletion*>(this);
        return zul::sOk;
    }
    std::uint32_t GetRequestedState(std::uint8_t* out) override {
        if (out) *out = m_requested;
        return zul::sOk;
    }
    // Keeps the latest report: a second call replaces the result and value of the first.
    std::uint32_t Complete(std::uint32_t result, std::uint32_t value) override {
        m_result = result;
        m_value = value;
        return zul::sOk;
    }
    std::uint32_t Result() const { return m_result; }

private:
    // Starts at 0, not 1: the owning frame holds no counted reference, so balanced AddRef and
    // Release calls end at 0 again.
    std::atomic<std::uint32_t> m_ref{0};
    std::uint8_t m_requested;
    std::uint32_t m_result = kNoCompletion;
    std::uint32_t m_value = 0;
};

}  // namespace

namespace detail {

// Expects the tree as it was before profileName is stored as enabled: a disabled child of that
// name is about to change, so its container is switched on first. A child that already reads 1 is
// no such change and leaves the container alone.
void EnableContainerProfileIfChildEnabled(tessel::cTaskManager* tm, cTmProfileTree& container,
                                          const char* containerName, const char* profileName, zul::ITracer* tracer,
                                          const EnabledStateNote& note) {
    if (container.m_profile.m_data.m_enabled == 1 || container.ChildCount() == 0) return;
    for (std::uint32_t i = 0; i < container.ChildCount(); ++i) {
        cTmProfileTree* child = container.Child(i);
        if (!child) continue;
        if (child->m_profile.m_data.m_enabled == 1) continue;
        if (!NameEquals(child->m_profile.m_base.m_name, profileName)) continue;
        compat_storage::TraceLine(tracer, zul::trace_level::kCall, kChildPrefix, "Enable '", containerName, "'");
        // Called ahead of SetProfileEnabled so that the old value is on record even if that call
        // fails. The raw number is passed, not a yes or no.
        if (note) note(containerName, container.m_profile.m_data.m_enabled);
        ZUL_CHECK_RESULT_AT(kFile, 60,
                            ts_zul::TesselErrorToZulResult(tm->SetProfileEnabled(containerName, 1, nullptr, nullptr)));
        return;
    }
}

// Updates the tree while it looks: each visited child is handed to GetProfileInfo for its current
// data. The search ends at the first child that reads 1, so later children keep what came with the
// tree. A container without children gives false.
bool AreAnyChildrenEnabled(tessel::cTaskManager* tm, cTmProfileTree& container, zul::ITracer* tracer) {
    for (std::uint32_t i = 0; i < container.ChildCount(); ++i) {
        cTmProfileTree* child = container.Child(i);
        if (!child) continue;
        cTmProfileData& data = child->m_profile.m_data;
        data.m_mask = 0x40;
        // Read before GetProfileInfo receives the same record; afterwards the trace could not tell
        // the old value from the new one.
        const std::uint32_t fromParams = data.m_enabled;
        zul::string8_t name;
        tessel::ToString8(name, child->m_profile.m_base.m_name);
        const tERROR raw = tm->GetProfileInfo(name.c_str(), data.object());
        // A child the task manager does not find is no error; its m_enabled is then judged as it
        // stands. Other failures throw.
        if (raw != tessel::errNOT_FOUND) {
            ZUL_CHECK_RESULT_AT(kFile, 80, ts_zul::TesselErrorToZulResult(raw));
        }
        compat_storage::TraceLine(tracer, zul::trace_level::kCall, kAnyPrefix, "Profile '", name, "' is ",
                                  StateText(data.m_enabled == 1),
                                  " (original from params = ", compat_storage::TraceDecimal{fromParams},
                                  ", changed by policy = ", raw == tessel::errNOT_FOUND ? "no" : "yes", ")");
        if (data.m_enabled == 1) return true;
    }
    return false;
}

// Brings the container to the answer of AreAnyChildrenEnabled. With the container at 1 and
// children at 0 and 0, any is false, the completion hands out 0 and the final state request passes
// 4. With the container at 0 and one child at 1, the two values are 1 and 1.
void SetEnabledForContainerProfile(tessel::cTaskManager* tm, cTmProfileTree& container, const char* containerName,
                                   zul::ITracer* tracer, const EnabledStateNote& note) {
    const bool any = AreAnyChildrenEnabled(tm, container, tracer);
    const bool enabled = container.m_profile.m_data.m_enabled == 1;
    compat_storage::TraceLine(tracer, zul::trace_level::kCall, kSetPrefix, "Profile '", containerName, "' is ",
                              StateText(enabled), ", any children enabled = ", any ? "yes" : "no");
    // Already in agreement: no note is given and no request is sent.
    if (enabled == any) return;
    compat_storage::TraceLine(tracer, zul::trace_level::kCall, kSetPrefix, "Change enabled state of '", containerName,
                              "': ", StateText(enabled), " -> ", StateText(any), ". Profile state will", " be changed");
    if (note) note(containerName, container.m_profile.m_data.m_enabled);
    tessel::cProfileConfigurations* configurations = nullptr;
    ZUL_CHECK_RESULT_AT(kFile, 110, ts_zul::TesselErrorToZulResult(tm->GetProfileConfigurations(&configurations)));
    ZUL_CHECK_AT(kFile, 111, configurations != nullptr);
    tessel::cProfileConfiguration* configuration = nullptr;
    ZUL_CHECK_RESULT_AT(
        kFile, 113,
        ts_zul::TesselErrorToZulResult(configurations->GetProfileConfiguration(containerName, &configuration)));
    ZUL_CHECK_AT(kFile, 114, configuration != nullptr);

    std::uint32_t result = kNoCompletion;
    {
        // Lives just for this block. The operation is run and released inside it, and the outcome
        // is copied to result, so the failure below is thrown after the completion is gone.
        Completion completion(any ? 1 : 0);
        tessel::tConfigurationRequest request{};
        request.kind = kContainerRequestKind;
        tessel::cObject* operation = nullptr;
        std::uint32_t rc =
            configuration->UpdateConfiguration(&request, kContainerRequestValue, &completion, &operation);
        // If the host returns an operation, it has to be run before the completion holds an
        // answer; if it returns success without one, the completion is read at once. A failed call
        // keeps its own code.
        if (zul::Succeeded(static_cast<zul::result_t>(rc)) && operation) {
            auto* op = static_cast<IConfigurationOperation*>(operation);
            rc = op->Run();
            // Released before the outcome of Run is looked at, so a failed run gives its reference
            // back too.
            op->Release();
            // A successful Run does not settle the matter: the verdict is what was passed to
            // Complete, or kNoCompletion if nothing was.
            if (zul::Succeeded(static_cast<zul::result_t>(rc))) rc = completion.Result();
        } else if (zul::Succeeded(static_cast<zul::result_t>(rc))) {
            rc = completion.Result();
        }
        result = rc;
    }
    if (zul::Failed(static_cast<zul::result_t>(result))) {
        const char* text = any ? "Failed to enable profile" : "Failed to disable profile";
        throw zul::exception("profile_configuration", 0, text, std::strlen(text), static_cast<zul::result_t>(result));
    }
    // Reached only after the configuration accepted the change, since a failure has thrown above.
    ZUL_CHECK_RESULT_AT(
        kFile, 140,
        ts_zul::TesselErrorToZulResult(tm->RequestProfileState(containerName, any ? 1 : 4, 0, 0xFFFFFFFFu, 0)));
}

}  // namespace detail

void EnableContainerProfilesIfNecessary(tessel::cTaskManager* tm, const char* profileName, zul::ITracer* tracer,
                                        const EnabledStateNote& note) {
    ZUL_CHECK_AT(kFile, 20, tm != nullptr);
    zul::ScopeTracer scope;
    compat_storage::BeginScope(scope, tracer, kIfNecessaryName);
    {
        cTmProfileTree protection(0x20);
        ZUL_CHECK_RESULT_AT(kFile, 26,
                            ts_zul::TesselErrorToZulResult(tm->GetProfileInfo("Protection", protection.object())));
        detail::EnableContainerProfileIfChildEnabled(tm, protection, "Protection", profileName, tracer, note);
    }
    cTmProfileTree controls(0x20);
    // A failed fetch means there is nothing to adjust here, but errors raised inside the helper
    // still reach the caller.
    if (tessel::Succeeded(tm->GetProfileInfo("Controls", controls.object())))
        detail::EnableContainerProfileIfChildEnabled(tm, controls, "Controls", profileName, tracer, note);
}

// The containers are handled one after the other, so a failure on "Controls" can come after
// "Protection" has changed. The notes given by then are what the caller needs to undo it.
void EnableContainerProfiles(tessel::cTaskManager* tm, zul::ITracer* tracer, const EnabledStateNote& note) {
    ZUL_CHECK_AT(kFile, 36, tm != nullptr);
    zul::ScopeTracer scope;
    compat_storage::BeginScope(scope, tracer, kEnableName);
    {
        cTmProfileTree protection(0);
        ZUL_CHECK_RESULT_AT(kFile, 42,
                            ts_zul::TesselErrorToZulResult(tm->GetProfileInfo("Protection", protection.object())));
        detail::SetEnabledForContainerProfile(tm, protection, "Protection", tracer, note);
    }
    cTmProfileTree controls(0);
    if (tessel::Succeeded(tm->GetProfileInfo("Controls", controls.object())))
        detail::SetEnabledForContainerProfile(tm, controls, "Controls", tracer, note);
}

}  // namespace trunel_common::container_profile_helpers
