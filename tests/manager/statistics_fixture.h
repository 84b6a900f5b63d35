#pragma once
// The host for the statistics conversions: a Tessel root bound as g_root (records, strings,
// vectors), a locator with the host's meta-info (which describes the layer structures), a
// counting allocator and a tracer; and byte access at the offsets that both layouts fix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/counting_allocator.h"
#include "host/meta/meta_info_provider.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_text.h"
#include "host/tracer.h"
#include "manager/statistics/statistics_convert.h"
#include "meta/meta_info.h"
#include "product/statistics/statistics_layer.h"
#include "product/statistics/statistics_records.h"

namespace statistics_test {

class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        provider->RegisterSchema();
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::ITracer>(tracer.get());
    }

    // A new record of the type, made by the root as the task manager makes it.
    cTaskStatistics& Make(cSerObj& holder, std::uint32_t typeId) {
        EXPECT_EQ(holder.create(typeId), 0u);
        return *reinterpret_cast<cTaskStatistics*>(holder.get());
    }

    // A layer structure of serid at its defaults, made through the host's descriptor.
    zul::anydescrptr_t MakeLayer(std::uint32_t serid) {
        return zul::anydescrptr_t(zul::FindStructDescriptor(locator.get(), serid), allocator.get());
    }

public:
    template <class V>
    static void Put(void* base, std::size_t offset, V value) {
        std::memcpy(static_cast<std::uint8_t*>(base) + offset, &value, sizeof value);
    }
    template <class V>
    static V Get(const void* base, std::size_t offset) {
        V value;
        std::memcpy(&value, static_cast<const std::uint8_t*>(base) + offset, sizeof value);
        return value;
    }
    template <class T>
    static T& At(void* base, std::size_t offset) {
        return *reinterpret_cast<T*>(static_cast<std::uint8_t*>(base) + offset);
    }
    template <class T>
    static const T& At(const void* base, std::size_t offset) {
        return *reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(base) + offset);
    }
    static void Fill(void* base, std::size_t from, std::size_t to, std::uint8_t byte) {
        std::memset(static_cast<std::uint8_t*>(base) + from, byte, to - from);
    }

protected:
    static void SetText(cStringObj& s, const char16_t* text) { ASSERT_EQ(s.assign(text, tessel::cCP_UNICODE), 0u); }
    static std::string Utf8(const cStringObj& s) { return host::tessel_text::ToUtf8(s); }
    static std::u16string Text(const zul::string16_t& s) { return std::u16string(s.begin(), s.end()); }
    static std::string Text(const zul::string8_t& s) { return std::string(s.begin(), s.end()); }

    // The header values every test record carries: two values and two times in seconds.
    static constexpr std::uint32_t kValue16 = 0x01020304u;
    static constexpr std::uint32_t kValue20 = 0x05060708u;
    static constexpr std::uint32_t kSeconds24 = 1000000000u;
    static constexpr std::uint32_t kSeconds28 = 0u;
    static constexpr std::uint64_t kTicks24 = (1000000000ull + 11644473600ull) * 10000000ull;
    static constexpr std::uint64_t kTicks28 = 116444736000000000ull;

    static void PutHeader(void* record) {
        Put(record, 16, kValue16);
        Put(record, 20, kValue20);
        Put(record, 24, kSeconds24);
        Put(record, 28, kSeconds28);
    }
    static void ExpectLayerHeader(const void* layer) {
        EXPECT_EQ(Get<std::uint32_t>(layer, 0), kValue16);
        EXPECT_EQ(Get<std::uint32_t>(layer, 4), kValue20);
        EXPECT_EQ(Get<std::uint64_t>(layer, 8), kTicks24);
        EXPECT_EQ(Get<std::uint64_t>(layer, 16), kTicks28);
    }
    static void PutLayerHeader(void* layer) {
        Put(layer, 0, kValue16);
        Put(layer, 4, kValue20);
        Put(layer, 8, kTicks24);
        Put(layer, 16, kTicks28);
    }
    static void ExpectRecordHeader(const void* record) {
        EXPECT_EQ(Get<std::uint32_t>(record, 16), kValue16);
        EXPECT_EQ(Get<std::uint32_t>(record, 20), kValue20);
        EXPECT_EQ(Get<std::uint32_t>(record, 24), kSeconds24);
        EXPECT_EQ(Get<std::uint32_t>(record, 28), kSeconds28);
    }

    host::ReportRecorder reports;
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
};

}  // namespace statistics_test
