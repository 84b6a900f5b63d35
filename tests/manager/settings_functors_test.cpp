// The get and apply functors over a probe converter whose behaviour each test scripts: what it
// reads, writes, saves and throws, and how many of it are alive.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "../support/manager_recording_storage.h"
#include "host/counting_allocator.h"
#include "host/meta/meta_info_provider.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "kinds/apply_settings_functor.h"
#include "kinds/get_settings_functor.h"
#include "platform/process_heap.h"
#include "schema/gen/schema/anti_malware_scan.h"
#include "zul/exceptions.h"

namespace manager_test {

namespace pex = pex_settings_compatibility;

// What the probe does on its next call.
struct Script {
    // Three ways to fail that the functors must tell apart: the library's own check exception, a
    // standard one, and a thrown int that no handler for std::exception catches.
    enum class Failure { None, Check, BadAlloc, NotStd };
    // Stays in force until a test changes it, so repeated calls fail in the same way.
    Failure failure = Failure::None;
    // Makes GetSettings also read a profile that GetDependentProfiles does not list.
    bool readOutsideList = false;
    bool save = false;
    // Converters alive now. It must be back at 0 after every call, including one that throws.
    int live = 0;
    // Converters ever built, never counted down, so 0 proves that a call gave up before building
    // one.
    int built = 0;
    int profileCalls = 0;
    // Starts as true, so a test that applies false can see that the value really arrived.
    bool appliedEnabled = true;
};
// Global because the functors build the converter themselves and a test never gets hold of the
// instance. The fixture resets it before each test.
inline Script g_script;

// The converter methods call this last, so a failure strikes when their work is done and there is
// something to clean up.
inline void FailAsScripted() {
    switch (g_script.failure) {
        case Script::Failure::None:
            return;
        case Script::Failure::Check:
            // The file name given here is what the apply test later looks for in the traced line.
            throw zul::CheckFailedException("probe_settings_converter", 7);
        case Script::Failure::BadAlloc:
            throw std::bad_alloc();
        case Script::Failure::NotStd:
            throw 42;
    }
}

// Converts the settings structure of a real schema kind, so that creation by id and the descriptor
// lookup run as they do for any kind.
class ProbeSettingsConverter {
public:
    using Settings = pex::FileAv::Settings;

    explicit ProbeSettingsConverter(zul::IServiceLocator* serviceLocator) : m_serviceLocator(serviceLocator) {
        ++g_script.live;
        ++g_script.built;
    }
    // Forbids copies, which would lower the live count on destruction without having raised it.
    ProbeSettingsConverter(const ProbeSettingsConverter&) = delete;
    ~ProbeSettingsConverter() { --g_script.live; }

    // The two entries differ in their required flag and in the length of their strings, so both
    // the order and the content of the answer can be checked.
    static std::vector<pex::DependentProfile> GetDependentProfiles() {
        ++g_script.profileCalls;
        std::vector<pex::DependentProfile> list;
        list.emplace_back(zul::string8_t("File_Monitoring"), zul::string8_t("oas"), true);
        list.emplace_back(zul::string8_t("ExtraProfileWithAHeapName"), zul::string8_t("extra_profile_on_the_heap"),
                          false);
        return list;
    }

    Settings GetSettings(pex::ISettingsStorage& storage) {
        // The const reference selects the reading form of the index operator. Through the
        // non-const one the storage would record a modification.
        const pex::ISettingsStorage& reader = storage;
        reader[zul::string8_t("File_Monitoring")];
        if (g_script.readOutsideList) reader[zul::string8_t("Elsewhere")];
        Settings settings;
        settings.enabled.value = false;
        settings.enabled.locked = true;
        // Three objects with long paths give the result nested blocks: a vector, and strings
        // inside its elements. A leak or a shallow copy would show up in these.
        for (int i = 0; i < 3; ++i) {
            pex::FileAv::ScanObject object;
            object.path = zul::string16_t(u"C:\\some\\rather\\long\\path\\to\\scan");
            settings.scanScope.value.push_back(object);
        }
        // Throws while the filled structure is still a local, so unwinding has to free the vector
        // and its strings.
        FailAsScripted();
        return settings;
    }

    void ApplySettings(const Settings& settings, pex::ISettingsStorage& storage) {
        // Noted before the scripted failure, so the value is known even when the call throws.
        g_script.appliedEnabled = settings.enabled.value;
        // The storage is not const here, so the recording storage lists this access under modify.
        storage[zul::string8_t("File_Monitoring")];
        // Comes before the scripted failure, so a script that sets both saves first and throws
        // afterwards.
        if (g_script.save) storage.SaveChanges();
        FailAsScripted();
    }

private:
    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
};

// A task kind without a body, built in the service-locator form.
class ProbeHeaderOnlyConverter {
public:
    // Counts like the other probe, because building the converter is all that can be observed of
    // this kind.
    explicit ProbeHeaderOnlyConverter(zul::IServiceLocator*) {
        ++g_script.live;
        ++g_script.built;
    }
    ~ProbeHeaderOnlyConverter() { --g_script.live; }
    static std::vector<pex::DependentProfile> GetDependentProfiles() {
        std::vector<pex::DependentProfile> list;
        list.emplace_back(zul::string8_t("Probe"), zul::string8_t("probe"), true);
        return list;
    }
};

}  // namespace manager_test

namespace pex_settings_compatibility {
template <>
struct ConverterKind<manager_test::ProbeSettingsConverter> {
    // The id is that of pex::FileAv::Settings, the type the probe converts, and has to stay so
    // because the results are cast to it. The name and the word "struct" appear again in the trace
    // prefix expected below.
    static constexpr SettingsKindRow kRow{0x4b741d57,
                                          "ProbeSettingsConverter",
                                          "test",
                                          {0, 1, 0, 0, 0},
                                          ConstructionForm::ServiceLocator,
                                          Conversion::Converter,
                                          "struct",
                                          "Probe"};
};
template <>
struct ConverterKind<manager_test::ProbeHeaderOnlyConverter> {
    // Uses the same id as the row above, so its default structure is also a pex::FileAv::Settings.
    // Being marked HeaderOnly, it needs no GetSettings or ApplySettings.
    static constexpr SettingsKindRow kRow{0x4b741d57,
                                          "ProbeHeaderOnlyConverter",
                                          "test",
                                          {0, 0, 1, 0, 0},
                                          ConstructionForm::ServiceLocator,
                                          Conversion::HeaderOnly,
                                          "class",
                                          "Probe"};
};
}  // namespace pex_settings_compatibility

namespace manager_test {
namespace {

using Traits = pex::ConverterTraits<ProbeSettingsConverter>;
using Get = pex::GetSettingsFunctor<Traits>;
using Apply = pex::ApplySettingsFunctor<Traits>;

// Written out in full and not taken from the traits, so that a change in the way the prefix is put
// together is noticed.
constexpr char kProbePrefix[] =
    "[pex_settings_compatibility::ApplySettingsFunctor<struct pex_settings_compatibility::ConverterTraits<struct "
    "pex_settings_compatibility::ProbeSettingsConverter> >::Call] ";
constexpr zul::result_t kConversionFailed = static_cast<zul::result_t>(0xa07f0001);

// Copies by pointer and length, so the text does not have to end in a zero.
std::string Str(const zul::string8_t& s) { return std::string(s.data(), s.size()); }

class SettingsFunctors : public ::testing::Test {
protected:
    SettingsFunctors() {
        // The script is global and outlives a test, so what the previous test left must be
        // cleared.
        g_script = Script{};
        provider->RegisterSchema();
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::ITracer>(tracer.get());
        // Taken last, so that the blocks used by registering the schema and the services belong to
        // the baseline and do not look like leaks.
        heapBaseline = platform::heap_control::LiveBlocks();
    }
    // The heap control is shared by the whole process, so a failure still armed must not reach the
    // next test.
    ~SettingsFunctors() override { platform::heap_control::Reset(); }

    // Creates the structure the way a host does, by id and through the locator. The cast is valid
    // because this id belongs to pex::FileAv::Settings.
    zul::anydescrptr_t MakeSettings(bool enabled) {
        zul::anydescrptr_t settings = compatibility_layer::CreateSettingsObject(locator.get(), 0x4b741d57);
        static_cast<pex::FileAv::Settings*>(settings.get())->enabled.value = enabled;
        return settings;
    }
    // Nothing of a call is left: no structure, no string or vector block, no converter.
    void ExpectNothingLeft() {
        // Counts from zero, so the caller must have let go of every structure made on the host's
        // allocator before asking.
        EXPECT_EQ(allocator->LiveBlocks(), 0u);
        EXPECT_EQ(platform::heap_control::LiveBlocks(), heapBaseline);
        EXPECT_EQ(g_script.live, 0);
    }

    // Declared first, so it is recording before the host objects are built and until after they
    // are gone.
    host::ReportRecorder reports;
    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    RecordingStorage storage;
    std::int64_t heapBaseline = 0;
};

TEST_F(SettingsFunctors, GetMovesTheConvertersStructureIntoOneMadeOnTheHostsAllocator) {
    {
        zul::anydescrptr_t result = Get::Call(locator.get(), storage);
        EXPECT_EQ(result.GetSerId(), 0x4b741d57u);
        // The converter built its structure as a plain local; the one handed out must belong to
        // the host's allocator, which will free it.
        EXPECT_EQ(result.allocator(), allocator.get());
        const auto& settings = *static_cast<const pex::FileAv::Settings*>(result.get());
        EXPECT_FALSE(settings.enabled.value);
        EXPECT_TRUE(settings.enabled.locked);
        ASSERT_EQ(settings.scanScope.value.size(), 3u);
        // The path written by the probe has 32 characters, so the strings inside the elements came
        // across whole.
        EXPECT_EQ(settings.scanScope.value[2].path.size(), 32u);
        // Fields the converter left alone keep its defaults, not the descriptor's: it moved over whole.
        EXPECT_EQ(static_cast<std::uint32_t>(settings.heuristicLevel.value), 1u);
        // The result is still alive here, so it does not depend on the converter that filled it.
        EXPECT_EQ(g_script.live, 0);
    }
    EXPECT_EQ(g_script.built, 1);
    EXPECT_EQ(storage.calls().read, std::vector<std::string>{"File_Monitoring"});
    EXPECT_TRUE(storage.calls().modify.empty());
    EXPECT_EQ(storage.calls().save, 0u);
    EXPECT_EQ(reports.Count(), 0u);
    // Can only be asked after the inner block has destroyed the result.
    ExpectNothingLeft();
}

TEST_F(SettingsFunctors, TwoReadsGiveTwoIndependentStructuresAndTwoAppliesEqualLists) {
    zul::anydescrptr_t first = Get::Call(locator.get(), storage);
    const zul::anydescrptr_t second = Get::Call(locator.get(), storage);
    ASSERT_NE(first.get(), second.get());
    // If the two structures shared their list, clearing it here would empty the second one as
    // well.
    static_cast<pex::FileAv::Settings*>(first.get())->scanScope.value.clear();
    EXPECT_EQ(static_cast<const pex::FileAv::Settings*>(second.get())->scanScope.value.size(), 3u);

    const zul::anydescrptr_t settings = MakeSettings(true);
    zul::types::vector_t<pex::DependentProfile> one = Apply::Call(locator.get(), settings, storage);
    // Clearing the first answer must not shorten the next one, so the list cannot be shared
    // between calls.
    one.clear();
    const zul::types::vector_t<pex::DependentProfile> two = Apply::Call(locator.get(), settings, storage);
    EXPECT_EQ(two.size(), 2u);
    EXPECT_EQ(storage.calls().save, 0u);
}

TEST_F(SettingsFunctors, GetReadsOutsideTheListThroughTheViewWithOneReport) {
    // These two calls stay inside the list and should report nothing. Of the two that follow, only
    // the first may add a report.
    Get::Call(locator.get(), storage);
    Get::Call(locator.get(), storage);
    g_script.readOutsideList = true;
    Get::Call(locator.get(), storage);
    Get::Call(locator.get(), storage);
    // Comparing the whole list of texts shows both that the report came once and that there was no
    // other.
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"IsProfileAllowed(profileName)"});
    EXPECT_EQ(storage.calls().save, 0u);
}

TEST_F(SettingsFunctors, GetPassesEveryFailureOnUnchangedAndLeavesNothing) {
    g_script.failure = Script::Failure::Check;
    // The exception type reaches the caller as thrown. Reading does not translate failures, unlike
    // the apply functor.
    EXPECT_THROW(Get::Call(locator.get(), storage), zul::CheckFailedException);
    ExpectNothingLeft();
    g_script.failure = Script::Failure::BadAlloc;
    EXPECT_THROW(Get::Call(locator.get(), storage), std::bad_alloc);
    ExpectNothingLeft();
    g_script.failure = Script::Failure::NotStd;
    EXPECT_THROW(Get::Call(locator.get(), storage), int);
    ExpectNothingLeft();
    // Reading does not trace failures either; that is left to the caller.
    EXPECT_EQ(tracer->LineCount(), 0u);
}

TEST_F(SettingsFunctors, GetWithoutTheKindsDescriptorFailsBeforeTheStorageIsTouched) {
    // The lookup now answers null for this id, so no result structure can be created.
    provider->AnswerNull(0x4b741d57, true);
    EXPECT_THROW(Get::Call(locator.get(), storage), zul::CheckFailedException);
    EXPECT_TRUE(storage.calls().None());
    // Together with the next check this fixes the order: the result structure is made first, and
    // only then are the profiles asked for and the converter built.
    EXPECT_EQ(g_script.profileCalls, 0);
    EXPECT_EQ(g_script.built, 0);
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
    ExpectNothingLeft();
}

// Makes the first allocation fail, then the second and so on, for the host's allocator and the
// process heap in turn. Once k exceeds the allocations a call makes, the call succeeds and its
// result is checked instead.
TEST_F(SettingsFunctors, GetLeavesNothingWhenAnyAllocationFails) {
    int failures = 0;
    for (std::uint64_t k = 1; k < 200; ++k) {
        for (const bool hostAllocator : {true, false}) {
            if (hostAllocator) {
                allocator->FailAllocationNumber(k);
            } else {
                platform::heap_control::FailAllocationNumber(k);
            }
            try {
                zul::anydescrptr_t result = Get::Call(locator.get(), storage);
                EXPECT_EQ(static_cast<const pex::FileAv::Settings*>(result.get())->scanScope.value.size(), 3u);
            } catch (const std::bad_alloc&) {
                ++failures;
            }
            // Disarmed before the checks, so that no later allocation is hit by a failure that was
            // not used up. By now the result has been destroyed at the end of the try block.
            allocator->FailAllocationNumber(0);
            platform::heap_control::FailAllocationNumber(0);
            ExpectNothingLeft();
        }
    }
    // Guards against a loop that never hit an allocation and so proved nothing.
    EXPECT_GT(failures, 3);
}

TEST_F(SettingsFunctors, ApplyWritesThroughAFullViewAndAnswersWithTheProfiles) {
    g_script.save = true;
    // False is the opposite of the initial appliedEnabled, which makes the check below meaningful.
    const zul::anydescrptr_t settings = MakeSettings(false);
    const zul::types::vector_t<pex::DependentProfile> profiles = Apply::Call(locator.get(), settings, storage);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(Str(profiles[0].name), "File_Monitoring");
    EXPECT_EQ(Str(profiles[0].type), "oas");
    EXPECT_TRUE(profiles[0].required);
    EXPECT_EQ(Str(profiles[1].name), "ExtraProfileWithAHeapName");
    EXPECT_FALSE(profiles[1].required);
    EXPECT_FALSE(g_script.appliedEnabled);
    EXPECT_EQ(storage.calls().modify, std::vector<std::string>{"File_Monitoring"});
    // The full view lets the converter's own save through; the functor itself never saves.
    EXPECT_EQ(storage.calls().save, 1u);
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(g_script.live, 0);
}

TEST_F(SettingsFunctors, ApplyTurnsStandardFailuresIntoConversionFailedWithTheInstancesTrace) {
    const zul::anydescrptr_t settings = MakeSettings(true);
    // The order matters: the first traced line is later expected to be the one from the check
    // failure.
    for (const auto failure : {Script::Failure::Check, Script::Failure::BadAlloc}) {
        g_script.failure = failure;
        try {
            Apply::Call(locator.get(), settings, storage);
            FAIL() << "no failure";
        } catch (const zul::ResultCodeException& e) {
            EXPECT_EQ(e.GetResult(), kConversionFailed);
            // The translated exception carries the code alone. The message, file and line of the
            // original are not passed on, and the details go to the trace.
            EXPECT_EQ(e.GetMessage().size(), 0u);
            EXPECT_STREQ(e.GetFile(), "");
            EXPECT_EQ(e.GetLine(), 0);
        }
        EXPECT_EQ(g_script.live, 0);
    }
    const std::vector<std::string> lines = tracer->Texts(300);
    // One line for each failure, so neither was traced twice or dropped.
    ASSERT_EQ(lines.size(), 2u);
    // A result of 0 from rfind with position 0 means that the line starts with the prefix.
    for (const std::string& line : lines) EXPECT_EQ(line.rfind(kProbePrefix, 0), 0u) << line;
    // The file name from the original exception survives in the trace, although the exception the
    // caller sees has lost it.
    EXPECT_NE(lines[0].find("probe_settings_converter"), std::string::npos) << lines[0];
    EXPECT_EQ(storage.calls().save, 0u);
}

TEST_F(SettingsFunctors, ApplyLetsOtherFailuresPassAndTranslatesWithoutATracer) {
    const zul::anydescrptr_t settings = MakeSettings(true);
    // An int is not a standard exception, so it passes through with neither translation nor trace.
    g_script.failure = Script::Failure::NotStd;
    EXPECT_THROW(Apply::Call(locator.get(), settings, storage), int);
    // From here on there is no tracer to be had, yet the failure must still be translated.
    locator->Unregister(zul::ITracer::kIid);
    g_script.failure = Script::Failure::Check;
    try {
        Apply::Call(locator.get(), settings, storage);
        FAIL() << "no failure";
    } catch (const zul::ResultCodeException& e) {
        EXPECT_EQ(e.GetResult(), kConversionFailed);
    }
    // Covers both halves: the int was not traced, and the check failure had no tracer to go to.
    EXPECT_EQ(tracer->LineCount(), 0u);
    EXPECT_EQ(g_script.live, 0);
}

TEST_F(SettingsFunctors, ApplyOfAnEmptyAnyPointerIsRefusedBeforeAConverterIsBuilt) {
    zul::anydescrptr_t settings = MakeSettings(true);
    settings.reset();  // descriptor kept, object gone
    EXPECT_THROW(Apply::Call(locator.get(), settings, storage), zul::ResultCodeException);
    // The empty pointer is noticed before any converter exists, so nothing of the storage can have
    // been changed by one.
    EXPECT_EQ(g_script.built, 0);
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
}

TEST_F(SettingsFunctors, ApplyLeavesNothingWhenAnyAllocationFails) {
    int failures = 0;
    {
        const zul::anydescrptr_t settings = MakeSettings(true);
        // Taken after the settings are made, because they stay alive through the loop and their
        // blocks are not leaks.
        const std::int64_t baseline = platform::heap_control::LiveBlocks();
        for (std::uint64_t k = 1; k < 100; ++k) {
            platform::heap_control::FailAllocationNumber(k);
            try {
                const auto profiles = Apply::Call(locator.get(), settings, storage);
                // Reached when the armed allocation lies beyond those the call makes; the answer
                // must then be complete.
                EXPECT_EQ(profiles.size(), 2u);
            } catch (const zul::ResultCodeException& e) {
                // An allocation that fails during the conversion itself arrives as the translated
                // code and not as bad_alloc.
                EXPECT_EQ(e.GetResult(), kConversionFailed);
                ++failures;
            } catch (const std::bad_alloc&) {
                ++failures;  // building the answer, outside the guarded work
            }
            platform::heap_control::FailAllocationNumber(0);
            EXPECT_EQ(platform::heap_control::LiveBlocks(), baseline);
            EXPECT_EQ(g_script.live, 0);
        }
    }
    EXPECT_GT(failures, 3);
    // The settings are gone with the inner block, so the stricter baseline of the fixture applies
    // again.
    ExpectNothingLeft();
}

TEST_F(SettingsFunctors, AHeaderOnlyKindConvertsNothingButBuildsItsConverter) {
    using HeaderOnly = pex::ConverterTraits<ProbeHeaderOnlyConverter>;
    const zul::anydescrptr_t settings = MakeSettings(true);
    // Nothing is converted, but the caller still gets the list of profiles of the kind.
    const auto profiles = pex::ApplySettingsFunctor<HeaderOnly>::Call(locator.get(), settings, storage);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(Str(profiles[0].name), "Probe");
    {
        const zul::anydescrptr_t read = pex::GetSettingsFunctor<HeaderOnly>::Call(locator.get(), storage);
        // The default structure of the descriptor.
        const auto& defaults = *static_cast<const pex::FileAv::Settings*>(read.get());
        EXPECT_EQ(static_cast<std::uint32_t>(defaults.heuristicLevel.value), 1u);
        EXPECT_TRUE(defaults.scanScope.value.empty());
    }
    // Neither applying nor reading touched the storage.
    EXPECT_TRUE(storage.calls().None());
    // One converter for the apply and one for the read, even though neither has anything to
    // convert.
    EXPECT_EQ(g_script.built, 2);
    EXPECT_EQ(g_script.live, 0);
    // The prefix says "class" where the other probe has "struct". The word comes from the kind's
    // row.
    EXPECT_STREQ(HeaderOnly::kApplyTracePrefix.c_str(),
                 "[pex_settings_compatibility::ApplySettingsFunctor<struct pex_settings_compatibility::ConverterTraits<"
                 "class pex_settings_compatibility::ProbeHeaderOnlyConverter> >::Call] ");
}

}  // namespace
}  // namespace manager_test
