/*
 * Converts rules, categories with their criteria, and file versions between the product's records
 * and the compatible structures, one element per call and in both directions. Reading builds a
 * fresh result and returns it by value; applying fills a record that the caller has made. A
 * category converts its criteria one by one, and each criterion converts two file versions on the
 * way; a rule hands its allow and deny principals to the shared principal code. The check at the
 * end compares a category text with a fixed list of system identifiers.
 */
#include "converters/control/enterprise_application_control_elements.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converters/common/converter_toolkit.h"
#include "converters/control/application_control_rules.h"
#include "converters/control/control_principals.h"
#include "zul/checks.h"

namespace pex_settings_compatibility::app_control {

namespace {


constexpr char kSourceFile[] = "enterprise_application_control_settings_converter";
constexpr std::int32_t kNullSidLine = 118;

ZUL_SHARED_GATE(NullSidGate)

bool Flag(std::uint32_t word) { return word != 0; }

// The compatible records hold enumerations as plain 32-bit words, while ConvertEnum returns a
// typed value, so the reading direction passes its results through this cast.
template <class E>
std::uint32_t Value(E e) {
    return static_cast<std::uint32_t>(e);
}

// Appends without clearing, so the caller passes an empty list. The SIDs and accounts of one
// product list go in together and come out as one list of principals.
void ReadPrincipals(const cVector<cStringObj>& sids, const cVector<cStringObj>& accounts,
                    zul::types::vector_t<eac::Principal>& out) {
    control_principals::AppendCompatiblePrincipals(sids, accounts, out, NullSidGate(), kSourceFile, kNullSidLine);
}

void WritePrincipals(const zul::types::vector_t<eac::Principal>& in, cVector<cStringObj>& sids,
                     cVector<cStringObj>& accounts, const TextField& accountsField) {
    // Bytes that are no SID (the empty ones too) fail the apply in the SID conversion.
    control_principals::AppendProductPrincipals(in, sids, accounts, accountsField, control_principals::EmptySid::Refuse,
                                                NullSidGate());
}

// Values are converted whether or not their use switch is on, so a condition that is switched off
// keeps its text. It also means that a version operation without a row fails the read even when
// the version is not used.
eac::Criterion ConvertCriterionToCompatible(const cEntAppControlCriterion& c) {
    eac::Criterion out{};
    // The type wrapped around the raw word marks the product side as the source;
    // ConvertCriterionToProduct wraps the same fields in the eac types to go through the table the
    // other way.
    out.inclusionType = Value(ConvertEnum(kInclusionTypeRules, ProductInclusionType{c.m_eInclusionType}));
    out.criterionType = Value(ConvertEnum(kCriterionTypeRules, ProductCriterionType{c.m_eCriterionType}));
    const cEntAppControlFileInfo& fi = c.m_FileInfo;
    eac::CriterionFileInfo& f = out.fileInfo;
    f.useFileName = Flag(fi.m_bUseFileName);
    f.fileName = ToString16(fi.m_strFileName);
    f.useFileVersion = Flag(fi.m_bUseFileVersion);
    f.fileVersion = ConvertFileVersionToCompatible(fi.m_FileVersion);
    f.fileVersionOperation = Value(
        ConvertEnum(kVersionOperationRules, fc::SoftwareVersionOperation::Choice{fi.m_eFileVersionOperation}));
    f.useProductName = Flag(fi.m_bUseProductName);
    f.productName = ToString16(fi.m_strProductName);
    f.useProductVersion = Flag(fi.m_bUseProductVersion);
    f.productVersion = ConvertFileVersionToCompatible(fi.m_ProductVersion);
    f.productVersionOperation = Value(
        ConvertEnum(kVersionOperationRules, fc::SoftwareVersionOperation::Choice{fi.m_eProductVersionOperation}));
    f.useVendor = Flag(fi.m_bUseVendor);
    f.vendor = ToString16(fi.m_strVendor);
    f.useCertificateThumbprint = Flag(fi.m_bUseCertificateThumbprint);
    f.certificateThumbprint = ToString16(fi.m_strCertificateThumbprint);
    f.useCertificatePublicKey = Flag(fi.m_bUseCertificatePublicKey);
    f.certificatePublicKey = ToString16(fi.m_strCertificatePublicKey);
    f.useCertificateIssuer = Flag(fi.m_bUseCertificateIssuer);
    f.certificateIssuer = ToString16(fi.m_strCertificateIssuer);
    f.useCertificateSerial = Flag(fi.m_bUseCertificateSerial);
    f.certificateSerial = ToString16(fi.m_strCertificateSerial);
    f.useCertificateSubject = Flag(fi.m_bUseCertificateSubject);
    f.certificateSubject = ToString16(fi.m_strCertificateSubject);
    out.fullName = ToString16(c.m_strFullName);
    out.fileHash = ToString16(c.m_strFileHash);
    out.zrCategory = ToString16(c.m_strZrCategory);
    out.storageType = Value(ConvertEnum(kStorageTypeRules, ProductStorageType{c.m_eStorageType}));
    out.sampleFilePath = ToString16(c.m_strSampleFilePath);
    return out;
}

// Fills a criterion made with its defaults; the members the compatible side has no counterpart
// for keep them, the file information's three unmapped words are 0.
void ConvertCriterionToProduct(const eac::Criterion& in, cEntAppControlCriterion& c) {
    c.m_eInclusionType = ConvertEnum(kInclusionTypeRules, eac::InclusionType{in.inclusionType});
    c.m_eCriterionType = ConvertEnum(kCriterionTypeRules, eac::CriterionType{in.criterionType});
    const eac::CriterionFileInfo& f = in.fileInfo;
    cEntAppControlFileInfo& fi = c.m_FileInfo;
    fi.m_bUseFileName = ToWord(f.useFileName);
    // The last argument is the record that directly holds the text: the file information here, the
    // criterion itself for the texts at the end. Keep the pair matched when a field is added or
    // moved.
    AssignText(fi.m_strFileName, f.fileName, fi);
    fi.m_bUseFileVersion = ToWord(f.useFileVersion);
    ConvertFileVersionToProduct(f.fileVersion, fi.m_FileVersion);
    fi.m_eFileVersionOperation =
        ConvertEnum(kVersionOperationRules, eac::SoftwareVersionOperation{f.fileVersionOperation});
    fi.m_bUseProductName = ToWord(f.useProductName);
    AssignText(fi.m_strProductName, f.productName, fi);
    fi.m_bUseProductVersion = ToWord(f.useProductVersion);
    ConvertFileVersionToProduct(f.productVersion, fi.m_ProductVersion);
    fi.m_eProductVersionOperation =
        ConvertEnum(kVersionOperationRules, eac::SoftwareVersionOperation{f.productVersionOperation});
    fi.m_bUseVendor = ToWord(f.useVendor);
    AssignText(fi.m_strVendor, f.vendor, fi);
    fi.m_bUseCertificateThumbprint = ToWord(f.useCertificateThumbprint);
    AssignText(fi.m_strCertificateThumbprint, f.certificateThumbprint, fi);
    fi.m_bUseCertificatePublicKey = ToWord(f.useCertificatePublicKey);
    AssignText(fi.m_strCertificatePublicKey, f.certificatePublicKey, fi);
    fi.m_bUseCertificateIssuer = ToWord(f.useCertificateIssuer);
    AssignText(fi.m_strCertificateIssuer, f.certificateIssuer, fi);
    fi.m_bUseCertificateSerial = ToWord(f.useCertificateSerial);
    AssignText(fi.m_strCertificateSerial, f.certificateSerial, fi);
    fi.m_bUseCertificateSubject = ToWord(f.useCertificateSubject);
    AssignText(fi.m_strCertificateSubject, f.certificateSubject, fi);
    fi.m_nValue352 = 0;
    fi.m_nValue356 = 0;
    fi.m_nValue360 = 0;
    AssignText(c.m_strFullName, in.fullName, c);
    AssignText(c.m_strFileHash, in.fileHash, c);
    AssignText(c.m_strZrCategory, in.zrCategory, c);
    c.m_eStorageType = ConvertEnum(kStorageTypeRules, eac::StorageType{in.storageType});
    AssignText(c.m_strSampleFilePath, in.sampleFilePath, c);
}

}  // namespace

eac::Rule ConvertRuleToCompatible(const cEntAppControlRule& rule) {
    eac::Rule out{};
    out.state = Value(ConvertEnum(kRuleStateRules, ProductRuleState{rule.m_eState}));
    out.name = ToString16(rule.m_strName);
    out.description = ToString16(rule.m_strDescription);
    out.categoryUid = ToString16(rule.m_strCategoryUid);
    out.isSystem = Flag(rule.m_bIsSystem);
    out.treatAsTrustedUpdater = Flag(rule.m_bTreatAsTrustedUpdater);
    out.isDeny = Flag(rule.m_bIsDeny);
    // Both principal lists are read whatever isDeny says; it is carried as a switch and selects
    // nothing here.
    ReadPrincipals(rule.m_vecAllowSids, rule.m_vecAllowAccounts, out.allowPrincipals);
    ReadPrincipals(rule.m_vecDenySids, rule.m_vecDenyAccounts, out.denyPrincipals);
    return out;
}

// Writes in place, so a failure halfway leaves the record partly filled. AppendRule therefore adds
// the rule to its list only after this returns.
void ConvertRuleToProduct(const eac::Rule& in, cEntAppControlRule& out) {
    out.m_eState = ConvertEnum(kRuleStateRules, eac::RuleState{in.state});
    AssignText(out.m_strName, in.name, out);
    AssignText(out.m_strDescription, in.description, out);
    AssignText(out.m_strCategoryUid, in.categoryUid, out);
    out.m_bIsSystem = ToWord(in.isSystem);
    out.m_bTreatAsTrustedUpdater = ToWord(in.treatAsTrustedUpdater);
    out.m_bIsDeny = ToWord(in.isDeny);
    // The field is built from the rule and the address of its accounts list, so each call must
    // name the same list in both places.
    WritePrincipals(in.allowPrincipals, out.m_vecAllowSids, out.m_vecAllowAccounts,
                    TextField(out, &out.m_vecAllowAccounts));
    WritePrincipals(in.denyPrincipals, out.m_vecDenySids, out.m_vecDenyAccounts,
                    TextField(out, &out.m_vecDenyAccounts));
}

eac::CustomCategory ConvertCategoryToCompatible(const cEntAppControlCategory& category) {
    eac::CustomCategory out{};
    out.uid = ToString16(category.m_strUid);
    out.name = ToString16(category.m_strName);
    out.description = ToString16(category.m_strDescription);
    out.criteria.reserve(category.m_vecCriteria.size());
    for (const cEntAppControlCriterion& c : category.m_vecCriteria) out.criteria.push_back(ConvertCriterionToCompatible(c));
    return out;
}

void ConvertCategoryToProduct(const eac::CustomCategory& in, cEntAppControlCategory& out) {
    AssignText(out.m_strUid, in.uid, out);
    AssignText(out.m_strName, in.name, out);
    AssignText(out.m_strDescription, in.description, out);
    // Criteria are gathered in a local list and handed over at the end. If one fails, out keeps
    // its former criteria, although its identifier, name and description are already replaced.
    cVector<cEntAppControlCriterion> criteria;
    ThrowIfFailed(criteria.reserve(static_cast<std::uint32_t>(in.criteria.size())));
    for (const eac::Criterion& c : in.criteria) {
        // Declared inside the loop because the converter expects a criterion that still has its
        // defaults in the members it does not map.
        cEntAppControlCriterion criterion;
        ConvertCriterionToProduct(c, criterion);
        PushBack(criteria, criterion);
    }
    AssignList(out.m_vecCriteria, criteria);
}

// The four numbers and the two texts are carried side by side. Nothing here derives the raw text
// from the numbers or compares them, so changing a number does not alter the text.
eac::FileVersion ConvertFileVersionToCompatible(const cEntAppControlFileVersion& v) {
    eac::FileVersion out{};
    out.major = v.m_nMajor;
    out.minor = v.m_nMinor;
    out.revision = v.m_nRevision;
    out.build = v.m_nBuild;
    out.suffix = ToString16(v.m_strSuffix);
    out.rawValue = ToString16(v.m_strRawValue);
    return out;
}

void ConvertFileVersionToProduct(const eac::FileVersion& in, cEntAppControlFileVersion& out) {
    out.m_nMajor = in.major;
    out.m_nMinor = in.minor;
    out.m_nRevision = in.revision;
    out.m_nBuild = in.build;
    AssignText(out.m_strSuffix, in.suffix, out);
    AssignText(out.m_strRawValue, in.rawValue, out);
}

// ---- System categories ----------------------------------------------------------------------

zul::string16_t CategoryIdText(const CategoryId& id) {
    constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // A 16-byte identifier needs 32 digits and 4 hyphens, exactly 36 characters. That leaves no
    // place for a terminator, so the result is built from the range up to n.
    char16_t text[36];
    std::size_t n = 0;
    for (std::size_t i = 0; i < id.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits. Bytes are
        // taken in stored order without swapping, high half first: 0x3C gives 3, then C.
        if (i == 4 || i == 6 || i == 8 || i == 10) text[n++] = u'-';
        text[n++] = kDigits[id[i] >> 4];
        text[n++] = kDigits[id[i] & 0x0f];
    }
    return zul::string16_t(text, text + n);
}

// The comparison is exact: only upper-case digits with hyphens and no braces can match, and an
// empty text does not. The settings converter uses the answer to tell listed system rules from
// predefined ones when reading, and to order the system rules when applying.
bool IsListedSystemCategory(const zul::string16_t& uid) {
    const std::u16string_view text(uid.data(), uid.size());
    for (const CategoryId& id : kWhiteListSystemCategoryIds) {
        const zul::string16_t listed = CategoryIdText(id);
        if (text == std::u16string_view(listed.data(), listed.size())) return true;
    }
    return false;
}

}  // namespace pex_settings_compatibility::app_control
