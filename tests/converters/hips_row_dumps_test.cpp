// The trace dumps of compatible HIPS rows, with their exact texts.
#include "converters/hips/hips_row_dumps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/counting_allocator.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/hips.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

// The dump functions receive only the locator, so the tracer whose lines the tests read has to be
// registered there before a dump runs.
class HipsRowDumpsTest : public ::testing::Test {
protected:
    host::ReportRecorder reports;
    host::Ref<host::ServiceLocator> locator{new host::ServiceLocator};
    host::Ref<host::CountingAllocator> allocator{new host::CountingAllocator};
    host::Ref<host::Tracer> tracer{new host::Tracer};

    HipsRowDumpsTest() {
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::ITracer>(tracer.get());
    }
    // Builds an any-struct for the descriptor of T first and then writes the row through the typed
    // view, so rows of different kinds can share one vector.
    template <class T>
    zul::any_struct_t Any(const T& row) {
        zul::any_struct_t any(&SchemaTraits<T>::descriptor, allocator.get());
        any.as<T>() = row;
        return any;
    }
    // Takes the lines of level 700, the level at which the expected dump texts are found.
    std::vector<std::string> Lines() { return tracer->Texts(700); }
};

TEST_F(HipsRowDumpsTest, EmptyVectorsTraceOnlyTheirHeadings) {
    DumpResourceRows(locator.get(), {});
    DumpPrivilegeRows(locator.get(), {});
    DumpApplicationGroupRows(locator.get(), {});
    EXPECT_EQ(Lines(), (std::vector<std::string>{"hips_cnv\tDumping resources...", "hips_cnv\tDumping privileges...",
                                                 "hips_cnv\tDumping application groups..."}));
}

TEST_F(HipsRowDumpsTest, ResourceRowsShowTheirKindFlagsAndTexts) {
    Hips::File file;
    file.parent = 0;
    file.name = u"Docs";
    file.enabled = true;
    file.createdByUser = true;
    file.path = u"C:\\Docs\\*";
    file.recursive = true;
    Hips::RegKey key;
    key.parent = 1;
    key.name = u"Run";
    key.enabled = true;
    key.keyPath = u"HKLM\\Run";
    key.keyValue = u"*";
    key.recursive = true;
    Hips::ResourceBase plain;
    plain.parent = 2;
    plain.name = u"Ä";
    zul::types::vector_t<zul::any_struct_t> rows;
    rows.push_back(Any(file));
    rows.push_back(Any(key));
    rows.push_back(Any(plain));
    DumpResourceRows(locator.get(), rows);
    // The first bracket is the row's index, the second its parent. U marks a row the user created,
    // + an enabled one and - one that is not. So the first row, with parent 0, reads U[0]+. The
    // registry key is recursive as well, but its line does not say so. The last name appears in
    // UTF-8, where Ä is the bytes C3 84.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "hips_cnv\tDumping resources...",
                           "hips_cnv\t[0]\t<File>U[0]+L\"Docs\"    recursive L\"C:\\Docs\\*\"",
                           "hips_cnv\t[1]\t<RegKey>[1]+L\"Run\"    L\"HKLM\\Run\" => L\"*\"",
                           "hips_cnv\t[2]\t<ResourceBase>[2]-L\"\xC3\x84\"",
                       }));
}

TEST_F(HipsRowDumpsTest, PrivilegeAndGroupRowsShowTheirCountsAndKeys) {
    zul::types::vector_t<Hips::Privilege> privileges;
    Hips::Privilege privilege;
    privilege.parent = 0;
    privilege.name = u"Debug";
    privilege.type = 32;
    privileges.push_back(privilege);
    DumpPrivilegeRows(locator.get(), privileges);

    Hips::ApplicationGroup group;
    group.name = u"Low";
    group.parent = 0;
    // Only the number of these entries reaches the dump, so empty ones are enough: four give 4a,
    // and two resources give 2r.
    group.networkAccessRules.resize(4);
    group.resources.resize(2);
    Hips::Application app;
    app.name = u"editor";
    app.hash = 0x1234ABCD;
    app.nativePath = u"C:\\editor.exe";
    app.info = u"Editor";
    app.privileges.resize(1);
    group.applications.push_back(app);
    zul::types::vector_t<Hips::ApplicationGroup> groups;
    groups.push_back(group);
    DumpApplicationGroupRows(locator.get(), groups);
    // A group has -1 in place of an application index, and its applications follow it: [0, -1] is
    // group 0 and [0, 0] its first application. The parent 0 is written in the same form, [0, -1].
    // The hash comes out as lower-case hexadecimal.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "hips_cnv\tDumping privileges...",
                           "hips_cnv\t[0]\t[0]L\"Debug\" : (32)",
                           "hips_cnv\tDumping application groups...",
                           "hips_cnv\t[0, -1]\t<Group> L\"Low\" (2r|0p|0n|4a) 1 child apps, parent = [0, -1]",
                           "hips_cnv\t[0, 0]\t<App> L\"editor\" (0r|1p|0n|0a), 1234abcd, L\"C:\\editor.exe\", "
                           "L\"Editor\"",
                       }));
}

TEST_F(HipsRowDumpsTest, BelowTheLevelNothingIsTracedButARowOfAnotherKindStillFails) {
    tracer->AcceptLevels({800});
    Hips::File file;
    zul::types::vector_t<zul::any_struct_t> rows;
    rows.push_back(Any(file));
    DumpResourceRows(locator.get(), rows);
    // The heading is held back too, not only the rows.
    EXPECT_EQ(tracer->LineCount(), 0u);
    rows.push_back(Any(Hips::FileExclusion{}));
    try {
        DumpResourceRows(locator.get(), rows);
        FAIL() << "no failure";
    } catch (const zul::CheckFailedException& e) {
        // The line number carried by the exception tells which check failed, so it has to match
        // exactly.
        EXPECT_EQ(e.GetLine(), 1630);
    }
    // The first dump passed without a report; the single one belongs to the failed second dump.
    EXPECT_EQ(reports.Count(), 1u);
}

}  // namespace
}  // namespace hips_test
