// The disk accounts tasks over "DiskAccounts" and "DiskGroupAccounts": account commands in both
// directions, with no plain password written to the product or shown in a trace.
#include <gtest/gtest.h>

#include "converters/control/fde_group_accounts_task_settings_converter.h"
#include "converters/control/fde_local_accounts_task_settings_converter.h"
#include "converters/control/encryption_rules.h"
#include "encryption_fixture.h"
#include "meta/meta_info.h"
#include "schema/gen/schema/encryption.h"

namespace encryption_test {
namespace {

using Settings = pex::FdeAccountsTask::Settings;
namespace fa = pex::FdeAccountsTask;
// Offset between the two time scales: product = (compatible + kShift) * 10. It is written out here
// and not taken from the converter, so a wrong constant there cannot cancel out. The largest
// product time used below, 2 * kShift * 10, still fits in 64 bits.
constexpr std::uint64_t kShift = 504911232000000000ull;

// Both overloads turn a byte container into a plain vector, so blobs and product vectors compare
// with the same expected bytes. An empty blob gives an empty vector.
std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return {b.data(), b.data() + b.size()}; }
std::vector<std::uint8_t> Bytes(const cVector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Each test runs for both converters.
template <class X>
class FdeAccountsTest : public EncryptionTest {
protected:
    // Selects the record, profile name and profile type at compile time. A converter other than
    // the group one takes the local branch, so a third entry in the type list would need its own
    // case here.
    static constexpr bool kGroup = std::is_same_v<X, pex::FdeGroupAccountsTaskSettingsConverter>;
    using Record = std::conditional_t<kGroup, cFdeGroupAccountsTaskSettings, cFdeAccountsTaskSettings>;
    static constexpr const char* kProfile = kGroup ? "DiskGroupAccounts" : "DiskAccounts";

    // The record is filled by the same helper for both kinds, which lets one set of expected
    // values serve both converters.
    FdeAccountsTest() {
        Record task;
        FillAccountsTask(task);
        AddScanProfile(kProfile, kGroup ? "fde_group_accounts" : "fde_accounts", task.object());
    }
    Record& Stored() { return *SettingsOf<Record>(kProfile); }
};

using Converters = testing::Types<pex::FdeLocalAccountsTaskSettingsConverter, pex::FdeGroupAccountsTaskSettingsConverter>;
// Registers each typed test below once per converter, so a failure in only one of the two points
// at what differs between them.
TYPED_TEST_SUITE(FdeAccountsTest, Converters);

TYPED_TEST(FdeAccountsTest, ReadsEveryFieldOfACommand) {
    // The base class depends on TypeParam, so inherited members are found only through this->, and
    // a member template called with explicit arguments also needs the template keyword.
    const Settings s = this->template Read<TypeParam>();
    EXPECT_EQ(FlagsOf(s.accountCommands), kMandatory);
    ASSERT_EQ(s.accountCommands.value.size(), 1u);
    const fa::AccountCommand& c = s.accountCommands.value[0];
    EXPECT_EQ(c.operation, 1u);
    // Replace bits 0x21: the name and the logon by password.
    EXPECT_TRUE(c.replaceOptions.replaceName);
    EXPECT_TRUE(c.replaceOptions.replaceLoginByPasswordAllowed);
    for (const bool other : {bool(c.replaceOptions.replacePassword), bool(c.replaceOptions.replaceShouldChangePassword),
                             bool(c.replaceOptions.replaceLoginByCertificateAllowed),
                             bool(c.replaceOptions.replaceCertificate), bool(c.replaceOptions.replaceDescription),
                             bool(c.replaceOptions.replaceAccountDisabled)})
        EXPECT_FALSE(other);
    EXPECT_TRUE(c.replaceExistingAccount);
    const fa::FdeAccount& a = c.account;
    EXPECT_EQ(Utf8(a.winLogonName), "CORP\\jdoe");
    EXPECT_EQ(Bytes(a.encryptedPassword), std::vector<std::uint8_t>(std::begin(kEncryptedPassword), std::end(kEncryptedPassword)));
    EXPECT_EQ(Utf8(a.credentials.login), "jdoe");
    // Only the encrypted form comes from the product; the plain password stays empty on reading,
    // even though the account has one.
    EXPECT_TRUE(a.credentials.password.empty());
    EXPECT_EQ(Bytes(a.credentials.sid).size(), 12u);
    EXPECT_EQ(Bytes(a.credentials.certificate), (std::vector<std::uint8_t>{0x30, 0x82}));
    EXPECT_TRUE(a.policy.accountDisabled);
    EXPECT_FALSE(a.policy.loginByPasswordAllowed);
    EXPECT_TRUE(a.policy.loginByCertificateAllowed);
    EXPECT_FALSE(a.policy.shouldChangePassword);
    EXPECT_EQ(Utf8(a.description), "operator");
    // 0 and all ones are passed through unshifted, so both survive as special values instead of
    // becoming ordinary times.
    EXPECT_EQ(a.createdTime.value(), 0u);
    EXPECT_EQ(a.passwordChangedTime.value(), ~std::uint64_t{0});
    EXPECT_EQ(a.passwordType, 2u);
}

TYPED_TEST(FdeAccountsTest, ReadApplyReadGivesTheSameStructure) {
    const Settings first = this->template Read<TypeParam>();
    this->template Apply<TypeParam>(first);
    EXPECT_EQ(this->template Json<TypeParam>(first), this->template Json<TypeParam>(this->template Read<TypeParam>()));
}

TYPED_TEST(FdeAccountsTest, TimesConvertWithZeroAndAllOnesKept) {
    const struct {
        std::uint64_t compatible;
        // Compatible 1 becomes (1 + kShift) * 10. By the same sum 0 would become kShift * 10, so
        // the first two cases fail if the exceptions are lost.
        std::uint64_t product;
    } cases[] = {{0, 0}, {~std::uint64_t{0}, ~std::uint64_t{0}}, {1, (1 + kShift) * 10}, {kShift, 2 * kShift * 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compatible);
        Settings s = this->template Read<TypeParam>();
        // The time goes through a full apply and read, so both directions are tried within the
        // record and not just in the helper functions.
        s.accountCommands.value[0].account.createdTime = zul::datetime_t::FromValue(c.compatible);
        this->template Apply<TypeParam>(s);
        EXPECT_EQ(this->Stored().m_vecCommands[0].m_account.m_tCreated, c.product);
        EXPECT_EQ(this->template Read<TypeParam>().accountCommands.value[0].account.createdTime.value(), c.compatible);
    }
}

TYPED_TEST(FdeAccountsTest, WritesACommandFromScratchWithoutThePlainPassword) {
    Settings s = this->template Read<TypeParam>();
    fa::AccountCommand& c = s.accountCommands.value[0];
    c.operation = 2;
    c.account.credentials.password = Text16("Pl41n-S3cret");
    c.account.policy.loginByPasswordAllowed = true;
    c.account.policy.shouldChangePassword = true;
    // The options read as 0x21 are cleared before two others are set. The stored 0x12 then proves
    // that the bits are built anew and not added to the old ones.
    c.replaceOptions = {};
    c.replaceOptions.replacePassword = true;
    c.replaceOptions.replaceAccountDisabled = true;
    c.replaceExistingAccount = false;
    s.accountCommands.locked = true;
    this->template Apply<TypeParam>(s);
    const cFdeAccountCommand& stored = this->Stored().m_vecCommands[0];
    // Operations are numbered one higher in the product: compatible 2 is stored as 3.
    EXPECT_EQ(stored.m_nOperation, 3u);
    EXPECT_EQ(stored.m_nReplace, 0x12u);
    EXPECT_EQ(stored.m_bReplaceExisting, 0u);
    EXPECT_EQ(stored.m_account.m_policy.m_bLogonByPassword, 1u);
    EXPECT_EQ(stored.m_account.m_policy.m_bMustChangePassword, 1u);
    // A plain password in the settings must not disturb the encrypted one, which is still written
    // byte for byte.
    EXPECT_EQ(Bytes(stored.m_account.m_vecEncryptedPassword),
              std::vector<std::uint8_t>(std::begin(kEncryptedPassword), std::end(kEncryptedPassword)));
    EXPECT_EQ(FlagsOf(this->Stored(), this->Stored().m_vecCommands), kBoth);  // mandatory as read, locked now

    // Nothing of the record holds the plain text; reading it back leaves the password empty.
    const auto* first = reinterpret_cast<const std::uint8_t*>(&stored);
    const std::u16string plain = u"Pl41n-S3cret";
    // The text is searched for as raw bytes: 12 characters of two bytes give a needle of 24.
    // std::search returns the end of the range when nothing matches, so equality with the end is
    // the pass.
    const auto* needle = reinterpret_cast<const std::uint8_t*>(plain.data());
    EXPECT_EQ(std::search(first, first + sizeof stored, needle, needle + plain.size() * 2), first + sizeof stored);
    const Settings back = this->template Read<TypeParam>();
    EXPECT_TRUE(back.accountCommands.value[0].account.credentials.password.empty());
    EXPECT_EQ(Bytes(back.accountCommands.value[0].account.encryptedPassword),
              std::vector<std::uint8_t>(std::begin(kEncryptedPassword), std::end(kEncryptedPassword)));
}

TYPED_TEST(FdeAccountsTest, TheDumpHidesTheAccountsAndNoTraceShowsAPassword) {
    Settings s = this->template Read<TypeParam>();
    s.accountCommands.value[0].account.credentials.password = Text16("Pl41n-S3cret");
    s.accountCommands.value[0].operation = 7;  // fails: the failure is traced
    EXPECT_TRUE(this->template ApplyFails<TypeParam>(s));
    // The object is created from the converter's settings id, and the downcast after it relies on
    // that id belonging to Settings. It is then overwritten with the structure that holds the
    // plain password, so the dump has something to hide.
    const zul::anydescrptr_t object =
        compatibility_layer::CreateSettingsObject(this->locator.get(), pex::ConverterTraits<TypeParam>::SettingsId);
    *static_cast<Settings*>(object.get()) = s;
    const zul::string8_t dump = meta::helpers::SerializeSettingsForTrace(this->locator.get(), object);
    // The whole dump is one fixed text, so account names and descriptions are kept out as well as
    // passwords.
    EXPECT_EQ(std::string(dump.data(), dump.size()), "<sensitive data was hidden>");
    // Looks for the first part of the password in the recorded lines, including those of the
    // failed apply above.
    for (const auto& line : this->tracer->Lines()) EXPECT_EQ(line.text.find("Pl41n"), std::string::npos) << line.text;
}

TYPED_TEST(FdeAccountsTest, ValuesOutsideTheirTablesFailAndLeaveTheListAsItWas) {
    this->Stored().m_vecCommands[0].m_nOperation = 0;
    EXPECT_TRUE(this->FailsCheck([&] { this->template Read<TypeParam>(); }));
    this->Stored().m_vecCommands[0].m_nOperation = 1;
    this->Stored().m_vecCommands[0].m_account.m_nPasswordType = 3;
    EXPECT_TRUE(this->FailsCheck([&] { this->template Read<TypeParam>(); }));
    this->Stored().m_vecCommands[0].m_account.m_nPasswordType = 0;

    Settings s = this->template Read<TypeParam>();
    // The first command is good and the second bad, so the apply fails after converting one entry.
    // The product list must still hold its single old command and not a half-written new list.
    s.accountCommands.value.push_back(s.accountCommands.value[0]);
    s.accountCommands.value[1].account.passwordType = 3;
    auto store = this->template StoreFor<TypeParam>();
    EXPECT_THROW(TypeParam::ApplySettings(s, *store), zul::CheckFailedException);
    EXPECT_EQ(this->Stored().m_vecCommands.size(), 1u);
}

TYPED_TEST(FdeAccountsTest, AnEmptyListEmptiesTheProductList) {
    // A value-initialised structure has an empty list with both flags off, so the mandatory flag
    // that the stored list had before is cleared too.
    Settings s{};
    this->template Apply<TypeParam>(s);
    EXPECT_EQ(this->Stored().m_vecCommands.size(), 0u);
    EXPECT_EQ(FlagsOf(this->Stored(), this->Stored().m_vecCommands), kNone);
}

// Both converters check their record at one reading place and one applying place.
class FdeAccountsPlaces : public EncryptionTest {};

TEST_F(FdeAccountsPlaces, BothConvertersFailAtTheSamePlaceForARecordOfTheOtherKind) {
    cFdeAccountsTaskSettings local;
    cFdeGroupAccountsTaskSettings group;
    // The records are swapped: each profile exists but holds the other kind, so a check for mere
    // presence would let both through.
    AddScanProfile("DiskAccounts", "fde_accounts", group.object());
    AddScanProfile("DiskGroupAccounts", "fde_group_accounts", local.object());
    const auto a = threat_test::CheckFailureOf([&] { Read<pex::FdeLocalAccountsTaskSettingsConverter>(); });
    const auto b = threat_test::CheckFailureOf([&] { Read<pex::FdeGroupAccountsTaskSettingsConverter>(); });
    EXPECT_TRUE(a.thrown);
    EXPECT_EQ(a.file, "fde_accounts_task_settings_converter");
    EXPECT_EQ(a.file, b.file);
    // Equal file and line mean that both converters reach the same shared check. Two failures
    // there give a single report, because reports are limited by place.
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);  // one gate for the reading checks
}

TEST(FdeAccountsTimes, ZeroAndAllOnesStayAndOthersShift) {
    namespace enc = pex::encryption;
    EXPECT_EQ(enc::ProductTimeToCompatible(0), 0u);
    EXPECT_EQ(enc::CompatibleTimeToProduct(~std::uint64_t{0}), ~std::uint64_t{0});
    EXPECT_EQ(enc::CompatibleTimeToProduct(1), (1 + kShift) * 10);
    // Going back divides by 10 and then takes the offset away: (1 + kShift) * 10 becomes 1 +
    // kShift and then 1.
    EXPECT_EQ(enc::ProductTimeToCompatible((1 + kShift) * 10), 1u);
}

}  // namespace
}  // namespace encryption_test
