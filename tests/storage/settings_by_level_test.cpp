// The settings-by-level store: every read shows the task manager's settings of the level over the
// cached profile; writing is refused.
#include <gtest/gtest.h>

#include "storage/settings_by_level_tm_accessor.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

using Call = host::TesselTaskManager::Call;
using compatibility_layer::SettingsByLevelAccessor;

// SetUp stores the profile "Web" with m_useProxy 1, SetLevel stores 100 + tmLevel for one level of
// the task manager, and Make opens the store on a level. The value a test reads therefore names
// its source: 1 is the profile's own record, 102 is level 2.
class SettingsByLevelTest : public StorageTest {
protected:
    void SetUp() override {
        ProxySettings settings;
        settings.m_useProxy = 1;
        AddProfile("Web", "wm", settings.object());
    }
    // tmLevel is the key the data is stored under, while value56 is only content, put into m_level
    // as a marker that a read can recognise. A failing ASSERT here ends this helper, not the test
    // that called it.
    void SetLevel(std::uint32_t tmLevel, std::uint32_t value56, std::uint32_t enabled) {
        cTmProfileData data;
        data.m_level = value56;
        data.m_enabled = enabled;
        ProxySettings settings;
        settings.m_useProxy = 100 + tmLevel;
        ASSERT_EQ(data.m_settings.assign(*settings.object()), 0u);
        ASSERT_EQ(tessel.SetLevelSettings("Web", tmLevel, data), 0u);
    }
    // level uses the store's numbering, not the task manager's: Make(1) reads what SetLevel(2,
    // ...) stored.
    std::unique_ptr<SettingsByLevelAccessor> Make(std::uint32_t level, bool force = false) {
        return std::make_unique<SettingsByLevelAccessor>(locator.get(), SettingsType::Local, Allowed({{"Web", "wm"}}),
                                                         &tm, level, force);
    }
};

TEST_F(SettingsByLevelTest, EveryReadFetchesTheLevelOverOneBaseLoad) {
    SetLevel(2, 7, 0);
    auto store = Make(1);
    // The const reference selects the reading operator []. Indexing *store directly would pick the
    // writable overload, which counts the profile as touched.
    const pex_settings_compatibility::ISettingsStorage& reading = *store;
    // Taken after construction, so that only loads caused by the two reads are counted below.
    const std::uint32_t loads = tessel.CallCount(Call::GetProfileInfo);
    const cTmProfile& first = reading[S8("Web")];
    EXPECT_EQ(tessel::RecordCast<ProxySettings>(first.m_data.settings())->m_useProxy, 102u);
    EXPECT_EQ(first.m_data.m_level, 7u);
    const cTmProfile& second = reading[S8("Web")];
    // Both reads return the same cached object, so a reference kept from an earlier read shows
    // whatever the latest read fetched.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(tessel.CallCount(Call::GetSettingsByLevel), 2u);
    EXPECT_EQ(tessel.CallCount(Call::GetProfileInfo) - loads, 1u);
    EXPECT_TRUE(TraceMentions("compatibility_layer::SettingsByLevelAccessor::operator []: level = 7"));
}

TEST_F(SettingsByLevelTest, LevelsMapToTheTaskManagersLevels) {
    struct Case {
        std::uint32_t level;
        std::uint32_t tmLevel;
    };
    // Each case stores its own level number as the marker, so a wrong mapping reads another case's
    // marker or finds no data. Level 1, for example, must find the 1 stored under task manager
    // level 2.
    const Case cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 1}, {4, 0xFFFFFFFEu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SetLevel(c.tmLevel, c.level, 1);
        auto store = Make(c.level);
        const pex_settings_compatibility::ISettingsStorage& reading = *store;
        EXPECT_EQ(reading[S8("Web")].m_data.m_level, c.level);
    }
    // An unknown level reports once and reads level 1 of the task manager.
    SetLevel(1, 55, 1);
    // The case {3, 1} left marker 3 at task manager level 1. SetLevel has just replaced it with
    // 55, so reading 55 shows the fallback and not an older value.
    auto store = Make(9);
    const pex_settings_compatibility::ISettingsStorage& reading = *store;
    EXPECT_EQ(reading[S8("Web")].m_data.m_level, 55u);
    // The count covers the whole test, so levels 0 to 4 must have reported nothing.
    EXPECT_EQ(reports.CountOf("false"), 1u);
}

TEST_F(SettingsByLevelTest, ForceEnabledShowsProfilesEnabled) {
    SetLevel(2, 0, 0);  // the task manager reports the profile disabled at this level
    auto plain = Make(1, false);
    const pex_settings_compatibility::ISettingsStorage& reading = *plain;
    EXPECT_EQ(reading[S8("Web")].m_data.m_enabled, 0u);
    // The flag is fixed at construction, hence a second store. Both read the same stored data, in
    // which m_enabled is 0.
    auto forced = Make(1, true);
    const pex_settings_compatibility::ISettingsStorage& forcedReading = *forced;
    EXPECT_EQ(forcedReading[S8("Web")].m_data.m_enabled, 1u);
}

TEST_F(SettingsByLevelTest, WritingIsRefusedAndChangesNothing) {
    SetLevel(2, 0, 1);
    auto store = Make(1);
    // The writable operator [] marks the profile as touched, so SaveChanges is refused with a
    // change really pending.
    cTmProfile& web = (*store)[S8("Web")];
    EXPECT_EQ(store->TouchedProfiles(), 1u);
    tessel::RecordCast<ProxySettings>(web.m_data.settings())->m_useProxy = 9;
    EXPECT_EQ(ResultOf([&] { store->SaveChanges(); }), zul::eNotSupported);
    pex_settings_compatibility::Task::Header task;
    task.name = S8("New");
    EXPECT_EQ(ResultOf([&] { store->EnsureTaskExists(task); }), zul::eNotSupported);
    // The error code alone could also follow a partial write; the zero counts show that the
    // refusal comes before any of these calls.
    EXPECT_EQ(tessel.CallCount(Call::SetProfileInfo), 0u);
    EXPECT_EQ(tessel.CallCount(Call::CreateProfile), 0u);
    EXPECT_EQ(tessel.CallCount(Call::FlushProfiles), 0u);
    EXPECT_EQ(SettingsOf<ProxySettings>("Web")->m_useProxy, 1u);
}

TEST_F(SettingsByLevelTest, AMissingLevelFailsTheRead) {
    // "Web" exists from SetUp but no level was stored, so eNotFound concerns the level: the read
    // does not fall back to the profile's own settings.
    auto store = Make(1);
    const pex_settings_compatibility::ISettingsStorage& reading = *store;
    EXPECT_EQ(ResultOf([&] { reading[S8("Web")]; }), zul::eNotFound);
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

// A level's data comes as the task manager stores it: its secrets reach the converters readable,
// as the profile's own do, and one this host cannot open reads empty.
TEST_F(SettingsByLevelTest, ALevelsSecretsAreMadeReadableLikeTheProfilesOwn) {
    ProductSettings stored;
    AddProfile("Product", "Product", stored.object());
    host::Ref<host::storage::SettingsStringEncryptor> other{new host::storage::SettingsStringEncryptor};
    cStringObj foreign;
    Set(foreign, "other host");
    // Encrypted by an encryptor that is not registered with the locator, so the store's own one
    // cannot open the result.
    ASSERT_EQ(product::cryptoutils::detail::MakeEncryptFunction(other.get())(foreign), 0);

    cTmProfileData data;
    ProductSettings level;
    Set(level.m_proxy.m_strProxyPassword, Protect("level secret").c_str());
    ASSERT_EQ(level.m_strMailPassword.assign(foreign, 0, tessel::cSTRING_WHOLE), 0u);
    ASSERT_EQ(data.m_settings.assign(*level.object()), 0u);
    ASSERT_EQ(tessel.SetLevelSettings("Product", 2, data), 0u);

    SettingsByLevelAccessor store(locator.get(), SettingsType::Local, Allowed({{"Product", "Product"}}), &tm, 1, false);
    const pex_settings_compatibility::ISettingsStorage& reading = store;
    const auto* read = tessel::RecordCast<ProductSettings>(reading[S8("Product")].m_data.settings());
    ASSERT_NE(read, nullptr);
    // The bytes of the password as base64 text, as a loaded profile shows them.
    EXPECT_EQ(Text(read->m_proxy.m_strProxyPassword), "bGJ7OTykn4RzttJ2");
    // A secret that cannot be opened empties its own field only; the read succeeds and the other
    // password still arrives.
    EXPECT_TRUE(read->m_strMailPassword.empty());
    EXPECT_FALSE(TraceMentions("level secret"));
}

}  // namespace
}  // namespace storage_test
