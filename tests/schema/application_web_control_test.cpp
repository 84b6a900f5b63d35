// Spot checks of the application-control and web-control structures: rule state and storage
// type defaults (also through the base part of a rule with its category), the roots' own
// defaults, and deep copies of categories.
#include "schema/gen/schema/application_web_control.h"
#include "schema_test_support.h"

namespace {

namespace eac = pex_settings_compatibility::EnterpriseApplicationControl;
namespace wc = pex_settings_compatibility::WebControl;
using schema_test::Constructed;
using schema_test::Text;

// The default state of 1 has to hold for a rule built alone and for the rule part inside a derived
// structure, since both are built through descriptors.
TEST(ApplicationControlSchema, RulesStartInStateOneAlsoThroughTheBasePart) {
    Constructed<eac::Rule> rule;
    EXPECT_EQ(rule->state, 1u);
    EXPECT_TRUE(rule->name.empty());
    EXPECT_FALSE(rule->isDeny);
    EXPECT_TRUE(rule->allowPrincipals.empty());

    Constructed<eac::RuleWithCategory> withCategory;
    // Binding to the base type reads the inherited members the way code that knows only Rule sees
    // them.
    const eac::Rule& base = *withCategory;
    EXPECT_EQ(base.state, 1u);
    EXPECT_TRUE(withCategory->category.uid.empty());
    EXPECT_TRUE(withCategory->category.criteria.empty());

    // The base entry comes first, at offset 0, without a key.
    const auto& d = schema_test::DescriptorOf<eac::RuleWithCategory>();
    // A base entry has a null name, so code walking the fields must test for that before using the
    // key. Keys shows such an entry as "<base>".
    EXPECT_EQ(d.fields[0].name, nullptr);
    EXPECT_EQ(d.fields[0].type, 0x75b020abu);
    EXPECT_EQ(d.fields[0].offset, 0u);
    // Comparing the whole vector fixes the order and the number of the entries, not just their
    // presence.
    EXPECT_EQ(schema_test::Keys(d), (std::vector<std::string>{"<base>", "category"}));

    Constructed<eac::Criterion> criterion;
    // Of the three numeric kinds of a criterion only storageType starts at 1.
    EXPECT_EQ(criterion->storageType, 1u);
    EXPECT_EQ(criterion->inclusionType, 0u);
    EXPECT_EQ(criterion->criterionType, 0u);
    EXPECT_FALSE(criterion->fileInfo.useFileName);
    EXPECT_EQ(criterion->fileInfo.fileVersion.major, 0u);
}

// A policy value over an enum starts at 0 by itself; the root's own initialiser raises testMode to
// 1. Building the instance alone therefore gives another result than building the root.
TEST(ApplicationControlSchema, RootDefaultsBelongToTheRootsNotToTheInstances) {
    eac::Settings app{};
    // The cast makes the enum comparable with a plain number and printable when the check fails.
    EXPECT_EQ(static_cast<std::uint32_t>(app.testMode.value), 1u);
    EXPECT_TRUE(app.useStrictSignatureCheck.value);
    EXPECT_EQ(static_cast<std::uint32_t>(app.moduleControl.value), 0u);
    EXPECT_FALSE(app.enabled.value);
    // A default other than 0 does not count as a setting enforced by policy, so both marks stay
    // off.
    EXPECT_FALSE(app.testMode.mandatory);
    EXPECT_FALSE(app.testMode.locked);

    wc::Settings web{};
    EXPECT_TRUE(web.breakActiveConnections.value);
    EXPECT_EQ(static_cast<std::uint32_t>(web.defaultVerdict.value), 0u);
    EXPECT_FALSE(web.advancedSettings.enableWebSessionMonitor.value);

    // The enum instances themselves start at 0.
    Constructed<schema_test::psc::PolicyValue<eac::TestMode>> testMode;
    // Compare with app.testMode above, which is 1: the root's default must not leak into the type.
    EXPECT_EQ(static_cast<std::uint32_t>(testMode->value), 0u);
    Constructed<schema_test::psc::PolicyValue<wc::Verdict>> verdict;
    EXPECT_EQ(static_cast<std::uint32_t>(verdict->value), 0u);
}

TEST(ApplicationControlSchema, CopiedRuleWithCategoryOwnsItsCriteria) {
    eac::RuleWithCategory source{};
    source.state = 2;
    source.name = zul::string16_t(u"Browsers");
    source.category.uid = zul::string16_t(u"{cat-1}");
    // Kept as a table because the names are needed again to check the copy, element by element.
    const char16_t* names[] = {u"a.exe", u"b.exe", u"c.exe"};
    for (const char16_t* n : names) {
        // A fresh criterion for each name, with storageType left alone so that its default of 1
        // can be looked for in the copy.
        eac::Criterion c{};
        c.criterionType = 3;
        c.fullName = zul::string16_t(n);
        c.fileInfo.useVendor = true;
        c.fileInfo.vendor = zul::string16_t(u"Vendor");
        source.category.criteria.push_back(c);
    }

    Constructed<eac::RuleWithCategory> copy(source);
    EXPECT_EQ(copy->state, 2u);
    EXPECT_EQ(Text(copy->name), u"Browsers");
    // Fatal on a wrong size, because the loop reads three elements by index.
    ASSERT_EQ(copy->category.criteria.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const eac::Criterion& c = copy->category.criteria[i];
        EXPECT_EQ(Text(c.fullName), names[i]);
        EXPECT_EQ(c.criterionType, 3u);
        EXPECT_EQ(c.storageType, 1u) << "default kept through the copy";
        EXPECT_TRUE(c.fileInfo.useVendor);
        EXPECT_EQ(Text(c.fileInfo.vendor), u"Vendor");
    }
    // Overwriting element 1 and then clearing the list disturbs the source in two ways. A copy
    // sharing its storage would show "changed.exe" or a destroyed element instead of "b.exe".
    source.category.criteria[1].fullName = zul::string16_t(u"changed.exe");
    source.category.criteria.clear();
    EXPECT_EQ(Text(copy->category.criteria[1].fullName), u"b.exe");
}

// Type and flags are checked together: urls and contentCategories have the same kind, a vector of
// primitives, and differ just in the element type.
TEST(WebControlSchema, RuleKeysAndTheirKinds) {
    // Category lists hold enumeration values as plain 32-bit numbers; addresses are strings.
    const auto& d = schema_test::DescriptorOf<wc::Rule>();
    // principals is the one entry whose type is a literal number instead of a field_type constant,
    // as it is a vector of structures.
    struct Case {
        const char* key;
        std::uint32_t type;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"verdict", zul::field_type::Int32, zul::field_flags::KindPrimitive},
        {"urls", zul::field_type::String16, zul::field_flags::KindPrimitiveVector},
        {"contentCategories", zul::field_type::Int32, zul::field_flags::KindPrimitiveVector},
        {"formatCategories", zul::field_type::Int32, zul::field_flags::KindPrimitiveVector},
        {"principals", 0x9e2d3e9bu, zul::field_flags::KindStructVector},
        {"scheduleId", zul::field_type::Int32, zul::field_flags::KindPrimitive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const zul::FieldDescriptor* f = schema_test::FindField(d, c.key);
        // An unknown key gives null, so the test has to stop before the pointer is used.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->type, c.type);
        EXPECT_EQ(f->flags, c.flags);
    }
    // The complaint texts of the application-control templates keep their short spelling.
    const auto& templates = schema_test::DescriptorOf<eac::MessageTemplates>();
    // The exact list also catches a corrected spelling: a key written "complaintBody" would no
    // longer match "complainBody".
    EXPECT_EQ(schema_test::Keys(templates), (std::vector<std::string>{"messageDeny", "messageWarn", "complainBody",
                                                               "complainRecipient", "complainSubject"}));
}

}  // namespace
