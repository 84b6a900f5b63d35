// The importer and exporter in front of the host's list targets: the lists each method hands
// over (their order and serids, the caller's vectors themselves), the target's result as the
// method's, the traces and one-time reports of their failures, and failures that would
// otherwise leave as exceptions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/counting_allocator.h"
#include "host/module_services/list_targets.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "module/settings_exporter_impl.h"
#include "module/settings_importer_impl.h"

namespace {

namespace cl = compatibility_layer;
using host::module_services::ListCall;

// A list is handed over as an untyped pointer, and the serid beside it says what its elements are.
// A wrong pairing would make the target read the vector as another type.
constexpr std::uint32_t kScanExclusion = 0x40228502u;
constexpr std::uint32_t kTrustedApplication = 0x28a67af5u;
constexpr std::uint32_t kGroup = 0xf1cb3a96u;
constexpr std::uint32_t kTrustedDevice = 0xed5dc9b5u;
constexpr std::uint32_t kAacExclusion = 0xf9c8a503u;
constexpr std::uint32_t kMonitorRule = 0x69624b28u;

// Puts an importer and an exporter in front of targets that record their calls. Both sides share
// one locator, one tracer and the same set of vectors, so a single expected list fits the import
// and the export of a method.
class ListsTest : public ::testing::Test {
protected:
    host::ReportRecorder reports;
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::module_services::ListsImporter> importTarget = host::MakeRef<host::module_services::ListsImporter>();
    host::Ref<host::module_services::ListsExporter> exportTarget = host::MakeRef<host::module_services::ListsExporter>();
    zul::interface_ptr_t<cl::ISettingsImporter> importer;
    zul::interface_ptr_t<cl::ISettingsExporter> exporter;
    zul::string16_t path{u"C:\\lists\\export.xml"};

    // The addresses of these members are part of what is checked: a target must be given the
    // caller's own vector and not a copy.
    cl::lists::ScanExclusions exclusions;
    cl::lists::TrustedApplications applications;
    cl::lists::ExclusionGroups groups;
    cl::lists::TrustedDevices devices;
    cl::lists::AacExclusions aac;
    cl::lists::MonitorRules rules;

    ListsTest() {
        locator->Register<zul::ITracer>(tracer.get());
        locator->Register<cl::ISettingsListsImporter>(importTarget.get());
        locator->Register<cl::ISettingsListsExporter>(exportTarget.get());
        // Targets and tracer are looked up when a method runs, not here, so a test can make a
        // lookup fail after both objects exist.
        importer = cl::SettingsImporter::Create(locator.get());
        exporter = cl::SettingsExporter::Create(locator.get());
    }

    // One row of the table: the import call, the matching export call and the lists both should
    // hand over. The export member cannot be called export, as that is a C++ keyword.
    struct Method {
        const char* name;
        std::function<zul::result_t(ListsTest&)> import;
        std::function<zul::result_t(ListsTest&)> exportIt;
        // The type is written out because the alias Lists comes further down. The body of
        // Methods() may use the alias all the same, since member function bodies see the whole
        // class.
        std::vector<std::pair<std::uint32_t, const void*>> (*lists)(ListsTest&);
    };
    // The lambdas capture nothing and get the fixture as an argument, so the table can be static
    // and the third one converts to a plain function pointer.
    static std::vector<Method> Methods() {
        return {
            {"ScanExclusions", [](ListsTest& t) { return t.importer->ImportScanExclusions(t.path, t.exclusions, t.groups); },
             [](ListsTest& t) { return t.exporter->ExportScanExclusions(t.path, t.exclusions, t.groups); },
             [](ListsTest& t) { return Lists{{kScanExclusion, &t.exclusions}, {kGroup, &t.groups}}; }},
            {"TrustedApplications",
             [](ListsTest& t) { return t.importer->ImportTrustedApplications(t.path, t.applications, t.groups); },
             [](ListsTest& t) { return t.exporter->ExportTrustedApplications(t.path, t.applications, t.groups); },
             [](ListsTest& t) { return Lists{{kTrustedApplication, &t.applications}, {kGroup, &t.groups}}; }},
            {"TrustedDevices", [](ListsTest& t) { return t.importer->ImportTrustedDevices(t.path, t.devices); },
             [](ListsTest& t) { return t.exporter->ExportTrustedDevices(t.path, t.devices); },
             [](ListsTest& t) { return Lists{{kTrustedDevice, &t.devices}}; }},
            {"AACExclusions", [](ListsTest& t) { return t.importer->ImportAACExclusions(t.path, t.aac); },
             [](ListsTest& t) { return t.exporter->ExportAACExclusions(t.path, t.aac); },
             [](ListsTest& t) { return Lists{{kAacExclusion, &t.aac}}; }},
            {"FileAndRegistryMonitorRules",
             [](ListsTest& t) { return t.importer->ImportFileAndRegistryMonitorRules(t.path, t.rules); },
             [](ListsTest& t) { return t.exporter->ExportFileAndRegistryMonitorRules(t.path, t.rules); },
             [](ListsTest& t) { return Lists{{kMonitorRule, &t.rules}}; }},
        };
    }
    using Lists = std::vector<std::pair<std::uint32_t, const void*>>;
    // Reduces a recorded call to pairs of serid and address. Comparing two such lists checks their
    // order, their ids and that the vectors are the same objects, but not what is in them.
    static Lists Of(const ListCall& call) {
        Lists lists;
        for (const cl::ListVectorRef& ref : call.lists) lists.emplace_back(ref.serid, ref.vector);
        return lists;
    }
    bool Traced(std::uint32_t level, const std::string& text) const {
        for (const std::string& line : tracer->Texts(level))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(ListsTest, EveryMethodHandsItsListsInOrderWithThePath) {
    for (const Method& m : Methods()) {
        SCOPED_TRACE(m.name);
        // The targets keep the calls of earlier rows, so each row compares with the count it
        // started from.
        const std::size_t imported = importTarget->Calls().size();
        const std::size_t exported = exportTarget->Calls().size();
        EXPECT_EQ(m.import(*this), 0u);
        EXPECT_EQ(m.exportIt(*this), 0u);
        ASSERT_EQ(importTarget->Calls().size(), imported + 1);
        ASSERT_EQ(exportTarget->Calls().size(), exported + 1);
        // For ScanExclusions, for instance, this expects the exclusions first and the groups
        // second; the same two pairs in reverse would fail.
        EXPECT_EQ(Of(importTarget->Calls().back()), m.lists(*this));
        EXPECT_EQ(Of(exportTarget->Calls().back()), m.lists(*this));
        // The path goes in as UTF-16 and is compared here as narrow text.
        EXPECT_EQ(importTarget->Calls().back().path, "C:\\lists\\export.xml");
    }
    EXPECT_TRUE(Traced(700, "compatibility_layer::`anonymous-namespace'::ImportImpl begin"));
    EXPECT_TRUE(Traced(700, "filePath = \"C:\\lists\\export.xml\""));
}

TEST_F(ListsTest, WhatTheImportTargetFillsIsWhatTheCallerHas) {
    // The handler runs inside the import call. Casting the first list to TrustedDevices is valid
    // only because the test calls ImportTrustedDevices and nothing else.
    importTarget->OnCall([](const cl::ListVectorRefs& lists) {
        auto& devices = *static_cast<cl::lists::TrustedDevices*>(lists[0].vector);
        devices.emplace_back();
        devices[devices.size() - 1].deviceType = 7;
    });
    devices.emplace_back();  // kept: the importer does not clear the caller's vector
    EXPECT_EQ(importer->ImportTrustedDevices(path, devices), 0u);
    // One element from before the call and one added by the handler, so the imported device is at
    // index 1.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].deviceType, 7u);
}

TEST_F(ListsTest, TheExportTraceCountsTheFirstListOnly) {
    // With 3 and 5 elements, a trace that counted the second list or the sum would show 5 or 8
    // instead of 3.
    exclusions.resize(3);
    groups.resize(5);
    EXPECT_EQ(exporter->ExportScanExclusions(path, exclusions, groups), 0u);
    EXPECT_TRUE(Traced(700, "compatibility_layer::SettingsExporter::ExportScanExclusions filePath=C:\\lists\\export.xml size=3"));
    EXPECT_EQ(exclusions.size(), 3u);
}

TEST_F(ListsTest, AnEmptyPathFailsTheImportButGoesToTheExportTarget) {
    const zul::string16_t empty;
    EXPECT_EQ(importer->ImportTrustedDevices(empty, devices), zul::eInvalidArgument);
    // The path is checked before the target is called, and this failure is reported as well as
    // traced.
    EXPECT_TRUE(importTarget->Calls().empty());
    EXPECT_TRUE(Traced(300, "settings_importer_impl:25(!filePath.empty()),(bool) failed: result = falsefilePath is empty"));
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);

    // The code set on the target comes back from the export, which shows that the call reached it
    // with the empty path and was not stopped earlier.
    exportTarget->Fail(0x80000046u);
    EXPECT_EQ(exporter->ExportTrustedDevices(empty, devices), 0x80000046u);
    ASSERT_EQ(exportTarget->Calls().size(), 1u);
    EXPECT_EQ(exportTarget->Calls()[0].path, "");
}

TEST_F(ListsTest, AFailingTargetsCodeIsTheResultWithoutAReport) {
    // The two codes differ, so a result taken from the wrong target would not match.
    importTarget->Fail(0x80000040u);
    exportTarget->Fail(0x80000059u);
    for (const Method& m : Methods()) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.import(*this), 0x80000040u);
        EXPECT_EQ(m.exportIt(*this), 0x80000059u);
    }
    EXPECT_TRUE(Traced(300, "(impl->ImportLists(filePath, vectors)),(ZUL_SUCCEEDED(_result)) failed: result = 0x80000040 "
                            "(Unexpected)compatibility_layer::`anonymous-namespace'::ImportImpl ImportList failed"));
    EXPECT_TRUE(Traced(300, "settings_exporter_impl:21(impl->ExportLists(filePath, vectors))"));
    // Five methods failed in both directions, ten failures in all, and none is reported: a
    // target's own failure is only traced, unlike an empty import path or a missing target.
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(ListsTest, AMissingTargetIsTheLookupsCodeReportedOnce) {
    locator->FailLookup(cl::ISettingsListsImporter::kIid, zul::eNotFound);
    locator->FailLookup(cl::ISettingsListsExporter::kIid, zul::eNotFound);
    // Two rounds make four failures. The second round fails in the same two places and adds no
    // report.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(importer->ImportAACExclusions(path, aac), zul::eNotFound);
        EXPECT_EQ(exporter->ExportAACExclusions(path, aac), zul::eNotFound);
    }
    EXPECT_EQ(reports.CountOf("8000004c"), 2u);  // once for the import, once for the export
    EXPECT_TRUE(Traced(300, "settings_importer_impl:28(zul::GetInterface(sl, impl.Ref())),(ZUL_SUCCEEDED(_result)) "
                            "failed: result = 0x8000004c (Not found)"));
    // The target is still registered, but the failing lookup keeps the importer from getting to
    // it.
    EXPECT_TRUE(importTarget->Calls().empty());
}

TEST_F(ListsTest, WithoutATracerTheMethodsFailWithTheLookupsCodeInsteadOfThrowing) {
    // The tracer is needed before the target, so its failed lookup ends the method early: neither
    // target records a call, and the caller gets a result code and no exception.
    locator->FailLookup(zul::ITracer::kIid, zul::eNotFound);
    EXPECT_EQ(importer->ImportTrustedDevices(path, devices), zul::eNotFound);
    EXPECT_EQ(exporter->ExportTrustedDevices(path, devices), zul::eNotFound);
    EXPECT_TRUE(importTarget->Calls().empty());
    EXPECT_TRUE(exportTarget->Calls().empty());
}

TEST_F(ListsTest, TheObjectsAnswerTheirOwnAndTheBaseIds) {
    for (std::uint32_t iid : {0u, cl::kBaseObjectIid, cl::ISettingsImporter::kIid}) {
        void* out = nullptr;
        EXPECT_EQ(importer->QueryInterface(iid, &out), 0u);
        // The ids 0, the base and the importer's own all lead to the same pointer.
        EXPECT_EQ(out, importer.get());
        // A query that succeeds adds a reference. It is given back here, as otherwise the object
        // would outlive the reset below and still be counted as live.
        importer->Release();
    }
    void* out = nullptr;
    // A refused query adds no reference, so no Release follows it.
    EXPECT_EQ(exporter->QueryInterface(cl::ISettingsImporter::kIid, &out), zul::eNoInterface);
    EXPECT_EQ(exporter->QueryInterface(cl::ISettingsExporter::kIid, &out), 0u);
    exporter->Release();
    // The counts are kept per class and not per object, so the fixture's own pointers have to go
    // before they can reach zero.
    importer.reset();
    exporter.reset();
    EXPECT_EQ(cl::SettingsImporter::LiveObjects(), 0u);
    EXPECT_EQ(cl::SettingsExporter::LiveObjects(), 0u);
}

}  // namespace
