#include "module/supported_settings_kind_check.h"

#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "bridge/tessel/records.h"
#include "bridge/tessel/string.h"
#include "host_contract/host_service_interfaces.h"
#include "zul/object.h"
#include "zul/trace.h"

namespace pex_settings_compatibility {

namespace {

// Answers the levels of the host's tracer but writes nothing: it only notes that a line would have
// been written, so that the caller leaves the decision (and the line) to the full list.
class WatchingTracer final : public zul::ITracer {
public:
    explicit WatchingTracer(zul::ITracer* inner) : m_inner(inner) {}

    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    zul::result_t QueryInterface(std::uint32_t, void**) override { return zul::eNoInterface; }
    zul::result_t BeginRecord(std::uint32_t level, zul::TraceRecord* record, std::uint64_t) override {
        if (!m_inner || !zul::IsTraceLevelEnabled(m_inner, level)) return zul::eInvalidArgument;
        if (!record) return zul::eTraceLevelOk;
        m_wouldTrace = true;
        return zul::eInvalidArgument;
    }
    zul::result_t CommitRecord(char*, std::uint64_t) override { return zul::eInvalidArgument; }

    bool WouldTrace() const { return m_wouldTrace; }

private:
    zul::ITracer* m_inner;
    bool m_wouldTrace = false;
};

// Hands every lookup on to the host's locator and notes whether the availability service was
// handed out, so that a decision that has had it need not ask for it once more.
class NotingLocator final : public zul::IServiceLocator {
public:
    explicit NotingLocator(zul::IServiceLocator* inner) : m_inner(inner) {}

    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    zul::result_t QueryInterface(std::uint32_t, void**) override { return zul::eNoInterface; }
    zul::result_t GetInterface(std::uint32_t iid, std::uint32_t serviceKey, void** out) override {
        if (!m_inner) return zul::eInvalidArgument;
        const zul::result_t rc = m_inner->GetInterface(iid, serviceKey, out);
        if (iid == IProfileAvailability::kIid && serviceKey == 0 && zul::Succeeded(rc) && out && *out)
            m_hadAvailability = true;
        return rc;
    }

    bool HadAvailability() const { return m_hadAvailability; }

private:
    zul::IServiceLocator* m_inner;
    bool m_hadAvailability = false;
};

// Finds a profile by asking the task manager for it by name, without its settings record. The
// task manager searches below the root only; a name it does not find only ever makes a kind
// unsupported, which the full list then decides over the whole tree.
class NamedProfileLookup final : public ProfileLookup {
public:
    explicit NamedProfileLookup(tessel::cTaskManager* tm) : m_tm(tm) {}

    bool HasName(const char* name) const override {
        if (!name || !*name) return true;  // as the tree's search: an empty name matches any profile
        cTmProfile record(0);
        const tERROR rc = m_tm->GetProfileInfo(name, record.object());
        if (rc == tessel::errNOT_FOUND) return false;
        if (rc != tessel::errOK || !tessel::ProfileNameMatches(record.m_base.m_name, name)) m_undecided = true;
        return !m_undecided;
    }
    // Only task kinds search types; those never come here.
    bool HasType(std::string_view) const override {
        m_undecided = true;
        return false;
    }

    bool Undecided() const { return m_undecided; }

private:
    tessel::cTaskManager* m_tm;
    mutable bool m_undecided = false;
};

// The dependent profiles of one kind as the availability filter marks them, made from the kept
// copies. A kind has a few profiles: up to kInline of them are made in place, so that a decision
// allocates no list.
class KindProfiles {
public:
    static constexpr std::size_t kInline = 4;

    explicit KindProfiles(const KeptProfiles& kept) {
        if (kept.size() > kInline) {
            m_heap.reserve(kept.size());
            for (const KeptProfile& p : kept) m_heap.push_back(Make(p));
            m_data = m_heap.data();
            m_size = m_heap.size();
            return;
        }
        m_data = reinterpret_cast<DependentProfile*>(m_inline);
        try {
            for (const KeptProfile& p : kept) {
                new (m_data + m_size) DependentProfile(Make(p));
                ++m_size;
            }
        } catch (...) {
            DestroyInline();
            throw;
        }
    }
    ~KindProfiles() {
        if (m_heap.empty()) DestroyInline();
    }
    KindProfiles(const KindProfiles&) = delete;
    KindProfiles& operator=(const KindProfiles&) = delete;

    std::span<DependentProfile> Span() { return {m_data, m_size}; }

private:
    static DependentProfile Make(const KeptProfile& p) {
        return DependentProfile(zul::string8_t(p.name.data(), p.name.data() + p.name.size()),
                                zul::string8_t(p.type.data(), p.type.data() + p.type.size()), p.required);
    }
    void DestroyInline() {
        for (std::size_t i = m_size; i > 0; --i) m_data[i - 1].~DependentProfile();
        m_size = 0;
    }

    alignas(DependentProfile) unsigned char m_inline[kInline * sizeof(DependentProfile)];
    std::vector<DependentProfile> m_heap;
    DependentProfile* m_data = nullptr;
    std::size_t m_size = 0;
};

// Whether the availability service can be had: the full list asks it for the profiles of other
// kinds even when those of this kind need not ask.
bool AvailabilityServiceAnswers(zul::IServiceLocator* serviceLocator) {
    zul::interface_ptr_t<IProfileAvailability> service;
    void** slot = service.put();
    const zul::result_t rc =
        serviceLocator ? serviceLocator->GetInterface(IProfileAvailability::kIid, 0, slot) : zul::eInvalidArgument;
    if (zul::Failed(rc)) {
        service.put();
        return false;
    }
    return static_cast<bool>(service);
}

}  // namespace

bool KindCheckMayStandAlone(zul::ITracer* tracer, SettingsType type) {
    switch (type) {
        case SettingsType::Local:
        case SettingsType::Policy:
        case SettingsType::WebApi:
        case SettingsType::UI:
        case SettingsType::Console:
            break;
        default:
            return false;
    }
    // The list's own lines (its scope, the manager's list, the dump of the entries) are all at the
    // call level.
    return !tracer || !zul::IsTraceLevelEnabled(tracer, zul::trace_level::kCall);
}

bool IsKindSupportedAlone(const AvailabilityContext& context, const KeptSupportedProfiles& kept,
                          std::uint32_t settingsId, SettingsType type) noexcept {
    if (!context.taskManager || !KindCheckMayStandAlone(context.tracer, type)) return false;
    try {
        WatchingTracer watch(context.tracer);
        NotingLocator locator(context.serviceLocator);
        const AvailabilityContext quiet{context.serviceLocator ? &locator : nullptr, &watch, context.taskManager};
        const NamedProfileLookup lookup(context.taskManager);
        bool supported = false;
        for (const KeptSupportedProfiles::Kind& kind : kept.kinds) {
            if (kind.id != settingsId) continue;
            KindProfiles profiles(kind.profiles);
            MarkAvailableProfiles(quiet, lookup, profiles.Span(), type);
            if (lookup.Undecided() || watch.WouldTrace()) return false;
            if (IsSupported(profiles.Span())) {
                supported = true;
                break;
            }
        }
        // A supported kind has read the standalone mode; the availability service is what the
        // other kinds may need when this one did not ask for it.
        return supported && (locator.HadAvailability() || AvailabilityServiceAnswers(context.serviceLocator));
    } catch (...) {
        return false;
    }
}

}  // namespace pex_settings_compatibility
