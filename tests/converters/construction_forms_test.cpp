// The construction forms: what each converter takes from the service locator, what it refuses,
// and that it gives every reference back.
#include <gtest/gtest.h>

#include "../support/manager_recording_storage.h"
#include "bridge/settings_helper.h"
#include "converters/app/application_settings_converter.h"
#include "converters/control/device_control_settings_converter.h"
#include "converters/hips/chips_settings_converter.h"
#include "converters/tasks/network_isolation_start_settings_converter.h"
#include "converters/threat/behaviour_detection_settings_converter.h"
#include "converters/threat/trafmon_settings_converter.h"
#include "host/counting_allocator.h"
#include "host/meta/meta_info_provider.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "kinds/apply_settings_functor.h"
#include "zul/exceptions.h"

namespace {

namespace pex = pex_settings_compatibility;

// The constructor body runs after the member initialisers below, so the locator and both services
// exist when they are registered. The provider is built here but left out of the locator; the one
// test that needs schema lookups registers it itself.
class ConstructionForms : public ::testing::Test {
protected:
    ConstructionForms() {
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::ITracer>(tracer.get());
    }
    std::uint32_t LocatorRefs() const { return locator->RefCount(); }

    // Members are destroyed in reverse order of declaration: the locator goes first, then the
    // services, and the recorder last. Keep the recorder on top so that it spans the life of the
    // others.
    host::ReportRecorder reports;
    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
};

TEST_F(ConstructionForms, TheCountedFormsHoldOneLocatorReferenceWhileTheyLive) {
    // Counts are compared with a baseline instead of a fixed number, so references held by the
    // fixture or the registrations do not matter.
    const std::uint32_t before = LocatorRefs();
    {
        // The inner block makes the converters die before the final comparison. With a baseline of
        // n the count climbs to n+1, n+2 and n+3, stays at n+3 for the traffic monitor, and is
        // back at n after the closing brace.
        pex::ApplicationSettingsConverter plain(locator.get());
        EXPECT_EQ(LocatorRefs(), before + 1);
        pex::CHipsSettingsConverter hips(locator.get(), false);
        EXPECT_EQ(LocatorRefs(), before + 2);
        pex::DeviceControlSettingsConverter device(locator.get());
        EXPECT_EQ(LocatorRefs(), before + 3);
        // The traffic monitor borrows the locator for the call.
        pex::TrafficMonitorSettingsConverter borrowed(locator.get());
        EXPECT_EQ(LocatorRefs(), before + 3);
    }
    EXPECT_EQ(LocatorRefs(), before);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ConstructionForms, ANullLocatorIsReportedOnceAndOnlyDeviceControlRefusesIt) {
    // Both objects are built from null and stay alive, yet a single report is expected: the second
    // construction must neither throw nor report again.
    pex::ApplicationSettingsConverter first(nullptr);
    pex::ApplicationSettingsConverter second(nullptr);
    EXPECT_EQ(reports.CountOf("m_serviceLocator"), 1u);
    try {
        // The constructor has to throw here. FAIL records a failure and returns from the test
        // instead of throwing, so the handler below cannot swallow it.
        pex::DeviceControlSettingsConverter refused(nullptr);
        FAIL() << "a device-control converter without a locator was built";
    } catch (const zul::CheckFailedException& e) {
        // File and line are compared as literal values carried by the exception. If the expected
        // position in the converter changes, this pair has to change with it.
        EXPECT_STREQ(e.GetFile(), "device_control_settings_converter");
        EXPECT_EQ(e.GetLine(), 26);
    }
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
}

TEST_F(ConstructionForms, TheDeviceControlApplyWithoutALocatorFailsAsConversionFailed) {
    // The provider and its schema go in before the settings object is created, because that object
    // is looked up by serid through the locator. The settings are therefore valid, and the null
    // passed to Call is the one thing missing.
    locator->Register<zul::IMetaInfoProvider>(provider.get());
    provider->RegisterSchema();
    const zul::anydescrptr_t settings = compatibility_layer::CreateSettingsObject(locator.get(), 0x0aea3307);
    manager_test::RecordingStorage storage;
    using Traits = pex::ConverterTraits<pex::DeviceControlSettingsConverter>;
    try {
        // Building this converter directly from null throws CheckFailedException; a caller of the
        // functor has to see a ResultCodeException carrying 0xa07f0001.
        pex::ApplySettingsFunctor<Traits>::Call(nullptr, settings, storage);
        FAIL() << "applied without a locator";
    } catch (const zul::ResultCodeException& e) {
        EXPECT_EQ(e.GetResult(), static_cast<zul::result_t>(0xa07f0001));
    }
    // Refused while being built: the body was never reached, and a null locator traces nothing.
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
    EXPECT_EQ(tracer->LineCount(), 0u);
    EXPECT_TRUE(storage.calls().None());
}

TEST_F(ConstructionForms, TheTracerAndAllocatorFormsTakeTheirServicesOrFail) {
    const std::uint32_t tracerRefs = tracer->RefCount();
    const std::uint32_t allocatorRefs = allocator->RefCount();
    const std::uint32_t before = LocatorRefs();
    {
        pex::BehaviourDetectionSettingsConverter traced(locator.get());
        EXPECT_EQ(tracer->RefCount(), tracerRefs + 1);
        pex::NetworkIsolationStartSettingsConverter allocating(locator.get());
        EXPECT_EQ(allocator->RefCount(), allocatorRefs + 1);
        // Two converters are alive but the locator count rose by one: the tracer form keeps its
        // tracer and no locator, while the allocator form keeps both.
        EXPECT_EQ(LocatorRefs(), before + 1);
    }
    EXPECT_EQ(tracer->RefCount(), tracerRefs);
    EXPECT_EQ(allocator->RefCount(), allocatorRefs);
    EXPECT_EQ(LocatorRefs(), before);

    // This removes the locator entries while the fixture's own Ref members keep the tracer and
    // allocator alive, so the exceptions below come from a failed lookup and not from a destroyed
    // service.
    locator->Unregister(zul::ITracer::kIid);
    locator->Unregister(zul::IAllocator::kIid);
    EXPECT_THROW(pex::BehaviourDetectionSettingsConverter{locator.get()}, zul::GetInterfaceException);
    EXPECT_THROW(pex::NetworkIsolationStartSettingsConverter{locator.get()}, zul::GetInterfaceException);
    // The allocator comes first: a failed one leaves no locator reference behind.
    EXPECT_EQ(LocatorRefs(), before);
}

}  // namespace
