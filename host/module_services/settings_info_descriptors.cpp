/*
 * Describes two record types as static tables of field offsets, so that generic code can read them
 * without knowing their C++ types. The entry's table holds an integer and a vector field; the
 * vector field points to an accessor, which gives the element count, the address of an element and
 * the descriptor of the element type. That descriptor leads to the second table, where the walk
 * ends in plain strings and a flag.
 */
#include "host/module_services/settings_info_descriptors.h"

#include <cstddef>

#include "bridge/dependent_profile.h"
#include "kinds/supported_settings_entry.h"
#include "meta/container_accessor.h"

namespace host::module_services {

namespace {

using pex_settings_compatibility::DependentProfile;
using pex_settings_compatibility::SupportedSettingsEntry;
namespace ff = zul::field_flags;
namespace ft = zul::field_type;

// The records are read for dumps only: a list is never grown through this accessor (the record
// has no default value to grow with).
class DependentProfilesAccessor final : public zul::ContainerAccessor {
public:
    using Vector = zul::types::vector_t<DependentProfile>;

    // Being constexpr is what lets the instance below be constinit.
    constexpr DependentProfilesAccessor() = default;

    zul::result_t Resize(void*, std::uint32_t) const override { return zul::eNotImplemented; }
    zul::result_t GetCount(const void* container, std::uint32_t* count) const override {
        if (!container || !count) return zul::eInvalidArgument;
        *count = static_cast<std::uint32_t>(static_cast<const Vector*>(container)->size());
        return zul::sOk;
    }
    zul::result_t GetElement(void* container, std::uint32_t index, void** element) const override {
        if (!container || !element) return zul::eInvalidArgument;
        // The type is erased at the interface, so this cast holds only for a field that really is
        // a vector of DependentProfile.
        auto* vector = static_cast<Vector*>(container);
        // Valid indexes run from 0 to size - 1: with three records, 2 is the last and 3 is
        // refused. An empty vector refuses every index.
        if (index >= vector->size()) return zul::eInvalidArgument;
        *element = vector->data() + index;
        return zul::sOk;
    }
    zul::result_t GetElementDescriptor(const zul::StructDescriptor** descriptor) const override {
        if (!descriptor) return zul::eInvalidArgument;
        *descriptor = DependentProfileDescriptor();
        return zul::sOk;
    }
    zul::result_t GetElementSize(std::uint32_t* size) const override {
        if (!size) return zul::eInvalidArgument;
        *size = static_cast<std::uint32_t>(sizeof(DependentProfile));
        return zul::sOk;
    }
};

// Initialised at compile time, so it is ready before any dynamic initialiser could follow the
// field table to it.
constinit DependentProfilesAccessor kDependentProfilesAccessor{};

// offsetof follows a member that moves, but the type code and the size beside it must be changed
// by hand when a member's type changes. The array is passed on without a length, so kEndField must
// stay last.
const zul::FieldDescriptor kDependentProfileFields[] = {
    {ft::String8, 0, "name", ff::KindPrimitive, offsetof(DependentProfile, name), sizeof(zul::string8_t), 0, 0, nullptr,
     0},
    {ft::String8, 0, "type", ff::KindPrimitive, offsetof(DependentProfile, type), sizeof(zul::string8_t), 0, 0, nullptr,
     0},
    {ft::Bool, 0, "flag", ff::KindPrimitive, offsetof(DependentProfile, required), 1, 0, 0, nullptr, 0},
    zul::kEndField,
};

const zul::FieldDescriptor kSettingsInfoFields[] = {
    {ft::Int32, 0, "id", ff::KindPrimitive, offsetof(SupportedSettingsEntry, id), 4, 0, 0, nullptr, 0},
    {kDependentProfileSerid, 0, "dependentProfiles", ff::KindStructVector,
     offsetof(SupportedSettingsEntry, dependentProfiles), sizeof(zul::types::vector_t<DependentProfile>), 0, 0,
     &kDependentProfilesAccessor, 0},
    zul::kEndField,
};

const zul::StructDescriptor kDependentProfile{kDependentProfileSerid, "DependentProfile", sizeof(DependentProfile),
                                              kDependentProfileFields, nullptr};
const zul::StructDescriptor kSettingsInfo{kSettingsInfoSerid, "SettingsInfo", sizeof(SupportedSettingsEntry),
                                          kSettingsInfoFields, nullptr};

}  // namespace

// Both functions return addresses of static objects, which stay valid until the program ends and
// are not for the caller to free.
const zul::StructDescriptor* SettingsInfoDescriptor() { return &kSettingsInfo; }
const zul::StructDescriptor* DependentProfileDescriptor() { return &kDependentProfile; }

// The nested record is registered beside the entry, so it can also be found by its own id.
void RegisterSettingsInfoDescriptors(DescriptorRegistry& registry) {
    registry.Register(&kSettingsInfo);
    registry.Register(&kDependentProfile);
}

}  // namespace host::module_services
