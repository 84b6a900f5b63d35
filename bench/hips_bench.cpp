// Applying HIPS settings whose exclusions hold n rows onto a record that holds them, with 1 % of
// the rows changed and with every row changed (each apply alternates between two structures, so
// each one changes that many rows), against a deep copy of the compatible structure. Removing,
// appending and renumbering nodes must not search the tree once per changed row: the growth
// must stay at n log n.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "converters/hips/hips_interface.h"
#include "host/counting_allocator.h"
#include "host/service_locator.h"
#include "host/tessel/tessel_root.h"
#include "host/tracer.h"
#include "meta/object_operations.h"
#include "schema/gen/schema/hips.h"
#include "tests/support/hips_sample_record.h"

namespace {

namespace psc = pex_settings_compatibility;

zul::string16_t Path(const char* prefix, std::size_t i) {
    const std::string text = std::string(prefix) + std::to_string(i) + "\\*";
    const std::u16string wide(text.begin(), text.end());
    return zul::string16_t(wide.c_str());
}

struct HipsCase {
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    CHipsSettings record;
    psc::Hips::HipsSettings settings[2];
    std::size_t next = 1;
    const zul::ObjectOperations* operations = psc::SchemaTraits<psc::Hips::HipsSettings>::descriptor.operations;

    // changedEvery: every how many rows differ between the two structures (1: all of them).
    HipsCase(std::size_t rows, std::size_t changedEvery) {
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::ITracer>(tracer.get());
        tracer->AcceptLevels({300});
        hips_sample::FillRecord(record);
        psc::Hips::HipsSettings base = Read();
        if (base.exclusions.value.empty()) throw std::runtime_error("the sample has no exclusion");
        const zul::anydescrptr_t first = base.exclusions.value[0];
        for (int s = 0; s < 2; ++s) {
            settings[s] = base;
            auto& list = settings[s].exclusions.value;
            list = {};
            list.reserve(rows);
            for (std::size_t i = 0; i < rows; ++i) {
                zul::anydescrptr_t row = first;
                auto& exclusion = row.as<psc::Hips::FileExclusion>();
                exclusion.createdByUser = true;
                exclusion.path = Path(s == 1 && i % changedEvery == 0 ? "D:\\Changed\\" : "C:\\Data\\", i);
                list.push_back(std::move(row));
            }
        }
        Apply(0);
        if (Read().exclusions.value.size() != rows) throw std::runtime_error("the apply lost rows");
    }
    ~HipsCase() { g_root = &root; }

    psc::Hips::HipsSettings Read() {
        psc::hips::HipsCompatibleTrees trees;
        psc::hips::BuildCompatibleHipsTrees(trees, locator.get(), record);
        psc::Hips::HipsSettings out{};
        out.resources.value = std::move(trees.resources);
        out.privileges.value = std::move(trees.privileges);
        out.appGroups.value = std::move(trees.appGroups);
        out.exclusions.value = std::move(trees.exclusions);
        return out;
    }
    void Apply(std::size_t which) {
        psc::hips::HipsCompatibleTrees back = psc::hips::ReconcileHipsSettings(locator.get(), record, settings[which]);
        benchmark::DoNotOptimize(&back);
    }
    void ApplyNext() {
        Apply(next);
        next = 1 - next;
    }
};

HipsCase& CaseOf(const benchmark::State& state, std::size_t changedEvery) {
    static std::map<std::pair<std::int64_t, std::size_t>, std::unique_ptr<HipsCase>> cases;
    auto& slot = cases[{state.range(0), changedEvery}];
    if (!slot) slot = std::make_unique<HipsCase>(static_cast<std::size_t>(state.range(0)), changedEvery);
    g_root = &slot->root;
    return *slot;
}

void HipsReconcile_project1pct(benchmark::State& state) {
    HipsCase& c = CaseOf(state, 100);
    for (auto _ : state) c.ApplyNext();
}

void HipsReconcile_projectall(benchmark::State& state) {
    HipsCase& c = CaseOf(state, 1);
    for (auto _ : state) c.ApplyNext();
}

// The floor: a deep copy and destruction of the compatible structure applied.
void HipsReconcile_deepcopy(benchmark::State& state) {
    HipsCase& c = CaseOf(state, 1);
    for (auto _ : state) {
        void* copy = c.operations->Create(&c.settings[0], c.allocator.get());
        benchmark::DoNotOptimize(copy);
        c.operations->Destroy(copy);
        c.allocator->Free(copy);
    }
}

#define COMPAT_HIPS_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(HipsReconcile_project1pct) COMPAT_HIPS_SIZES;
BENCHMARK(HipsReconcile_projectall) COMPAT_HIPS_SIZES;
BENCHMARK(HipsReconcile_deepcopy) COMPAT_HIPS_SIZES;

}  // namespace
