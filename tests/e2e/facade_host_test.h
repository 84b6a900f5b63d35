#pragma once
// The fixture of the tests that run requests through the loaded module's facade: the host of
// ModuleHostTest, the facade and the compatible-settings adapter created on first need and
// released after the test (the module must then be unloadable), the profile tree filled and read
// by record, and the texts a test compares or prints: a structure's JSON and the traced failures.
#include <gtest/gtest.h>

#include <string>

#include "bridge/tessel/record.h"
#include "host_contract/compatible_settings_adapter.h"
#include "host_contract/module_interface_ids.h"
#include "meta/any_ptr.h"
#include "meta/zul_struct_to_json.h"
#include "module_host.h"
#include "zul/settings_compatibility_facade.h"

namespace e2e {

class FacadeHostTest : public ModuleHostTest {
protected:
    pex_settings_compatibility::ISettingsCompatibilityFacade* facade = nullptr;
    compatibility_layer::ICompatibleSettingsAdapter* adapter = nullptr;

    // The adapter holds the module as the facade does: both go before the module is asked.
    void TearDown() override {
        if (adapter) adapter->Release();
        adapter = nullptr;
        if (facade) facade->Release();
        facade = nullptr;
        EXPECT_EQ(module.canUnloadModule(), 0u);
    }
    pex_settings_compatibility::ISettingsCompatibilityFacade& Facade() {
        if (!facade) facade = CreateFacade();
        return *facade;
    }
    // The adapter as the host creates it; a failed creation fails the test.
    compatibility_layer::ICompatibleSettingsAdapter& Adapter() {
        if (!adapter) adapter = CreateAdapter();
        return *adapter;
    }
    compatibility_layer::ICompatibleSettingsAdapter* CreateAdapter() {
        zul::IObjectFactory* factory = Factory(pex_settings_compatibility::clsid::CompatibleSettingsAdapter);
        if (!factory) return nullptr;
        void* out = nullptr;
        EXPECT_EQ(factory->CreateInstance(Locator(), compatibility_layer::ICompatibleSettingsAdapter::kIid, &out), 0u);
        factory->Release();
        return static_cast<compatibility_layer::ICompatibleSettingsAdapter*>(out);
    }
    // A new profile of the tree holding a copy of settings.
    void AddWithSettings(const char* name, const char* type, const zul::SerializableObject& settings) {
        ASSERT_NE(tm.AddProfile(name, type), nullptr);
        ASSERT_TRUE(tessel::Succeeded(tm.SetSettings(name, settings)));
    }
    // The structure's JSON text, as the host's serializer writes it.
    std::string Json(const zul::anydescrptr_t& settings) {
        const zul::string8_t text = meta::helpers::ToJson(Locator(), settings);
        return std::string(text.data(), text.size());
    }
    // The failures the module traced (level 300), one a line, for a failed test's message.
    std::string Failures() const {
        std::string text;
        for (const std::string& line : tracer->Texts(300)) text += line + "\n";
        return text;
    }
    // The settings record the tree holds for a profile, as R; null when there is none of R.
    template <class R>
    R* Stored(const char* name) {
        cTmProfileTree* tree = tm.Find(name);
        return tree ? tessel::RecordCast<R>(tree->m_profile.m_data.settings()) : nullptr;
    }
};

}  // namespace e2e
