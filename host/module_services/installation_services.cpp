/*
 * Answers queries from values stored by setters, each service guarding its state with its own
 * mutex. A query is recorded first, then a set failure is returned, then a null output pointer is
 * refused, so the output is written only on success. Where queries carry a name, a failure for
 * every call comes ahead of one for that name. AskedNames has no lock and relies on the service
 * that owns it.
 */
#include "host/module_services/installation_services.h"

#include <utility>

namespace host::module_services {

// Standalone mode.

zul::result_t StandaloneModeProvider::GetStandaloneMode(std::uint32_t* mode) {
    std::lock_guard lock(m_mutex);
    ++m_calls;
    if (m_fail) return m_fail;
    if (!mode) return zul::eInvalidArgument;
    *mode = m_mode;
    return zul::sOk;
}

void StandaloneModeProvider::SetMode(std::uint32_t mode) {
    std::lock_guard lock(m_mutex);
    m_mode = mode;
}

void StandaloneModeProvider::Fail(zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_fail = rc;
}

std::uint32_t StandaloneModeProvider::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Profile availability.

zul::result_t ProfileAvailability::IsProfileAvailable(const pex_settings_compatibility::DependentProfile& profile,
                                                      bool* available) {
    // A view by size needs no terminator; AskedNames copies the text, so nothing refers to the
    // profile after the call.
    const std::string_view name(profile.name.data(), profile.name.size());
    std::lock_guard lock(m_mutex);
    m_asked.Add(name);
    if (m_fail) return m_fail;
    // FailFor stores a 0 instead of erasing the entry, so an entry counts only when it is not
    // zero.
    if (const auto f = m_failFor.find(name); f != m_failFor.end() && f->second) return f->second;
    if (!available) return zul::eInvalidArgument;
    // A name that SetAvailable was given keeps its own answer; a later SetDefault changes only the
    // answers for the others.
    const auto it = m_available.find(name);
    *available = it == m_available.end() ? m_default : it->second;
    return zul::sOk;
}

void ProfileAvailability::SetAvailable(const std::string& profileName, bool available) {
    std::lock_guard lock(m_mutex);
    m_available[profileName] = available;
}

void ProfileAvailability::SetDefault(bool available) {
    std::lock_guard lock(m_mutex);
    m_default = available;
}

void ProfileAvailability::Fail(zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_fail = rc;
}

void ProfileAvailability::FailFor(const std::string& profileName, zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_failFor[profileName] = rc;
}

std::vector<std::string> ProfileAvailability::Asked() const {
    std::lock_guard lock(m_mutex);
    return m_asked.All();
}

// Until the ring is full m_next stays 0. The 4097th name then overwrites slot 0 and moves m_next
// to 1, now the oldest slot; after slot 4095 the index returns to 0.
void AskedNames::Add(std::string_view name) {
    if (m_names.size() < kKept) {
        m_names.emplace_back(name);
        return;
    }
    m_names[m_next].assign(name);
    m_next = (m_next + 1) % kKept;
}

std::vector<std::string> AskedNames::All() const {
    // Oldest first: from the slot to be written next round to the end, then from the start.
    std::vector<std::string> all;
    all.reserve(m_names.size());
    // In a ring not yet full this copies everything and the next insert nothing. After 4098 names
    // m_next is 2: slots 2 to 4095 come first, then slots 0 and 1 with the two newest.
    all.insert(all.end(), m_names.begin() + static_cast<std::ptrdiff_t>(m_next), m_names.end());
    all.insert(all.end(), m_names.begin(), m_names.begin() + static_cast<std::ptrdiff_t>(m_next));
    return all;
}

// Feature installation.

zul::result_t FeatureInstallation::IsFeatureInstalled(const char* featureName, bool* installed) {
    // Comes before all else because a std::string must not be built from null; such a call is not
    // recorded and gets this result even when a failure is set.
    if (!featureName) return zul::eInvalidArgument;
    const std::string name(featureName);
    std::lock_guard lock(m_mutex);
    m_asked.Add(name);
    if (m_fail) return m_fail;
    if (const auto f = m_failFor.find(name); f != m_failFor.end() && f->second) return f->second;
    if (!installed) return zul::eInvalidArgument;
    *installed = m_installed.count(name) != 0;
    return zul::sOk;
}

void FeatureInstallation::Install(const std::string& featureName) {
    std::lock_guard lock(m_mutex);
    // Names are held in a set, so installing one twice still takes a single Uninstall to remove.
    m_installed.insert(featureName);
}

void FeatureInstallation::Uninstall(const std::string& featureName) {
    std::lock_guard lock(m_mutex);
    m_installed.erase(featureName);
}

void FeatureInstallation::Fail(zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_fail = rc;
}

void FeatureInstallation::FailFor(const std::string& featureName, zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    // Kept apart from m_installed, so setting the failure back to 0 brings back the answer the
    // feature had.
    m_failFor[featureName] = rc;
}

std::vector<std::string> FeatureInstallation::Asked() const {
    std::lock_guard lock(m_mutex);
    return m_asked.All();
}

// Light-agent mode.

zul::result_t LightAgentMode::IsLightAgentMode(bool* lightAgent) {
    std::lock_guard lock(m_mutex);
    ++m_calls;
    if (m_fail) return m_fail;
    if (!lightAgent) return zul::eInvalidArgument;
    *lightAgent = m_lightAgent;
    return zul::sOk;
}

void LightAgentMode::Set(bool lightAgent) {
    std::lock_guard lock(m_mutex);
    m_lightAgent = lightAgent;
}

void LightAgentMode::Fail(zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_fail = rc;
}

std::uint32_t LightAgentMode::Calls() const {
    // Reading takes the lock as well, since m_calls is a plain integer that another thread may be
    // incrementing.
    std::lock_guard lock(m_mutex);
    return m_calls;
}

}  // namespace host::module_services
