// Deep copy and copy-assignment of web-control settings with n rules through the descriptor's
// object operations, against a plain copy of the same data held in standard containers.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "meta/object_operations.h"

namespace {

using bench::WebSettings;
namespace psc = bench::psc;

struct PlainPrincipal {
    std::vector<std::uint8_t> sid;
    std::u16string login;
};

// Mirrors the schema's rule with standard members, enumerations widened to 32-bit numbers. The
// implicit copy and move operations of these plain structures are the reference being timed, so a
// field added on one side only would skew the comparison.
struct PlainRule {
    bool enabled = false;
    std::u16string name;
    std::uint32_t verdict = 0;
    bool useUrlFilter = false;
    std::vector<std::u16string> urls;
    std::vector<std::u16string> urlCategories;
    std::uint32_t categoryFilterType = 0;
    std::vector<std::uint32_t> contentCategories;
    std::vector<std::uint32_t> formatCategories;
    bool usePrincipalFilter = false;
    std::vector<PlainPrincipal> principals;
    std::uint32_t scheduleId = 0;
};

struct PlainSettings {
    bool enabled = false;
    std::u16string denyMessageTemplate;
    std::u16string complaintRecipient;
    std::vector<PlainRule> rules;
};

// Built from pointer and length, so the result does not depend on a terminator and keeps embedded
// zeros.
std::u16string Std(const zul::string16_t& text) { return std::u16string(text.data(), text.size()); }

// Converts a list of enumerators to plain numbers. It grows without a reservation, which costs the
// results nothing, as it runs only while a case is built.
template <class T>
std::vector<std::uint32_t> Numbers(const zul::types::vector_t<T>& items) {
    std::vector<std::uint32_t> out;
    for (const T& item : items) out.push_back(static_cast<std::uint32_t>(item));
    return out;
}

// Rebuilds the settings field by field in standard containers. categoryFilterType and
// usePrincipalFilter keep their defaults here; FillWebSettings does not set them either.
PlainSettings Plain(const WebSettings& s) {
    PlainSettings out;
    out.enabled = s.enabled.value;
    out.denyMessageTemplate = Std(s.denyMessageTemplate.value);
    out.complaintRecipient = Std(s.complaintRecipient.value);
    for (const auto& rule : s.rules.value) {
        PlainRule r;
        r.enabled = rule.enabled;
        r.name = Std(rule.name);
        r.verdict = static_cast<std::uint32_t>(rule.verdict);
        r.useUrlFilter = rule.useUrlFilter;
        for (const auto& url : rule.urls) r.urls.push_back(Std(url));
        for (const auto& category : rule.urlCategories) r.urlCategories.push_back(Std(category));
        r.contentCategories = Numbers(rule.contentCategories);
        r.formatCategories = Numbers(rule.formatCategories);
        // The inner braces select the vector's iterator-pair constructor, since pointers cannot
        // convert to bytes: a 12-byte sid becomes a vector of 12 elements.
        for (const auto& principal : rule.principals)
            r.principals.push_back({{principal.sid.data(), principal.sid.data() + principal.sid.size()},
                                    Std(principal.login)});
        r.scheduleId = rule.scheduleId;
        out.rules.push_back(std::move(r));
    }
    return out;
}

// Everything one size needs, built before timing. Both targets start out filled like their
// sources, so even the first assignment replaces full contents rather than filling an empty
// object. The timed loops only read the sources.
struct CopyCase {
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    WebSettings source;
    WebSettings target;
    PlainSettings plainSource;
    PlainSettings plainTarget;
    const zul::ObjectOperations* operations = psc::SchemaTraits<WebSettings>::descriptor.operations;

    explicit CopyCase(std::size_t rules) {
        bench::FillWebSettings(source, rules);
        bench::FillWebSettings(target, rules);
        // Has to follow the fill of the source, from which the plain data is converted.
        plainSource = Plain(source);
        plainTarget = plainSource;
    }
};

// Builds a case on first use and keeps it until exit. The library may call a benchmark function
// several times while it settles the iteration count, so this avoids refilling up to 100000 rules
// each time. The map holds pointers, and the returned reference stays valid when other sizes are
// added.
CopyCase& CaseOf(std::size_t rules) {
    static std::map<std::size_t, std::unique_ptr<CopyCase>> cases;
    auto& slot = cases[rules];
    if (!slot) slot = std::make_unique<CopyCase>(rules);
    return *slot;
}

CopyCase& CaseOf(const benchmark::State& state) { return CaseOf(static_cast<std::size_t>(state.range(0))); }

void DeepCopy_project(benchmark::State& state) {
    CopyCase& c = CaseOf(state);
    for (auto _ : state) {
        void* copy = c.operations->Create(&c.source, c.allocator.get());
        benchmark::DoNotOptimize(copy);
        // Destroy ends the object's life but leaves its block, so Free has to come second and go
        // to the allocator that Create was given.
        c.operations->Destroy(copy);
        c.allocator->Free(copy);
    }
}

void DeepCopy_plain(benchmark::State& state) {
    CopyCase& c = CaseOf(state);
    for (auto _ : state) {
        // Allocation, copy and destruction all fall inside the iteration, matching the Create,
        // Destroy and Free of the descriptor's side.
        auto copy = std::make_unique<PlainSettings>(c.plainSource);
        benchmark::DoNotOptimize(copy.get());
    }
}

void CopyAssign_project(benchmark::State& state) {
    CopyCase& c = CaseOf(state);
    for (auto _ : state) {
        // The source comes first. Both hold equal data, so each iteration does the same work and
        // later benchmarks find the shared target unchanged in content.
        c.operations->Copy(&c.source, &c.target);
        benchmark::DoNotOptimize(&c.target);
    }
}

// Like for like: the descriptor's copy assignment copies the source and swaps the copy in (a
// vector's copy assignment is copy-and-swap), so the reference assigns a fresh copy too.
void CopyAssign_plain(benchmark::State& state) {
    CopyCase& c = CaseOf(state);
    for (auto _ : state) {
        PlainSettings copy(c.plainSource);
        // The move hands over the copy's buffers and releases the target's old ones, so that
        // release is timed too.
        c.plainTarget = std::move(copy);
        benchmark::DoNotOptimize(&c.plainTarget);
    }
}

// For reading only: the standard containers' own copy assignment, which reuses every buffer of
// a target of the same shape.
void CopyAssign_plainreuse(benchmark::State& state) {
    CopyCase& c = CaseOf(state);
    for (auto _ : state) {
        c.plainTarget = c.plainSource;
        benchmark::DoNotOptimize(&c.plainTarget);
    }
}

// The same three sizes for all five benchmarks, so they share three cases, and each reference is
// measured on data equal to that of the descriptor's side.
#define COMPAT_SIZES ->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)
BENCHMARK(DeepCopy_project) COMPAT_SIZES;
BENCHMARK(DeepCopy_plain) COMPAT_SIZES;
BENCHMARK(CopyAssign_project) COMPAT_SIZES;
BENCHMARK(CopyAssign_plain) COMPAT_SIZES;
BENCHMARK(CopyAssign_plainreuse) COMPAT_SIZES;

}  // namespace
