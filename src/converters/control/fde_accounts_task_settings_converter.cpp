// The disk accounts tasks, both directions.
#include "converters/control/fde_accounts_task_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/control/encryption_rules.h"
#include "product/control/encryption_records.h"
#include "schema/gen/schema/encryption.h"

namespace product::fde_accounts {
// Enumerations without named values but with a fixed 32-bit base: each can hold any word, yet they
// stay distinct types, so a password type cannot be passed where an operation is expected.
enum FDEAccountOperation : std::uint32_t {};
enum FDEAccountPassword : std::uint32_t {};
}  // namespace product::fde_accounts

ZUL_ENUM_TYPE_NAME(product::fde_accounts::FDEAccountOperation, "FDEAccountOperation::Type");
ZUL_ENUM_TYPE_NAME(product::fde_accounts::FDEAccountPassword, "FDEAccountPassword::Type");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FdeAccountsTask::AccountOperation,
                   "pex_settings_compatibility::FdeAccountsTask::AccountOperation");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FdeAccountsTask::PasswordType,
                   "pex_settings_compatibility::FdeAccountsTask::PasswordType");

namespace pex_settings_compatibility::fde_accounts {

namespace {

namespace fa = FdeAccountsTask;
namespace pa = product::fde_accounts;

// Both converters check their record at the same two places.
constexpr char kSourceFile[] = "fde_accounts_task_settings_converter";
constexpr std::int32_t kReadLine = 120;
constexpr std::int32_t kApplyLine = 160;

// The product counts operations from 1 and the compatible side from 0: product 2 reads as 1, and 1
// is written back as 2. Product 0 has no row, so a command that holds it cannot be converted.
constexpr ConversionRule<pa::FDEAccountOperation, fa::AccountOperation> kOperationRules[] = {
    {pa::FDEAccountOperation{1}, fa::AccountOperation{0}},
    {pa::FDEAccountOperation{2}, fa::AccountOperation{1}},
    {pa::FDEAccountOperation{3}, fa::AccountOperation{2}}};
// The numbers are equal on both sides, but going through the table still limits them to 0, 1 and
// 2.
constexpr ConversionRule<pa::FDEAccountPassword, fa::PasswordType> kPasswordTypeRules[] = {
    {pa::FDEAccountPassword{0}, fa::PasswordType{0}},
    {pa::FDEAccountPassword{1}, fa::PasswordType{1}},
    {pa::FDEAccountPassword{2}, fa::PasswordType{2}}};

// The replace switches and the bit of each in cFdeAccountCommand::m_nReplace.
struct ReplaceRow {
    // A pointer to member lets one loop reach a different switch for each row.
    bool_t fa::ReplaceOptions::*option;
    std::uint32_t bit;
};
// Reading and writing walk this same table, so a new switch needs a single row with a bit of its
// own. Name and description together make 0x1 | 0x4 = 0x5.
constexpr ReplaceRow kReplaceRows[] = {
    {&fa::ReplaceOptions::replaceName, 0x1},
    {&fa::ReplaceOptions::replacePassword, 0x2},
    {&fa::ReplaceOptions::replaceDescription, 0x4},
    {&fa::ReplaceOptions::replaceShouldChangePassword, 0x8},
    {&fa::ReplaceOptions::replaceAccountDisabled, 0x10},
    {&fa::ReplaceOptions::replaceLoginByPasswordAllowed, 0x20},
    {&fa::ReplaceOptions::replaceCertificate, 0x40},
    {&fa::ReplaceOptions::replaceLoginByCertificateAllowed, 0x80},
};

zul::blob_t ToBlob(const cVector<std::uint8_t>& bytes) {
    zul::blob_t out;
    out.reserve(bytes.size());
    for (const std::uint8_t b : bytes) out.push_back(b);
    return out;
}
// Builds the new bytes aside and hands them over last, so a failed reserve leaves the target as it
// was. Empty input replaces the old bytes with an empty list.
void AssignBytes(cVector<std::uint8_t>& target, const zul::blob_t& bytes) {
    cVector<std::uint8_t> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(bytes.size())));
    for (const std::uint8_t b : bytes) PushBack(built, b);
    AssignList(target, built);
}

// The encrypted password travels as raw bytes in both directions and is not decrypted here. From
// the credentials only the login, SID and certificate are taken.
fa::AccountCommand ReadCommand(const cFdeAccountCommand& c) {
    fa::AccountCommand out{};
    const cFdeAccount& a = c.m_account;
    out.account.winLogonName = ToString16(a.m_strWinLogonName);
    out.account.encryptedPassword = ToBlob(a.m_vecEncryptedPassword);
    out.account.credentials.login = ToString16(a.m_credentials.m_strLogin);
    out.account.credentials.sid = ToBlob(a.m_credentials.m_vecSid);
    out.account.credentials.certificate = ToBlob(a.m_credentials.m_vecCertificate);
    const cFdeAccountPolicy& p = a.m_policy;
    out.account.policy.accountDisabled = p.m_bAccountDisabled != 0;
    out.account.policy.loginByPasswordAllowed = p.m_bLogonByPassword != 0;
    out.account.policy.loginByCertificateAllowed = p.m_bLogonByCertificate != 0;
    out.account.policy.shouldChangePassword = p.m_bMustChangePassword != 0;
    out.account.description = ToString16(a.m_strDescription);
    out.account.passwordType =
        static_cast<std::uint32_t>(ConvertEnum(kPasswordTypeRules, pa::FDEAccountPassword{a.m_nPasswordType}));
    // The helper's result is a plain value that FromValue wraps; WriteCommand takes it out again
    // with value() before converting it back.
    out.account.createdTime = zul::datetime_t::FromValue(encryption::ProductTimeToCompatible(a.m_tCreated));
    out.account.passwordChangedTime =
        zul::datetime_t::FromValue(encryption::ProductTimeToCompatible(a.m_tPasswordChanged));
    out.operation = static_cast<std::uint32_t>(ConvertEnum(kOperationRules, pa::FDEAccountOperation{c.m_nOperation}));
    // A word of 0x41 turns on replaceName and replaceCertificate and leaves the other switches
    // off. Bits above 0x80 have no row and are ignored, so they do not come back when the command
    // is written.
    for (const ReplaceRow& row : kReplaceRows) out.replaceOptions.*row.option = (c.m_nReplace & row.bit) != 0;
    out.replaceExistingAccount = c.m_bReplaceExisting != 0;
    return out;
}

// A command as a fresh one starts, every field then taken from the compatible one; the
// credentials' password stays out.
cFdeAccountCommand WriteCommand(const fa::AccountCommand& in) {
    cFdeAccountCommand c;
    cFdeAccount& a = c.m_account;
    AssignText(a.m_strWinLogonName, in.account.winLogonName, a);
    AssignBytes(a.m_vecEncryptedPassword, in.account.encryptedPassword);
    AssignText(a.m_credentials.m_strLogin, in.account.credentials.login, a);
    AssignBytes(a.m_credentials.m_vecSid, in.account.credentials.sid);
    AssignBytes(a.m_credentials.m_vecCertificate, in.account.credentials.certificate);
    const fa::AccountPolicy& p = in.account.policy;
    a.m_policy.m_bAccountDisabled = ToWord(p.accountDisabled);
    a.m_policy.m_bLogonByPassword = ToWord(p.loginByPasswordAllowed);
    a.m_policy.m_bLogonByCertificate = ToWord(p.loginByCertificateAllowed);
    a.m_policy.m_bMustChangePassword = ToWord(p.shouldChangePassword);
    AssignText(a.m_strDescription, in.account.description, a);
    a.m_nPasswordType = ConvertEnum(kPasswordTypeRules, fa::PasswordType{in.account.passwordType});
    a.m_tCreated = encryption::CompatibleTimeToProduct(in.account.createdTime.value());
    a.m_tPasswordChanged = encryption::CompatibleTimeToProduct(in.account.passwordChangedTime.value());
    c.m_nOperation = ConvertEnum(kOperationRules, fa::AccountOperation{in.operation});
    // Starts from zero, so the finished word holds just the bits of the switches that are on.
    std::uint32_t bits = 0;
    for (const ReplaceRow& row : kReplaceRows) bits = WithBit(bits, row.bit, in.replaceOptions.*row.option);
    c.m_nReplace = bits;
    c.m_bReplaceExisting = ToWord(in.replaceExistingAccount);
    return c;
}

// R is one of the two task records. The body relies only on its m_vecCommands and the flags kept
// for that list, so the same code serves both.
template <class R>
FdeAccountsTask::Settings Read(ISettingsStorage& storage, const char* profile) {
    const R& task = encryption::ReadSettingsRecord<R>(storage, profile, kSourceFile, kReadLine);
    zul::types::vector_t<fa::AccountCommand> commands;
    commands.reserve(task.m_vecCommands.size());
    for (const cFdeAccountCommand& c : task.m_vecCommands) commands.push_back(ReadCommand(c));
    FdeAccountsTask::Settings out{};
    // The flags belong to the list as a whole, not to single commands, so they are joined to it
    // once all commands are converted.
    out.accountCommands = ReadFlagged(task, task.m_vecCommands, std::move(commands));
    return out;
}

template <class R>
void Apply(const FdeAccountsTask::Settings& in, ISettingsStorage& storage, const char* profile) {
    // The new list replaces the old one whole: product commands that the settings do not contain
    // are gone afterwards. All commands are converted before AssignList, so a value without a row
    // throws while the task still holds its former list and flags.
    R& task = encryption::ModifySettingsRecord<R>(storage, profile, kSourceFile, kApplyLine);
    cVector<cFdeAccountCommand> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.accountCommands.value.size())));
    for (const fa::AccountCommand& c : in.accountCommands.value) PushBack(built, WriteCommand(c));
    AssignList(task.m_vecCommands, built);
    SetFlags(task, task.m_vecCommands, in.accountCommands);
}

}  // namespace

// groupTask picks the record type that the named profile is read as, so it must agree with the
// profile, and ApplyAccountCommands needs the same value for the same profile.
FdeAccountsTask::Settings GetAccountCommands(ISettingsStorage& storage, const char* profile, bool groupTask) {
    return groupTask ? Read<cFdeGroupAccountsTaskSettings>(storage, profile)
                     : Read<cFdeAccountsTaskSettings>(storage, profile);
}

void ApplyAccountCommands(const FdeAccountsTask::Settings& settings, ISettingsStorage& storage, const char* profile,
                          bool groupTask) {
    if (groupTask) {
        Apply<cFdeGroupAccountsTaskSettings>(settings, storage, profile);
    } else {
        Apply<cFdeAccountsTaskSettings>(settings, storage, profile);
    }
}

}  // namespace pex_settings_compatibility::fde_accounts
