/*
 * Builds the input that benchmarks share: a set of host services reachable through one locator,
 * and web-control settings of a chosen size. The service holder wires everything in its
 * constructor, so it is ready once constructed and has to outlive the users of its locator
 * pointer. The filler derives each rule from its index alone, so two fills of fresh settings with
 * the same count give equal data. The two parts do not depend on each other, and a benchmark that
 * only copies settings needs just the filler.
 */
#pragma once
// The data every case works on: web-control settings with n rules, filled the way a real policy
// is (names, addresses, categories, principals), and the host services a dump needs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/counting_allocator.h"
#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/meta/struct_serializer.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "schema/gen/schema.h"
#include "meta/any_ptr.h"

namespace bench {

namespace psc = pex_settings_compatibility;
using WebSettings = psc::WebControl::Settings;

// A locator with the meta-info provider, the JSON services, the serializer and a tracer.
struct DumpHost {
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::FallbackMetaInfoProvider> fallback = host::MakeRef<host::FallbackMetaInfoProvider>();
    host::Ref<host::JsonFormatFactory> factory = host::MakeRef<host::JsonFormatFactory>();
    // Takes the provider's pointer in its initializer, so the provider has to stay declared above
    // it.
    host::Ref<host::StructSerializer> serializer{new host::StructSerializer(provider.get())};
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();

    DumpHost() {
        provider->RegisterSchema();
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::IFallbackMetaInfoProvider>(fallback.get());
        locator->Register<zul::IJsonFormatFactory>(factory.get());
        locator->Register<zul::IStructSerializer>(serializer.get());
        locator->Register<zul::ITracer>(tracer.get());
    }
    // Lends the pointer without handing over a reference; the holder has to be kept alive while it
    // is used.
    zul::IServiceLocator* sl() const { return locator.get(); }
};

// Widens one char to one 16-bit unit without decoding, so the input has to be ASCII, as the texts
// built below are.
inline zul::string16_t Text16(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return zul::string16_t(wide.data(), wide.data() + wide.size());
}

// Settings with `rules` rules of a few addresses, categories and one principal each.
inline void FillWebSettings(WebSettings& s, std::size_t rules) {
    s.enabled.value = true;
    s.denyMessageTemplate.value = Text16("Access to \"%URL%\" is blocked by the policy.");
    s.complaintRecipient.value = Text16("admin@example.test");
    auto& list = s.rules.value;
    // Rules are appended to what the list already holds, so pass fresh settings; one reservation
    // then covers every push_back.
    list.reserve(rules);
    for (std::size_t i = 0; i < rules; ++i) {
        psc::WebControl::Rule rule{};
        // The remainders vary the rules in a repeatable way: rule 5 is enabled, has verdict 1 and
        // schedule 2, while rule 6 is disabled, has verdict 2 and schedule 0.
        rule.enabled = (i % 3) != 0;
        rule.name = Text16("Rule number " + std::to_string(i));
        rule.verdict = static_cast<std::uint32_t>(i % 4);
        rule.useUrlFilter = true;
        rule.urls.push_back(Text16("https://site" + std::to_string(i) + ".example.test/path"));
        // Repeats every 97 rules, so rules 0 and 97 share this mask, while the address above is
        // unique to its rule.
        rule.urls.push_back(Text16("*.example" + std::to_string(i % 97) + ".test"));
        rule.urlCategories.push_back(Text16("category-" + std::to_string(i % 13)));
        rule.contentCategories.push_back(static_cast<psc::WebControl::ContentCategory>(i % 7));
        rule.formatCategories.push_back(static_cast<psc::WebControl::FormatCategory>(i % 5));
        psc::WebControl::Principal principal{};
        // The last byte is the index cut to eight bits, so rule 256 has the same bytes as rule 0;
        // the login still tells them apart. The cast is required, since braces reject a narrowing
        // conversion.
        const unsigned char sid[12] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, static_cast<unsigned char>(i)};
        principal.sid = zul::blob_t(sid, sid + sizeof sid, zul::abi_v1_allocator());
        principal.login = Text16("DOMAIN\\user" + std::to_string(i));
        rule.principals.push_back(std::move(principal));
        rule.scheduleId = static_cast<std::uint32_t>(i % 3);
        list.push_back(std::move(rule));
    }
}

}  // namespace bench
