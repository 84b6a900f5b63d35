#include "manager/settings_by_level_reentrance_guard.h"

#include "zul/checks.h"
#include "zul/exceptions.h"

namespace compatibility_layer {

namespace {

constexpr char kSource[] = "compatibility_layer/sources/lib/settings_by_level";
constexpr std::int32_t kReleaseLine = 52;

// The release's check, shared by Release and the destructor: one report for the place.
ZUL_SHARED_GATE(ReleaseGate)

// Built at load time and gone at unload, like the library's other constant state.
ReentranceRegistry g_processRegistry;

class SectionLock {
public:
    explicit SectionLock(platform::CRITICAL_SECTION* section) : m_section(section) {
        platform::EnterCriticalSection(m_section);
    }
    ~SectionLock() { platform::LeaveCriticalSection(m_section); }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

private:
    platform::CRITICAL_SECTION* m_section;
};

}  // namespace

ReentranceRegistry::ReentranceRegistry() { platform::InitializeCriticalSection(&m_section); }

ReentranceRegistry::~ReentranceRegistry() { platform::DeleteCriticalSection(&m_section); }

ReentranceRegistry& ReentranceRegistry::Process() { return g_processRegistry; }

bool ReentranceRegistry::TryRegister(std::uint32_t threadId) {
    SectionLock lock(&m_section);
    return m_threads.insert(threadId).second;
}

bool ReentranceRegistry::Unregister(std::uint32_t threadId) {
    SectionLock lock(&m_section);
    return m_threads.erase(threadId) != 0;
}

bool ReentranceRegistry::IsRegistered(std::uint32_t threadId) const {
    SectionLock lock(&m_section);
    return m_threads.count(threadId) != 0;
}

ReentranceGuard::ReentranceGuard(ReentranceRegistry& registry)
    : m_registry(registry), m_threadId(platform::GetCurrentThreadId()), m_held(registry.TryRegister(m_threadId)) {}

ReentranceGuard::~ReentranceGuard() {
    if (!m_held) return;
    m_held = false;
    try {
        // A destructor may run while an exception unwinds: report the lost registration, never
        // throw it.
        if (!m_registry.Unregister(m_threadId) && ReleaseGate().ReportOnce())
            zul::detail::RaiseAssertResult(zul::eUnspecified);
    } catch (...) {
    }
}

void ReentranceGuard::Release() {
    if (!m_held) return;
    m_held = false;
    // The lock is left inside Unregister, before the failure is thrown.
    if (!m_registry.Unregister(m_threadId))
        throw zul::detail::CheckFailed(ReleaseGate(), kSource, kReleaseLine) << "Already unlocked";
}

}  // namespace compatibility_layer
