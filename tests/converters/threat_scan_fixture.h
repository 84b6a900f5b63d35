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
#include "../support/threat_scan_expectations.h"
#include "../support/threat_scan_profiles.h"
#include "bridge/settings_helper.h"
#include "bridge/ts_zul_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "host/counting_allocator.h"
#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/meta/struct_serializer.h"
#include "kinds/apply_settings_functor.h"
#include "kinds/get_settings_functor.h"
#include "meta/zul_struct_to_json.h"

namespace threat_test {

namespace pex = pex_settings_compatibility;
using storage_test::S8;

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
