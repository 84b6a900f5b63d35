// The sample store's task statistics through the loaded module's facade: a profile keeps the
// statistics of every record kind the module converts, the disk and file encryption profiles
// (which compat-host names no task of) included, and each converts to its kind's layer structure.
#include <gtest/gtest.h>

#include <string>

#include "policy_host_test.h"
#include "product/statistics/statistics_layer.h"

namespace {

namespace serid = statistics_layer::serid;

class SampleStoreStatisticsTest : public e2e::PolicyHostTest {
protected:
    void SetUp() override {
        RegisterTaskDescriptors();
        LoadSampleStore();
    }
};

TEST_F(SampleStoreStatisticsTest, EveryConvertedKindHasAProfileThatKeepsItsStatistics) {
    const struct {
        const char* profile;
        std::uint32_t layer;
    } cases[] = {
        {"Scan_Objects", serid::kOds},
        {"File_Monitoring", serid::kOas},
        {"Inventory_Scan", serid::kInventory},
        {"Updater", serid::kUpdater},
        {"IntegrityCheck", serid::kIntegrityCheck},
        {"DiskEncryption", serid::kFde},
        {"FileEncryption", serid::kFle},
        {"RunProgram", serid::kRunProgram},
        {"QuarantineFile", serid::kQuarantineFile},
        {"DeleteFile", serid::kDeleteFile},
        {"ModifyInstallation", serid::kModifyInstallation},
        {"LogInspector", serid::kLogInspector},
        {"ids", serid::kIds},
        {"DeviceControl", serid::kDeviceControl},
        {"EntAppControl", serid::kAppControl},
        {"Firewall", serid::kFirewall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        bool kept = false;
        ASSERT_EQ(Facade().IsSupportedTaskStatistics(c.profile, &kept), 0u) << Failures();
        ASSERT_TRUE(kept);
        zul::anydescrptr_t statistics;
        ASSERT_EQ(Facade().GetTaskStatistics(c.profile, statistics), 0u) << Failures();
        EXPECT_EQ(statistics.GetSerId(), c.layer);
    }
}

// The encryption lists: each disk in the list of its kind, each device and file once.
TEST_F(SampleStoreStatisticsTest, TheEncryptionProfilesKeepTheirLists) {
    zul::anydescrptr_t disks;
    ASSERT_EQ(Facade().GetTaskStatistics("DiskEncryption", disks), 0u) << Failures();
    ASSERT_EQ(disks.GetSerId(), serid::kFde);
    const auto& fde = *static_cast<const statistics_layer::FdeStatistics*>(disks.get());
    EXPECT_EQ(fde.disks0.size(), 1u);
    EXPECT_EQ(fde.disks32.size(), 1u);
    ASSERT_EQ(fde.devices64.size(), 1u);
    const zul::string16_t& drive = fde.devices64[0].text48;
    EXPECT_EQ(std::u16string(drive.c_str(), drive.size()), u"E:");
    zul::anydescrptr_t files;
    ASSERT_EQ(Facade().GetTaskStatistics("FileEncryption", files), 0u) << Failures();
    ASSERT_EQ(files.GetSerId(), serid::kFle);
    EXPECT_EQ(static_cast<const statistics_layer::FleStatistics*>(files.get())->files0.size(), 2u);
}

}  // namespace
