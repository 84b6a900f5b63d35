#pragma once
// The host's answers about what the machine has, as this stand-in gives them:
// - StandaloneModeProvider: a mode value set by the test (0, not standalone, by default);
// - ProfileAvailability: profiles are available unless named unavailable (the default answer
//   can be changed); a failing call leaves the caller's answer untouched;
// - FeatureInstallation: the names of the installed features;
// - LightAgentMode: a flag (off by default).
// Each can be made to fail every call, or (availability, features) the calls for one name, with
// a chosen result, and each keeps what it was asked most recently. Calls may come from any thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/ref_counted.h"
#include "host_contract/host_service_interfaces.h"

namespace host::module_services {

// The names a service was asked about, the most recent kKept of them in order: a host that
// answers without end keeps no history without end.
// Kept in a ring of slots that are written over in place, so that once the ring has gone round
// a name asked costs no allocation.
class AskedNames {
public:
    static constexpr std::size_t kKept = 4096;
    void Add(std::string_view name);
    std::vector<std::string> All() const;

private:
    std::vector<std::string> m_names;  // grows to kKept, then the oldest slot is written over
    std::size_t m_next = 0;            // the oldest slot once the ring is full
};

class StandaloneModeProvider final : public RefCounted<pex_settings_compatibility::IStandaloneModeProvider> {
public:
    zul::result_t GetStandaloneMode(std::uint32_t* mode) override;

    void SetMode(std::uint32_t mode);
    // Every call answers rc (0 turns it off).
    void Fail(zul::result_t rc);
    std::uint32_t Calls() const;

private:
    mutable std::mutex m_mutex;
    std::uint32_t m_mode = 0;
    zul::result_t m_fail = 0;
    std::uint32_t m_calls = 0;
};

class ProfileAvailability final : public RefCounted<pex_settings_compatibility::IProfileAvailability> {
public:
    zul::result_t IsProfileAvailable(const pex_settings_compatibility::DependentProfile& profile,
                                     bool* available) override;

    void SetAvailable(const std::string& profileName, bool available);
    // The answer for a profile that was never named (true unless changed).
    void SetDefault(bool available);
    // Every call, or the calls for one profile, answer rc without touching the answer (0 turns it off).
    void Fail(zul::result_t rc);
    void FailFor(const std::string& profileName, zul::result_t rc);
    // The profile names asked about, in order (the last AskedNames::kKept).
    std::vector<std::string> Asked() const;

private:
    mutable std::mutex m_mutex;
    // Searched by the name as asked, without a copy of it.
    std::map<std::string, bool, std::less<>> m_available;
    bool m_default = true;
    zul::result_t m_fail = 0;
    std::map<std::string, zul::result_t, std::less<>> m_failFor;
    AskedNames m_asked;
};

class FeatureInstallation final : public RefCounted<pex_settings_compatibility::IFeatureInstallation> {
public:
    zul::result_t IsFeatureInstalled(const char* featureName, bool* installed) override;

    void Install(const std::string& featureName);
    void Uninstall(const std::string& featureName);
    void Fail(zul::result_t rc);
    void FailFor(const std::string& featureName, zul::result_t rc);
    std::vector<std::string> Asked() const;

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_installed;
    zul::result_t m_fail = 0;
    std::map<std::string, zul::result_t> m_failFor;
    AskedNames m_asked;
};

class LightAgentMode final : public RefCounted<pex_settings_compatibility::ILightAgentMode> {
public:
    zul::result_t IsLightAgentMode(bool* lightAgent) override;

    void Set(bool lightAgent);
    void Fail(zul::result_t rc);
    std::uint32_t Calls() const;

private:
    mutable std::mutex m_mutex;
    bool m_lightAgent = false;
    zul::result_t m_fail = 0;
    std::uint32_t m_calls = 0;
};

}  // namespace host::module_services
