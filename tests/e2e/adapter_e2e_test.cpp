// The compatible-settings adapter, the importer and the exporter through the loaded module:
// user-interface reads and applies behind the secure desktop, change events for the kinds that
// read a changed profile, and the lists handed to the host's targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/module_services/list_targets.h"
#include "host/module_services/secure_desktop.h"
#include "host/tessel/profile_messages.h"
#include "kinds/supported_settings_entry.h"
#include "meta/any_ptr.h"
#include "host_contract/compatible_settings_adapter.h"
#include "host_contract/settings_importer.h"
#include "facade_host_test.h"

namespace {

namespace cl = compatibility_layer;
using pex_settings_compatibility::SettingsType;
using pex_settings_compatibility::SupportedSettingsEntry;

constexpr std::uint32_t kAdapterClsid = 0x6aa505dcu;
constexpr std::uint32_t kImporterClsid = 0x18ec03b1u;
constexpr std::uint32_t kExporterClsid = 0x7aa5a597u;
// The kind's id as it travels through the adapter. The trace texts checked below contain the same
// number in hexadecimal, so they change together with it.
constexpr std::uint32_t kExclusions = 0x852d0287u;
constexpr std::uint32_t kMiscellaneous = 0x1d3e35bdu;  // application settings: its "Product" has no record here
// No kind has this id. The calls below answer 0xa07f0002 for it, which keeps an unknown kind apart
// from a kind whose conversion fails.
constexpr std::uint32_t kUnknownKind = 0x0badf00du;

// Records the ids it is notified of, in order of arrival. Deliveries can come from several threads
// at once, so the list is guarded by a mutex; the reference count lets a test see whether the
// adapter still holds the listener.
class Listener final : public host::RefCounted<cl::ICompatibleSettingsEvents> {
public:
    zul::result_t OnChanged(std::uint32_t id) override {
        {
            // The inner block ends the lock before the callback runs. The mutex is not recursive,
            // so a callback that called Ids() with the lock still held would hang, and one that
            // unsubscribes would do so while blocking other deliveries.
            std::lock_guard lock(m_mutex);
            m_ids.push_back(id);
        }
        if (onChanged) onChanged();
        return 0;
    }
    // Returns a copy made under the lock, so the caller can compare it while deliveries go on.
    std::vector<std::uint32_t> Ids() {
        std::lock_guard lock(m_mutex);
        return m_ids;
    }
    // Read without the lock in OnChanged, so it has to be set before the listener is subscribed.
    std::function<void()> onChanged;

private:
    std::mutex m_mutex;
    std::vector<std::uint32_t> m_ids;
};

class LoadedAdapterTest : public e2e::FacadeHostTest {
protected:
    // The fixture keeps its own references to the three services. Tests use them to change an
    // answer, such as refusing the desktop or failing a target, and to look at what the module
    // passed in.
    host::Ref<host::module_services::SecureDesktop> secureDesktop = host::MakeRef<host::module_services::SecureDesktop>();
    host::Ref<host::module_services::ListsImporter> importTarget = host::MakeRef<host::module_services::ListsImporter>();
    host::Ref<host::module_services::ListsExporter> exportTarget = host::MakeRef<host::module_services::ListsExporter>();

    // The profiles are added without settings records. Several tests depend on that: reading
    // "Product" has to fail in conversion and not because the profile is absent.
    void SetUp() override {
        ASSERT_NE(tm.AddProfile("Product", "Product"), nullptr);
        ASSERT_NE(tm.AddProfile("TrustedZoneTask", "TrustedZone"), nullptr);
        ASSERT_NE(tm.AddProfile("SiemTelemetry", "siem_edr_telemetry"), nullptr);
        locator->Register<cl::ISecureDesktop>(secureDesktop.get());
        locator->Register<cl::ISettingsListsImporter>(importTarget.get());
        locator->Register<cl::ISettingsListsExporter>(exportTarget.get());
    }
    // Goes through the module's class factory as a host would. The factory is released once the
    // object exists; the caller owns the returned reference and must release it. A test of a
    // refusal passes the code it expects and gets a null pointer.
    template <class I>
    I* Create(std::uint32_t clsid, zul::result_t expected = 0) {
        zul::IObjectFactory* factory = Factory(clsid);
        if (!factory) return nullptr;
        void* out = nullptr;
        EXPECT_EQ(factory->CreateInstance(Locator(), I::kIid, &out), expected);
        factory->Release();
        return static_cast<I*>(out);
    }
    // The reference gained from QueryInterface is given back at once, so the result is borrowed
    // and is valid as long as the adapter itself lives. Callers must not release it.
    cl::ICompatibleSettingsEventsSubscription& Events() {
        void* out = nullptr;
        EXPECT_EQ(Adapter().QueryInterface(cl::ICompatibleSettingsEventsSubscription::kIid, &out), 0u);
        auto* events = static_cast<cl::ICompatibleSettingsEventsSubscription*>(out);
        events->Release();
        return *events;
    }
    // The user interface's kinds that read the profile, in ascending order, as the module's own
    // facade lists them.
    std::vector<std::uint32_t> KindsReading(const char* profile) {
        // The expected ids are asked of the module instead of being written out here, so the
        // notification tests keep working when a kind gains or loses a dependency.
        zul::types::vector_t<SupportedSettingsEntry> list;
        EXPECT_EQ(Facade().GetSupportedSettings(list, SettingsType::UI), 0u);
        std::vector<std::uint32_t> ids;
        for (const SupportedSettingsEntry& e : list)
            for (const auto& p : e.dependentProfiles)
                if (std::string(p.name.c_str()) == profile) ids.push_back(e.id);
        std::sort(ids.begin(), ids.end());
        // std::unique removes neighbours only, so the list has to be sorted first. A kind that is
        // listed twice for a profile is still expected to be notified once.
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    }
    // Makes a default structure of the kind through its registered descriptor. The calls that take
    // settings get no separate id, so the descriptor is what tells the adapter which kind it was
    // given.
    zul::anydescrptr_t Settings(std::uint32_t serid) {
        const zul::StructDescriptor* descriptor = meta->Peek(serid);
        EXPECT_NE(descriptor, nullptr);
        return zul::anydescrptr_t(descriptor, allocator.get());
    }
};

TEST_F(LoadedAdapterTest, ReadsGoThroughTheFacadeWithTheUserInterfaceType) {
    zul::anydescrptr_t out;
    // The kind's converter is not built yet: the adapter answers what the facade answers.
    zul::anydescrptr_t viaFacade;
    // The facade's own answer is the expected value. The test thus pins that the adapter passes a
    // result through unchanged, whichever failure it is.
    const zul::result_t expected = Facade().GetSettings(kExclusions, viaFacade, SettingsType::UI);
    EXPECT_TRUE(zul::Failed(expected));
    EXPECT_EQ(Adapter().GetSettings(kExclusions, out), expected);
    // Type 5 is the user interface's number. Seeing it in the trace proves that the adapter chose
    // the type, since its own call has no such parameter.
    EXPECT_TRUE(Traced(700, "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::GetSettings] id: "
                            "0x852d0287, type: 5"));
    EXPECT_EQ(Adapter().GetSettings(kUnknownKind, out), 0xa07f0002u);
    EXPECT_TRUE(Traced(500, "GetSettings failed"));
}

TEST_F(LoadedAdapterTest, ARefusedApplyIsCancelledAndWritesNothing) {
    secureDesktop->Allow(false);
    // The count is taken first because setting up profiles may already have written. The later
    // checks compare against it rather than against 0.
    const std::uint32_t writes = tm.CallCount(host::TesselTaskManager::Call::SetProfileInfo);
    const zul::anydescrptr_t settings = Settings(kExclusions);
    EXPECT_EQ(Adapter().ApplyUnlockedSettings(settings), 0x80000051u);
    ASSERT_EQ(secureDesktop->Requests().size(), 1u);
    EXPECT_EQ(secureDesktop->Requests()[0].serid, kExclusions);
    // The secure desktop is handed the same object that would be applied, not a copy.
    EXPECT_EQ(secureDesktop->Requests()[0].settings, settings.get());
    EXPECT_EQ(tm.CallCount(host::TesselTaskManager::Call::SetProfileInfo), writes);
    // This has to come before the allowed apply, which leaves exactly this trace.
    EXPECT_FALSE(Traced(700, "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::ApplySettings]"));

    // Allowed, the apply reaches the facade (and fails there: the converter is not built yet).
    secureDesktop->Allow(true);
    // The code changes from 0x80000051, cancelled, to 0xa07f0001, a failed conversion. That
    // difference shows how far the call got.
    EXPECT_EQ(Adapter().ApplyUnlockedSettings(settings), 0xa07f0001u);
    EXPECT_TRUE(Traced(700, "[pex_settings_compatibility::SettingsCompatibilityFacadeImpl::ApplySettings] id: 0x852d0287, type : 5"));
    EXPECT_EQ(tm.CallCount(host::TesselTaskManager::Call::SetProfileInfo), writes);
}

TEST_F(LoadedAdapterTest, ReadsByLevelAndLevelSearchesReachTheKindsConverter) {
    zul::anydescrptr_t out;
    EXPECT_EQ(Adapter().GetSettingsByLevel(kUnknownKind, 6, out), 0xa07f0002u);
    const zul::result_t byLevel = Adapter().GetSettingsByLevel(kMiscellaneous, 6, out);
    EXPECT_TRUE(zul::Failed(byLevel));
    // A failure other than the unknown-kind code means the id was found and the call went on to
    // the kind's converter.
    EXPECT_NE(byLevel, 0xa07f0002u);
    EXPECT_TRUE(Traced(700, "compatibility_layer::CompatibleSettingsAdapter::GetSettingsByLevel begin. serId = "
                            "0x1d3e35bd level = 6"));
    // The "Product" profile holds no settings record: a plain read fails the same way.
    zul::anydescrptr_t plain;
    EXPECT_EQ(byLevel, Adapter().GetSettings(kMiscellaneous, plain));

    // The task manager keeps no settings of any level: no preset can match, and the search
    // answers 3 without adjusting.
    std::uint32_t level = 0xffu;
    EXPECT_EQ(Adapter().GetLevelBySettings(Settings(kMiscellaneous), &level), 0u);
    // The level started at 0xff, so the 3 was written by the search and is not a leftover.
    EXPECT_EQ(level, 3u);
    EXPECT_TRUE(Traced(800, "compatibility_layer::GetLevelBySettings no settings of level 0"));

    // With presets, the level search adjusts the settings to each through the kind's converter,
    // which finds no settings record in "Product": a conversion failure, and no level.
    for (const char* profile : {"Product", "TrustedZoneTask", "SiemTelemetry"})
        for (const std::uint32_t tmLevel : {0u, 2u, 3u}) ASSERT_EQ(tm.SetLevelSettings(profile, tmLevel, cTmProfileData()), 0u);
    // Set back to 0xff so that the check after the failing search can show the output was left
    // alone.
    level = 0xffu;
    EXPECT_EQ(Adapter().GetLevelBySettings(Settings(kMiscellaneous), &level), 0xa07f0001u);
    EXPECT_EQ(level, 0xffu);
    EXPECT_TRUE(Traced(700, "compatibility_layer::CompatibleSettingsAdapter::GetLevelBySettings begin. serId = 0x1d3e35bd"));
    EXPECT_TRUE(Traced(700, "compatibility_layer::CompatibleSettingsAdapter::GetLevelBySettings: struct = "));
    // A null output pointer is answered with a code of its own, even though this search would have
    // failed in conversion anyway.
    EXPECT_EQ(Adapter().GetLevelBySettings(Settings(kMiscellaneous), nullptr), 0x80000046u);
}

TEST_F(LoadedAdapterTest, AChangedProfileNotifiesEveryKindThatReadsItInAscendingOrder) {
    const std::vector<std::uint32_t> expected = KindsReading("Product");
    // With fewer than two kinds the ascending order would not be tested at all.
    ASSERT_GE(expected.size(), 2u);
    host::Ref<Listener> listener = host::MakeRef<Listener>();
    ASSERT_EQ(Events().Subscribe(listener.get()), 0u);
    EXPECT_EQ(host::DeliverProfileChanged(root, &tm, "Product"), 0u);
    EXPECT_EQ(listener->Ids(), expected);
    // Delivered on a thread of the message system's.
    EXPECT_EQ(host::DeliverProfileChangedAsync(root, &tm, "SiemTelemetry").get(), 0u);
    // The listener's list is not cleared between deliveries, so the expected list is the "Product"
    // kinds followed by the "SiemTelemetry" kinds.
    std::vector<std::uint32_t> all = expected;
    for (std::uint32_t id : KindsReading("SiemTelemetry")) all.push_back(id);
    EXPECT_EQ(listener->Ids(), all);
    EXPECT_EQ(Events().Unsubscribe(listener.get()), 0u);
    // One reference is left, the test's own: Unsubscribe gave back the one the adapter held.
    EXPECT_EQ(listener->RefCount(), 1u);
}

TEST_F(LoadedAdapterTest, MessagesThatNameNoProfileNotifyNobody) {
    host::Ref<Listener> listener = host::MakeRef<Listener>();
    ASSERT_EQ(Events().Subscribe(listener.get()), 0u);
    // The right message with a payload that is not a profile, then with a null payload and the
    // largest possible size, then another message number, then a profile no kind knows. Each is
    // answered with 0, so an odd message is ignored and not reported as an error.
    int notAProfile = 0;
    EXPECT_EQ(host::DeliverProfileMessage(root, &tm, 0x1004u, &notAProfile, sizeof notAProfile), 0u);
    EXPECT_EQ(host::DeliverProfileMessage(root, &tm, 0x1004u, nullptr, ~std::uintptr_t{0}), 0u);
    EXPECT_EQ(host::DeliverProfileChanged(root, &tm, "Product", 0x1003u), 0u);
    EXPECT_EQ(host::DeliverProfileChanged(root, &tm, "NoSuchProfile"), 0u);
    EXPECT_TRUE(listener->Ids().empty());
    Events().Unsubscribe(listener.get());
}

TEST_F(LoadedAdapterTest, ASubscriberLeavesInsideItsCallWhileOthersDeliver) {
    host::Ref<Listener> leaving = host::MakeRef<Listener>();
    host::Ref<Listener> staying = host::MakeRef<Listener>();
    // The starting value is neither of the results an Unsubscribe is expected to give, so it also
    // shows if the callback never ran.
    std::atomic<zul::result_t> left{0xffffffffu};
    leaving->onChanged = [&] {
        const zul::result_t rc = Events().Unsubscribe(leaving.get());
        // Four threads deliver at once, so several may be inside this callback together. One of
        // them removes the listener and the others get eNotFound, which must not overwrite the
        // first result.
        if (rc != zul::eNotFound) left = rc;
    };
    ASSERT_EQ(Events().Subscribe(leaving.get()), 0u);
    ASSERT_EQ(Events().Subscribe(staying.get()), 0u);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([this] {
            for (int k = 0; k < 10; ++k) EXPECT_EQ(host::DeliverProfileChanged(root, &tm, "Product"), 0u);
        });
    for (std::thread& t : threads) t.join();
    // Unsubscribing from inside the listener's own call answers 1, while the other tests get 0
    // when no call is running.
    EXPECT_EQ(left.load(), 1u);
    // Read after the threads have been joined, when no delivery can still hold a reference to the
    // listener.
    EXPECT_EQ(leaving->RefCount(), 1u);
    // Four threads deliver ten times each, so the staying listener gets 40 rounds of the "Product"
    // kinds. None may be lost when the other listener leaves in the middle.
    EXPECT_EQ(staying->Ids().size(), 40u * KindsReading("Product").size());
    Events().Unsubscribe(staying.get());
}

TEST_F(LoadedAdapterTest, ImportsAndExportsHandTheirListsToTheHostsTargets) {
    auto* importer = Create<cl::ISettingsImporter>(kImporterClsid);
    auto* exporter = Create<cl::ISettingsExporter>(kExporterClsid);
    ASSERT_NE(importer, nullptr);
    ASSERT_NE(exporter, nullptr);
    const zul::string16_t path(u"C:\\lists\\trusted.xml");
    cl::lists::ScanExclusions exclusions;
    cl::lists::ExclusionGroups groups;
    cl::lists::TrustedDevices devices;
    EXPECT_EQ(importer->ImportScanExclusions(path, exclusions, groups), 0u);
    EXPECT_EQ(exporter->ExportTrustedDevices(path, devices), 0u);
    const std::vector<host::module_services::ListCall> calls = importTarget->Calls();
    // The exclusions and their groups reach the target in a single call with two lists, so the
    // target can treat them as one import.
    ASSERT_EQ(calls.size(), 1u);
    const auto& imported = calls[0].lists;
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0].serid, 0x40228502u);
    // The addresses are compared, not the contents: the target must fill the caller's own lists,
    // since the importer returns nothing else.
    EXPECT_EQ(imported[0].vector, &exclusions);
    EXPECT_EQ(imported[1].serid, 0xf1cb3a96u);
    EXPECT_EQ(imported[1].vector, &groups);
    ASSERT_EQ(exportTarget->Calls().size(), 1u);
    EXPECT_EQ(exportTarget->Calls()[0].lists.size(), 1u);
    EXPECT_EQ(exportTarget->Calls()[0].lists[0].serid, 0xed5dc9b5u);

    // Two different codes are used so that an answer can be traced to its target. Both must come
    // back unchanged.
    importTarget->Fail(0x80000059u);
    exportTarget->Fail(0x80000045u);
    EXPECT_EQ(importer->ImportTrustedDevices(path, devices), 0x80000059u);
    EXPECT_EQ(exporter->ExportScanExclusions(path, exclusions, groups), 0x80000045u);
    // An empty path gives 0x80000046 and not the code the target was told to fail with, so the
    // path is checked before the target's answer counts.
    EXPECT_EQ(importer->ImportTrustedDevices(zul::string16_t(), devices), 0x80000046u);
    importer->Release();
    exporter->Release();
}

TEST_F(LoadedAdapterTest, WithoutATracerTheListMethodsAnswerACodeInsteadOfThrowing) {
    auto* importer = Create<cl::ISettingsImporter>(kImporterClsid);
    ASSERT_NE(importer, nullptr);
    // The lookup is made to fail after the importer exists, so creation succeeds and the failure
    // falls inside the method call.
    locator->FailLookup(zul::ITracer::kIid, 0x8000004cu);
    cl::lists::AacExclusions aac;
    EXPECT_EQ(importer->ImportAACExclusions(zul::string16_t(u"x"), aac), 0x8000004cu);
    // The tracer is needed first, so without it the call ends before the target sees a list.
    EXPECT_TRUE(importTarget->Calls().empty());
    importer->Release();
}

TEST_F(LoadedAdapterTest, TheFactoriesRefuseAnIdTheirObjectDoesNotAnswer) {
    // The class is known and the interface is not one of its own. The null result shows that a
    // refused creation leaves no object behind for the caller to release.
    EXPECT_EQ(Create<cl::ICompatibleSettingsAdapter>(kImporterClsid, 0x80000001u), nullptr);
    EXPECT_EQ(Create<cl::ISettingsExporter>(kAdapterClsid, 0x80000001u), nullptr);
}

}  // namespace
