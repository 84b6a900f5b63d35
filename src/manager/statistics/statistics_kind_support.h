#pragma once
// The steps that every statistics kind's converter takes around its own field rules: the type
// check of the record, the copy of the local layer structure through the host's descriptor, the
// check of the pair written back, and the texts between the two sides.
#include <cstdint>
#include <utility>

#include "bridge/tessel/string.h"
#include "meta/any_ptr.h"
#include "meta/meta_info.h"
#include "product/statistics/statistics_records.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::statistics::kinds::support {

// One place each for the checks that every kind's converter makes.
ZUL_SHARED_GATE(RecordTypeGate)
ZUL_SHARED_GATE(PairGate)

inline constexpr char kRecordTypeText[] = "from.isBasedOn(T::eIID)";
inline constexpr char kPairText[] =
    "(static_cast<zul::types::serid_t>(zul::SerObjId_Unqualified<T>::eIID)) == from.GetSerId() && "
    "to.isBasedOn(U::eIID)";

// zul::exception "Containted serializable doesn`t match the requested one" for typeId.
[[noreturn]] void ThrowMismatch(std::uint32_t typeId);

// The record as the kind's type. A record of another type is reported and refused: its members
// do not lie at the kind's offsets, and reading them could run past its end.
template <class Record>
const Record& RecordOf(const cTaskStatistics& from) {
    const bool based = from.isBasedOn(Record::kSerId);
    ZUL_ASSERT_SHARED(RecordTypeGate(), based, kRecordTypeText);
    if (!based) ThrowMismatch(from.GetSerId());
    return reinterpret_cast<const Record&>(from);
}

// A copy of the local structure through the host's descriptor of serid, made with allocator.
template <class Layer>
zul::anydescrptr_t Hold(zul::IServiceLocator* serviceLocator, zul::IAllocator* allocator, std::uint32_t serid,
                        const Layer& local) {
    const zul::StructDescriptor* descriptor = zul::FindStructDescriptor(serviceLocator, serid);
    // A descriptor of another size describes another layout: copying through it would write past
    // the structure or leave part of it unbuilt.
    if (descriptor != nullptr && descriptor->size != sizeof(Layer)) ThrowMismatch(serid);
    zul::anydescrptr_t out;
    out.assign_copy(&local, descriptor, allocator);
    return out;
}

// The layer structure of serid that is about to be written into a record of type Record. An
// any-pointer without a structure is refused; a structure of another serid, or a record of
// another type, is reported and refused, and the record is left as it was.
template <class Layer, class Record>
std::pair<const Layer*, Record*> CheckPair(const zul::anydescrptr_t& from, cTaskStatistics& to, std::uint32_t serid) {
    if (from.empty()) throw zul::ResultCodeException(zul::eInvalidArgument, zul::string16_t());
    const bool sameSerid = from.descriptor() != nullptr && from.GetSerId() == serid;
    const bool based = to.isBasedOn(Record::kSerId);
    ZUL_ASSERT_SHARED(PairGate(), sameSerid && based, kPairText);
    if (!sameSerid) ThrowMismatch(from.GetSerId());
    if (!based) ThrowMismatch(to.GetSerId());
    return {static_cast<const Layer*>(from.get()), reinterpret_cast<Record*>(&to)};
}

zul::string16_t ToString16(const cStringObj& text);

// The characters up to the first zero, as UTF-16, in a new string; moved into place only once it
// is complete. Running out of memory throws zul::bad_alloc.
cStringObj ToStringObj(const zul::string16_t& text);

}  // namespace pex_settings_compatibility::statistics::kinds::support
