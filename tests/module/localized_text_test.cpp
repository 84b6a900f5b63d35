// Localised texts: the special type-name text fetched first for the profiles that have one, the
// resolver handed to the service, and "[LOC ERROR] " with the key on every miss.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <typeinfo>

#include "host/module_services/localized_text_provider.h"
#include "module/localized_text.h"
#include "platform/process_heap.h"
#include "zul/object.h"

namespace {

using namespace pex_settings_compatibility;
using host::module_services::LocalizedTextProvider;
using Operation = LocalizedTextProvider::Operation;

// Builds the text from its two ends, so the length comes from the source string and not from a
// terminator.
zul::string16_t Z(const std::u16string& text) { return zul::string16_t(text.data(), text.data() + text.size()); }
std::u16string S(const zul::string16_t& text) { return std::u16string(text.data(), text.size()); }

// Looks texts up through a host double that records its calls and the questions put to the
// resolver. The tests can therefore check the order of the requests as well as the final text.
class LocalizedTextTest : public ::testing::Test {
protected:
    host::Ref<LocalizedTextProvider> texts = host::MakeRef<LocalizedTextProvider>();

    void SetUp() override { Fill(); }

    // Kept apart from SetUp because one test swaps in a new provider for each case and has to fill
    // it again.
    void Fill() {
        texts->SetText(u"Common_special", u"FirewallType", u"Firewall");
        texts->SetText(u"Common", u"Fw", u"{FirewallType} rules");
        texts->SetText(u"Common", u"Firewall", u"{FirewallType} settings");
        // Uses the placeholder although this key has no special type name, which shows what
        // becomes of a placeholder nobody resolves.
        texts->SetText(u"Common", u"Web_Monitoring", u"Web {FirewallType}");
    }

    zul::result_t Lookup(const std::u16string& key, std::u16string& out) {
        // The old content must be gone afterwards in both outcomes: a hit writes the text and a
        // miss writes the error text.
        zul::string16_t text = Z(u"stale");
        const zul::result_t rc = LookupLocalizedText(texts.get(), Z(u"Common"), Z(key), text);
        out = S(text);
        return rc;
    }
};

TEST_F(LocalizedTextTest, FirewallNamesFetchTheirTypeTextBeforeTheirOwn) {
    // For "Fw" the special section first gives "Firewall". The resolver then puts it in place of
    // {FirewallType}, and "{FirewallType} rules" becomes "Firewall rules".
    for (const auto& [key, expected] : {std::pair<std::u16string, std::u16string>{u"Fw", u"Firewall rules"},
                                        {u"Firewall", u"Firewall settings"}}) {
        // The provider records the calls of both passes, so each pass looks only at the two
        // entries added after this point.
        const std::size_t before = texts->Calls().size();
        std::u16string out;
        ASSERT_EQ(Lookup(key, out), 0u);
        EXPECT_EQ(out, expected);
        const auto calls = texts->Calls();
        ASSERT_EQ(calls.size() - before, 2u);
        EXPECT_EQ(calls[before].operation, Operation::GetText);
        EXPECT_EQ(calls[before].section, u"Common_special");
        EXPECT_EQ(calls[before].key, u"FirewallType");
        EXPECT_EQ(calls[before + 1].operation, Operation::GetFormattedText);
        EXPECT_EQ(calls[before + 1].section, u"Common");
        EXPECT_EQ(calls[before + 1].key, key);
    }
}

// The service still gets a resolver and asks it once, but the answer is "not found". The
// placeholder stays in the text as written, and the lookup counts as a success all the same.
TEST_F(LocalizedTextTest, AKeyOutsideTheMapGetsAResolverThatAnswersNothing) {
    std::u16string out;
    ASSERT_EQ(Lookup(u"Web_Monitoring", out), 0u);
    EXPECT_EQ(out, u"Web {FirewallType}");
    ASSERT_EQ(texts->Calls().size(), 1u);
    EXPECT_EQ(texts->Calls()[0].operation, Operation::GetFormattedText);
    ASSERT_EQ(texts->Resolutions().size(), 1u);
    EXPECT_EQ(texts->Resolutions()[0].second, zul::eNotFound);
}

TEST_F(LocalizedTextTest, EveryMissReadsLocErrorWithTheKey) {
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        std::u16string key;
        std::size_t calls;  // the formatted text is not asked for when the special text fails
    };
    const Case cases[] = {
        {"missing key", [] {}, u"Missing", 1},
        {"missing special text", [this] { texts->RemoveText(u"Common_special", u"FirewallType"); }, u"Fw", 1},
        {"failing special text", [this] { texts->FailKey(u"Common_special", u"FirewallType", zul::eAccessDenied); },
         u"Firewall", 1},
        {"failing formatted text", [this] { texts->FailGetFormattedText(zul::eUnexpected); }, u"Web_Monitoring", 1},
    };
    for (const Case& c : cases) {
        // A fresh provider drops the failures set by the case before and starts the call count at
        // zero. The lambdas reach the provider through the fixture, so they break the new one.
        texts = host::MakeRef<LocalizedTextProvider>();
        Fill();
        c.breakIt();
        std::u16string out;
        // Whatever error the host gave, such as access denied or unexpected, the caller sees "not
        // found".
        EXPECT_EQ(Lookup(c.key, out), zul::eNotFound) << c.what;
        EXPECT_EQ(out, u"[LOC ERROR] " + c.key) << c.what;
        EXPECT_EQ(texts->Calls().size(), c.calls) << c.what;
    }
    zul::string16_t out;
    // Having no provider at all is handled as one more miss and still yields a readable text.
    EXPECT_EQ(LookupLocalizedText(nullptr, Z(u"Common"), Z(u"Fw"), out), zul::eNotFound);
    EXPECT_EQ(S(out), u"[LOC ERROR] Fw");
}

// The resolver is a counted module object. A reference left behind, on a hit or on a miss, would
// keep the count above its starting value.
TEST_F(LocalizedTextTest, TheResolverIsReleasedAfterTheLookup) {
    const std::uint32_t before = zul::detail::GetModuleObjectCount();
    std::u16string out;
    ASSERT_EQ(Lookup(u"Fw", out), 0u);
    ASSERT_EQ(Lookup(u"Missing", out), zul::eNotFound);
    EXPECT_EQ(zul::detail::GetModuleObjectCount(), before);
}

TEST_F(LocalizedTextTest, TheResolverAnswersOnlyItsOwnSubstitutions) {
    SettingsTypeNameMap::Map map;
    map.emplace(Z(u"FirewallType"), Z(u"Firewall"));
    const std::uint32_t before = zul::detail::GetModuleObjectCount();
    {
        zul::interface_ptr_t<ILocalizedTextResolver> resolver = SettingsTypeNameMap::Create(std::move(map));
        EXPECT_EQ(zul::detail::GetModuleObjectCount(), before + 1);
        zul::string16_t out = Z(u"kept");
        ASSERT_EQ(resolver->Resolve(Z(u"FirewallType"), out), 0u);
        EXPECT_EQ(S(out), u"Firewall");
        out = Z(u"kept");
        // Keys are compared with their case. On a miss the resolver leaves the output alone, in
        // contrast to the lookup, which overwrites it.
        EXPECT_EQ(resolver->Resolve(Z(u"firewalltype"), out), zul::eNotFound);
        EXPECT_EQ(S(out), u"kept");
        void* same = nullptr;
        // Hands back the same object with one more reference, which the explicit Release below
        // gives up. The smart pointer drops the last one at the end of the block.
        ASSERT_EQ(resolver->QueryInterface(0, &same), 0u);
        EXPECT_EQ(same, static_cast<void*>(resolver.get()));
        resolver->Release();
    }
    EXPECT_EQ(zul::detail::GetModuleObjectCount(), before);
}

// Fails the first allocation, then the second, and so on, until a run gets through without
// reaching the failing one. Each round must end with the same objects and heap blocks as before
// the loop.
TEST_F(LocalizedTextTest, RunningOutOfMemoryLeavesNothingBehind) {
    const std::uint32_t objects = zul::detail::GetModuleObjectCount();
    const std::int64_t blocks = platform::heap_control::LiveBlocks();
    bool completed = false;
    std::uint32_t failures = 0;
    // The upper bound ends the loop even if no run ever completes, and the check after it then
    // reports that.
    for (std::uint64_t k = 1; !completed && k < 64; ++k) {
        platform::heap_control::FailAllocationNumber(k);
        try {
            std::u16string out;
            // The text is compared too, so a run that turned a failed allocation into some other
            // result does not count as complete.
            completed = Lookup(u"Fw", out) == 0u && out == u"Firewall rules";
        } catch (const std::bad_alloc&) {
            ++failures;
        }
        // Comes before the checks, and also clears a planned failure that the last run never
        // reached.
        platform::heap_control::Reset();
        EXPECT_EQ(zul::detail::GetModuleObjectCount(), objects) << k;
        EXPECT_EQ(platform::heap_control::LiveBlocks(), blocks) << k;
    }
    EXPECT_TRUE(completed);
    // Without at least one failure the loop would have proved nothing about running out of memory.
    EXPECT_GT(failures, 0u);
}

TEST_F(LocalizedTextTest, LocalizedNamesLookInTheCommonSection) {
    const LocalizedNames names{zul::interface_ptr_t<ILocalizedTextProvider>(texts.get())};
    EXPECT_EQ(S(names(Z(u"Firewall"))), u"Firewall settings");
    EXPECT_EQ(S(names(zul::string8_t("Fw"))), u"Firewall rules");
    EXPECT_EQ(S(names(zul::string8_t("Nowhere"))), u"[LOC ERROR] Nowhere");
    // The byte 0xc3 opens a two-byte UTF-8 sequence that the string ends without finishing. The
    // name cannot be converted, so this throws, while an unknown name only gives the error text.
    EXPECT_THROW(names(zul::string8_t("F\xc3")), std::bad_cast);
    const LocalizedNames none{zul::interface_ptr_t<ILocalizedTextProvider>()};
    EXPECT_EQ(S(none(Z(u"Fw"))), u"[LOC ERROR] Fw");
}

// Two keys may share one type name, and case matters: "MDR" is found and "mdr" is not. An empty
// result means that there is no special text to fetch first.
TEST(ProfileTypeNamesTest, ExactKeysOnly) {
    EXPECT_EQ(FindProfileTypeName(u"Fw"), u"FirewallType");
    EXPECT_EQ(FindProfileTypeName(u"Firewall"), u"FirewallType");
    EXPECT_EQ(FindProfileTypeName(u"MDR"), u"MdrType");
    EXPECT_EQ(FindProfileTypeName(u"SystemIntegrityMonitorOnDemandTask"), u"SystemIntegrityMonitorOnDemandType");
    EXPECT_TRUE(FindProfileTypeName(u"mdr").empty());
    EXPECT_TRUE(FindProfileTypeName(u"Web_Monitoring").empty());
    EXPECT_TRUE(FindProfileTypeName(u"").empty());
}

}  // namespace
