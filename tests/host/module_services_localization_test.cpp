// The host's localisation service: the text table, placeholders through the caller's resolver,
// misses and injected failures.
#include <gtest/gtest.h>

#include <map>

#include "host/module_services/localized_text_provider.h"

namespace {

using host::module_services::LocalizedTextProvider;
using pex_settings_compatibility::ILocalizedTextResolver;

// Z and S convert between the module's strings and the standard ones by length, so the
// expectations can be written as plain literals.
zul::string16_t Z(const std::u16string& text) { return zul::string16_t(text.data(), text.data() + text.size()); }
std::u16string S(const zul::string16_t& text) { return std::u16string(text.data(), text.size()); }

// A resolver of fixed substitutions that keeps the names it was asked for.
class Resolver final : public host::RefCounted<ILocalizedTextResolver> {
public:
    explicit Resolver(std::map<std::u16string, std::u16string> values) : m_values(std::move(values)) {}
    // Notes the name before looking it up, so names without a value are recorded as well. A miss
    // leaves the output untouched.
    zul::result_t Resolve(const zul::string16_t& name, zul::string16_t& out) override {
        asked.push_back(S(name));
        const auto it = m_values.find(S(name));
        if (it == m_values.end()) return zul::eNotFound;
        out = Z(it->second);
        return zul::sOk;
    }
    std::vector<std::u16string> asked;

private:
    std::map<std::u16string, std::u16string> m_values;
};

class LocalizationTest : public ::testing::Test {
protected:
    // The test configures the object through service and calls it through api, as a client would.
    // The reference is initialised from the Ref, so it must stay below it.
    host::Ref<LocalizedTextProvider> service = host::MakeRef<LocalizedTextProvider>();
    pex_settings_compatibility::ILocalizedTextProvider& api = *service;

    void SetUp() override {
        // The stored text holds a placeholder, and the text with the placeholder's name sits in
        // another section. That lets the tests tell plain lookup from formatting, and one section
        // from the other.
        service->SetText(u"Common", u"Firewall", u"{FirewallType} settings");
        service->SetText(u"Common", u"Web_Monitoring", u"Web Anti-Virus");
        service->SetText(u"Common_special", u"FirewallType", u"Firewall");
    }
};

TEST_F(LocalizationTest, GetTextAnswersTheStoredTextAndMissesWithNotFound) {
    // The old text makes it visible whether a call wrote its output.
    zul::string16_t out = Z(u"old");
    ASSERT_EQ(api.GetText(Z(u"Common"), Z(u"Firewall"), out), 0u);
    EXPECT_EQ(S(out), u"{FirewallType} settings");  // unformatted
    out = Z(u"old");
    EXPECT_EQ(api.GetText(Z(u"Common"), Z(u"Missing"), out), zul::eNotFound);
    EXPECT_EQ(S(out), u"old");
    // Sections are separate tables.
    EXPECT_EQ(api.GetText(Z(u"Common"), Z(u"FirewallType"), out), zul::eNotFound);
}

TEST_F(LocalizationTest, FormattedTextAsksTheResolverForEachPlaceholder) {
    struct Case {
        std::u16string text;
        std::map<std::u16string, std::u16string> values;
        std::u16string expected;
        std::vector<std::u16string> asked;
    };
    // The asked list fixes both the names and their order: "{A} and {B}" must ask for A and then
    // B. An unclosed brace is not a placeholder, so nothing is asked for it.
    const Case cases[] = {
        {u"{FirewallType} settings", {{u"FirewallType", u"Firewall"}}, u"Firewall settings", {u"FirewallType"}},
        {u"{A} and {B}", {{u"A", u"x"}, {u"B", u"y"}}, u"x and y", {u"A", u"B"}},
        // What the resolver cannot answer stays as written, as does an unclosed brace.
        {u"{Unknown} here", {}, u"{Unknown} here", {u"Unknown"}},
        {u"open {brace", {}, u"open {brace", {}},
        {u"no placeholders", {}, u"no placeholders", {}},
    };
    for (const Case& c : cases) {
        // Setting the same key again replaces its text, so each case starts from its own.
        service->SetText(u"Common", u"Key", c.text);
        host::Ref<Resolver> resolver = host::MakeRef<Resolver>(c.values);
        zul::string16_t out;
        ASSERT_EQ(api.GetFormattedText(Z(u"Common"), Z(u"Key"), resolver.get(), out), 0u);
        EXPECT_EQ(S(out), c.expected);
        EXPECT_EQ(resolver->asked, c.asked);
        EXPECT_EQ(resolver->RefCount(), 1u);  // the service keeps no reference
    }
    zul::string16_t out;
    // Without a resolver the call still succeeds and leaves the placeholder as written.
    ASSERT_EQ(api.GetFormattedText(Z(u"Common"), Z(u"Firewall"), nullptr, out), 0u);
    EXPECT_EQ(S(out), u"{FirewallType} settings");
}

TEST_F(LocalizationTest, InjectedFailuresAndTheCallLog) {
    zul::string16_t out = Z(u"old");
    // Fails a single key within a section, and a code of 0 clears it.
    service->FailKey(u"Common_special", u"FirewallType", zul::eAccessDenied);
    EXPECT_EQ(api.GetText(Z(u"Common_special"), Z(u"FirewallType"), out), zul::eAccessDenied);
    service->FailKey(u"Common_special", u"FirewallType", 0);
    EXPECT_EQ(api.GetText(Z(u"Common_special"), Z(u"FirewallType"), out), 0u);

    // Affects the formatted lookup only, so the plain lookup of the same key still answers.
    service->FailGetFormattedText(zul::eUnexpected);
    EXPECT_EQ(api.GetText(Z(u"Common"), Z(u"Web_Monitoring"), out), 0u);
    out = Z(u"old");
    EXPECT_EQ(api.GetFormattedText(Z(u"Common"), Z(u"Web_Monitoring"), nullptr, out), zul::eUnexpected);
    EXPECT_EQ(S(out), u"old");
    // The plain lookup has its own failure, and this key had no failure set on it.
    service->FailGetText(zul::eOutOfMemory);
    EXPECT_EQ(api.GetText(Z(u"Common"), Z(u"Web_Monitoring"), out), zul::eOutOfMemory);

    const auto calls = service->Calls();
    // The log keeps failed calls too, in order: two lookups of FirewallType, then plain, formatted
    // and plain for Web_Monitoring. That puts the formatted one at index 3.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].operation, LocalizedTextProvider::Operation::GetText);
    EXPECT_EQ(calls[0].section, u"Common_special");
    EXPECT_EQ(calls[3].operation, LocalizedTextProvider::Operation::GetFormattedText);
    EXPECT_EQ(calls[3].key, u"Web_Monitoring");
}

}  // namespace
