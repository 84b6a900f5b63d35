// The facade through the loaded module: the support check, reads and applies that reach the
// settings manager and come back through the exception ladder with its codes and trace levels,
// the settings info, the policy removal, the customised facade and the descriptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/manager/policy_state.h"
#include "host/module_services/customization_service.h"
#include "host/tessel/tessel_text.h"
#include "kinds/supported_settings_entry.h"
#include "meta/any_ptr.h"
#include "facade_host_test.h"

namespace {

using pex_settings_compatibility::ISettingsCompatibilityFacade;
using pex_settings_compatibility::SettingsType;
using pex_settings_compatibility::SupportedSettingsEntry;

constexpr std::uint32_t kExclusions = 0x852d0287u;     // Local: Product, TrustedZoneTask, ApplicationManager
constexpr std::uint32_t kMiscellaneous = 0x1d3e35bdu;  // Local: Product, TrustedZoneTask; read, not applied
constexpr std::uint32_t kSiemTelemetry = 0x65f112dfu;  // Local: SiemTelemetry (required)
constexpr std::uint32_t kFileAv = 0x4b741d57u;         // not served by Local
constexpr char kGetSettings[] = "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::GetSettings] ";
constexpr char kApplySettings[] = "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::ApplySettings] ";

class LoadedFacadeTest : public e2e::FacadeHostTest {
protected:
    void SetUp() override {
        ASSERT_NE(tm.AddProfile("Product", "Product"), nullptr);
        ASSERT_NE(tm.AddProfile("SiemTelemetry", "siem_edr_telemetry"), nullptr);
    }
    std::vector<std::uint32_t> Supported(SettingsType type, zul::result_t expected = 0) {
        zul::types::vector_t<SupportedSettingsEntry> list;
        EXPECT_EQ(Facade().GetSupportedSettings(list, type), expected);
        std::vector<std::uint32_t> ids;
        for (const SupportedSettingsEntry& e : list) ids.push_back(e.id);
        return ids;
    }
    static bool Has(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    // A default structure of the kind, described by the host and made on its allocator.
    zul::anydescrptr_t Settings(std::uint32_t serid) {
        const zul::StructDescriptor* descriptor = meta->Peek(serid);
        EXPECT_NE(descriptor, nullptr);
        return zul::anydescrptr_t(descriptor, allocator.get());
    }
};

TEST_F(LoadedFacadeTest, TheSupportedListHoldsTheKindsWhoseProfilesAreThere) {
    const auto local = Supported(SettingsType::Local);
    EXPECT_TRUE(Has(local, kExclusions));
    EXPECT_TRUE(Has(local, kSiemTelemetry));
    EXPECT_FALSE(Has(local, kFileAv));

    // A component the host does not offer takes its kind out of the list.
    services.availability->SetAvailable("SiemTelemetry", false);
    EXPECT_FALSE(Has(Supported(SettingsType::Local), kSiemTelemetry));
}

TEST_F(LoadedFacadeTest, AnAvailabilityTheHostCannotTellCountsAsNotAvailable) {
    services.availability->FailFor("SiemTelemetry", 0x80000040u);
    EXPECT_FALSE(Has(Supported(SettingsType::Local), kSiemTelemetry));
    EXPECT_TRUE(Traced(300, "availability of profile SiemTelemetry failed"));
}

// The host's "Product" profile carries no product settings record: the read reaches the
// converter, whose profile check fails through the ladder.
TEST_F(LoadedFacadeTest, AReadReachesTheManagerAndAFailedProfileCheckFailsThroughTheLadder) {
    zul::anydescrptr_t out;
    EXPECT_EQ(Facade().GetSettings(kMiscellaneous, out, SettingsType::Local), 0x80000151u);
    EXPECT_TRUE(out.empty());
    const auto failures = Lines(300, kGetSettings);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("legacy_settings_facade(330)"), std::string::npos) << failures[0];
    // The manager was asked: its own trace names the kind.
    EXPECT_TRUE(Traced(700, "[pex_settings_compatibility::SettingsManager::GetSettings] id: 0x1d3e35bd"));
    EXPECT_EQ(Lines(700, std::string(kGetSettings) + "id: 0x1d3e35bd, type: 0 begin").size(), 1u);
    EXPECT_EQ(Lines(700, std::string(kGetSettings) + "id: 0x1d3e35bd, type: 0 end").size(), 1u);
}

TEST_F(LoadedFacadeTest, AKindTheTypeDoesNotServeIsAnExpectedFailure) {
    zul::anydescrptr_t out = Settings(kExclusions);
    const void* held = out.get();
    EXPECT_EQ(Facade().GetSettings(kFileAv, out, SettingsType::Local), 0xa07f0002u);
    EXPECT_EQ(out.get(), held);  // untouched
    const auto expected = Lines(500, kGetSettings);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_NE(expected[0].find(" Not supported or not installed settings. id = 4b741d57"), std::string::npos);
    EXPECT_TRUE(Lines(300, kGetSettings).empty());
    EXPECT_FALSE(Traced(700, "[pex_settings_compatibility::SettingsManager::GetSettings] "));
}

TEST_F(LoadedFacadeTest, AFailedApplyIsAConversionFailureAndWritesNothing) {
    const zul::anydescrptr_t settings = Settings(kMiscellaneous);
    const std::uint32_t writes = tm.CallCount(host::TesselTaskManager::Call::SetProfileInfo);
    const std::uint32_t flushes = tm.CallCount(host::TesselTaskManager::Call::FlushProfiles);
    EXPECT_EQ(Facade().ApplySettings(settings, SettingsType::Local), 0xa07f0001u);
    EXPECT_EQ(tm.CallCount(host::TesselTaskManager::Call::SetProfileInfo), writes);
    EXPECT_EQ(tm.CallCount(host::TesselTaskManager::Call::FlushProfiles), flushes);
    EXPECT_EQ(Lines(300, kApplySettings).size(), 1u);
    EXPECT_EQ(Lines(700, std::string(kApplySettings) + "id: 0x1d3e35bd, type : 0 begin").size(), 1u);
    EXPECT_TRUE(Traced(700, "[pex_settings_compatibility::SettingsManager::ApplySettings] "));
}

TEST_F(LoadedFacadeTest, AnApplyOfAKindNotSupportedOrWithoutDescriptorIsRefused) {
    EXPECT_EQ(Facade().ApplySettings(Settings(kFileAv), SettingsType::Local), 0xa07f0002u);
    EXPECT_EQ(Facade().ApplySettings(zul::anydescrptr_t(), SettingsType::Local), 0xa07f0002u);
    EXPECT_EQ(Lines(500, kApplySettings).size(), 2u);
    EXPECT_TRUE(Lines(300, kApplySettings).empty());
    EXPECT_FALSE(Traced(700, "[pex_settings_compatibility::SettingsManager::ApplySettings] "));
}

TEST_F(LoadedFacadeTest, UserInterfaceAppliesOfTheLevelKindsSearchTheLevelTheirValuesMatch) {
    ASSERT_NE(tm.AddProfile("File_Monitoring", "oas"), nullptr);
    const std::uint32_t writes = tm.CallCount(host::TesselTaskManager::Call::SetProfileInfo);
    // No policy service: the presets are compared. The task manager keeps no settings of any
    // level, so none matches: the apply goes on with level 3 and reaches the converter, which
    // finds no settings record and fails before anything is written.
    EXPECT_EQ(Facade().ApplySettings(Settings(kFileAv), SettingsType::UI), 0xa07f0001u);
    EXPECT_TRUE(Traced(300, "[compatibility_layer::IsPolicyActive] "));
    EXPECT_TRUE(Traced(800, "compatibility_layer::GetLevelBySettings compare with level 0"));
    EXPECT_TRUE(Traced(800, "compatibility_layer::GetLevelBySettings no settings of level 2"));
    EXPECT_TRUE(Traced(800, "compatibility_layer::GetLevelBySettings returning level 3"));
    EXPECT_FALSE(Traced(700, "[pex_settings_compatibility::SettingsManager::AdjustSettingsToLevel] "));
    EXPECT_TRUE(Traced(700, std::string(kApplySettings) + "basedOnLevel: 3"));
    EXPECT_TRUE(Traced(700, "[pex_settings_compatibility::SettingsManager::ApplySettings] "));
    EXPECT_EQ(tm.CallCount(host::TesselTaskManager::Call::SetProfileInfo), writes);

    // With a preset for the first level, adjusting to it runs the file anti-virus converter over
    // the by-level store; it finds no settings record there, so the search fails the apply as a
    // conversion failure before anything is written.
    ASSERT_EQ(tm.SetLevelSettings("File_Monitoring", 0, cTmProfileData()), 0u);
    EXPECT_EQ(Facade().ApplySettings(Settings(kFileAv), SettingsType::UI), 0xa07f0001u);
    EXPECT_TRUE(Traced(700, "[pex_settings_compatibility::SettingsManager::AdjustSettingsToLevel] "));
    EXPECT_EQ(Lines(700, std::string(kApplySettings) + "basedOnLevel").size(), 1u);
    EXPECT_EQ(tm.CallCount(host::TesselTaskManager::Call::SetProfileInfo), writes);

    // Another kind from the user interface is applied with level 3 and reaches its converter.
    EXPECT_EQ(Facade().ApplySettings(Settings(0x44e2b601u), SettingsType::UI), 0xa07f0001u);
    EXPECT_TRUE(Traced(700, "[pex_settings_compatibility::SettingsManager::ApplySettings] "));
    EXPECT_EQ(Lines(700, std::string(kApplySettings) + "basedOnLevel").size(), 1u);
}

TEST_F(LoadedFacadeTest, AUserInterfaceApplyUnderAPolicyTakesThePolicysMandatoryLevel) {
    ASSERT_NE(tm.AddProfile("File_Monitoring", "oas"), nullptr);
    ASSERT_EQ(tm.SetStoredLevel("File_Monitoring", 2, true), 0u);  // the task manager's form of 1
    const host::Ref<host::manager::PolicyState> policy = host::MakeRef<host::manager::PolicyState>();
    policy->SetState(0);
    locator->Register<compatibility_layer::IPolicyState>(policy.get());
    // The level search finds the facade through the host, as the host registers it.
    locator->Register<ISettingsCompatibilityFacade>(&Facade());

    EXPECT_EQ(Facade().ApplySettings(Settings(kFileAv), SettingsType::UI), 0xa07f0001u);
    EXPECT_TRUE(Traced(700, std::string(kApplySettings) + "basedOnLevel: 1"));
    EXPECT_TRUE(Traced(700, "compatibility_layer::GetLevelBySettings policy is active - trying to get level from policy."));
    EXPECT_TRUE(Traced(800, "compatibility_layer::GetLevelBySettings dependent profile = File_Monitoring"));
    EXPECT_FALSE(Traced(800, "compare with level"));
    // The apply itself ran and its converter failed; nothing was written.
    EXPECT_TRUE(Traced(700, "[pex_settings_compatibility::SettingsManager::ApplySettings] "));
    EXPECT_EQ(tm.CallCount(host::TesselTaskManager::Call::SetProfileInfo), 0u);

    // Settings from a policy source are written with level 3: no search.
    EXPECT_EQ(Lines(700, "compatibility_layer::GetLevelBySettings").size(), 1u);
    Facade().ApplySettings(Settings(kFileAv), SettingsType::Policy);
    EXPECT_EQ(Lines(700, "compatibility_layer::GetLevelBySettings").size(), 1u);
    locator->Unregister(ISettingsCompatibilityFacade::kIid);
}

TEST_F(LoadedFacadeTest, ALightAgentHasNoLocalUpdateTask) {
    constexpr std::uint32_t kUpdater = 0x5fdce2e7u;
    ASSERT_NE(tm.AddProfile("Updater", "updater"), nullptr);
    EXPECT_TRUE(Has(Supported(SettingsType::LocalTask), kUpdater));
    services.lightAgent->Set(true);
    EXPECT_FALSE(Has(Supported(SettingsType::LocalTask), kUpdater));
    EXPECT_TRUE(Traced(700,
                       "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::GetSupportedSettings] "
                       ": local updater settings removed"));
    EXPECT_TRUE(Has(Supported(SettingsType::GroupTask), kUpdater));
}

TEST_F(LoadedFacadeTest, AProfileTreeThatCannotBeReadFailsTheListAndEveryRead) {
    tm.FailCall(host::TesselTaskManager::Call::GetProfileInfo, 0x80000040u);
    Supported(SettingsType::Local, 0x80000040u);
    zul::anydescrptr_t out;
    EXPECT_EQ(Facade().GetSettings(kExclusions, out, SettingsType::Local), 0x80000040u);
    EXPECT_TRUE(Traced(300, "compatibility_layer::ThrowIfSettingsNotSupported GetSupportedSettings failed"));
    // A settings type beyond those the manager knows serves nothing.
    tm.FailCall(host::TesselTaskManager::Call::GetProfileInfo, 0);
    Supported(static_cast<SettingsType>(7), 0x80000151u);
}

TEST_F(LoadedFacadeTest, TheSettingsInfoMarksEachProfile) {
    SupportedSettingsEntry info;
    ASSERT_EQ(Facade().GetSettingsInfo(kExclusions, info, SettingsType::Local), 0u);
    EXPECT_EQ(info.id, kExclusions);
    ASSERT_EQ(info.dependentProfiles.size(), 3u);
    EXPECT_EQ(std::string(info.dependentProfiles[0].name.c_str()), "Product");
    EXPECT_TRUE(info.dependentProfiles[0].available);
    EXPECT_FALSE(info.dependentProfiles[1].available);  // TrustedZoneTask is not in the tree
    EXPECT_FALSE(info.dependentProfiles[2].available);

    // The trace dumps the entry through the host's description of it.
    EXPECT_TRUE(Traced(700,
                       "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::GetSettingsInfo] "
                       "settingsInfo: {\"id\":2234319495,\"dependentProfiles\":[{\"name\":\"Product\","
                       "\"type\":\"Product\",\"flag\":false},{\"name\":\"TrustedZoneTask\""));

    SupportedSettingsEntry untouched;
    untouched.id = 7;
    EXPECT_EQ(Facade().GetSettingsInfo(kFileAv, untouched, SettingsType::Local), 0xa07f0002u);
    EXPECT_EQ(untouched.id, 7u);
}

TEST_F(LoadedFacadeTest, WithoutTheHostsDescriptionTheDumpIsLeftOutAndTheCallSucceeds) {
    meta->Unregister(0xe89d6c5bu);
    SupportedSettingsEntry info;
    EXPECT_EQ(Facade().GetSettingsInfo(kExclusions, info, SettingsType::Local), 0u);
    EXPECT_TRUE(Traced(500, "meta::helpers::ToJson: problem meta for iid:0xe89d6c5b"));
    EXPECT_FALSE(Supported(SettingsType::Local).empty());
}

TEST_F(LoadedFacadeTest, APolicyThatIsNotThereIsNotFound) {
    EXPECT_EQ(Facade().DeletePolicyProfile(zul::string8_t("fw")), 0u);
    // The task manager was handed a profile record naming the profile type.
    const cTmProfile* record = tessel::RecordCast<cTmProfile>(tm.Policy(nullptr));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(host::tessel_text::ToUtf8(record->m_base.m_componentType), "fw");
    tm.FailCall(host::TesselTaskManager::Call::SetProfileInfo, 0x8000004cu);
    EXPECT_EQ(Facade().DeletePolicyProfile(zul::string8_t("fw")), 0xa07f0003u);
    EXPECT_TRUE(Traced(300,
                       ":518(error_codes::eCompatibilitySpecificNotFound),(ZUL_SUCCEEDED(_result)) failed: "
                       "result = 0xa07f0003 (Compatibility specific not found)"
                       "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::DeletePolicyProfile]  "
                       "not found fw"));
    tm.FailCall(host::TesselTaskManager::Call::SetProfileInfo, 0x80000040u);
    EXPECT_EQ(Facade().DeletePolicyProfile(zul::string8_t("fw")), 0x80000040u);
    EXPECT_TRUE(Traced(300,
                       "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::DeletePolicyProfile] "
                       "failed SetProfileInfo(fw)"));
}

TEST_F(LoadedFacadeTest, ATaskIdWithoutItsPartsIsRefusedAndTheReservedSlotIsNotImplemented) {
    zul::anydescrptr_t out;
    EXPECT_EQ(Facade().GetTaskSettings(zul::string8_t("t"), out), 0x80000151u);
    EXPECT_EQ(Facade().ApplyTaskSettings(zul::string8_t("t"), out), 0x80000151u);
    EXPECT_EQ(Facade().DeleteTask(zul::string8_t("t")), 0x80000151u);
    EXPECT_EQ(Facade().Reserved19(), 0x80000043u);
}

TEST_F(LoadedFacadeTest, DescriptionsComeFromTheLocalisationOrNameTheMissingKey) {
    zul::string16_t text;
    EXPECT_EQ(Facade().GetSupportedSettingsDescription(kExclusions, SettingsType::Local, text), 0u);
    EXPECT_EQ(std::u16string(text.c_str()), u"[LOC ERROR] Exclusions");

    services.texts->SetText(u"Common", u"Exclusions", u"Trusted zone");
    EXPECT_EQ(Facade().GetSupportedSettingsDescription(kExclusions, SettingsType::Local, text), 0u);
    EXPECT_EQ(std::u16string(text.c_str()), u"Trusted zone");

    // A name with a type name: its special text fills the placeholder.
    services.texts->SetText(u"Common_special", u"TelemetryType", u"SIEM");
    services.texts->SetText(u"Common", u"SiemTelemetry", u"{TelemetryType} telemetry");
    EXPECT_EQ(Facade().GetSupportedSettingsDescription(kSiemTelemetry, SettingsType::Local, text), 0u);
    EXPECT_EQ(std::u16string(text.c_str()), u"SIEM telemetry");

    services.texts->RemoveText(u"Common_special", u"TelemetryType");
    EXPECT_EQ(Facade().GetSupportedSettingsDescription(kSiemTelemetry, SettingsType::Local, text), 0u);
    EXPECT_EQ(std::u16string(text.c_str()), u"[LOC ERROR] SiemTelemetry");

    // A kind outside the filtered list is not found.
    services.availability->SetAvailable("SiemTelemetry", false);
    EXPECT_EQ(Facade().GetSupportedSettingsDescription(kSiemTelemetry, SettingsType::Local, text), 0x8000004cu);
    EXPECT_EQ(Facade().GetSupportedSettingsDescription(kFileAv, SettingsType::Local, text), 0x8000004cu);
}

class CustomizedLoadedFacadeTest : public LoadedFacadeTest {
protected:
    void SetUp() override {
        LoadedFacadeTest::SetUp();
        services.RegisterCustomization(*locator);
    }
};

TEST_F(CustomizedLoadedFacadeTest, AVetoStopsTheApplyBeforeTheFacade) {
    services.customization->RefuseApplySettings(0x80000051u);
    EXPECT_EQ(Facade().ApplySettings(Settings(kExclusions), SettingsType::Local), 0x80000051u);
    EXPECT_TRUE(Lines(700, kApplySettings).empty());
    EXPECT_EQ(
        Lines(300, "[pex_settings_compatibility::SettingsCompatibilityFacadeQmrCustomize::ApplySettings] ").size(), 1u);

    services.customization->RefuseApplySettings(0);
    EXPECT_EQ(Facade().ApplySettings(Settings(kExclusions), SettingsType::Local), 0xa07f0001u);
    EXPECT_FALSE(Lines(700, kApplySettings).empty());
}

TEST_F(CustomizedLoadedFacadeTest, TrimmingHidesKindsFromTheListButNotFromTheFacade) {
    services.customization->SetSupportedSettingsAdjustment([](auto& list, SettingsType) {
        list.clear();
        return zul::sOk;
    });
    EXPECT_TRUE(Supported(SettingsType::Local).empty());
    // The facade's own check uses its untrimmed list: the read reaches the manager.
    zul::anydescrptr_t out;
    EXPECT_EQ(Facade().GetSettings(kExclusions, out, SettingsType::Local), 0x80000151u);

    services.customization->FailAdjustSupportedSettings(0x80000040u);
    Supported(SettingsType::Local, 0x80000040u);
}

}  // namespace
