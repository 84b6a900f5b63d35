// Adjusting to a level over a probe converter that writes what it is given into a product
// profile, may save or fail on request, and reads the profiles back: the reading sees the
// apply's changes, and nothing is ever saved.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "../support/manager_recording_storage.h"
#include "host/counting_allocator.h"
#include "host/meta/meta_info_provider.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "kinds/adjust_settings_to_level_functor.h"
#include "schema/gen/schema/anti_malware_scan.h"
#include "zul/exceptions.h"

namespace adjust_test {

namespace pex = pex_settings_compatibility;

// Switches and a counter shared with the converter through a global, because the tests hand the
// functor the converter's type and have no instance to configure. The fixture resets them before
// each test.
struct Script {
    bool save = false;
    bool writeOutsideList = false;
    bool fail = false;
    int reads = 0;
};
inline Script g_script;

// The first name is in the converter's list of dependent profiles and the second is not, so
// touching the second is a breach of the list.
const zul::string8_t kOwnProfile("File_Monitoring");
const zul::string8_t kOtherProfile("Elsewhere");

class AdjustProbeConverter {
public:
    using Settings = pex::FileAv::Settings;

    explicit AdjustProbeConverter(zul::IServiceLocator*) {}

    static std::vector<pex::DependentProfile> GetDependentProfiles() {
        std::vector<pex::DependentProfile> list;
        list.emplace_back(zul::string8_t("File_Monitoring"), zul::string8_t("oas"), true);
        return list;
    }

    // Reads through a const reference so that the const operator[] is chosen and the storage
    // records reads, not modifications. The outside profile is read on each call, and its mark of
    // 7 comes back as the locked flag, which shows whether the reading saw the apply's write.
    Settings GetSettings(pex::ISettingsStorage& storage) {
        ++g_script.reads;
        const pex::ISettingsStorage& reader = storage;
        Settings settings;
        settings.enabled.value = reader[kOwnProfile].m_requestFlags == 1;
        settings.enabled.locked = reader[kOtherProfile].m_requestFlags == 7;
        return settings;
    }

    // The writes come before the save and the throw, so a test that asks for either still finds
    // the changes in the storage. Enabled is written as 1 and disabled as 2, which GetSettings
    // turns back into true and false.
    void ApplySettings(const Settings& settings, pex::ISettingsStorage& storage) {
        storage[kOwnProfile].m_requestFlags = settings.enabled.value ? 1 : 2;
        if (g_script.writeOutsideList) storage[kOtherProfile].m_requestFlags = 7;
        if (g_script.save) storage.SaveChanges();
        if (g_script.fail) throw std::runtime_error("no rule for this value");
    }
};

}  // namespace adjust_test

namespace pex_settings_compatibility {
// Describes the probe as a converter kind under the id 0x4b741d57, the same id that Given creates
// its object from. The specialization has to stand before the first use that would instantiate the
// template for the probe, so it comes before the Adjust alias.
template <>
struct ConverterKind<adjust_test::AdjustProbeConverter> {
    static constexpr SettingsKindRow kRow{0x4b741d57,
                                          "AdjustProbeConverter",
                                          "test",
                                          {0, 1, 0, 0, 0},
                                          ConstructionForm::ServiceLocator,
                                          Conversion::Converter,
                                          "struct",
                                          "Probe"};
};
}  // namespace pex_settings_compatibility

namespace adjust_test {
namespace {

using Adjust = pex::AdjustSettingsToLevelFunctor<pex::ConverterTraits<AdjustProbeConverter>>;

class AdjustSettingsToLevel : public ::testing::Test {
protected:
    // The script is a global that outlives a test, so it is cleared here; otherwise a save or
    // failure asked for by one test would carry over to the next.
    AdjustSettingsToLevel() {
        g_script = Script{};
        provider->RegisterSchema();
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::ITracer>(tracer.get());
    }

    // Creates the object by its id through the locator, so the services registered in the
    // constructor have to be there first. The cast is unchecked and holds because this id stands
    // for the FileAv settings.
    zul::anydescrptr_t Given(bool enabled) {
        zul::anydescrptr_t settings = compatibility_layer::CreateSettingsObject(locator.get(), 0x4b741d57);
        static_cast<pex::FileAv::Settings*>(settings.get())->enabled.value = enabled;
        return settings;
    }
    static const pex::FileAv::Settings& As(const zul::anydescrptr_t& p) {
        return *static_cast<const pex::FileAv::Settings*>(p.get());
    }

    host::ReportRecorder reports;
    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    manager_test::RecordingStorage storage;
};

// Both values make the round trip over one storage: true is written as 1 and read back as true,
// then false overwrites it with 2 and reads back as false.
TEST_F(AdjustSettingsToLevel, TheReadingSeesWhatTheApplyWroteAndTheChangesStayUnsaved) {
    for (bool enabled : {true, false}) {
        const zul::anydescrptr_t adjusted = Adjust::Call(locator.get(), Given(enabled), storage);
        EXPECT_EQ(adjusted.GetSerId(), 0x4b741d57u);
        EXPECT_EQ(static_cast<bool>(As(adjusted).enabled.value), enabled);
        EXPECT_EQ(storage.Cached("File_Monitoring")->m_requestFlags, enabled ? 1u : 2u);
    }
    // Opened for modification on the request's storage, read back from it, never saved.
    EXPECT_EQ(storage.calls().modify, (std::vector<std::string>{"File_Monitoring", "File_Monitoring"}));
    // Each adjustment reads the two profiles once, in the order of GetSettings, so two adjustments
    // leave four reads.
    EXPECT_EQ(storage.calls().read, (std::vector<std::string>{"File_Monitoring", "Elsewhere", "File_Monitoring", "Elsewhere"}));
    EXPECT_EQ(storage.calls().save, 0u);
}

TEST_F(AdjustSettingsToLevel, ASaveDuringTheApplyIsRefusedAndTheChangesAreStillRead) {
    g_script.save = true;
    const zul::anydescrptr_t adjusted = Adjust::Call(locator.get(), Given(true), storage);
    EXPECT_TRUE(As(adjusted).enabled.value);
    EXPECT_EQ(storage.calls().save, 0u);
    // The refused save is reported but does not throw, so the apply finishes and the reading
    // follows.
    EXPECT_EQ(reports.CountOf("false"), 1u);
}

TEST_F(AdjustSettingsToLevel, ChangesOutsideTheConvertersProfilesAreReportedAndStillSeen) {
    g_script.writeOutsideList = true;
    const zul::anydescrptr_t adjusted = Adjust::Call(locator.get(), Given(true), storage);
    EXPECT_TRUE(As(adjusted).enabled.locked);
    EXPECT_EQ(storage.Cached("Elsewhere")->m_requestFlags, 7u);
    // A lower bound, because the apply modifies the outside profile and the reading reads it, and
    // each of these checks may give a report of its own.
    EXPECT_GE(reports.CountOf("IsProfileAllowed(profileName)"), 1u);
}

TEST_F(AdjustSettingsToLevel, ARefusedApplyFailsAsAConversionFailureAndNothingIsRead) {
    g_script.fail = true;
    {
        // The inner scope releases the given settings before the live blocks are counted, so a
        // count of zero shows that the failed call kept no allocation either.
        const zul::anydescrptr_t given = Given(true);
        try {
            Adjust::Call(locator.get(), given, storage);
            FAIL() << "adjusted";
        } catch (const zul::ResultCodeException& e) {
            // The converter's std::runtime_error carries no result code; the functor turns it into
            // an exception with this one.
            EXPECT_EQ(e.GetResult(), 0xa07f0001u);
        }
    }
    EXPECT_EQ(g_script.reads, 0);
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
    // What the converter wrote before it failed stays loaded, unsaved.
    EXPECT_EQ(storage.Cached("File_Monitoring")->m_requestFlags, 1u);
    EXPECT_EQ(storage.calls().save, 0u);
}

}  // namespace
}  // namespace adjust_test
