#pragma once
// The scan-family kinds through the loaded module's facade, over policies kept by the host's
// policy-keeping task manager: each kind's filled profile (tests/support/threat_scan_profiles.h)
// is both a local profile under the Protection container and the policy of its component type.
// Reads and applies use the Policy source; what an apply writes is checked in the policy the
// task manager keeps.
#include <gtest/gtest.h>

#include <string>

#include "../support/threat_scan_expectations.h"
#include "../support/threat_scan_profiles.h"
#include "host/profile_store/record_json.h"
#include "meta/zul_struct_to_json.h"
#include "policy_host_test.h"

namespace e2e {

namespace pex = pex_settings_compatibility;
using threat_test::FieldFlags;
using threat_test::FlagsOf;
using threat_test::kBoth;
using threat_test::kLocked;
using threat_test::kMandatory;
using threat_test::kNone;

class ScanFamilyTest : public PolicyHostTest {
protected:
    ScanFamilyTest() {
        tm.AddProfile("Product", "Product");
        // A policy save brings the container's state into line with its children.
        cTmProfileTree* protection = tm.AddProfile("Protection", "container", "Product");
        if (protection) protection->m_profile.m_data.m_enabled = 1;
    }

    // The profile under Protection and the policy of its type, both with the data that fill
    // gives and a copy of settings (none when null).
    template <class Fill>
    void AddScanProfile(const char* name, const char* type, const zul::SerializableObject* settings, Fill fill) {
        cTmProfileTree* profile = tm.AddProfile(name, type, "Protection");
        ASSERT_NE(profile, nullptr);
        fill(profile->m_profile.m_data);
        if (settings) {
            ASSERT_EQ(tm.SetSettings(name, *settings), 0u);
        }
        cTmRecordNode node;
        ASSERT_EQ(node.m_componentType.assign(type, tessel::cCP_ANSI), 0u);
        ASSERT_EQ(node.m_name.assign(name, tessel::cCP_ANSI), 0u);
        ASSERT_EQ(node.m_data.Assign(*profile->m_profile.m_data.object()), 0u);
        ASSERT_EQ(policies.SetPolicy(type, node), 0u);
    }
    void AddScanProfile(const char* name, const char* type, const zul::SerializableObject* settings) {
        AddScanProfile(name, type, settings, [](cTmProfileData&) {});
    }

    // The policy the task manager keeps for a component type, and its settings record.
    const cTmProfileData& PolicyData(const char* type) {
        const cTmRecordNode* node = policies.Policy(type);
        if (!node) throw std::runtime_error(std::string("no policy for ") + type);
        return node->m_data;
    }
    template <class R>
    const R& PolicySettings(const char* type) {
        const R* record = tessel::RecordCast<R>(PolicyData(type).settings());
        if (!record) throw std::runtime_error(std::string("the policy of ") + type + " holds no settings record");
        return *record;
    }
    template <class R>
    R& MutablePolicySettings(const char* type) {
        return const_cast<R&>(PolicySettings<R>(type));
    }
    // The whole policy as the profile store writes it: equal texts are equal policies.
    std::string PolicyText(const char* type) {
        const cTmRecordNode* node = policies.Policy(type);
        return node ? host::profile_store::RecordToJson(*node->object(), type).toStyledString() : std::string();
    }

    // The kind's structure as the facade reads it from the policy; fails the test when it cannot.
    template <class S>
    S Read(std::uint32_t kind) {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetSettings(kind, out, pex::SettingsType::Policy), 0u) << Failures();
        if (out.empty()) throw std::runtime_error("the read gave nothing");
        return *static_cast<const S*>(out.get());
    }
    // The structure as the host hands it to the facade: made on its allocator from its description.
    template <class S>
    zul::anydescrptr_t Structure(std::uint32_t kind, const S& settings) {
        const zul::StructDescriptor* descriptor = meta->Peek(kind);
        EXPECT_NE(descriptor, nullptr);
        zul::anydescrptr_t object(descriptor, allocator.get());
        *static_cast<S*>(object.get()) = settings;
        return object;
    }
    template <class S>
    zul::result_t Apply(std::uint32_t kind, const S& settings) {
        return Facade().ApplySettings(Structure(kind, settings), pex::SettingsType::Policy);
    }
    // The structure's JSON text, flags included.
    template <class S>
    std::string Json(std::uint32_t kind, const S& settings) {
        const zul::string8_t text = meta::helpers::ToJson(Locator(), Structure(kind, settings));
        return std::string(text.data(), text.size());
    }
    // Read, apply what was read, read again: the same structure, flags included.
    template <class S>
    void ExpectReadApplyReadGivesTheSameStructure(std::uint32_t kind) {
        const S first = Read<S>(kind);
        ASSERT_EQ(Apply(kind, first), 0u) << Failures();
        const S second = Read<S>(kind);
        const std::string json = Json(kind, first);
        EXPECT_NE(json.find("ZRPRSS_Mnd\":true"), std::string::npos) << json;
        EXPECT_EQ(json, Json(kind, second));
    }

};

}  // namespace e2e
