// The settings manager's traces: their form, when they are built, and that no dump carries a
// secret, on any settings type and in any operation, while the structures handed in and
// returned keep their bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/manager/trace_permission.h"
#include "manager/settings_manager_trace.h"
#include "meta/meta_info.h"
#include "settings_manager_test_support.h"
#include "schema/gen/schema/application.h"

namespace manager_test {
namespace {

// The cast is unchecked, so the pointer must hold application settings. The returned reference
// points into that structure, which has to stay alive while the blob is read.
const zul::blob_t& PasswordOf(const zul::anydescrptr_t& settings) {
    return static_cast<const pex::ApplicationSettings::Settings*>(settings.get())->proxy.userPassword.value;
}

// Compares raw bytes, so a password written unencoded is found wherever it starts. The byte run
// must not be empty: std::search would report it at the start of a non-empty text.
bool Holds(const std::string& text, const std::vector<unsigned char>& bytes) {
    return std::search(text.begin(), text.end(), bytes.begin(), bytes.end()) != text.end();
}

class SettingsManagerTraces : public ManagerFixture {
protected:
    // Sets the answer before the object is offered. A test that skips this call offers no
    // permission of its own. A second call changes the answer of the same object, whose list of
    // questions carries on.
    void OfferPermission(std::uint32_t answer) {
        permission->Answer(answer);
        host.locator->Register<pex::ITracePermission>(permission.get());
    }
    // Every line written, and none carrying the password in any form the dump could give it.
    void ExpectNoSecretTraced() {
        for (const std::string& line : Lines()) {
            EXPECT_FALSE(Holds(line, kPassword)) << line;
            EXPECT_EQ(line.find("cDRzc3cwcmQ"), std::string::npos) << line;  // its base64 form
        }
    }

    host::Ref<host::manager::TracePermission> permission = host::MakeRef<host::manager::TracePermission>();
};

TEST_F(SettingsManagerTraces, ALocalReadOfApplicationSettingsHidesTheirDataWithoutPermission) {
    // The lambda builds a new structure on each call, so a read does not hand out one that an
    // earlier operation has handled.
    g_dispatch.result = [&] { return ApplicationSettings(); };
    const auto manager = Make(0);
    const zul::anydescrptr_t result = manager->GetSettings(kApplicationSettingsId, storage);
    EXPECT_EQ(LinesOf("GetSettings"),
              (std::vector<std::string>{"id: 0x1d3e35bd", StructLine(kApplicationSettingsId, kHidden)}));
    // The returned structure keeps its bytes.
    EXPECT_EQ(std::vector<unsigned char>(PasswordOf(result).data(), PasswordOf(result).data() + PasswordOf(result).size()),
              kPassword);
}

// Both answers must lead to the same hidden dump. Lines and questions pile up across the two
// rounds, hence back() for the newest structure line, and two questions at the end, one per read,
// each with the value 1.
TEST_F(SettingsManagerTraces, ThePermissionIsAskedAboutTheApplicationSettingsButNeverRevealsASecret) {
    g_dispatch.result = [&] { return ApplicationSettings(); };
    for (std::uint32_t answer : {0u, 1u}) {
        OfferPermission(answer);
        const auto manager = Make(0);
        manager->GetSettings(kApplicationSettingsId, storage);
        // The structure holds passwords: its dump is withheld whatever the host allows.
        EXPECT_EQ(LinesOf("GetSettings").back(), StructLine(kApplicationSettingsId, kHidden));
    }
    EXPECT_EQ(permission->Questions(), (std::vector<std::uint32_t>{1, 1}));
    ExpectNoSecretTraced();
}

TEST_F(SettingsManagerTraces, ApplicationSettingsAreHiddenOnEveryTypeAndInEveryOperation) {
    OfferPermission(0);
    g_dispatch.result = [&] { return ApplicationSettings(); };
    // One structure serves as input to apply and adjust on all eight types, so the comparison of
    // its password at the end covers sixteen calls.
    const zul::anydescrptr_t settings = ApplicationSettings();
    for (std::uint32_t type = 0; type <= 7; ++type) {
        const auto manager = Make(type);
        manager->GetSettings(kApplicationSettingsId, storage);
        manager->ApplySettings(settings, storage);
        manager->AdjustSettingsToLevel(settings, storage);
        manager->ApplyTaskSettings(TaskWith(ApplicationSettings()), storage);
        manager->GetTaskSettings(kApplicationSettingsId, storage,
                                 pex::DependentProfile(zul::string8_t("t"), zul::string8_t("t"), true), {});
    }
    // The count keeps the loop from passing for lack of dumps: if no line held the marker, no
    // comparison would run. Eight types with six dumps each must give 48.
    std::size_t dumps = 0;
    for (const std::string& line : Lines()) {
        const std::size_t data = line.find("; data = ");
        if (data == std::string::npos) continue;
        ++dumps;
        // The marker "; data = " is nine characters long, so data + 9 is where the dump begins.
        // The whole rest of the line must equal the hidden text, not merely contain it.
        EXPECT_EQ(line.substr(data + 9), kHidden) << line;
    }
    // Per type: get's result, apply's and adjust's input, adjust's result, the task, the task read.
    EXPECT_EQ(dumps, 8u * 6u);
    ExpectNoSecretTraced();
    EXPECT_EQ(std::vector<unsigned char>(PasswordOf(settings).data(), PasswordOf(settings).data() + PasswordOf(settings).size()),
              kPassword);
}

TEST_F(SettingsManagerTraces, AStructureWithoutSecretsIsDumpedAsJson) {
    g_dispatch.result = [&] { return Create(meta_test::kLeafSerid); };
    const auto manager = Make(1);
    manager->GetSettings(meta_test::kLeafSerid, storage);
    const zul::anydescrptr_t leaf = Create(meta_test::kLeafSerid);
    // The expected dump comes from a second, freshly created structure of the same serid, so the
    // two must start with equal contents. The assertion after it matters: were this dump the
    // hidden text itself, the final comparison would prove nothing about JSON.
    const std::string dump = meta_test::Text(meta::helpers::SerializeSettingsForTrace(host.sl(), leaf));
    ASSERT_NE(dump, kHidden);
    EXPECT_EQ(LinesOf("GetSettings").back(), StructLine(meta_test::kLeafSerid, dump));
}

TEST_F(SettingsManagerTraces, AStructureWithoutDescriptorIsTracedUnderTheSerid0) {
    const auto manager = Make(1);
    manager->ApplySettings(zul::anydescrptr_t(), storage);
    const std::vector<std::string> lines = LinesOf("ApplySettings");
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match at the start alone, so this is a prefix check. What follows
    // the serid text in the line is left open.
    EXPECT_EQ(lines[0].rfind("struct = " + meta_test::Text(compatibility_layer::SerIdToString(host.sl(), 0)), 0), 0u)
        << lines[0];
}

TEST_F(SettingsManagerTraces, WithTheLevelOffNothingIsBuiltOrAsked) {
    OfferPermission(0);
    host.tracer->AcceptLevels({300});
    g_dispatch.result = [&] { return ApplicationSettings(); };
    const auto manager = Make(0);
    // The lookups of the structure the dispatch makes, and nothing more: no name, no dump.
    std::uint32_t finds = host.provider->TotalFindCount();
    // A trial build measures how many descriptor lookups one structure costs. The two operations
    // below then need two builds, one by the dispatch and one for the argument of ApplySettings.
    // At 3 lookups a build, for example, exactly 6 are allowed, and a seventh would show work done
    // for a trace.
    ApplicationSettings();
    const std::uint32_t dispatchFinds = host.provider->TotalFindCount() - finds;
    finds = host.provider->TotalFindCount();
    manager->GetSettings(kApplicationSettingsId, storage);
    manager->ApplySettings(ApplicationSettings(), storage);
    EXPECT_EQ(host.provider->TotalFindCount() - finds, 2 * dispatchFinds);
    EXPECT_EQ(host.tracer->LineCount(), 0u);
    EXPECT_TRUE(permission->Questions().empty());
}

TEST_F(SettingsManagerTraces, TheDumpedCopyCarriesOnlyWhetherAPasswordIsSet) {
    for (bool withPassword : {true, false}) {
        const zul::anydescrptr_t settings = ApplicationSettings(withPassword);
        const zul::anydescrptr_t reduced = pex::manager_trace::ReducedApplicationSettingsCopy(host.sl(), settings);
        // The copy's password is one byte in both cases: 1 when a password was set, 0 when it was
        // empty. The dump can tell the two apart without holding the password or its length.
        ASSERT_EQ(PasswordOf(reduced).size(), 1u);
        EXPECT_EQ(PasswordOf(reduced)[0], withPassword ? 1 : 0);
        EXPECT_EQ(PasswordOf(settings).size(), withPassword ? kPassword.size() : 0u);
        // Same allocator but another address: the copy is a separate structure, so reducing it
        // leaves the one handed in untouched.
        EXPECT_EQ(reduced.allocator(), settings.allocator());
        EXPECT_NE(reduced.get(), settings.get());
    }
    // Other structures are dumped as they are: no copy.
    EXPECT_TRUE(pex::manager_trace::ReducedApplicationSettingsCopy(host.sl(), Create(0x4b741d57)).empty());
}

}  // namespace
}  // namespace manager_test
