// compat-host's profile store on a large store: the bundled sample whose trusted zone holds n
// entries (half scan exclusions, half trusted applications), loaded from its text and written
// back to text, as every compat-host request loads it and every change saves it, against a parse
// and dump of the same text by JsonCpp (the library the store uses) and by RapidJSON.
//
//   CompatHostStore_project     ProfileStore::LoadText into a fresh task manager, then Format
//   CompatHostStore_jsoncpp     JsonCpp strict parse of the text, then its styled writer
//   CompatHostStore_rapidjson   RapidJSON parse of the text, then its pretty writer
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/writer.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bridge/tessel/records.h"
#include "host/profile_store/profile_store.h"
#include "host/profile_store/store_records.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_task_manager.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "product_trusted_zone_data.h"

namespace {

// The store's text with n trusted-zone entries, made once per size.
struct StoreCase {
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;
    std::string text;

    explicit StoreCase(std::size_t entries) {
        host::profile_store::RegisterStoreRecords(root);
        host::TesselTaskManager tessel{root};
        host::storage::PolicyTaskManager tm{tessel};
        host::profile_store::ProfileStore store;
        store.Load(COMPAT_BENCH_SAMPLE_STORE, tessel, &tm);
        bench::FillProductTrustedZone(tessel, entries);
        text = store.Format(tessel, &tm);
    }
    // The records of this root free their strings through g_root; other cases may have bound theirs.
    ~StoreCase() { g_root = &root; }
};

StoreCase& CaseOf(const benchmark::State& state) {
    static std::map<std::int64_t, std::unique_ptr<StoreCase>> cases;
    auto& slot = cases[state.range(0)];
    if (!slot) slot = std::make_unique<StoreCase>(static_cast<std::size_t>(state.range(0)));
    g_root = &slot->root;
    return *slot;
}

void Count(benchmark::State& state, const StoreCase& c) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
    state.counters["store_bytes"] = static_cast<double>(c.text.size());
}

void CompatHostStore_project(benchmark::State& state) {
    StoreCase& c = CaseOf(state);
    for (auto _ : state) {
        host::TesselTaskManager tessel{c.root};
        host::storage::PolicyTaskManager tm{tessel};
        host::profile_store::ProfileStore store;
        store.LoadText(c.text, tessel, "bench", &tm);
        std::string out = store.Format(tessel, &tm);
        benchmark::DoNotOptimize(out.data());
    }
    Count(state, c);
}

void CompatHostStore_jsoncpp(benchmark::State& state) {
    StoreCase& c = CaseOf(state);
    Json::CharReaderBuilder reading;
    Json::CharReaderBuilder::strictMode(&reading.settings_);
    const std::unique_ptr<Json::CharReader> reader(reading.newCharReader());
    Json::StreamWriterBuilder writing;
    writing["indentation"] = "  ";
    writing["emitUTF8"] = true;
    for (auto _ : state) {
        Json::Value value;
        std::string errors;
        if (!reader->parse(c.text.data(), c.text.data() + c.text.size(), &value, &errors))
            throw std::runtime_error("not JSON: " + errors);
        std::string out = Json::writeString(writing, value);
        benchmark::DoNotOptimize(out.data());
    }
    Count(state, c);
}

void CompatHostStore_rapidjson(benchmark::State& state) {
    StoreCase& c = CaseOf(state);
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(c.text.data(), c.text.size());
        if (document.HasParseError()) throw std::runtime_error("not JSON");
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    Count(state, c);
}

#define COMPAT_STORE_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(CompatHostStore_project) COMPAT_STORE_SIZES;
BENCHMARK(CompatHostStore_jsoncpp) COMPAT_STORE_SIZES;
BENCHMARK(CompatHostStore_rapidjson) COMPAT_STORE_SIZES;

}  // namespace
