// An apply that fails at any step leaves every profile and policy as it was. Over the bundled
// sample store, one kind of each family is applied with one change while the k-th host
// allocation (the Tessel heap and the framework allocator), the k-th task-manager call, the k-th
// policy call or the k-th service lookup fails, for every k up to what the unfaulted apply
// makes: every run ends with an error and the store exactly as before, or with success and the
// store exactly as after the unfaulted apply. Before, a failure after the first profile was
// written left the profiles written so far, and a failed IOC-scan task apply kept its new
// indicator data.
#include "failed_apply_fixture.h"

namespace {

using failed_apply::KindCase;
using failed_apply::SettingsType;

const KindCase kCases[] = {
    {"FileAntivirus", 0x4b741d57u, SettingsType::Policy, nullptr},
    {"WebControl", 0x63e770b7u, SettingsType::WebApi, nullptr},
    {"DeviceControl", 0x0aea3307u, SettingsType::WebApi, nullptr},
    // Not its first flag, the use of local scan exclusions: turning that on shows the local
    // exclusions' hidden enabled bytes as the values they are written as, so the original settings
    // could not apply back to the bytes as they were.
    {"Exclusions", 0x852d0287u, SettingsType::Local, nullptr, "threats.adware"},
    {"Miscellaneous", 0x1d3e35bdu, SettingsType::Local, nullptr},
    {"Edr", 0xac143572u, SettingsType::Local, nullptr},
    {"HipsAndFirewall", 0xcf9370d5u, SettingsType::WebApi, nullptr},
    {"ScanTask", 0, SettingsType::LocalTask, "9ffcb323@ods@Scan_Objects"},
    // With new indicator data, which the apply hands to the host's IOC data service before the
    // save: a failed apply must take that back as well. Over the store cut down to the task and
    // the container its save brings into line, as its sweep makes the most runs.
    {"IocScanTask", 0, SettingsType::LocalTask, "6d67f9d1@iocscan@IocScanTask", nullptr, "settings.value.IocData",
     "bWQ1OjAwZmYKYmFkLmRsbAo=", {"IocScanTask", "Protection"}},
};

class FailedApplyChangesNothingTest : public failed_apply::FailedApplyFixture,
                                      public ::testing::WithParamInterface<KindCase> {
protected:
    std::string StoreText() override {
        const std::string whole = FailedApplyFixture::StoreText();
        return GetParam().cutTo.empty() ? whole : failed_apply::CutStore(whole, GetParam().cutTo, {});
    }
};

TEST_P(FailedApplyChangesNothingTest, EveryFaultedApplyLeavesTheStoreBeforeOrAfter) {
    const KindCase& c = GetParam();
    const Json::Value read = Read(c);
    Json::Value changed = read;
    ASSERT_TRUE(failed_apply::TurnFlag(changed, c)) << "the kind has no flag to change";
    const zul::anydescrptr_t original = Settings(read);
    // Warm the module's caches, then settle on the store as it stands before the change.
    ASSERT_EQ(Apply(c, original), 0u);
    Sweep sweep{Settings(changed), Store(), [&] { ASSERT_EQ(Apply(c, original), 0u); }};
    RunSweep(c, sweep);
}

INSTANTIATE_TEST_SUITE_P(OneKindPerFamily, FailedApplyChangesNothingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

}  // namespace
