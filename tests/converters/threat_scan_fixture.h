#pragma once
// The scan-family converters over the host stand-in: the profile store of one request over the
// Tessel task manager (see tests/storage/storage_fixture.h), with the meta-info provider and
// allocator that the settings functors need. Each converter is driven through its functors, as
// the settings manager will drive it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "../storage/storage_fixture.h"
#include "bridge/settings_helper.h"
#include "bridge/ts_zul_conversion.h"
#include "converters/threat/scan_settings_rules.h"
#include "host/counting_allocator.h"
#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/meta/struct_serializer.h"
#include "manager/apply_settings_functor.h"
#include "manager/get_settings_functor.h"
#include "meta/zul_struct_to_json.h"
#include "threat_scan_profiles.h"

namespace threat_test {

namespace pex = pex_settings_compatibility;
using storage_test::S8;

// The mandatory and locked bits of a product field.
struct FieldFlags {
    bool mandatory;
    bool locked;
    bool operator==(const FieldFlags&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const FieldFlags& f) {
    return os << "{mandatory " << f.mandatory << ", locked " << f.locked << "}";
}
template <class R, class F>
FieldFlags FlagsOf(const tessel::RecordApi<R>& record, const F& field) {
    return {ts_zul::IsFieldMandatory(record.object(), &field), ts_zul::IsFieldLocked(record.object(), &field)};
}
template <class T>
FieldFlags FlagsOf(const pex::PolicyValue<T>& value) {
    return {value.mandatory, value.locked};
}
template <class R, class F>
void MarkField(tessel::RecordApi<R>& record, const F& field, FieldFlags flags) {
    ts_zul::SetFieldMandatory(record.object(), &field, flags.mandatory);
    ts_zul::SetFieldLocked(record.object(), &field, flags.locked);
}

inline constexpr FieldFlags kNone{false, false};
inline constexpr FieldFlags kMandatory{true, false};
inline constexpr FieldFlags kLocked{false, true};
inline constexpr FieldFlags kBoth{true, true};

inline std::string Utf8(const zul::string16_t& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) out.push_back(static_cast<char>(text.c_str()[i]));
    return out;
}
inline zul::string16_t Text16(const char* text) {
    std::u16string wide;
    for (const char* p = text; *p; ++p) wide.push_back(static_cast<char16_t>(*p));
    return zul::string16_t(wide.data(), wide.data() + wide.size());
}

class ThreatScanTest : public storage_test::StorageTest {
protected:
    ThreatScanTest() {
        provider->RegisterSchema();
        provider->RegisterProductRecords();
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::IJsonFormatFactory>(jsonFactory.get());
        locator->Register<zul::IStructSerializer>(serializer.get());
    }

    // A profile of the task manager holding a copy of settings (none when null).
    cTmProfileData& AddScanProfile(const char* name, const char* type, const zul::SerializableObject* settings) {
        cTmProfileTree* p = AddProfile(name, type, settings);
        return p->m_profile.m_data;
    }
    cTmProfileData& DataOf(const char* name) { return tessel.Find(name)->m_profile.m_data; }

    template <class X>
    std::unique_ptr<pex::LegacySettingsFacade> StoreFor() {
        pex::AllowedProfiles allowed;
        for (const auto& profile : X::GetDependentProfiles()) allowed.emplace(profile.name, profile);
        return MakeStore(pex::SettingsType::WebApi, allowed);
    }

    // The converter's reading through the get functor, as a structure of its own.
    template <class X>
    typename X::Settings Read() {
        auto store = StoreFor<X>();
        const zul::anydescrptr_t result = pex::GetSettingsFunctor<pex::ConverterTraits<X>>::Call(locator.get(), *store);
        return *static_cast<const typename X::Settings*>(result.get());
    }

    // The converter's apply through the apply functor; the store is saved only when it succeeded,
    // as the facade does. The functor's failure passes on.
    template <class X>
    void Apply(const typename X::Settings& settings) {
        auto store = StoreFor<X>();
        const zul::anydescrptr_t object =
            compatibility_layer::CreateSettingsObject(locator.get(), pex::ConverterTraits<X>::SettingsId);
        *static_cast<typename X::Settings*>(object.get()) = settings;
        pex::ApplySettingsFunctor<pex::ConverterTraits<X>>::Call(locator.get(), object, *store);
        store->SaveChanges();
    }

    // Whether the apply failed as the functor reports a failed conversion.
    template <class X>
    bool ApplyFails(const typename X::Settings& settings) {
        try {
            Apply<X>(settings);
        } catch (const zul::ResultCodeException& e) {
            return e.GetResult() == static_cast<zul::result_t>(0xa07f0001);
        }
        return false;
    }

    // The structure's JSON text, flags included: equal texts are equal structures.
    template <class X>
    std::string Json(const typename X::Settings& settings) {
        const zul::anydescrptr_t object =
            compatibility_layer::CreateSettingsObject(locator.get(), pex::ConverterTraits<X>::SettingsId);
        *static_cast<typename X::Settings*>(object.get()) = settings;
        const zul::string8_t text = meta::helpers::ToJson(locator.get(), object);
        return std::string(text.data(), text.size());
    }

    std::size_t ReportsOf(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& t : reports.Texts()) n += t == text;
        return n;
    }

    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::JsonFormatFactory> jsonFactory = host::MakeRef<host::JsonFormatFactory>();
    host::Ref<host::StructSerializer> serializer = host::MakeRef<host::StructSerializer>(provider.get());
};

}  // namespace threat_test
