// File encryption over the "FileEncryption" profile: the fixed-drive rule lists, categories,
// application rules, removable rules, password sets and texts in both directions.
#include <gtest/gtest.h>

#include "converters/control/file_encryption_settings_converter.h"
#include "encryption_fixture.h"
#include "schema/gen/schema/encryption.h"

namespace encryption_test {
namespace {

using Converter = pex::FileEncryptionSettingsConverter;
using Settings = pex::FileEncryption::Settings;
namespace fe = pex::FileEncryption;

// Puts one filled file encryption record behind the "FileEncryption" profile for each test. Most
// of the work lies in the rule lists: the product keeps one list of entries with a kind number,
// the compatible side keeps separate lists per kind. Tests move data between the two forms and
// check order, flags and what a failed apply leaves behind.
class FileEncryptionTest : public EncryptionTest {
protected:
    FileEncryptionTest() {
        cFileEncryptionSettings s;
        FillFileEncryptionSettings(s);
        AddScanProfile("FileEncryption", "fle", s.object());
    }
    // Gives the record as the profile holds it now, without a check for a missing one, so tests
    // that reset the settings must not call it.
    cFileEncryptionSettings& Stored() { return *SettingsOf<cFileEncryptionSettings>("FileEncryption"); }
    // Kind and text of each entry of a stored rule list.
    static std::vector<std::pair<std::uint32_t, std::string>> Entries(const cVector<cFileEncryptionRule>& list) {
        // Pairs keep the list order, so one comparison covers count, order, kind and text.
        // Category and folder numbers are left out and have to be checked separately.
        std::vector<std::pair<std::uint32_t, std::string>> out;
        for (const cFileEncryptionRule& r : list) out.emplace_back(r.m_nKind, Text(r.m_strValue));
        return out;
    }
};

TEST_F(FileEncryptionTest, ReadsEveryFieldWithTheFlagsOfItsProductField) {
    const Settings s = Read<Converter>();
    const auto& fixed = s.fixedDriveSettings;
    EXPECT_EQ(U(fixed.encryptionMode), 2u);
    const auto& rules = fixed.encryptionRules;
    EXPECT_EQ(Utf8s(rules.customFolders.value), (std::vector<std::string>{"C:\\Secret"}));
    // Both kind-2 entries, split at ';' and ',' with the empty part kept; kind 9 is ignored.
    EXPECT_EQ(Utf8s(rules.fileExtensions.value), (std::vector<std::string>{"doc", "", "pdf", "a", "b", "c"}));
    // The category id is taken as it is, but well-known folders are numbered one lower on the
    // compatible side: stored 7 reads as 6.
    EXPECT_EQ(Numbers(rules.fileExtensionCategories.value), (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(Numbers(rules.predefinedFolders.value), (std::vector<std::uint32_t>{6}));
    // Four compatible lists are split out of one stored list, so they can only report that list's
    // flags.
    for (const FieldFlags f : {FlagsOf(rules.customFolders), FlagsOf(rules.fileExtensions),
                               FlagsOf(rules.fileExtensionCategories), FlagsOf(rules.predefinedFolders)})
        EXPECT_EQ(f, kLocked);
    // Exclusions are a stored list of their own, with flags independent of the encryption rules.
    EXPECT_EQ(Utf8s(fixed.exclusionRules.customFolders.value), (std::vector<std::string>{"C:\\Public"}));
    EXPECT_EQ(FlagsOf(fixed.exclusionRules.customFolders), kNone);

    ASSERT_EQ(fixed.fileExtensionCategories.value.size(), 1u);
    EXPECT_EQ(FlagsOf(fixed.fileExtensionCategories), kMandatory);
    EXPECT_EQ(fixed.fileExtensionCategories.value[0].id, 7u);
    EXPECT_EQ(Utf8(fixed.fileExtensionCategories.value[0].name), "Office");
    EXPECT_EQ(Utf8s(fixed.fileExtensionCategories.value[0].extensions), (std::vector<std::string>{"docx", "xlsx"}));
    ASSERT_EQ(fixed.applicationRules.value.size(), 1u);
    EXPECT_EQ(fixed.applicationRules.value[0].type, 2u);
    EXPECT_EQ(Utf8(fixed.applicationRules.value[0].description), "editors");
    EXPECT_EQ(Utf8s(fixed.applicationRules.value[0].applications), (std::vector<std::string>{"a.exe", "b.exe"}));

    const auto& removable = s.removableDriveSettings;
    // 3 is a valid mode for removable drives, although the same number is refused for fixed
    // drives.
    EXPECT_EQ(U(removable.defaultEncryptionMode), 3u);
    EXPECT_TRUE(removable.defaultPortableMode.value);
    ASSERT_EQ(removable.encryptionRules.value.size(), 1u);
    const fe::RemovableEncryptionRule& rule = removable.encryptionRules.value[0];
    EXPECT_EQ(rule.encryptionMode, 2u);
    EXPECT_EQ(Utf8(rule.deviceName), "Stick");
    EXPECT_EQ(Utf8(rule.deviceId), "USB\\VID_1");
    EXPECT_EQ(rule.deviceIdType, 1u);
    // A rule's portable mode is on for exactly 1, unlike the plain switches in this record, where
    // values such as 3 and 5 read as true.
    EXPECT_FALSE(rule.usePortableMode);  // 2 is not 1

    const auto& portable = removable.portableModePasswordSettings;
    EXPECT_EQ(portable.minLength.value, 12u);
    EXPECT_TRUE(portable.checkComplexity.value);
    EXPECT_TRUE(portable.forceUseDigits.value);  // 3
    EXPECT_FALSE(portable.forceUseCapitals.value);
    EXPECT_EQ(portable.daysToChangeAfter.value, 30u);
    // Each password set is embedded as a unit with one pair of flags, so its fields agree here
    // while the other set reads kNone.
    for (const FieldFlags f : {FlagsOf(portable.minLength), FlagsOf(portable.forceUseSymbols),
                               FlagsOf(portable.daysToChangeAfter)})
        EXPECT_EQ(f, kBoth);
    EXPECT_EQ(s.sfxPasswordSettings.minLength.value, 8u);
    EXPECT_TRUE(s.sfxPasswordSettings.forceUseSymbols.value);
    EXPECT_TRUE(s.sfxPasswordSettings.forceChangeAfter.value);
    EXPECT_EQ(FlagsOf(s.sfxPasswordSettings.minLength), kNone);

    EXPECT_TRUE(s.secureWipeOriginals.value);  // 5
    EXPECT_EQ(Utf8(s.complaintBodyTemplate.value), "body");
    EXPECT_EQ(Utf8(s.adminMessageTemplate.value), "admin");
    EXPECT_EQ(Utf8(s.complaintRecipient.value), "sec@example.org");
    EXPECT_EQ(Utf8(s.complaintSubject.value), "subject");
    EXPECT_EQ(FlagsOf(s.complaintSubject), kLocked);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(FileEncryptionTest, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

TEST_F(FileEncryptionTest, WritesTheRuleListByKindOneEntryPerExtension) {
    Settings s = Read<Converter>();
    auto& rules = s.fixedDriveSettings.encryptionRules;
    // The lists are filled in reverse order of their kinds, so the stored order 1, 2, 3, 4 must
    // come from the converter and not from the order of assignment.
    rules.predefinedFolders = {List({fe::WellKnownFolder{6}, fe::WellKnownFolder{0}}), false, false};
    // Category 7 is defined in the settings and 99 is not. Both are written, but only 7 has a name
    // to put in the entry's text; 99 gets an empty text and keeps its id.
    rules.fileExtensionCategories = {List<std::uint32_t>({7, 99}), false, false};
    rules.fileExtensions = {Texts({"doc", "pdf"}), false, false};
    // Of the four lists, customFolders alone is mandatory. The stored list has room for one pair
    // of flags and takes it from here, so flags on the other three would be lost.
    rules.customFolders = {Texts({"D:\\One", "D:\\Two"}), true, false};
    Apply<Converter>(s);
    const cVector<cFileEncryptionRule>& stored = Stored().m_vecEncryptionRules;
    EXPECT_EQ(Entries(stored), (std::vector<std::pair<std::uint32_t, std::string>>{{1, "D:\\One"},
                                                                                  {1, "D:\\Two"},
                                                                                  {2, "doc"},
                                                                                  {2, "pdf"},
                                                                                  {3, "Office"},
                                                                                  {3, ""},
                                                                                  {4, ""},
                                                                                  {4, ""}}));
    // Entries 4 and 5 are the categories, 6 and 7 the well-known folders. Folder 6 is stored as 7
    // and folder 0 as 1, so a stored folder number of 0 means that the entry names none.
    EXPECT_EQ(stored[4].m_nCategoryId, 7u);
    EXPECT_EQ(stored[5].m_nCategoryId, 99u);
    EXPECT_EQ(stored[6].m_nFolder, 7u);
    EXPECT_EQ(stored[7].m_nFolder, 1u);
    // Numbers that a kind does not use are written as 0; adding them up checks four fields in one
    // line.
    EXPECT_EQ(stored[0].m_nFolder + stored[0].m_nCategoryId + stored[2].m_nFolder + stored[4].m_nFolder, 0u);
    EXPECT_EQ(FlagsOf(Stored(), Stored().m_vecEncryptionRules), kMandatory);  // customFolders' flags
    const auto back = Read<Converter>().fixedDriveSettings.encryptionRules;
    // The undefined category 99 survives the way back, since reading goes by the id and not by the
    // name.
    EXPECT_EQ(Numbers(back.fileExtensionCategories.value), (std::vector<std::uint32_t>{7, 99}));
    EXPECT_EQ(Numbers(back.predefinedFolders.value), (std::vector<std::uint32_t>{6, 0}));
}

// Kind-2 texts as the product may hold them; the compatible lists then round-trip exactly.
TEST_F(FileEncryptionTest, ExtensionTextsReadAsPartsAndRoundTrip) {
    const struct {
        const char* text;
        // An empty text reads as one empty extension and not as an empty list, and a leading space
        // is kept. Trimming or dropping empty parts would change the list on the next round trip.
        std::vector<std::string> parts;
    } cases[] = {
        {"doc;;pdf", {"doc", "", "pdf"}},
        {"", {""}},
        {" docx", {" docx"}},
        {"a;b,c", {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Leaves a single entry in the list, so the parts read back can come only from the text of
        // this case.
        Stored().m_vecExclusionRules.clear();
        ASSERT_EQ(Stored().m_vecExclusionRules.push_back(MakeRule(2, c.text)), 0u);
        const Settings first = Read<Converter>();
        EXPECT_EQ(Utf8s(first.fixedDriveSettings.exclusionRules.fileExtensions.value), c.parts);
        Apply<Converter>(first);
        // Unchanged, the stored entry stays one entry with its text as it was.
        ASSERT_EQ(Stored().m_vecExclusionRules.size(), 1u);
        EXPECT_EQ(Text(Stored().m_vecExclusionRules[0].m_strValue), c.text);
        EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
        // Changed, the list is rebuilt with one entry per extension.
        Settings changed = first;
        // One more extension makes the lists differ from what the store reads as, which forces a
        // rebuild. For "a;b,c" the single entry becomes a, b, c and txt, 3 + 1 = 4 entries.
        changed.fixedDriveSettings.exclusionRules.fileExtensions.value.push_back(Texts({"txt"})[0]);
        Apply<Converter>(changed);
        EXPECT_EQ(Stored().m_vecExclusionRules.size(), c.parts.size() + 1);
    }
}

// An unchanged apply keeps the stored rule entries (numbers a kind does not use, kinds the read
// skips); a list that reads otherwise is rebuilt.
TEST_F(FileEncryptionTest, AnUnchangedRuleListKeepsItsStoredEntries) {
    // This reference is used across both applies, so the test relies on the list being changed in
    // place within the same stored record.
    cVector<cFileEncryptionRule>& rules = Stored().m_vecEncryptionRules;
    rules.clear();
    cFileEncryptionRule folder = MakeRule(1, "C:\\Finance");
    // A folder entry has no use for a category id. A rebuild would write 0 here, so the 5 still
    // found after the apply shows that the entry was not rewritten.
    folder.m_nCategoryId = 5;
    ASSERT_EQ(rules.push_back(folder), 0u);
    ASSERT_EQ(rules.push_back(MakeRule(2, "docx;xlsx")), 0u);
    // Kind 9 appears in none of the compatible lists, so it can survive only while the stored
    // entries are left alone.
    ASSERT_EQ(rules.push_back(MakeRule(9, "skipped")), 0u);
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    ASSERT_EQ(Entries(rules), (std::vector<std::pair<std::uint32_t, std::string>>{
                                  {1, "C:\\Finance"}, {2, "docx;xlsx"}, {9, "skipped"}}));
    EXPECT_EQ(rules[0].m_nCategoryId, 5u);

    Settings added = first;
    added.fixedDriveSettings.encryptionRules.fileExtensionCategories.value.push_back(7);
    Apply<Converter>(added);
    // The rebuilt list has the folder, docx, xlsx and the new category: 1 + 2 + 1 = 4. The kind-9
    // entry is gone, because the compatible lists carry nothing to rebuild it from.
    EXPECT_EQ(rules.size(), 4u);
}

TEST_F(FileEncryptionTest, JoinedListsRoundTripEmptyAndWithEmptyElements) {
    Settings s = Read<Converter>();
    auto& categories = s.fixedDriveSettings.fileExtensionCategories.value;
    // A joined list that is empty is stored as an empty text and reads back as an empty list. This
    // differs from an extension rule, where an empty text is one empty extension.
    categories[0].extensions = Texts({});
    fe::FileExtensionCategory second{};
    second.id = 8;
    // The empty middle element has to show as two separators in a row, "doc;;pdf", or the reader
    // would return two elements instead of three.
    second.extensions = Texts({"doc", "", "pdf"});
    categories.push_back(second);
    s.fixedDriveSettings.applicationRules.value[0].applications = Texts({});
    Apply<Converter>(s);
    EXPECT_EQ(Text(Stored().m_vecCategories[0].m_strExtensions), "");
    EXPECT_EQ(Text(Stored().m_vecCategories[1].m_strExtensions), "doc;;pdf");
    EXPECT_EQ(Text(Stored().m_vecApplicationRules[0].m_strApplications), "");
    const Settings back = Read<Converter>();
    EXPECT_TRUE(back.fixedDriveSettings.fileExtensionCategories.value[0].extensions.empty());
    EXPECT_TRUE(back.fixedDriveSettings.applicationRules.value[0].applications.empty());
    EXPECT_EQ(Json<Converter>(s), Json<Converter>(back));

    s.fixedDriveSettings.applicationRules.value[0].applications = Texts({"a.exe", "b.exe"});
    Apply<Converter>(s);
    EXPECT_EQ(Text(Stored().m_vecApplicationRules[0].m_strApplications), "a.exe;b.exe");
}

// An element holding a separator would read back as several: refused, nothing saved.
TEST_F(FileEncryptionTest, AnElementHoldingASeparatorIsRefusedAndTheStoreKept) {
    // The return type auto& is needed: a plain deduced type would return a copy, and the element
    // would be added to that instead of the settings.
    const auto extensions = [](Settings& s) -> auto& { return s.fixedDriveSettings.encryptionRules.fileExtensions.value; };
    const auto applications = [](Settings& s) -> auto& { return s.fixedDriveSettings.applicationRules.value[0].applications; };
    const auto categories = [](Settings& s) -> auto& {
        return s.fixedDriveSettings.fileExtensionCategories.value[0].extensions;
    };
    // Joined texts are written with ';' alone, yet ',' is refused as well, because the reader
    // splits extension texts at both.
    for (const char* element : {"doc,pdf", "doc;pdf"}) {
        SCOPED_TRACE(element);
        for (int target = 0; target < 3; ++target) {
            // Starts from a fresh read on each pass, so the bad element of one list cannot be the
            // reason why the next one fails. Two elements and three lists give six refused
            // applies.
            Settings s = Read<Converter>();
            // Changes a field that has nothing wrong with it. If "body" is still stored after the
            // failure, the bad list stopped the whole apply and not just its own part.
            s.complaintBodyTemplate.value = Text16("changed");
            auto& list = target == 0 ? extensions(s) : target == 1 ? applications(s) : categories(s);
            list.push_back(Text16(element));
            EXPECT_TRUE(ApplyFails<Converter>(s));
            EXPECT_EQ(Text(Stored().m_strComplaintBody), "body");
        }
    }
    EXPECT_TRUE(TraceMentions("holds a list separator"));
}

TEST_F(FileEncryptionTest, WellKnownFoldersAndDeviceIdTypesOutsideTheirTablesFail) {
    // 0 and 8 lie just outside the stored folder numbers 1 to 7, which match 0 to 6 on the
    // compatible side.
    for (const std::uint32_t folder : {0u, 8u}) {
        SCOPED_TRACE(folder);
        Stored().m_vecExclusionRules.clear();
        ASSERT_EQ(Stored().m_vecExclusionRules.push_back(MakeRule(4, "", folder)), 0u);
        EXPECT_TRUE(FailsCheck([&] { Read<Converter>(); }));
    }
    // Removes the bad folder first, so that the next failure can come only from the device id
    // type.
    Stored().m_vecExclusionRules.clear();
    Stored().m_vecRemovableRules[0].m_nDeviceIdType = 0;
    EXPECT_TRUE(FailsCheck([&] { Read<Converter>(); }));
    Stored().m_vecRemovableRules[0].m_nDeviceIdType = 1;

    Settings s = Read<Converter>();
    // 7 is the first compatible folder past the end; shifted by one it would be the 8 refused
    // above.
    s.fixedDriveSettings.exclusionRules.predefinedFolders.value = List({fe::WellKnownFolder{7}});
    EXPECT_TRUE(ApplyFails<Converter>(s));
    s.fixedDriveSettings.exclusionRules.predefinedFolders.value.clear();
    // Compatible 0 is a valid device id type and is stored as 1, while a stored 0 is refused on
    // reading. The zero therefore means different things on the two sides.
    s.removableDriveSettings.encryptionRules.value[0].deviceIdType = 0;
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_vecRemovableRules[0].m_nDeviceIdType, 1u);
}

TEST_F(FileEncryptionTest, ModesFollowTheirTables) {
    // The same number 3 is tried in both mode fields: the fixed drives refuse it and the removable
    // ones accept it. The fixed mode is set back to 1 in between, or the second read would still
    // fail.
    Stored().m_nFixedEncryptionMode = 3;
    EXPECT_TRUE(FailsCheck([&] { Read<Converter>(); }));
    Stored().m_nFixedEncryptionMode = 1;
    Stored().m_nRemovableEncryptionMode = 3;
    EXPECT_EQ(U(Read<Converter>().removableDriveSettings.defaultEncryptionMode), 3u);
    // Application rule types stop before 3, so an unknown type fails the whole read and is not
    // skipped as an unknown rule kind would be.
    Stored().m_vecApplicationRules[0].m_nType = 3;
    EXPECT_TRUE(FailsCheck([&] { Read<Converter>(); }));
}

TEST_F(FileEncryptionTest, ALockedMinimumLengthLocksEveryFieldOfThePasswordSet) {
    Settings s = Read<Converter>();
    auto& sfx = s.sfxPasswordSettings;
    // The minimum length is locked and the other two are mandatory. The set has one pair of flags
    // and takes the first field's, so the mandatory flags vanish while the values 4, 1 and 9 are
    // all written.
    sfx.minLength = {4, false, true};
    sfx.checkComplexity = {true, true, false};
    sfx.daysToChangeAfter = {9, true, false};
    Apply<Converter>(s);
    const cEncryptionPasswordSettings& p = Stored().m_sfxPassword;
    EXPECT_EQ(FlagsOf(Stored(), p), kLocked);  // the embedded set is one leaf of the record
    EXPECT_EQ(p.m_nMinLength, 4u);
    EXPECT_EQ(p.m_bCheckComplexity, 1u);
    EXPECT_EQ(p.m_nDaysToChange, 9u);
    const auto back = Read<Converter>().sfxPasswordSettings;
    // Fields that the test did not touch report the lock too, since they are read from the same
    // embedded set.
    for (const FieldFlags f : {FlagsOf(back.minLength), FlagsOf(back.checkComplexity), FlagsOf(back.forceUseCapitals),
                               FlagsOf(back.forceUseDigits), FlagsOf(back.forceUseSymbols), FlagsOf(back.preventPrevious),
                               FlagsOf(back.forceChangeAfter), FlagsOf(back.daysToChangeAfter)})
        EXPECT_EQ(f, kLocked);
    // The other set keeps its own bits.
    EXPECT_EQ(FlagsOf(Stored(), Stored().m_portablePassword), kBoth);
}

TEST_F(FileEncryptionTest, RemovableRulesAndSwitchesAreWrittenAsTheProductKeepsThem) {
    Settings s = Read<Converter>();
    // The rule was stored with 2 in this field, which reads as false, so the 1 found afterwards
    // comes from this assignment.
    s.removableDriveSettings.encryptionRules.value[0].usePortableMode = true;
    s.removableDriveSettings.defaultPortableMode = {true, false, false};
    s.secureWipeOriginals = {true, true, true};
    Apply<Converter>(s);
    const cRemovableEncryptionRule& rule = Stored().m_vecRemovableRules[0];
    EXPECT_EQ(rule.m_nValue56, 1u);
    EXPECT_EQ(rule.m_bUsePortableMode, 1u);
    // The device id type was read as 1 and is written one higher, as 2.
    EXPECT_EQ(rule.m_nDeviceIdType, 2u);
    EXPECT_EQ(Stored().m_bSecureWipe, 1u);
    // The switch is a field of the main record with flags of its own, so mandatory and locked are
    // both kept and do not spread to its neighbours.
    EXPECT_EQ(FlagsOf(Stored(), Stored().m_bSecureWipe), kBoth);
    EXPECT_EQ(Stored().m_bRemovablePortableMode, 1u);
}

TEST_F(FileEncryptionTest, ApplyingEmptyListsReplacesEveryOldEntry) {
    Settings s{};
    // Sets a flag on a list with no entries, to show that flags are written with the stored list
    // and do not depend on it having content.
    s.fixedDriveSettings.encryptionRules.customFolders.locked = true;
    Apply<Converter>(s);
    const cFileEncryptionSettings& r = Stored();
    // Sizes cannot be negative, so a sum of 0 means that all five lists are empty, including those
    // whose flags were left alone.
    EXPECT_EQ(r.m_vecEncryptionRules.size() + r.m_vecExclusionRules.size() + r.m_vecCategories.size() +
                  r.m_vecApplicationRules.size() + r.m_vecRemovableRules.size(),
              0u);
    const Settings back = Read<Converter>();
    EXPECT_TRUE(back.fixedDriveSettings.encryptionRules.fileExtensions.value.empty());
    // The lock was set on customFolders and comes back on fileExtensions, because both are read
    // from the same stored list. The application rules are a separate list and stay kNone.
    EXPECT_EQ(FlagsOf(back.fixedDriveSettings.encryptionRules.fileExtensions), kLocked);
    EXPECT_EQ(FlagsOf(back.fixedDriveSettings.applicationRules), kNone);
}

TEST_F(FileEncryptionTest, AMissingOrForeignRecordFailsBeforeAnythingIsConverted) {
    // Takes away the record but leaves the profile, so the lookup finds the profile and the
    // failure comes from the check of its settings.
    DataOf("FileEncryption").m_settings.reset();
    const auto read = threat_test::CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_EQ(read.file, "file_encryption_settings_converter");
    EXPECT_EQ(read.message, "");
    auto store = StoreFor<Converter>();
    // Empty settings hold nothing that could fail in conversion, so the missing record is what
    // stops this apply.
    const auto apply = threat_test::CheckFailureOf([&] { Converter::ApplySettings(Settings{}, *store); });
    EXPECT_TRUE(apply.thrown);
    // Reading and applying have separate checks. That is also why two reports are expected: each
    // place files its own.
    EXPECT_NE(apply.line, read.line);
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

TEST_F(FileEncryptionTest, DeclaresItsOneProfileWithFlagZero) {
    const auto profiles = Converter::GetDependentProfiles();
    ASSERT_EQ(profiles.size(), 1u);
    // The strings are built from pointer and length, which does not depend on a terminating zero
    // after the name.
    EXPECT_EQ(std::string(profiles[0].name.data(), profiles[0].name.size()), "FileEncryption");
    EXPECT_EQ(std::string(profiles[0].type.data(), profiles[0].type.size()), "fle");
    EXPECT_FALSE(profiles[0].required);
}

}  // namespace
}  // namespace encryption_test
