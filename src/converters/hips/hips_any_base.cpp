/*
 * Searches a structure's field descriptors depth-first, adding the offset of each base-marked
 * field to the object address, until a descriptor or field type matches the wanted serid.
 */
#include "converters/hips/hips_any_base.h"

namespace pex_settings_compatibility::hips {

const void* FindBaseBySerId(std::uint32_t serid, const void* object, const zul::StructDescriptor* descriptor) {
    if (object == nullptr || descriptor == nullptr) return nullptr;
    if (static_cast<std::uint32_t>(descriptor->serid) == serid) return object;
    for (const zul::FieldDescriptor* f = descriptor->fields; f && !f->IsEnd(); ++f) {
        if (!(f->flags & zul::field_flags::BaseMarker)) continue;
        const void* base = static_cast<const std::uint8_t*>(object) + f->offset;
        const zul::TypeExtension* ext = f->typeExtension();
        const zul::StructDescriptor* baseDescriptor = ext && ext->slot ? *ext->slot : nullptr;
        if (baseDescriptor == nullptr) {
            // A base without a descriptor can be matched only by its field's type id, and the
            // search goes no deeper there.
            if (f->type == serid) return base;
            continue;
        }
        if (const void* found = FindBaseBySerId(serid, base, baseDescriptor)) return found;
    }
    return nullptr;
}

}  // namespace pex_settings_compatibility::hips
