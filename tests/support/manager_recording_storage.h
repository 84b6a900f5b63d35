/*
 * Each profile call notes the name in m_calls before it answers, and the names pass through Str so
 * that tests can compare plain strings. Presence and content are kept apart: MarkPresent alone
 * decides what HasProfile says, while the subscript operators alone create entries in m_profiles.
 * The object also serves as its own task context.
 */
#pragma once
// A profile store for the manager's and the converters' tests: it serves any profile name from
// its own cache and records every call it receives, so a test sees what a view forwarded and
// what it kept back.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bridge/tessel/records.h"
#include "host_contract/settings_storage.h"

namespace manager_test {

class RecordingStorage final : public pex_settings_compatibility::ISettingsStorage,
                               public pex_settings_compatibility::ITaskContext {
public:
    static constexpr std::uint32_t kAvailableAnswer = 7;

    std::uint32_t IsAvailable() const override {
        ++m_calls.isAvailable;
        return kAvailableAnswer;
    }
    // A profile that was read or filled through operator[] is still reported absent until
    // MarkPresent names it.
    bool HasProfile(const zul::string8_t& name) const override {
        m_calls.has.push_back(Str(name));
        return m_present.count(Str(name)) != 0;
    }
    // The reference stays valid while other names are added, since std::map does not move its
    // nodes.
    cTmProfile& operator[](const zul::string8_t& name) override {
        m_calls.modify.push_back(Str(name));
        return m_profiles[Str(name)];
    }
    // A const read of an unknown name also creates an empty entry, which is why the map is
    // mutable.
    const cTmProfile& operator[](const zul::string8_t& name) const override {
        m_calls.read.push_back(Str(name));
        return m_profiles[Str(name)];
    }
    // Only the name is kept; the modifier pointer is neither stored nor called.
    void SetConfigurationModifier(const zul::string8_t& name,
                                  pex_settings_compatibility::IConfigurationModifier*) override {
        m_calls.keep.push_back(Str(name));
    }
    void SaveChanges() override { ++m_calls.save; }
    pex_settings_compatibility::ITaskContext* GetTaskContext() override {
        ++m_calls.taskContext;
        return this;
    }
    bool EnsureTaskExists(const pex_settings_compatibility::Task::Header&) override {
        ++m_calls.ensure;
        return true;
    }

    zul::string8_t GetTaskProfileName() const override { return zul::string8_t("task"); }
    const pex_settings_compatibility::Task::Header* GetTaskHeader() const override { return nullptr; }

    struct Calls {
        std::uint32_t isAvailable = 0;
        std::vector<std::string> has;
        std::vector<std::string> modify;
        std::vector<std::string> read;
        std::vector<std::string> keep;
        std::uint32_t save = 0;
        std::uint32_t taskContext = 0;
        std::uint32_t ensure = 0;

        // A counter added to Calls must be added here too, or None() overlooks it.
        bool None() const {
            return isAvailable == 0 && has.empty() && modify.empty() && read.empty() && keep.empty() && save == 0 &&
                   taskContext == 0 && ensure == 0;
        }
    };
    const Calls& calls() const { return m_calls; }
    void MarkPresent(const std::string& name) { m_present[name] = true; }
    // The cached entry of a name, for identity checks.
    const cTmProfile* Cached(const std::string& name) const {
        // Uses find, so an identity check neither creates an entry nor adds to the record.
        const auto it = m_profiles.find(name);
        return it == m_profiles.end() ? nullptr : &it->second;
    }

private:
    static std::string Str(const zul::string8_t& s) { return std::string(s.data(), s.size()); }

    mutable Calls m_calls;
    mutable std::map<std::string, cTmProfile> m_profiles;
    std::map<std::string, bool> m_present;
};

}  // namespace manager_test
