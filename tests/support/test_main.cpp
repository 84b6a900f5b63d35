// The main() of every test binary. ctest runs each test in a process of its own; a binary run
// directly (whole, filtered or shuffled) runs many tests in one process, so before each test
// the listener puts back the process-wide state that the library keeps once per process and
// that the platform stand-ins' fault injection leaves behind.
#include <gtest/gtest.h>

#include "bridge/tessel/string.h"
#include "bridge/tessel/types.h"
#include "manager/supported_settings.h"
#include "platform/file_attributes.h"
#include "platform/loader.h"
#include "platform/process_heap.h"
#include "platform/sid.h"
#include "platform/sync.h"
#include "platform/sync_handle.h"
#include "zul/checks.h"
#include "zul/startup.h"

namespace {

void ResetProcessState() {
    // Fault injection of the platform stand-ins: everything off.
    platform::loader_control::Reset();
    platform::heap_control::Reset();
    platform::file_attributes_control::FailWith(0);
    platform::local_memory_control::FailAllocationNumber(0);
    platform::sync_control::FailSemaphoreCreationNumber(0);
    platform::sync_control::FailNextWaits(0, 0, 0);
    platform::sync_control::SetInjectedWaitHook(nullptr, nullptr);
    platform::handle_control::FailNextCloses(0);
    // The optional entry points as the library resolved them at load.
    zul::detail::ResolveOptionalNtdllEntryPoints();
    zul::detail::ResolveOptionalKernel32EntryPoints();
    // Report-once places report again; text functions resolve again through the test's root.
    zul::detail::ResetReportGatesForTesting();
    tessel::ResetReportFlagsForTesting();
    tessel::ResetTextFunctionSlotsForTesting();
    // Converters' profile lists are asked again.
    pex_settings_compatibility::ForgetKeptProfileListsForTesting();
}

class ProcessStateReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { ResetProcessState(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
    return RUN_ALL_TESTS();
}
