// The encryption task: the file and the disk encryption parts handed to their converters, each
// present only when its profile exists, and marked installed.
#include <gtest/gtest.h>

#include "converters/control/encryption_task_settings_converter.h"
#include "encryption_fixture.h"
#include "schema/gen/schema/encryption.h"

namespace encryption_test {
namespace {

using Converter = pex::EncryptionTaskSettingsConverter;
using Settings = pex::EncryptionTask::Settings;

// Built from pointer and length, so nothing depends on a terminating zero.
std::string Name(const pex::DependentProfile& p) { return std::string(p.name.data(), p.name.size()); }

class EncryptionTaskTest : public EncryptionTest {
protected:
    // The disk profile is left out here, so a test has it only after calling AddDiskProfile, which
    // must come before its first Read. The Encryption profile gets no record: the settings checked
    // below come from the two parts.
    EncryptionTaskTest() {
        AddScanProfile("Encryption", "encryption", nullptr);
        cFileEncryptionSettings fle;
        FillFileEncryptionSettings(fle);
        AddScanProfile("FileEncryption", "fle", fle.object());
    }
    void AddDiskProfile() {
        cDiskEncryptionSettings fde;
        FillDiskEncryptionSettings(fde);
        AddScanProfile("DiskEncryption", "fde", fde.object());
    }
    cFileEncryptionSettings& StoredFile() { return *SettingsOf<cFileEncryptionSettings>("FileEncryption"); }
    // Usable only after AddDiskProfile, since the pointer is dereferenced at once.
    cDiskEncryptionSettings& StoredDisk() { return *SettingsOf<cDiskEncryptionSettings>("DiskEncryption"); }
};

TEST_F(EncryptionTaskTest, ReadsBothPartsThroughTheirConverters) {
    AddDiskProfile();
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.fileEncryption.isInstalled);
    EXPECT_TRUE(s.diskEncryption.isInstalled);
    // Compared as JSON with a direct read by the part's own converter, so the task converter must
    // hand the part over with its values and flags unchanged.
    EXPECT_EQ(Json<pex::FileEncryptionSettingsConverter>(s.fileEncryption.settings),
              Json<pex::FileEncryptionSettingsConverter>(Read<pex::FileEncryptionSettingsConverter>()));
    EXPECT_EQ(Json<pex::DiskEncryptionSettingsConverter>(s.diskEncryption.settings),
              Json<pex::DiskEncryptionSettingsConverter>(Read<pex::DiskEncryptionSettingsConverter>()));
    Apply<Converter>(s);
    EXPECT_EQ(Json<Converter>(s), Json<Converter>(Read<Converter>()));
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(EncryptionTaskTest, WithoutTheDiskProfileTheDiskPartIsEmptyAndSkipped) {
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.fileEncryption.isInstalled);
    EXPECT_FALSE(s.diskEncryption.isInstalled);
    EXPECT_EQ(Json<pex::DiskEncryptionSettingsConverter>(s.diskEncryption.settings),
              Json<pex::DiskEncryptionSettingsConverter>(pex::DiskEncryption::Settings{}));

    Settings changed = s;
    // Marking the part installed must not create its profile. The profile's absence decides, so
    // the disk change is dropped while the file change in the same apply still arrives.
    changed.diskEncryption.isInstalled = true;
    changed.diskEncryption.settings.fixedDisksEncryptionTechnology.value = pex::DiskEncryption::EncryptionTechnology{2};
    changed.fileEncryption.settings.complaintSubject.value = Text16("new subject");
    Apply<Converter>(changed);
    EXPECT_EQ(tessel.Find("DiskEncryption"), nullptr);
    EXPECT_EQ(Text(StoredFile().m_strComplaintSubject), "new subject");
}

TEST_F(EncryptionTaskTest, APartMarkedNotInstalledIsLeftUntouched) {
    AddDiskProfile();
    Settings s = Read<Converter>();
    s.fileEncryption.isInstalled = false;
    // These emptied settings would replace the six rules and the complaint text if they were
    // applied, so finding both again shows that the mark alone kept the part out. The disk part in
    // the same call is still written.
    s.fileEncryption.settings = {};
    s.diskEncryption.settings.fixedDisksEncryptionTechnology.value = pex::DiskEncryption::EncryptionTechnology{2};
    Apply<Converter>(s);
    EXPECT_EQ(StoredFile().m_vecEncryptionRules.size(), 6u);
    EXPECT_EQ(Text(StoredFile().m_strComplaintBody), "body");
    EXPECT_EQ(StoredDisk().m_nFixedDisksTechnology, 2u);
}

TEST_F(EncryptionTaskTest, AFailingDiskPartLeavesTheFilePartWrittenInTheLoadedProfile) {
    AddDiskProfile();
    Settings s = Read<Converter>();
    s.fileEncryption.settings.complaintBodyTemplate.value = Text16("written");
    // The technology lookup has no entry for 9. The file part is applied before the disk part, so
    // its text is already in the loaded profile when the lookup throws; SaveChanges then carries
    // it to the store while the technology stays 1.
    s.diskEncryption.settings.fixedDisksEncryptionTechnology.value = pex::DiskEncryption::EncryptionTechnology{9};
    auto store = StoreFor<Converter>();
    Converter converter(locator.get());
    EXPECT_THROW(converter.ApplySettings(s, *store), zul::CheckFailedException);
    store->SaveChanges();  // the caller's choice; here it saves what was written
    EXPECT_EQ(Text(StoredFile().m_strComplaintBody), "written");
    EXPECT_EQ(StoredDisk().m_nFixedDisksTechnology, 1u);
}

TEST_F(EncryptionTaskTest, AFailureOfAPartPassesOnUnchanged) {
    // The stored mode 3 fails the file converter's lookup, and the exception reaches the caller of
    // the task converter with its type intact.
    StoredFile().m_nFixedEncryptionMode = 3;
    EXPECT_TRUE(FailsCheck([&] { Read<Converter>(); }));
}

TEST_F(EncryptionTaskTest, WithoutALocatorItReportsOnceAndGoesOn) {
    // The same converter serves both calls, so the single report counted at the end covers reading
    // and applying together.
    Converter converter(nullptr);
    auto store = StoreFor<Converter>();
    const Settings s = converter.GetSettings(*store);
    EXPECT_TRUE(s.fileEncryption.isInstalled);
    converter.ApplySettings(s, *store);
    EXPECT_EQ(ReportsOf("m_serviceLocator"), 1u);
}

TEST_F(EncryptionTaskTest, DeclaresItsOwnProfileThenThoseOfTheTwoParts) {
    const auto profiles = Converter::GetDependentProfiles();
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(Name(profiles[0]), "Encryption");
    EXPECT_TRUE(profiles[0].required);
    EXPECT_EQ(Name(profiles[1]), "FileEncryption");
    EXPECT_EQ(Name(profiles[2]), "DiskEncryption");
    EXPECT_FALSE(profiles[2].required);
}

}  // namespace
}  // namespace encryption_test
