// The level of settings and the settings of a level, over the task manager's presets and a probe
// converter: the first matching preset wins, an active policy's mandatory level answers without
// a comparison, a missing or failing policy service leaves the decision to the comparison, and
// the by-level reads show the level's preset whatever was applied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_by_level_test_support.h"
#include "zul/exception_to_result.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace by_level_test {
namespace {

using Call = host::TesselTaskManager::Call;
using compatibility_layer::GetLevelBySettings;

// Task-manager numbering of the compatible presets 0, 1, 2.
constexpr std::uint32_t kTm0 = 0, kTm1 = 2, kTm2 = 3;

const pex::FileAv::Settings& As(const zul::anydescrptr_t& p) { return *static_cast<const pex::FileAv::Settings*>(p.get()); }

// The result and the traced text of what fn throws.
zul::result_t FailureOf(LevelHost& h, const std::function<void()>& fn) {
    // The trace call works on the exception being handled, so it has to stay inside the handler.
    // It also writes the text to the host's tracer, where the tests look for it afterwards.
    try {
        fn();
    } catch (...) {
        return zul::TraceCurrentException(h.tracer.get(), "[test] ");
    }
    // ADD_FAILURE is used because FAIL returns without a value and does not compile in a function
    // that returns a result.
    ADD_FAILURE() << "nothing thrown";
    return zul::sOk;
}

class LevelBySettings : public SettingsByLevelFixture {
protected:
    // Gives the levels 0, 1 and 2 the scan mode and heuristic pairs (1, 0), (2, 1) and (3, 2). No
    // two are alike, so settings built from one pair match one level, and (9, 9) matches none.
    void SetUp() override {
        h.SetPreset(kTm0, 1, 0);
        h.SetPreset(kTm1, 2, 1);
        h.SetPreset(kTm2, 3, 2);
    }
};

TEST_F(LevelBySettings, TheFirstPresetThatTheSettingsEqualWins) {
    struct Case {
        const char* name;
        std::uint32_t scanMode, heuristic;
        bool level0SameAsLevel1;
        std::uint32_t expected;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"level 1 only", 2, 1, false, 1,
         {" compare with level 0", " compare with level 1", " returning level 1"}},
        {"levels 0 and 1", 2, 1, true, 0, {" compare with level 0", " returning level 0"}},
        {"none", 9, 9, false, 3,
         {" compare with level 0", " compare with level 1", " compare with level 2", " returning level 3"}},
    };
    // Settings (2, 1) differ from preset 0 and equal preset 1, which gives level 1. Once preset 0
    // is also (2, 1), the search stops at 0 and does not compare with level 1. Settings (9, 9)
    // pass all three and give 3, the answer for no match.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.FreshTracer();
        // Set anew in each case, so the last one gets the plain (1, 0) back after the case that
        // made levels 0 and 1 alike.
        h.SetPreset(kTm0, c.level0SameAsLevel1 ? 2 : 1, c.level0SameAsLevel1 ? 1 : 0);
        EXPECT_EQ(h.LevelOf(h.Settings(c.scanMode, c.heuristic)), c.expected);
        std::vector<std::string> search;
        for (const std::string& line : h.SearchLines())
            if (line.find("level") != std::string::npos) search.push_back(line);
        EXPECT_EQ(search, c.lines);
    }
    // Without a policy service answer of 0 nothing asks the facade or the stored level.
    EXPECT_FALSE(h.Traced(700, "policy is active"));
    EXPECT_EQ(h.tm.CallCount(Call::SetProfileInfo), 0u);
}

// The search's lines that name a level.
std::vector<std::string> LevelLines(const LevelHost& h) {
    std::vector<std::string> out;
    for (const std::string& line : h.SearchLines())
        if (line.find("level") != std::string::npos) out.push_back(line);
    return out;
}

// Uses the base fixture directly, without the presets that LevelBySettings sets up, so the task
// manager starts with no level kept.
TEST_F(SettingsByLevelFixture, ALevelThatTheTaskManagerKeepsNoSettingsForMatchesNothing) {
    // No level kept: every level is passed over without adjusting, and the answer is 3.
    EXPECT_EQ(h.LevelOf(h.Settings(2, 1)), 3u);
    EXPECT_EQ(LevelLines(h), (std::vector<std::string>{
                                 " compare with level 0", " no settings of level 0", " compare with level 1",
                                 " no settings of level 1", " compare with level 2", " no settings of level 2",
                                 " returning level 3"}));
    EXPECT_EQ(h.tm.CallCount(Call::GetSettingsByLevel), 3u);  // one look per level, nothing read
    EXPECT_FALSE(h.Traced(700, "[pex_settings_compatibility::SettingsManager::AdjustSettingsToLevel] "));

    // Levels 1 and 2 kept: level 0 is passed over, level 1 is compared and matches.
    h.FreshTracer();
    h.SetPreset(kTm1, 2, 1);
    h.SetPreset(kTm2, 3, 2);
    // Level 0 still has no settings and is passed over; (2, 1) equals the preset of level 1, so
    // the search ends before it names level 2.
    EXPECT_EQ(h.LevelOf(h.Settings(2, 1)), 1u);
    EXPECT_EQ(LevelLines(h), (std::vector<std::string>{" compare with level 0", " no settings of level 0",
                                                        " compare with level 1", " returning level 1"}));
    EXPECT_EQ(h.tm.CallCount(Call::SetProfileInfo), 0u);
}

TEST_F(LevelBySettings, AnActivePolicysMandatoryLevelAnswersWithoutComparing) {
    // State 0 means that a policy is active. The settings' kind stands second in the facade's
    // list, so it has to be found by its id, and the stored level is set on the first of its
    // profiles.
    h.policy->SetState(0);
    h.facade->kinds = {{0x265f2c1du, {"Mail_Monitoring"}}, {kFileAv, {kProfile, "Other"}}};
    struct Case {
        std::uint32_t stored;
        std::uint32_t expected;
        std::size_t falseReports;
    };
    // The stored values use the task manager's numbering: 0, 2 and 3 become levels 0, 1 and 2, 1
    // becomes 3 and 0xfffffffe becomes 4. The unknown 7 also gives 3, but with a report. That case
    // stands last because the reports are counted over the whole loop.
    const Case cases[] = {{2, 1, 0}, {1, 3, 0}, {0xfffffffeu, 4, 0}, {0, 0, 0}, {3, 2, 0}, {7, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(h.tm.SetStoredLevel(kProfile, c.stored, true), 0u);
        // Settings (9, 9) equal no preset, so a comparison would answer 3 each time. The answers
        // 0, 1, 2 and 4 can therefore come from the policy alone; for the two cases that expect 3,
        // the missing comparison lines below make the difference.
        EXPECT_EQ(h.LevelOf(h.Settings(9, 9)), c.expected);
        EXPECT_EQ(reports.CountOf("false"), c.falseReports);
    }
    EXPECT_EQ(h.tm.CallCount(Call::GetSettingsByLevel), 0u);
    // Without this check the loop below would also pass on an empty trace.
    EXPECT_TRUE(h.SearchLines().size() > 0);
    for (const std::string& line : h.SearchLines()) EXPECT_EQ(line.find("compare with level"), std::string::npos);
    EXPECT_TRUE(h.Traced(700, std::string(kMethod) + " policy is active - trying to get level from policy."));
    EXPECT_TRUE(h.Traced(800, std::string(kMethod) + " settings structure = "));
    EXPECT_TRUE(h.Traced(800, std::string(kMethod) + " dependent profile = File_Monitoring"));
}

TEST_F(LevelBySettings, AnActivePolicyWithoutAMandatoryLevelLeavesItToTheComparison) {
    h.policy->SetState(0);
    struct Case {
        const char* name;
        std::vector<std::string> profiles;
        bool mandatory;
    };
    // Either lack is enough: a stored level that is not mandatory, or a mandatory one on a profile
    // that the kind does not list. The stored 0xfffffffe would give 4, so the answer 2 shows that
    // the comparison with the preset (3, 2) decided.
    const Case cases[] = {{"level not mandatory", {kProfile}, false}, {"kind without profiles", {}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.FreshTracer();
        h.facade->kinds = {{kFileAv, c.profiles}};
        ASSERT_EQ(h.tm.SetStoredLevel(kProfile, 0xfffffffeu, c.mandatory), 0u);
        EXPECT_EQ(h.LevelOf(h.Settings(3, 2)), 2u);
        EXPECT_TRUE(h.Traced(800, std::string(kMethod) + " compare with level 2"));
    }
}

TEST_F(LevelBySettings, AKindThatThePolicysFacadeDoesNotListFails) {
    // Once a policy is known to be active, trouble with the facade is an error and does not fall
    // back to the comparison, unlike trouble with the policy service itself.
    h.policy->SetState(0);
    h.facade->kinds = {{0x265f2c1du, {"Mail_Monitoring"}}};
    EXPECT_EQ(FailureOf(h, [&] { h.LevelOf(h.Settings(2, 1)); }), 0xa07f0002u);
    EXPECT_TRUE(h.Traced(300, " Not supported or not installed settings. id = 4b741d57"));

    // The facade's own failure code reaches the caller unchanged. The steps build on each other:
    // this failure stays set until the facade is unregistered, which then gives the locator's code
    // for a missing service.
    h.facade->fail = 0x80000040u;
    EXPECT_EQ(FailureOf(h, [&] { h.LevelOf(h.Settings(2, 1)); }), 0x80000040u);
    EXPECT_TRUE(h.Traced(300, "GetSupportedSettings failed"));

    h.locator->Unregister(pex::ISettingsCompatibilityFacade::kIid);
    EXPECT_EQ(FailureOf(h, [&] { h.LevelOf(h.Settings(2, 1)); }), host::ServiceLocator::kMissingServiceResult);
}

TEST_F(LevelBySettings, AFacadeHandedOutAsFoundButNullIsRefusedNeverCalled) {
    h.policy->SetState(0);
    h.facade->kinds = {{kFileAv, {kProfile}}};
    // The locator now claims success but hands out a null pointer, so the search has to check the
    // pointer as well as the result.
    h.locator->AnswerWithoutInterface(pex::ISettingsCompatibilityFacade::kIid);
    const std::size_t before = reports.Reports().size();
    // The second round runs into the same check: it fails again with the same result, but adds no
    // report.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(FailureOf(h, [&] { h.LevelOf(h.Settings(2, 1)); }), zul::eExceptionHasNoResultCode);  // a failed check
    EXPECT_EQ(reports.Reports().size(), before + 1);  // the place reports once
}

TEST_F(LevelBySettings, AMissingOrFailingPolicyServiceCountsAsNoPolicy) {
    // A policy would fix level 4; the comparison gives 1.
    h.facade->kinds = {{kFileAv, {kProfile}}};
    ASSERT_EQ(h.tm.SetStoredLevel(kProfile, 0xfffffffeu, true), 0u);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool traced;
    };
    // The arrangements add up from case to case. The second sets the state back to active, so that
    // its failure alone hides the policy, and the third removes the service. Both failures leave a
    // line at level 300, while an ordinary answer of no policy leaves none.
    const Case cases[] = {
        {"state says none", [&] { h.policy->SetState(1); }, false},
        {"call fails", [&] { h.policy->SetState(0), h.policy->Fail(0x80000040u); }, true},
        {"service missing", [&] { h.locator->Unregister(compatibility_layer::IPolicyState::kIid); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.FreshTracer();
        c.arrange();
        EXPECT_FALSE(compatibility_layer::IsPolicyActive(h.sl()));
        EXPECT_EQ(h.LevelOf(h.Settings(2, 1)), 1u);
        EXPECT_EQ(h.Traced(300, "[compatibility_layer::IsPolicyActive] "), c.traced);
        EXPECT_FALSE(h.Traced(700, "policy is active"));
    }
    // A null locator also counts as no policy, but is reported as a failed check of the argument.
    EXPECT_FALSE(compatibility_layer::IsPolicyActive(nullptr));
    EXPECT_EQ(reports.CountOf("sl"), 1u);
}

TEST_F(LevelBySettings, AFailedAdjustmentLeavesAndTheThreadSearchesAgainLater) {
    // The preset fetched for the apply fails: the apply functor makes it a conversion failure.
    h.tm.FailCall(Call::GetSettingsByLevel, 0x8000006au);
    // The caller sees the general conversion code and not the 0x8000006a of the task manager; the
    // failed call is still named in the trace.
    EXPECT_EQ(FailureOf(h, [&] { h.LevelOf(h.Settings(3, 2)); }), 0xa07f0001u);
    EXPECT_TRUE(h.Traced(300, " GetSettingsByLevel failed"));
    // The failure took the thread's registration with it: the next search compares.
    h.tm.FailCall(Call::GetSettingsByLevel, 0);
    // The search registers its thread while it runs. Had the failure left that registration
    // behind, this call would trace a reentrance and not reach level 2 by comparing.
    EXPECT_EQ(h.LevelOf(h.Settings(3, 2)), 2u);
    for (const std::string& line : h.SearchLines()) EXPECT_EQ(line.find("Reentrance"), std::string::npos) << line;
}

TEST_F(LevelBySettings, SettingsWithoutAnObjectAreReportedAndRefusedByTheDispatch) {
    EXPECT_NE(FailureOf(h, [&] { h.LevelOf(zul::anydescrptr_t()); }), 0u);
    EXPECT_EQ(reports.CountOf("settings.IsValid()"), 1u);
    // The missing object is reported, but the search still starts with level 0. The dispatch then
    // refuses it before the task manager is asked for a preset, so the count below stays at 0.
    EXPECT_TRUE(h.Traced(800, std::string(kMethod) + " compare with level 0"));
    EXPECT_EQ(h.tm.CallCount(Call::GetSettingsByLevel), 0u);
    // The failure took the registration with it.
    EXPECT_EQ(h.LevelOf(h.Settings(1, 0)), 0u);
}

TEST_F(LevelBySettings, AdjustingShowsTheLevelsPresetAgainOverWhatWasApplied) {
    // Profile loads are measured as a difference, so loads made before the adjustment do not
    // count.
    const std::uint32_t loads = h.tm.CallCount(Call::GetProfileInfo);
    const zul::anydescrptr_t adjusted =
        compatibility_layer::AdjustSettingsToLevel(h.sl(), pex::SettingsType::UI, h.Settings(9, 9), 1, ProbeDispatch());
    ASSERT_EQ(adjusted.GetSerId(), kFileAv);
    // The settings applied were (9, 9), and what comes back is level 1's preset (2, 1): the
    // reading goes through the level and hides the applied values.
    EXPECT_EQ(static_cast<std::uint32_t>(As(adjusted).scanMode.value), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(As(adjusted).heuristicLevel.value), 1u);
    // The apply's access and the reading each fetched the preset; the profile loaded once and
    // nothing was written.
    EXPECT_EQ(h.tm.CallCount(Call::GetSettingsByLevel), 2u);
    EXPECT_EQ(h.tm.CallCount(Call::GetProfileInfo) - loads, 1u);
    EXPECT_EQ(h.tm.CallCount(Call::SetProfileInfo), 0u);
}

TEST_F(LevelBySettings, ReadingByLevelSixIsLevelOneWithoutForcingTheProfileEnabled) {
    // Stores level 1's preset with its enabled word at 0, so a true value in the result can only
    // have been forced by the read.
    h.SetPreset(kTm1, 2, 1, /*enabled=*/0);
    const auto read = [&](std::uint32_t level) {
        return compatibility_layer::GetSettingsByLevel(h.sl(), kFileAv, level, ProbeDispatch());
    };
    const zul::anydescrptr_t one = read(1);
    const zul::anydescrptr_t six = read(6);
    EXPECT_EQ(static_cast<std::uint32_t>(As(six).scanMode.value), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(As(six).heuristicLevel.value), 1u);
    // Levels 5 to 7 stand for 0 to 2, so 6 reads the preset of 6 - 5 = 1. The plain level 1 shows
    // the profile as enabled in spite of the stored 0, while 6 shows what is stored.
    EXPECT_TRUE(As(one).enabled.value);
    EXPECT_FALSE(As(six).enabled.value);
    // Apart from the enabled word they are the same settings.
    EXPECT_TRUE(::meta::helpers::AreSettingsEqual(h.sl(), one, six));
    // 5 and 7 read the presets of 0 and 2.
    EXPECT_EQ(static_cast<std::uint32_t>(As(read(5)).scanMode.value), 1u);
    // The descriptor that read returns is a temporary which lives to the end of the full
    // expression, so the value has to be taken out within it, as the cast does.
    EXPECT_EQ(static_cast<std::uint32_t>(As(read(7)).scanMode.value), 3u);
}

TEST_F(LevelBySettings, ATaskManagerThatCannotBeHadFailsTheReadByLevel) {
    // Both entry points need the task manager before they can read a preset. The provider's code
    // comes through unchanged, not as the conversion failure that a failed fetch during an apply
    // becomes, and the trace names the entry point that failed.
    h.tmProvider->Fail(0x80000040u);
    EXPECT_EQ(FailureOf(h, [&] { compatibility_layer::GetSettingsByLevel(h.sl(), kFileAv, 1, ProbeDispatch()); }),
              0x80000040u);
    EXPECT_TRUE(h.Traced(300, "compatibility_layer::GetSettingsByLevel"));
    EXPECT_EQ(FailureOf(h,
                        [&] {
                            compatibility_layer::AdjustSettingsToLevel(h.sl(), pex::SettingsType::UI, h.Settings(1, 0),
                                                                       0, ProbeDispatch());
                        }),
              0x80000040u);
    EXPECT_TRUE(h.Traced(300, "compatibility_layer::AdjustSettingsToLevel"));
    EXPECT_EQ(h.tm.CallCount(Call::GetSettingsByLevel), 0u);
}

}  // namespace
}  // namespace by_level_test
