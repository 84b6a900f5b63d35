// Adaptive anomalies control, behaviour detection, AMSI, cloud control and the traffic monitor
// through the loaded module's facade: a filled profile is read, a changed structure applied, and
// read-apply-read gives the same structure.
#include <gtest/gtest.h>

#include <string>

#include "meta/any_ptr.h"
#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/threat/protection_records.h"
#include "schema/gen/schema/network_protection.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::ISettingsCompatibilityFacade;
using pex::SettingsType;

// Each test here fills a settings record in memory, stores it under a profile name, reads the kind
// by its numeric id, changes one field of the structure and applies it. It then looks at what the
// profile tree holds, and ends with a read, an apply and a second read compared as JSON text. The
// profiles must be in the tree before the first read. The tree, the facade and the type
// descriptions come from the base fixture and are shared by these steps.
void SetText(cStringObj& s, const char* text) { ASSERT_EQ(s.assign(text, tessel::cCP_ANSI), 0u); }
std::string Text(const cStringObj& s) {
    std::string out;
    // Each character is cut down to one char, so the result is faithful only for single-byte text
    // such as the SID and certificate strings compared here.
    for (std::uint32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.c_str()[i]));
    return out;
}

class ThreatProtectionE2e : public e2e::FacadeHostTest {
protected:
    void AddProfile(const char* name, const char* type, const zul::SerializableObject& settings,
                    std::uint32_t enabled) {
        cTmProfileTree* p = tm.AddProfile(name, type);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(tm.SetSettings(name, settings), 0u);
        // The enabled flag belongs to the profile and not to its settings record, so it is written
        // separately once the settings are in place.
        tm.Find(name)->m_profile.m_data.m_enabled = enabled;
    }
    template <class S>
    S Read(std::uint32_t serid) {
        zul::anydescrptr_t out;
        // A check that only records the failure, since a fatal one cannot be used in a function
        // that returns a value.
        EXPECT_EQ(Facade().GetSettings(serid, out, SettingsType::WebApi), 0u);
        // The structure is copied out because `out` is local. A null result becomes a default S,
        // so the test fails on its own checks and not on a null pointer.
        return out.get() ? *static_cast<const S*>(out.get()) : S{};
    }
    template <class S>
    zul::result_t Apply(std::uint32_t serid, const S& settings) {
        // The facade takes a described object, so an empty one is made from the type registered
        // for `serid` and then assigned. The cast checks nothing: S must be the structure that
        // belongs to that id.
        zul::anydescrptr_t object(meta->Peek(serid), allocator.get());
        *static_cast<S*>(object.get()) = settings;
        return Facade().ApplySettings(object, SettingsType::WebApi);
    }
    template <class S>
    std::string Json(std::uint32_t serid, const S& settings) {
        zul::anydescrptr_t object(meta->Peek(serid), allocator.get());
        *static_cast<S*>(object.get()) = settings;
        const zul::string8_t text = meta::helpers::ToJson(Locator(), object);
        return std::string(text.data(), text.size());
    }
    template <class S>
    void ExpectReadApplyReadStable(std::uint32_t serid) {
        const S first = Read<S>(serid);
        ASSERT_EQ(Apply(serid, first), 0u);
        const std::string before = Json(serid, first);
        // Two texts with nothing in them would also be equal, so the text must first be seen to
        // hold this string.
        EXPECT_NE(before.find("ZRPRSS_Mnd"), std::string::npos) << before;
        // The second read happens here, after the apply, while `before` was made from the first
        // one.
        EXPECT_EQ(before, Json(serid, Read<S>(serid)));
    }

};

TEST_F(ThreatProtectionE2e, CloudControl) {
    constexpr std::uint32_t kId = 0xf8e8efdau;
    cCloudControlSettings cc;
    cc.m_nEngineMode = 2;
    cc.m_vGroupsToBlock.push_back(4);
    AddProfile("CloudControl", "cloudctl", *cc.object(), 1);
    auto s = Read<pex::CloudControl::Settings>(kId);
    EXPECT_EQ(static_cast<std::uint32_t>(s.mode.value), 2u);
    ASSERT_EQ(s.groupsToBlock.value.size(), 1u);
    s.mode.value = pex::CloudControl::ModeType{0};
    ASSERT_EQ(Apply(kId, s), 0u);
    // Mode 0 is kept as a disabled profile: the flag went in as 1 and the apply turns it to 0.
    EXPECT_EQ(tm.Find("CloudControl")->m_profile.m_data.m_enabled, 0u);
    ExpectReadApplyReadStable<pex::CloudControl::Settings>(kId);
}

TEST_F(ThreatProtectionE2e, Amsi) {
    constexpr std::uint32_t kId = 0x339e619du;
    cAmsiSettings a;
    // Zero is stored so that the later change to true is a real change.
    a.m_bScanOffice = 0;
    a.m_nWorkMode = 2;
    AddProfile("AMSI", "amsi", *a.object(), 1);
    auto s = Read<pex::AMSI::Settings>(kId);
    EXPECT_FALSE(s.scanOfficeFiles.value);
    EXPECT_EQ(static_cast<std::uint32_t>(s.workMode.value), 2u);
    s.scanOfficeFiles.value = true;
    ASSERT_EQ(Apply(kId, s), 0u);
    // The level is a field of the profile that AddProfile does not set. It must be 0 after the
    // apply.
    EXPECT_EQ(tm.Find("AMSI")->m_profile.m_data.m_level, 0u);
    ExpectReadApplyReadStable<pex::AMSI::Settings>(kId);
}

TEST_F(ThreatProtectionE2e, AdaptiveAnomaliesControl) {
    constexpr std::uint32_t kId = 0xa9084f82u;
    cAdaptiveAnomaliesControlSettings r;
    // The nested lists are filled from the inside out, so each element is complete before it goes
    // into its parent.
    cAacHeuristicGroup g;
    g.m_nId = 3;
    cAacHeuristic h;
    h.m_nId = 30;
    h.m_nAction = 2;
    cAacExclusion e;
    SetText(e.m_strUserSid, "S-1-5-18");
    h.m_vExclusions.push_back(e);
    g.m_vHeuristics.push_back(h);
    r.m_vHeuristicGroups.push_back(g);
    SetText(r.m_strMessageDeny, "denied");
    AddProfile("AdaptiveAnomaliesControl", "adaptive_anomalies_control", *r.object(), 1);
    auto s = Read<pex::AdaptiveAnomaliesControl::Settings>(kId);
    ASSERT_EQ(s.heuristicGroups.value.size(), 1u);
    // The SID is text in the record and binary in the structure. S-1-5-18 has one sub-authority: 1
    // byte of revision, 1 of count, 6 of authority and 4 for the value 18 make 12.
    EXPECT_EQ(s.heuristicGroups.value[0].heuristics[0].exclusions[0].userSid.size(), 12u);
    s.heuristicGroups.value[0].heuristics[0].action = 1;
    ASSERT_EQ(Apply(kId, s), 0u);
    // Looked up after the apply, so the checks see what the profile holds and not the local
    // record.
    const auto* stored = tessel::RecordCast<cAdaptiveAnomaliesControlSettings>(
        tm.Find("AdaptiveAnomaliesControl")->m_profile.m_data.settings());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->m_vHeuristicGroups[0].m_vHeuristics[0].m_nAction, 1u);
    // The binary SID has to come back as the very text it was made from.
    EXPECT_EQ(Text(stored->m_vHeuristicGroups[0].m_vHeuristics[0].m_vExclusions[0].m_strUserSid), "S-1-5-18");
    ExpectReadApplyReadStable<pex::AdaptiveAnomaliesControl::Settings>(kId);
}

TEST_F(ThreatProtectionE2e, BehaviourDetection) {
    constexpr std::uint32_t kId = 0xe9221213u;
    cBehaviorDetectionSettings bd;
    bd.m_nAction = 1;
    AddProfile("BehaviorDetection", "behavior_detection", *bd.object(), 1);
    auto s = Read<pex::BehaviourDetection::Settings>(kId);
    // The record and the structure number the actions differently: a stored 1 reads as 3, and
    // further down an applied 1 is stored as 8.
    EXPECT_EQ(static_cast<std::uint32_t>(s.action.value), 3u);
    // Nothing in this test sets a timeout, so 60 is the value given when there is none to read.
    EXPECT_EQ(s.sfAntiCryptor.blockSessionTimeout.value, 60u);
    s.action.value = pex::BehaviourDetection::Action{1};
    ASSERT_EQ(Apply(kId, s), 0u);
    EXPECT_EQ(tessel::RecordCast<cBehaviorDetectionSettings>(tm.Find("BehaviorDetection")->m_profile.m_data.settings())
                  ->m_nAction,
              8u);
    // Only the one profile was added, and the trace shows that the kind was handled with the
    // second one absent.
    EXPECT_TRUE(Traced(700, "hasBdProfile: 1; hasAcProfile: 0"));
    ExpectReadApplyReadStable<pex::BehaviourDetection::Settings>(kId);
}

TEST_F(ThreatProtectionE2e, TrafficMonitor) {
    constexpr std::uint32_t kId = 0x44e2b601u;
    ProductSettings product;
    AddProfile("Product", "Product", *product.object(), 1);
    cTrafficMonitorSettings t;
    cTrafficMonitorRootCA ca;
    SetText(ca.m_strName, "root");
    SetText(ca.m_strCertificate, "AAEC");
    t.m_vRootCertificates.push_back(ca);
    AddProfile("TrafficMonitor", "mc_tm", *t.object(), 1);
    auto s = Read<pex::TrafficMonitorSettings::Settings>(kId);
    ASSERT_EQ(s.customRootCA.certificates.value.size(), 1u);
    // Four stored characters come back as three bytes, the size Base64 gives for one group without
    // padding.
    EXPECT_EQ(s.customRootCA.certificates.value[0].certificate.size(), 3u);
    s.trafficDecoding.decodingMode.value = pex::TrafficMonitorSettings::DecodingMode{2};
    ASSERT_EQ(Apply(kId, s), 0u);
    const auto* stored =
        tessel::RecordCast<cTrafficMonitorSettings>(tm.Find("TrafficMonitor")->m_profile.m_data.settings());
    ASSERT_NE(stored, nullptr);
    // Decoding mode 2 of the structure is kept in the record as the flag m_bDecodeAll.
    EXPECT_EQ(stored->m_bDecodeAll, 1u);
    EXPECT_EQ(Text(stored->m_vRootCertificates[0].m_strCertificate), "AAEC");
    ExpectReadApplyReadStable<pex::TrafficMonitorSettings::Settings>(kId);
}

}  // namespace
