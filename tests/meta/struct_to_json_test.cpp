/*
 * Checks how described structures become JSON text, and the form for the trace, which puts a fixed
 * notice in place of settings that may hold secrets or, for application control, hold too large a
 * container. Tests build an any-structure on the host's allocator, call the function and compare
 * the text, then look at the trace lines, reports and allocator counts left behind. Failures are
 * set up beforehand in the provider, serializer or writer factory, or by unregistering an
 * interface. ToJson answers them with empty or partial text and trace lines, which needs a
 * registered tracer, while a failing container walk throws.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/report_recorder.h"
#include "meta/meta_info.h"
#include "meta/zul_struct_to_json.h"
#include "meta_test_support.h"
#include "schema/gen/schema/application.h"
#include "schema/gen/schema/application_web_control.h"
#include "zul/exceptions.h"
#include "zul/trace.h"

namespace {

namespace psc = pex_settings_compatibility;
using meta_test::Host;
using meta_test::Text;

// This is the schema's own structure, to which the size check applies. The fixture
// meta_test::kAppControl is a different one and is dumped whatever its size.
const zul::StructDescriptor* AppControlDescriptor() {
    return &psc::SchemaTraits<psc::EnterpriseApplicationControl::Settings>::descriptor;
}

// Application-control settings whose one rule allows `principals` principals.
zul::any_struct_t AppControlSettings(Host& h, std::size_t principals) {
    zul::any_struct_t settings(AppControlDescriptor(), h.allocator.get());
    auto& s = *static_cast<psc::EnterpriseApplicationControl::Settings*>(settings.get());
    // A single rule keeps the outer list far below the limit, so the number of principals alone
    // decides the outcome.
    s.blackListRules.value.resize(1);
    s.blackListRules.value[0].allowPrincipals.resize(principals);
    return settings;
}

// Compares whole lines at one trace level, so a changed prefix or number format counts as missing.
bool HasLine(const Host& h, std::uint32_t level, const std::string& text) {
    for (const auto& line : h.tracer->Texts(level))
        if (line == text) return true;
    return false;
}

// Searches for a part of a line at all levels, which suits a check that a text was traced nowhere.
bool AnyLineContains(const Host& h, const std::string& part) {
    for (const auto& line : h.tracer->Lines())
        if (line.text.find(part) != std::string::npos) return true;
    return false;
}

TEST(ToJson, WritesEveryFieldInOrder) {
    Host h;
    zul::any_struct_t leaf(&meta_test::kLeaf, h.allocator.get());
    auto& l = *static_cast<meta_test::Leaf*>(leaf.get());
    // The flag is not set here: the true in the expected text is the fixture's default value.
    l.number = 7;
    l.text = zul::string16_t(u"caf\u00e9 \"q\"");
    // Without options the text has no line breaks and keeps the accented letter as it is; only the
    // quotes are escaped.
    EXPECT_EQ(Text(meta::helpers::ToJson(h.sl(), leaf)),
              "{\"number\":7,\"flag\":true,\"text\":\"caf\u00e9 \\\"q\\\"\"}");

    // Indentation 2 breaks lines; flags 0 escapes non-ASCII characters.
    const zul::JsonWriterOptions pretty{2, 0};
    EXPECT_EQ(Text(meta::helpers::ToJson(h.sl(), leaf, &pretty)),
              "{\n  \"number\": 7,\n  \"flag\": true,\n  \"text\": \"caf\\u00e9 \\\"q\\\"\"\n}");
    // Successful calls write nothing to the trace.
    EXPECT_EQ(h.tracer->LineCount(), 0u);
}

// The serializer gets the caller's object lent for the call: it is neither copied, destroyed nor
// freed, and the allocator reference added for the call is given back.
TEST(ToJson, LendsTheObjectWithoutTakingIt) {
    Host h;
    zul::any_struct_t leaf(&meta_test::kLeaf, h.allocator.get());
    static_cast<meta_test::Leaf*>(leaf.get())->text = zul::string16_t(u"a text long enough to need the heap");
    // The counts are taken after the long text is stored, so its heap block is already part of the
    // values compared below.
    const std::size_t blocks = h.allocator->LiveBlocks();
    const std::uint32_t refs = h.allocator->RefCount();
    const std::uint64_t allocations = h.allocator->AllocCount();
    EXPECT_FALSE(meta::helpers::ToJson(h.sl(), leaf, &meta::helpers::kTraceJsonOptions).empty());
    EXPECT_FALSE(meta::helpers::ToJson(h.sl(), leaf).empty());
    h.serializer->FailAfterFields(1, 0x80000321);  // the failure path lends it the same way
    // One field was written before the failure, so the text is partial but not empty.
    EXPECT_FALSE(meta::helpers::ToJson(h.sl(), leaf, &meta::helpers::kTraceJsonOptions).empty());
    EXPECT_EQ(h.allocator->LiveBlocks(), blocks);
    // Stricter than the count of live blocks: a copy that was made and freed again would leave
    // that one unchanged but raise this one.
    EXPECT_EQ(h.allocator->AllocCount(), allocations);
    EXPECT_EQ(h.allocator->RefCount(), refs);
    EXPECT_EQ(leaf.descriptor(), &meta_test::kLeaf);
    EXPECT_EQ(Text(static_cast<meta_test::Leaf*>(leaf.get())->text), u"a text long enough to need the heap");
}

TEST(SerializeSettingsForTrace, ApplicationControlWithLargeContainer) {
    Host h;
    // With exactly 500 principals the settings are still dumped in full; one more, below, turns
    // the whole text into the notice.
    const std::string dumped = Text(meta::helpers::SerializeSettingsForTrace(h.sl(), AppControlSettings(h, 500)));
    EXPECT_EQ(dumped.front(), '{');
    EXPECT_NE(dumped.find("\"allowPrincipals\":[{"), std::string::npos);

    EXPECT_EQ(Text(meta::helpers::SerializeSettingsForTrace(h.sl(), AppControlSettings(h, 501))),
              meta::helpers::kLargeContainerText);
}

TEST(SerializeSettingsForTrace, ApplicationControlInsideTheTaskStructure) {
    Host h;
    zul::any_struct_t task(&meta_test::kTask, h.allocator.get());
    auto& t = *static_cast<meta_test::Task*>(task.get());
    t.name = zul::string8_t("app control task");

    // The check has to look through the task at the settings it holds, since the task itself has
    // no large container.
    t.settings = AppControlSettings(h, 501);
    EXPECT_EQ(Text(meta::helpers::SerializeSettingsForTrace(h.sl(), task)), meta::helpers::kLargeContainerText);

    // When the check passes, the whole task is dumped.
    t.settings = AppControlSettings(h, 3);
    const std::string dumped = Text(meta::helpers::SerializeSettingsForTrace(h.sl(), task));
    // rfind with position 0 is a test for a prefix. A held any-structure is written as an object
    // with its serid and its value, so a reader can tell which structure it was.
    EXPECT_EQ(dumped.rfind("{\"name\":\"app control task\",\"settings\":{\"serid\":3111062818,\"value\":{", 0), 0u)
        << dumped;

    // Other settings in a task and an empty task are dumped without the check.
    t.settings.create(&meta_test::kAppControl, h.allocator.get());
    static_cast<meta_test::AppControl*>(t.settings.get())->ids.resize(1000);
    // 1000 ids are twice the limit, yet the dump is complete because these settings are the
    // fixture's and not the schema's.
    EXPECT_NE(Text(meta::helpers::SerializeSettingsForTrace(h.sl(), task)).find("\"ids\":[0,0"), std::string::npos);
    t.settings.reset();
    EXPECT_EQ(Text(meta::helpers::SerializeSettingsForTrace(h.sl(), task)),
              "{\"name\":\"app control task\",\"settings\":null}");
}

// The container walk has no handler: an element that the host does not describe fails the call.
TEST(SerializeSettingsForTrace, WalkFailuresLeaveIt) {
    Host h;
    const zul::types::serid_t rule = psc::SchemaTraits<psc::EnterpriseApplicationControl::Rule>::kSerid;
    // Set before the call: the walk looks up the descriptor of each rule it enters, and the single
    // rule below is enough to hit the failure.
    h.provider->FailFind(rule, 0x80000abc);
    try {
        meta::helpers::SerializeSettingsForTrace(h.sl(), AppControlSettings(h, 1));
        FAIL() << "no exception";
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetLine(), 29);
        EXPECT_EQ(e.GetResult(), zul::result_t(0x80000abc));
    }
    // The exception goes straight through to the caller, without a line in the trace.
    EXPECT_EQ(h.tracer->LineCount(), 0u);
}

TEST(SerializeSettingsForTrace, OtherStructuresAreDumpedHoweverLarge) {
    Host h;
    zul::any_struct_t holder(&meta_test::kHolder, h.allocator.get());
    // 2000 numbers would be far over the limit of 500, but the size check is not made for this
    // structure.
    static_cast<meta_test::Holder*>(holder.get())->numbers.resize(2000);
    const std::string dumped = Text(meta::helpers::SerializeSettingsForTrace(h.sl(), holder));
    EXPECT_EQ(dumped.rfind("{\"signedNumber\":0,", 0), 0u);
}

TEST(SerializeSettingsForTrace, StructuresThatKeepPasswordsAreHidden) {
    Host h;
    zul::any_struct_t proxy(&meta_test::kProxy, h.allocator.get());
    static_cast<meta_test::Proxy*>(proxy.get())->userPassword.value = zul::string16_t(u"hunter2");
    EXPECT_EQ(Text(meta::helpers::SerializeSettingsForTrace(h.sl(), proxy)), meta::helpers::kSensitiveDataText);

    // Also when a task holds them, or an element of a list of any-structures.
    zul::any_struct_t task(&meta_test::kTask, h.allocator.get());
    // Copied, not moved, because the proxy settings are needed again for the list below.
    static_cast<meta_test::Task*>(task.get())->settings.copy(proxy);
    EXPECT_EQ(Text(meta::helpers::SerializeSettingsForTrace(h.sl(), task)), meta::helpers::kSensitiveDataText);
    zul::any_struct_t holder(&meta_test::kHolder, h.allocator.get());
    auto& anys = static_cast<meta_test::Holder*>(holder.get())->anys;
    // Element 0 stays empty, so the search may not stop at the first any-structure.
    anys.resize(2);
    anys[1].copy(proxy);
    EXPECT_EQ(Text(meta::helpers::SerializeSettingsForTrace(h.sl(), holder)), meta::helpers::kSensitiveDataText);
    // Hiding the returned text is not enough: the password must not have reached the tracer during
    // any of these calls either.
    EXPECT_FALSE(AnyLineContains(h, "hunter2"));

    // The schema's application settings keep password hashes and the proxy password.
    zul::any_struct_t application(&psc::SchemaTraits<psc::ApplicationSettings::Settings>::descriptor,
                                  h.allocator.get());
    // Nothing was filled in, so the structure alone is reason enough to hide it.
    EXPECT_EQ(Text(meta::helpers::SerializeSettingsForTrace(h.sl(), application)), meta::helpers::kSensitiveDataText);
    // A field that only names a password (a switch) keeps no secret.
    zul::any_struct_t leaf(&meta_test::kLeaf, h.allocator.get());
    EXPECT_FALSE(meta::helpers::MayHoldSensitiveData(h.sl(), leaf));
    EXPECT_FALSE(meta::helpers::MayHoldSensitiveData(h.sl(), AppControlSettings(h, 1)));
    // What cannot be looked into counts as secret.
    h.provider->FailFind(meta_test::kLeafSerid, zul::eNotFound);
    zul::any_struct_t plain(&meta_test::kHolder, h.allocator.get());
    // The holder has a nested leaf, whose lookup now fails. The failure is turned into the
    // cautious answer true and not thrown, unlike in the container walk.
    EXPECT_TRUE(meta::helpers::MayHoldSensitiveData(h.sl(), plain));
}

TEST(ToJson, NoFormatFactoryGivesEmptyTextAndTwoTraceLines) {
    Host h;
    h.locator->Unregister(zul::iid::IJsonFormatFactory);
    zul::any_struct_t holder(&meta_test::kHolder, h.allocator.get());
    const zul::string8_t text = meta::helpers::ToJson(h.sl(), holder);
    // The missing factory does not reach the caller as an exception; the empty text and the trace
    // are the only signs of it.
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.capacity(), 15u);
    const auto lines = h.tracer->Lines();
    // An ASSERT, because both lines are indexed below. Their order matters: first the exception's
    // own text, then the line that names the serid of the structure.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, zul::trace_level::kException);
    EXPECT_EQ(lines[0].text.rfind("meta::helpers::ToJson: ", 0), 0u) << lines[0].text;
    EXPECT_NE(lines[0].text.find("Can't get interface"), std::string::npos) << lines[0].text;
    EXPECT_EQ(lines[1].level, 500u);
    EXPECT_EQ(lines[1].text, "meta::helpers::ToJson: problem serialization for iid:0x7e5a0002");
}

TEST(ToJson, SerializerFailingAfterAPartialWriteLeavesThatPart) {
    Host h;
    h.serializer->FailAfterFields(2, 0x80000321);
    zul::any_struct_t leaf(&meta_test::kLeaf, h.allocator.get());
    static_cast<meta_test::Leaf*>(leaf.get())->number = 5;
    host::ReportRecorder reports;
    // Two of the three fields were written before the failure. The closing brace is absent, so
    // what ToJson returns after a failure need not be valid JSON.
    EXPECT_EQ(Text(meta::helpers::ToJson(h.sl(), leaf)), "{\"number\":5,\"flag\":true");
    EXPECT_EQ(reports.Count(), 0u);  // serializer and finish failures are not reported
    EXPECT_TRUE(HasLine(h, 500, "meta::helpers::ToJson: problem serialization for iid:0x7e5a0001"));
    ASSERT_EQ(h.tracer->Texts(zul::trace_level::kException).size(), 1u);
    EXPECT_NE(h.tracer->Texts(zul::trace_level::kException)[0].find("80000321"), std::string::npos)
        << h.tracer->Texts(zul::trace_level::kException)[0];

    // Without a descriptor the serid in the trace is 0.
    zul::any_struct_t empty;
    EXPECT_TRUE(meta::helpers::ToJson(h.sl(), empty).empty());
    EXPECT_TRUE(HasLine(h, 500, "meta::helpers::ToJson: problem serialization for iid:0x00000000"));
}

TEST(ToJson, WriterCreationFailureIsReportedOnce) {
    Host h;
    h.factory->FailCreate(0x80000444);
    zul::any_struct_t leaf(&meta_test::kLeaf, h.allocator.get());
    host::ReportRecorder reports;
    EXPECT_TRUE(meta::helpers::ToJson(h.sl(), leaf).empty());
    // The second, identical failure adds no further report but does add its own trace line: one
    // report and two lines at level 500 in the end.
    EXPECT_TRUE(meta::helpers::ToJson(h.sl(), leaf).empty());
    EXPECT_EQ(reports.CountOf("80000444"), 1u);
    EXPECT_EQ(h.tracer->Texts(500).size(), 2u);
}

// The failure path needs the tracer to write its lines. With that gone too, the missing interface
// comes out as an exception, so callers can count on a quiet empty result only while a tracer is
// registered.
TEST(ToJson, WithoutTracerTheFailurePathThrows) {
    Host h;
    h.locator->Unregister(zul::iid::IJsonFormatFactory);
    h.locator->Unregister(zul::iid::ITracer);
    zul::any_struct_t leaf(&meta_test::kLeaf, h.allocator.get());
    EXPECT_THROW(meta::helpers::ToJson(h.sl(), leaf), zul::GetInterfaceException);
}

}  // namespace
