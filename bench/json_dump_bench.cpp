// The JSON trace dump of web-control settings with n rules: the project's ToJson and
// SerializeSettingsForTrace against JsonCpp and RapidJSON writing the same document.
#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <map>
#include <memory>
#include <string>

#include "bench_data.h"
#include "meta/meta_info.h"
#include "meta/zul_struct_to_json.h"
#include "reference_json.h"

namespace {

using bench::WebSettings;

// The fixture for one rule count. Its constructor checks both reference writers against ToJson
// once, outside the timed loops, and Run reads the outcome from problem.
struct DumpCase {
    bench::DumpHost host;
    // Declared before settings, which is constructed with this allocator and, as members are
    // destroyed in reverse order, goes before this reference is released.
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    zul::any_struct_t settings;
    std::string expected;  // the project's text, which every reference must match
    // Empty when both references match; if both differ, the JsonCpp message replaces the RapidJSON
    // one.
    std::string problem;

    explicit DumpCase(std::size_t rules)
        : settings(&bench::psc::SchemaTraits<WebSettings>::descriptor, allocator.get()) {
        bench::FillWebSettings(*static_cast<WebSettings*>(settings.get()), rules);
        const zul::string8_t text = meta::helpers::ToJson(host.sl(), settings);
        expected.assign(text.data(), text.size());
        const std::string reference = bench::RapidJsonDump(Typed());
        if (reference != expected) {
            // Counts the equal leading bytes: {"a":1} against {"a":2} stops at 5, and a text that
            // is a prefix of the other stops at its own length.
            std::size_t at = 0;
            while (at < reference.size() && at < expected.size() && reference[at] == expected[at]) ++at;
            problem = "RapidJSON text differs from the project's at byte " + std::to_string(at);
        }
        // JsonCpp keeps the keys of an object sorted: the documents are compared, not the bytes.
        Json::Value mine;
        Json::Value theirs;
        Json::Reader reader;
        if (!reader.parse(expected, mine) || !reader.parse(bench::JsonCppDump(bench::JsonCppValue(Typed())), theirs) ||
            bench::JsonCppDump(mine) != bench::JsonCppDump(theirs))
            problem = "JsonCpp document differs from the project's";
    }
    const WebSettings& Typed() const { return *static_cast<const WebSettings*>(settings.get()); }
};

// Builds a case on first use and keeps it, since the library may call a benchmark function several
// times while choosing the iteration count, and the benchmarks share their sizes.
DumpCase& CaseOf(std::size_t rules) {
    static std::map<std::size_t, std::unique_ptr<DumpCase>> cases;
    auto& slot = cases[rules];
    if (!slot) slot = std::make_unique<DumpCase>(rules);
    return *slot;
}

template <class Dump>
void Run(benchmark::State& state, Dump&& dump) {
    DumpCase& c = CaseOf(static_cast<std::size_t>(state.range(0)));
    if (!c.problem.empty()) {
        state.SkipWithError(c.problem.c_str());
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = dump(c);
        benchmark::DoNotOptimize(bytes);
    }
    // The settings do not change between iterations, so the last size holds for each: 1000
    // iterations of 2048 bytes report 2048000.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void JsonDump_project(benchmark::State& state) {
    Run(state, [](DumpCase& c) { return meta::helpers::ToJson(c.host.sl(), c.settings).size(); });
}

void JsonDump_project_trace(benchmark::State& state) {
    Run(state, [](DumpCase& c) { return meta::helpers::SerializeSettingsForTrace(c.host.sl(), c.settings).size(); });
}

// The value tree is built and released inside the timed call, so its cost counts along with the
// writer's.
void JsonDump_jsoncpp(benchmark::State& state) {
    Run(state, [](DumpCase& c) { return bench::JsonCppDump(bench::JsonCppValue(c.Typed())).size(); });
}

void JsonDump_rapidjson(benchmark::State& state) {
    Run(state, [](DumpCase& c) { return bench::RapidJsonDump(c.Typed()).size(); });
}

// Starts with -> because it chains onto the pointer BENCHMARK yields; Run reads each Arg as
// range(0).
#define COMPAT_SIZES ->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)
BENCHMARK(JsonDump_project) COMPAT_SIZES;
BENCHMARK(JsonDump_project_trace) COMPAT_SIZES;
BENCHMARK(JsonDump_jsoncpp) COMPAT_SIZES;
BENCHMARK(JsonDump_rapidjson) COMPAT_SIZES;

}  // namespace
