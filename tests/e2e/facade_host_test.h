#pragma once
// The fixture of the tests that run requests through the loaded module's facade: the host of
// ModuleHostTest, the facade created on first need and released after the test (the module must
// then be unloadable), and the profile tree filled and read by record.
#include <gtest/gtest.h>

#include "bridge/tessel/record.h"
#include "module_host.h"
#include "zul/settings_compatibility_facade.h"

namespace e2e {

class FacadeHostTest : public ModuleHostTest {
protected:
    pex_settings_compatibility::ISettingsCompatibilityFacade* facade = nullptr;

    void TearDown() override {
        if (facade) facade->Release();
        facade = nullptr;
        EXPECT_EQ(module.canUnloadModule(), 0u);
    }
    pex_settings_compatibility::ISettingsCompatibilityFacade& Facade() {
        if (!facade) facade = CreateFacade();
        return *facade;
    }
    // A new profile of the tree holding a copy of settings.
    void AddWithSettings(const char* name, const char* type, const zul::SerializableObject& settings) {
        ASSERT_NE(tm.AddProfile(name, type), nullptr);
        ASSERT_TRUE(tessel::Succeeded(tm.SetSettings(name, settings)));
    }
    // The settings record the tree holds for a profile, as R; null when there is none of R.
    template <class R>
    R* Stored(const char* name) {
        cTmProfileTree* tree = tm.Find(name);
        return tree ? tessel::RecordCast<R>(tree->m_profile.m_data.settings()) : nullptr;
    }
};

}  // namespace e2e
