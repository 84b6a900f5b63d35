// Appending n items, one at a time: the framework vector and string, the older framework's
// vector of records and its string, against the standard containers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bridge/tessel/records.h"
#include "bridge/tessel/string.h"
#include "host/tessel/tessel_root.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace {

// The registered size of the run, the n of the loops below. The cast turns the library's signed
// argument into an unsigned count, so sizes have to be non-negative.
std::size_t Count(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

void VectorAppend_project(benchmark::State& state) {
    for (auto _ : state) {
        // Built anew in each iteration and not reserved, so the time covers growth from empty and
        // the release of the storage as well as the appends.
        zul::types::vector_t<std::uint32_t> items;
        for (std::size_t i = 0; i < Count(state); ++i) items.push_back(static_cast<std::uint32_t>(i));
        benchmark::DoNotOptimize(items.data());
    }
}

void VectorAppend_std(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::uint32_t> items;
        for (std::size_t i = 0; i < Count(state); ++i) items.push_back(static_cast<std::uint32_t>(i));
        benchmark::DoNotOptimize(items.data());
    }
}

void StringAppend_project(benchmark::State& state) {
    for (auto _ : state) {
        zul::string16_t text;
        // The length is passed, so no terminator search is timed; 1000 appends leave 3000 code
        // units.
        for (std::size_t i = 0; i < Count(state); ++i) text.append(u"abc", 3);
        benchmark::DoNotOptimize(text.data());
    }
}

void StringAppend_std(benchmark::State& state) {
    for (auto _ : state) {
        std::u16string text;
        for (std::size_t i = 0; i < Count(state); ++i) text.append(u"abc", 3);
        benchmark::DoNotOptimize(text.data());
    }
}

// The older framework's records live on the host stand-in's root heap.
struct RootScope {
    // The root has to stay declared before the binding: members are destroyed in reverse, so the
    // binding that points to the root goes first.
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};
};

void ProductStringAppend_project(benchmark::State& state) {
    // Declared outside the loop, so making the root is not timed and each string of the loop is
    // gone before the root is.
    RootScope scope;
    for (auto _ : state) {
        cStringObj text;
        for (std::size_t i = 0; i < Count(state); ++i) tessel::Append(text, "abc");
        benchmark::DoNotOptimize(text.data());
    }
}

void ProductStringAppend_std(benchmark::State& state) {
    for (auto _ : state) {
        std::u16string text;
        // No length is given here, unlike in StringAppend_std, because the tessel::Append call
        // this is compared with gets only the literal as well.
        for (std::size_t i = 0; i < Count(state); ++i) text.append(u"abc");
        benchmark::DoNotOptimize(text.data());
    }
}

// A record of a number, a text and a number, as the standard containers hold it.
struct PlainRecord {
    std::uint32_t value16 = 0;
    std::u16string text;
    std::uint32_t value40 = 0;
};

void CVectorAppend_project(benchmark::State& state) {
    RootScope scope;
    cTmRecord161A00 record;
    // Set once, before timing; each push_back then copies this text. Its 20 characters exceed the
    // inline buffer of the common std::u16string implementations, so the copies in
    // CVectorAppend_std allocate too. Both texts have to stay the same for the pair to compare.
    record.m_text.assign("a text of the record", tessel::cCP_ANSI);
    for (auto _ : state) {
        cVector<cTmRecord161A00> items;
        for (std::size_t i = 0; i < Count(state); ++i) {
            record.m_value16 = static_cast<std::uint32_t>(i);
            // Passed as an lvalue, so the record is copied and can be reused with the next number.
            items.push_back(record);
        }
        benchmark::DoNotOptimize(items.data());
    }
}

void CVectorAppend_std(benchmark::State& state) {
    PlainRecord record;
    record.text = u"a text of the record";
    for (auto _ : state) {
        std::vector<PlainRecord> items;
        for (std::size_t i = 0; i < Count(state); ++i) {
            record.value16 = static_cast<std::uint32_t>(i);
            items.push_back(record);
        }
        benchmark::DoNotOptimize(items.data());
    }
}

// Starts with an arrow because it continues the pointer that BENCHMARK yields. The sizes are ten
// times apart: appends of constant average cost should take about ten times longer at each step.
#define COMPAT_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)
BENCHMARK(VectorAppend_project) COMPAT_SIZES;
BENCHMARK(VectorAppend_std) COMPAT_SIZES;
BENCHMARK(StringAppend_project) COMPAT_SIZES;
BENCHMARK(StringAppend_std) COMPAT_SIZES;
BENCHMARK(ProductStringAppend_project) COMPAT_SIZES;
BENCHMARK(ProductStringAppend_std) COMPAT_SIZES;
BENCHMARK(CVectorAppend_project) COMPAT_SIZES;
BENCHMARK(CVectorAppend_std) COMPAT_SIZES;

}  // namespace
