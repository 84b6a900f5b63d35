#pragma once
// A host for the schedule and task-header tests: service locator with the meta-info provider
// (condition structures and the schedule user data described), the JSON services, a tracer, a
// counting allocator, the scheduler behind a task manager, the task option service, a Tessel
// root for the product records, and report recording. Time runs in a fixed UTC zone at a fixed
// moment unless a test changes them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_contract/zul_scheduler.h"
#include "host/counting_allocator.h"
#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/meta/struct_serializer.h"
#include "host/report_recorder.h"
#include "host/scheduler/zul_scheduler.h"
#include "host/service_locator.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_root.h"
#include "host/tracer.h"
#include "platform/system_time.h"
#include "platform/time_zone.h"
#include "zul/exceptions.h"

namespace schedule_test {

// 2026-03-10 12:00:00 UTC.
inline constexpr std::uint64_t kFixedNow = 134176176000000000ull;
inline constexpr std::int32_t kFixedNowUnix = 1773144000;

class ScheduleTest : public ::testing::Test {
protected:
    host::ReportRecorder reports;
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::JsonFormatFactory> factory = host::MakeRef<host::JsonFormatFactory>();
    host::Ref<host::StructSerializer> serializer{new host::StructSerializer(provider.get())};
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::Scheduler> scheduler = host::MakeRef<host::Scheduler>();
    host::SchedulerTaskManager taskManager{scheduler.get()};
    host::Ref<host::storage::TaskManagerProvider> tmProvider =
        host::MakeRef<host::storage::TaskManagerProvider>(&taskManager);
    host::Ref<host::TaskOptionService> options = host::MakeRef<host::TaskOptionService>();

    ScheduleTest() {
        host::RegisterSchedulerDescriptors(*provider);
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::IJsonFormatFactory>(factory.get());
        locator->Register<zul::IStructSerializer>(serializer.get());
        locator->Register<zul::ITracer>(tracer.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<ITaskManagerProvider>(tmProvider.get());
        locator->Register<pex_settings_compatibility::ITaskOptionService>(options.get());
        platform::system_time_control::SetFixedTime(kFixedNow);
        // Local time is UTC for these tests on every system, whatever zone the machine is in.
        platform::time_zone_control::Reset();
        platform::time_zone_control::SetRules(platform::TIME_ZONE_INFORMATION{}, platform::TIME_ZONE_ID_UNKNOWN);
    }
    ~ScheduleTest() override {
        platform::system_time_control::SetFixedTime(0);
        platform::time_zone_control::Reset();
    }

    zul::IServiceLocator* sl() const { return locator.get(); }

    std::size_t ReportCount(const char* text) const {
        std::size_t n = 0;
        for (const auto& r : reports.Reports()) n += r.text == text;
        return n;
    }
    // Whether a line at level holds the piece.
    bool Traced(std::uint32_t level, const std::string& piece) const {
        for (const auto& line : tracer->Texts(level))
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }
};

// The message of the refusal that f throws (a zul::Exception), as UTF-8 of its ASCII text.
template <class F>
std::string RefusalMessage(F&& f) {
    try {
        f();
    } catch (const zul::Exception& e) {
        std::string text;
        for (char16_t c : std::u16string(e.GetMessage().data(), e.GetMessage().size()))
            text.push_back(static_cast<char>(c));
        return text;
    } catch (...) {
        return "<other exception>";
    }
    return "<nothing thrown>";
}

// The result code of the zul::exception that f throws, 0 when none.
template <class F>
zul::result_t ThrownResult(F&& f) {
    try {
        f();
    } catch (const zul::exception& e) {
        return e.GetResult();
    } catch (...) {
        return 1;
    }
    return 0;
}

template <class F>
bool ThrowsCheckFailed(F&& f) {
    try {
        f();
    } catch (const zul::CheckFailedException&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace schedule_test
