// The host's customisation service: refusals of applies, failing list hooks and the call log.
#include <gtest/gtest.h>

#include "host/module_services/customization_service.h"
#include "meta/descriptors.h"
#include "meta/any_ptr.h"
#include "zul/types/basic_string.h"

namespace {

using host::module_services::SettingsCompatibilityCustomization;
using pex_settings_compatibility::SettingsType;
using Hook = SettingsCompatibilityCustomization::Hook;

// Only the serid matters to these tests, so the descriptors have no size and no field list.
constexpr zul::StructDescriptor kFileAv{0x4b741d57u, "FileAv", 0, nullptr, nullptr};
constexpr zul::StructDescriptor kMailAv{0x265f2c1du, "MailAv", 0, nullptr, nullptr};

// A settings value naming its kind by its descriptor only; the hooks read nothing else.
zul::anydescrptr_t Settings(const zul::StructDescriptor* descriptor) {
    zul::anydescrptr_t settings;
    // Attaches no object, just the descriptor, so the value must not be read as real settings.
    settings.attach(nullptr, descriptor, nullptr);
    return settings;
}

class CustomizationTest : public ::testing::Test {
protected:
    host::Ref<SettingsCompatibilityCustomization> service = host::MakeRef<SettingsCompatibilityCustomization>();
    // Refers to the object held by service, so it must be declared after it: members are
    // initialised in the order of declaration.
    pex_settings_compatibility::ISettingsCompatibilityCustomization& api = *service;
};

TEST_F(CustomizationTest, AgreesToEveryApplyUntilToldToRefuse) {
    const zul::anydescrptr_t fileAv = Settings(&kFileAv);
    const zul::anydescrptr_t mailAv = Settings(&kMailAv);
    EXPECT_EQ(api.CheckApplySettings(fileAv, SettingsType::Local), 0u);
    EXPECT_EQ(api.CheckApplyTaskSettings(zul::string8_t("task"), fileAv), 0u);

    // Refuses one kind of settings by its id. The other kind is still accepted, and a code of 0
    // lifts the refusal.
    service->RefuseApplySettingsOf(kMailAv.Serid(), zul::eOperationCancelled);
    EXPECT_EQ(api.CheckApplySettings(fileAv, SettingsType::UI), 0u);
    EXPECT_EQ(api.CheckApplySettings(mailAv, SettingsType::UI), zul::eOperationCancelled);
    service->RefuseApplySettingsOf(kMailAv.Serid(), 0);
    EXPECT_EQ(api.CheckApplySettings(mailAv, SettingsType::UI), 0u);

    // This refusal is not tied to an id, so it also reaches the kind that was accepted until now.
    service->RefuseApplySettings(zul::eAccessDenied);
    EXPECT_EQ(api.CheckApplySettings(fileAv, SettingsType::Policy), zul::eAccessDenied);
    // Task settings have a refusal of their own, with a code different from the one above, so the
    // two cannot be mixed up.
    service->RefuseApplyTaskSettings(zul::eOperationCancelled);
    EXPECT_EQ(api.CheckApplyTaskSettings(zul::string8_t("task"), fileAv), zul::eOperationCancelled);
}

TEST_F(CustomizationTest, KeepsEveryCallInOrderWithItsArguments) {
    const zul::anydescrptr_t fileAv = Settings(&kFileAv);
    const zul::anydescrptr_t none;
    api.CheckApplySettings(fileAv, SettingsType::UI);
    // An empty value is accepted by the call and logged with the id 0.
    api.CheckApplySettings(none, SettingsType::Local);
    api.CheckApplyTaskSettings(zul::string8_t("Scan_My_Computer"), none);
    const auto calls = service->Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].hook, Hook::CheckApplySettings);
    EXPECT_EQ(calls[0].settingsId, 0x4b741d57u);
    // The log holds the settings type as a number, and UI is 5.
    EXPECT_EQ(calls[0].settingsType, 5u);
    EXPECT_EQ(calls[1].settingsId, 0u);  // no descriptor
    EXPECT_EQ(calls[2].hook, Hook::CheckApplyTaskSettings);
    EXPECT_EQ(calls[2].taskId, "Scan_My_Computer");
}

}  // namespace
