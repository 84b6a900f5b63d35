/*
 * Joins the HIPS address tables and the main HIPS tables into one array of record types and one of
 * descriptors, each closed by the entry for ProductSettingsBase. The spans handed out view these
 * namespace-scope arrays, so callers copy nothing and need not free anything.
 */
#include "host/tessel/hips_record_registration.h"

#include <array>
#include <iterator>

#include "product/hips/hips_records.h"

namespace host {
namespace {

template <std::size_t A, std::size_t B>
constexpr auto Join(const tessel::RecordType (&a)[A], const tessel::RecordType (&b)[B]) {
    // One slot beyond both tables is for the base's entry: with tables of 2 and 3, a fills 0 to 1,
    // b fills 2 to 4, and n is 5 when the base goes in.
    std::array<tessel::RecordType, A + B + 1> all{};
    std::size_t n = 0;
    for (const auto& t : a) all[n++] = t;
    for (const auto& t : b) all[n++] = t;
    all[n] = tessel::RecordOps<ProductSettingsBase>::Type();
    return all;
}

template <std::size_t A, std::size_t B>
constexpr auto Join(const zul::StructDescriptor* const (&a)[A], const zul::StructDescriptor* const (&b)[B]) {
    std::array<const zul::StructDescriptor*, A + B + 1> all{};
    std::size_t n = 0;
    for (const auto* d : a) all[n++] = d;
    for (const auto* d : b) all[n++] = d;
    all[n] = &tessel::descriptors::kDescriptor_ProductSettingsBase;
    return all;
}

const auto kTypes = Join(tessel::registry::kHipsAddressTypes, tessel::registry::kHipsTypes);
const auto kDescriptors = Join(tessel::descriptors::kHipsAddressDescriptors, tessel::descriptors::kHipsDescriptors);

}  // namespace

std::span<const tessel::RecordType> HipsRecordTypes() { return kTypes; }
std::span<const zul::StructDescriptor* const> HipsRecordDescriptors() { return kDescriptors; }

}  // namespace host
