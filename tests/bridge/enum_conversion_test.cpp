/*
 * Exercises conversion through tables of value pairs, which can be searched from either column and
 * answer with the first matching row. On a miss, one family of calls throws with a message naming
 * the value and both types, while the other returns an empty result and writes a line to the
 * tracer it was given. Small local tables with duplicate keys cover lookup order and failure
 * texts. The product tables are then compared with literal rows, so a changed pair shows up there.
 * The throwing calls share one report gate, so the recorder is set up before the first miss of a
 * test.
 */
#include "bridge/enum_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "bridge/enum_conversion_rules.h"
#include "host/report_recorder.h"
#include "host/tracer.h"
#include "schema/gen/schema/application_web_control.h"
#include "schema/gen/schema/device_control.h"

namespace {

namespace pex = pex_settings_compatibility;
namespace rules = pex_settings_compatibility::conversion_rules;
using pex::ConversionRule;

// Unset has no row in the table below and so drives the misses. The signed underlying type matters
// too, because the message must print the value as -1.
enum class ProductLevel : std::int32_t { Unset = -1, Low = 1, High = 2, Highest = 3 };
enum class CompatibleLevel : std::uint32_t { Low = 10, High = 20 };

}  // namespace

// These names go into the failure messages word for word and need not match the C++ name:
// CompatibleLevel appears there as pex_settings_compatibility::Test::Level. The unnamed namespace
// is closed around the two lines so that the macro expands at global scope.
ZUL_ENUM_TYPE_NAME(ProductLevel, "`anonymous-namespace'::ProductLevel");
ZUL_ENUM_TYPE_NAME(CompatibleLevel, "pex_settings_compatibility::Test::Level");

namespace {

// Two product values map onto High: backward takes the earlier row.
constexpr ConversionRule<ProductLevel, CompatibleLevel> kLevelRules[] = {
    {ProductLevel::Low, CompatibleLevel::Low},
    {ProductLevel::High, CompatibleLevel::High},
    {ProductLevel::Highest, CompatibleLevel::High},
};

std::u16string Message(const zul::Exception& e) { return std::u16string(e.GetMessage().data(), e.GetMessage().size()); }

// Builds a temporary pointer for a single call. The test's own Ref keeps the tracer alive
// throughout, and a reference count of 1 at the end shows that the temporaries gave back what they
// took.
zul::interface_ptr_t<zul::ITracer> Share(host::Tracer* tracer) { return zul::interface_ptr_t<zul::ITracer>(tracer); }

TEST(EnumConversion, BothDirectionsFirstRowWins) {
    EXPECT_EQ(pex::ConvertEnum(kLevelRules, ProductLevel::Low), CompatibleLevel::Low);
    EXPECT_EQ(pex::ConvertEnum(kLevelRules, ProductLevel::High), CompatibleLevel::High);
    EXPECT_EQ(pex::ConvertEnum(kLevelRules, ProductLevel::Highest), CompatibleLevel::High);
    // High stands in rows two and three, and row two wins. Highest therefore does not survive a
    // round trip: it becomes High, which comes back as ProductLevel::High.
    EXPECT_EQ(pex::ConvertEnum(kLevelRules, CompatibleLevel::High), ProductLevel::High);
    EXPECT_EQ(pex::ConvertEnum(kLevelRules, CompatibleLevel::Low), ProductLevel::Low);
}

TEST(EnumConversion, MissThrowsTheExactMessageAtLine59AndReportsOnceForAllTables) {
    host::ReportRecorder reports;
    try {
        // The cast is well defined because the enum has a fixed underlying type, and no row holds
        // 7.
        pex::ConvertEnum(kLevelRules, static_cast<CompatibleLevel>(7));
        FAIL();
    } catch (const zul::CheckFailedException& e) {
        EXPECT_STREQ(e.GetFile(), "include/components/compatibility_layer/enum_conversion");
        EXPECT_EQ(e.GetLine(), 59);
        EXPECT_EQ(Message(e),
                  u"Unsupported value \"7\" for conversion[enum pex_settings_compatibility::Test::Level -> enum "
                  u"`anonymous-namespace'::ProductLevel]");
    }
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
    // Another table, another direction: the gate is shared, no second report.
    try {
        pex::ConvertEnum(rules::ActiveConnectionsPolicyConversionRules, static_cast<cActiveConnectionsPolicy>(2));
        FAIL();
    } catch (const zul::CheckFailedException& e) {
        EXPECT_EQ(e.GetLine(), 59);
        EXPECT_EQ(Message(e), u"Unsupported value \"2\" for conversion[enum cActiveConnectionsPolicy -> bool]");
    }
    try {
        pex::ConvertEnum(kLevelRules, ProductLevel::Unset);
        FAIL();
    } catch (const zul::CheckFailedException& e) {
        EXPECT_EQ(Message(e),
                  u"Unsupported value \"-1\" for conversion[enum `anonymous-namespace'::ProductLevel -> enum "
                  u"pex_settings_compatibility::Test::Level]");
    }
    // Three misses, over two tables and both directions, leave one report in total, whatever its
    // code.
    EXPECT_EQ(reports.Count(), 1u);
}

TEST(EnumConversion, TestModeThrowsAtLine55WithoutReport) {
    host::ReportRecorder reports;
    pex::enum_conversion_detail::SetTestModeForTesting(true);
    try {
        pex::ConvertEnum(rules::WebControlVerdictConversionRules, 0u);
        FAIL();
    } catch (const zul::CheckFailedException& e) {
        EXPECT_EQ(e.GetLine(), 55);
        EXPECT_EQ(Message(e),
                  u"Unsupported value \"0\" for conversion[unsigned int -> enum "
                  u"pex_settings_compatibility::WebControl::Verdict]");
    }
    // The switch outlives this test, so it is set back for the misses of other tests.
    pex::enum_conversion_detail::SetTestModeForTesting(false);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST(EnumConversion, IntoBool) {
    EXPECT_FALSE(pex::ConvertEnum(rules::ActiveConnectionsPolicyConversionRules, cActiveConnectionsPolicy_Keep));
    EXPECT_TRUE(pex::ConvertEnum(rules::ActiveConnectionsPolicyConversionRules, cActiveConnectionsPolicy_Drop));
    EXPECT_EQ(pex::ConvertEnum(rules::ActiveConnectionsPolicyConversionRules, true), cActiveConnectionsPolicy_Drop);
}

TEST(EnumConversion, PolicyValueFormsKeepTheFlags) {
    // The two flags have opposite values, and the call further down reverses them, so a swap of
    // mandatory and locked would fail one of the checks.
    const pex::PolicyValue<CompatibleLevel> policy{CompatibleLevel::High, true, false};
    const auto back = pex::ConvertEnum(kLevelRules, policy);
    EXPECT_EQ(back.value, ProductLevel::High);
    EXPECT_TRUE(back.mandatory);
    EXPECT_FALSE(back.locked);
    // The loose form takes the value and its two flags, mandatory first, and packs them into a
    // policy value.
    const auto read = pex::ConvertEnum(kLevelRules, ProductLevel::Low, false, true);
    EXPECT_EQ(read.value, CompatibleLevel::Low);
    EXPECT_FALSE(read.mandatory);
    EXPECT_TRUE(read.locked);
}

TEST(EnumConversion, TryConvertTracesAMissAndReleasesTheTracer) {
    host::ReportRecorder reports;
    auto tracer = host::MakeRef<host::Tracer>();
    EXPECT_EQ(pex::TryConvertEnum(kLevelRules, ProductLevel::High, Share(tracer.get())), CompatibleLevel::High);
    EXPECT_EQ(pex::TryConvertEnum(kLevelRules, CompatibleLevel::High, Share(tracer.get())), ProductLevel::High);
    EXPECT_EQ(tracer->LineCount(), 0u);

    EXPECT_FALSE(pex::TryConvertEnum(kLevelRules, ProductLevel::Unset, Share(tracer.get())).has_value());
    // The number is above the signed 32-bit maximum of 2147483647. Formatted as signed it would
    // come out as -294967296, so the text below also proves that the key is printed unsigned.
    EXPECT_FALSE(pex::TryConvertEnum(rules::DeviceTypeConversionRules, 4000000000u, Share(tracer.get())).has_value());
    const auto lines = tracer->Texts(300);
    ASSERT_EQ(lines.size(), 2u);
    // The function name and the message reach the tracer without a separator, so the expected text
    // runs them together.
    EXPECT_EQ(lines[0],
              "pex_settings_compatibility::TryConvertEnumUnsupported value \"-1\" for conversion[enum "
              "`anonymous-namespace'::ProductLevel -> enum pex_settings_compatibility::Test::Level]");
    EXPECT_EQ(lines[1],
              "pex_settings_compatibility::TryConvertEnumUnsupported value \"4000000000\" for conversion[unsigned "
              "int -> enum pex_settings_compatibility::DeviceControl::DeviceType]");
    // The test's own reference is the last one left, after hits and misses alike.
    EXPECT_EQ(tracer->RefCount(), 1u);
    EXPECT_EQ(reports.Count(), 0u);

    // An empty tracer, or one that does not take the failure level: no line, no exception.
    EXPECT_FALSE(pex::TryConvertEnum(kLevelRules, ProductLevel::Unset, nullptr).has_value());
    tracer->AcceptLevels({700});
    EXPECT_FALSE(pex::TryConvertEnum(kLevelRules, static_cast<CompatibleLevel>(1), Share(tracer.get())).has_value());
    // Still the two lines from before: neither the null tracer nor the filtered level added one.
    EXPECT_EQ(tracer->LineCount(), 2u);
}

TEST(EnumConversion, TryConvertEnumsFindsTheRowVector) {
    using W = pex::DeviceControl::WirelessEncryptionType;
    // Key 1 is listed twice to show that the earlier row wins. Key 2 has an empty vector, which
    // must still count as found.
    const pex::MultiValueConversionRule<W> table[] = {
        {1, zul::types::vector_t<W>(std::vector<W>{static_cast<W>(0), static_cast<W>(2)})},
        {2, zul::types::vector_t<W>(std::vector<W>{})},
        {1, zul::types::vector_t<W>(std::vector<W>{static_cast<W>(9)})},
    };
    auto tracer = host::MakeRef<host::Tracer>();
    const auto* found = pex::TryConvertEnums(table, 1, Share(tracer.get()));
    // The result points into the table itself and is no copy, so it must not be used after the
    // table is gone.
    ASSERT_EQ(found, &table[0].values);
    EXPECT_EQ(found->size(), 2u);
    EXPECT_EQ(pex::TryConvertEnums(table, 2, Share(tracer.get())), &table[1].values);
    // A null pointer means that no row has the key, which keeps a miss apart from the empty vector
    // of key 2.
    EXPECT_EQ(pex::TryConvertEnums(table, 3, Share(tracer.get())), nullptr);
    const auto lines = tracer->Texts(300);
    ASSERT_EQ(lines.size(), 1u);
    // The vector type is printed on both sides of the arrow, although the key that was looked up
    // is a number.
    const std::string type =
        "class zul::types::vector_t<enum pex_settings_compatibility::DeviceControl::WirelessEncryptionType,class "
        "zul::abi_v1_allocator>";
    EXPECT_EQ(lines[0], "pex_settings_compatibility::TryConvertEnumsUnsupported value \"3\" for conversion[" + type +
                            " -> " + type + "]");
}

// The control and encryption tables, every row both ways where the converters go both ways.
template <class F, class S, std::size_t N>
void ExpectRows(const ConversionRule<F, S> (&table)[N], std::vector<std::pair<std::uint32_t, std::uint32_t>> rows,
                bool backward) {
    // Stops the helper before rows is indexed with the table's length, and catches a row added to
    // or dropped from the table.
    ASSERT_EQ(N, rows.size());
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(static_cast<std::uint32_t>(table[i].first), rows[i].first) << i;
        EXPECT_EQ(static_cast<std::uint32_t>(table[i].second), rows[i].second) << i;
        EXPECT_EQ(static_cast<std::uint32_t>(pex::ConvertEnum(table, static_cast<F>(rows[i].first))), rows[i].second);
        if (backward) {
            // The first row with this compatible value.
            std::uint32_t expected = 0;
            // Duplicates make the answer differ from the current row. For {0,0}, {1,1}, {2,0} the
            // last row asks for 0 and expects 0 back, not 2.
            for (const auto& r : rows) {
                if (r.second == rows[i].second) {
                    expected = r.first;
                    break;
                }
            }
            EXPECT_EQ(static_cast<std::uint32_t>(pex::ConvertEnum(table, static_cast<S>(rows[i].second))), expected);
        }
    }
}

TEST(EnumConversionRules, ControlAndEncryptionTables) {
    ExpectRows(rules::WebControlVerdictConversionRules, {{1, 0}, {2, 1}, {3, 2}}, true);
    ExpectRows(rules::RemovableEncryptionModeConversionRules, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, true);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> identity10, identity23;
    for (std::uint32_t n = 0; n < 23; ++n) identity23.push_back({n, n});
    for (std::uint32_t n = 0; n < 10; ++n) identity10.push_back({n, n});
    ExpectRows(rules::SoftwareVersionOperationConversionRules, identity10, true);
    ExpectRows(rules::DiskSerialIdTypeConversionRules, {{1, 0}, {2, 1}}, true);
    // This table and the next are rotations, not identities: 0, 1, 2 become 1, 2, 0, so a plain
    // cast would give the wrong mode.
    ExpectRows(rules::SpecificDiskEncryptionModeConversionRules, {{0, 1}, {1, 2}, {2, 0}}, true);
    ExpectRows(rules::FixedDiskEncryptionModeConversionRules, {{0, 1}, {1, 2}, {2, 0}}, true);
    ExpectRows(rules::AuthenticationModeConversionRules, {{0, 0}, {1, 1}, {2, 0}}, true);
    // Some values keep their number and others move: 2 becomes 5, 5 becomes 4 and 4 becomes 2.
    ExpectRows(rules::DeviceControlActionConversionRules, {{0, 0}, {1, 1}, {2, 5}, {3, 3}, {4, 2}, {5, 4}}, true);
    ExpectRows(rules::DeviceTypeConversionRules, identity23, true);
    ExpectRows(rules::TrustedDeviceTypeConversionRules, identity23, true);
    ExpectRows(rules::NetworkConnectionTypeConversionRules, {{0, 0}, {1, 1}, {2, 2}}, true);
}

}  // namespace
