/*
 * Looks up structure descriptors by serid and turns a settings structure into trace text, holding
 * that text back when the structure may keep a password. Descriptor lookups ask the meta-info
 * provider first and a fallback second. The trace path first checks application-control settings
 * for large containers, then scans for secrets, and reaches the JSON dump only when neither stops
 * it. The scan judges types by their descriptors, with one cached verdict per serid, and walks
 * live data only where an any-structure or a self-containing type leaves the answer open. A scan
 * that fails counts as having found a secret.
 */
#include "meta/meta_info.h"

#include <ios>
#include <map>
#include <set>
#include <string_view>

#include "meta/zul_ser_traversal.h"
#include "meta/zul_struct_to_json.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/object.h"

namespace zul {

namespace {

ZUL_SHARED_GATE(MetaInfoProviderArgumentsGate)

void Throw(std::int32_t line, const char* message, std::size_t length, result_t rc) {
    throw exception(meta_info::kAnyPtrHelpersSource, line, message, length, rc);
}

}  // namespace

result_t GetMetaInfoProvider(IServiceLocator* serviceLocator, IMetaInfoProvider** out) {
    ZUL_ASSERT_SHARED(MetaInfoProviderArgumentsGate(), serviceLocator != nullptr && out != nullptr, "sl && iface");
    // Nothing to ask or nowhere to put the answer: refuse instead of going through null.
    if (serviceLocator == nullptr || out == nullptr) return eInvalidArgument;
    void* provider = nullptr;
    const result_t rc = serviceLocator->GetInterface(IMetaInfoProvider::kIid, 0, &provider);
    if (Succeeded(rc)) *out = static_cast<IMetaInfoProvider*>(provider);
    return rc;
}

// A failure of the first provider, whether it is absent or does not know serid, is not reported;
// it only leads on to the fallback. The exceptions therefore carry the fallback's result code.
const StructDescriptor* FindStructDescriptor(IServiceLocator* serviceLocator, types::serid_t serid) {
    ZUL_ASSERT_TEXT(serviceLocator != nullptr, "sl");
    interface_ptr_t<IMetaInfoProvider> provider;
    {
        IMetaInfoProvider* raw = nullptr;
        // A null locator is refused inside (already reported above, through its own gate).
        if (serviceLocator != nullptr && Succeeded(GetMetaInfoProvider(serviceLocator, &raw)))
            provider = interface_ptr_t<IMetaInfoProvider>::adopt(raw);
    }
    if (provider) {
        const StructDescriptor* descriptor = nullptr;
        if (Succeeded(provider->FindDescriptor(serid, &descriptor))) return descriptor;
    }

    void* rawFallback = nullptr;
    // A null locator becomes an ordinary failed lookup here, so it ends in the same exception as a
    // missing fallback instead of a call through null.
    const result_t lookup = serviceLocator != nullptr
                                ? serviceLocator->GetInterface(IFallbackMetaInfoProvider::kIid, 0, &rawFallback)
                                : eInvalidArgument;
    if (Failed(lookup)) {
        static constexpr char kText[] = "No meta info provider";
        Throw(61, kText, sizeof(kText) - 1, lookup);
    }
    auto fallback =
        interface_ptr_t<IFallbackMetaInfoProvider>::adopt(static_cast<IFallbackMetaInfoProvider*>(rawFallback));
    const StructDescriptor* descriptor = nullptr;
    const result_t found = fallback->FindDescriptor(serid, &descriptor);
    if (Failed(found)) {
        static constexpr char kText[] = "This structure is not registered at meta info provider";
        // Thrown directly, not through Throw, because the serid is attached as well.
        throw exception(meta_info::kAnyPtrHelpersSource, 63, kText, sizeof(kText) - 1, found, type_id_t{serid});
    }
    return descriptor;
}

}  // namespace zul

namespace meta::helpers {

namespace {

namespace ff = zul::field_flags;
namespace ft = zul::field_type;

// Finds the word anywhere in key, ignoring ASCII case: OR with 0x20 turns 'P' (0x50) into 'p'
// (0x70) and leaves lower-case letters alone. "ProxyPassword" matches at index 5. The inner loop
// stops at the terminator of key, so a key ending in "pass" is not read past its end.
bool NamesPassword(const char* key) {
    if (key == nullptr) return false;
    static constexpr char kWord[] = "password";
    for (const char* p = key; *p != '\0'; ++p) {
        std::size_t i = 0;
        while (kWord[i] != '\0' && p[i] != '\0' && (p[i] | 0x20) == kWord[i]) ++i;
        if (kWord[i] == '\0') return true;
    }
    return false;
}

// Text or bytes: where a secret can be kept.
bool HoldsTextOrBytes(const zul::FieldDescriptor& field) {
    // With these flags the type word does not describe plain text or bytes. A vector of strings
    // still passes, while a single UInt8 is just a number and needs the container bit to count as
    // a blob.
    if (field.flags & (ff::Structure | ff::Extension)) return false;
    return field.type == ft::String8 || field.type == ft::String16 ||
           (field.type == ft::UInt8 && (field.flags & ff::Container));
}

// A container that its accessor does not open.
struct Unreadable {};

// Which structures of one dump may hold a secret, by their descriptors; the data is looked at
// only for what a descriptor cannot tell (the structures held by any-pointers).
class SensitiveScan {
public:
    // The provider is asked once for the whole scan.
    explicit SensitiveScan(zul::IServiceLocator* serviceLocator) { zul::GetInterface(serviceLocator, m_provider); }

    // The type's verdict comes first. A type with a password field answers true whatever the field
    // contains, even an empty string, and a type that reaches no any-structure answers false
    // without its data being touched. Only the remaining types are walked field by field.
    bool Holds(const void* object, const zul::StructDescriptor* descriptor) {
        if (object == nullptr || descriptor == nullptr) return false;
        const TypeInfo info = Type(descriptor);
        if (info.secret) return true;
        if (!info.erased) return false;
        const auto* base = static_cast<const char*>(object);
        for (const zul::FieldDescriptor* field = descriptor->fields; field && field->type != 0; ++field) {
            const char* address = base + field->offset;
            if ((field->flags & ff::Base) || IsNestedStruct(*field)) {
                if (Holds(address, Lookup(field->type))) return true;
            } else if (IsAnyStruct(*field) && !(field->flags & ff::Container)) {
                // The any-pointer record carries its own descriptor, so no provider lookup is
                // needed; an empty one gives a null object and counts as holding nothing.
                const auto& held = *reinterpret_cast<const zul::any_struct_t*>(address);
                if (Holds(held.get(), held.descriptor())) return true;
            } else if (IsStructContainer(*field)) {
                // The cast is needed because GetElement takes a mutable container; the elements
                // are only read.
                if (ElementsHold(*field, const_cast<char*>(address))) return true;
            }
        }
        return false;
    }

private:
    struct TypeInfo {
        bool secret = false;  // some field of the type keeps a password
        bool erased = false;  // the type reaches an any-structure, whose contents only data tells
    };

    // Throws instead of returning null, so that an unknown type is never mistaken for one without
    // secrets; MayHoldSensitiveData turns the exception into true.
    const zul::StructDescriptor* Lookup(zul::types::serid_t serid) {
        const zul::StructDescriptor* descriptor = nullptr;
        if (m_provider.empty() || zul::Failed(m_provider->FindDescriptor(serid, &descriptor)) || descriptor == nullptr)
            throw Unreadable{};
        return descriptor;
    }

    bool ElementsHold(const zul::FieldDescriptor& field, void* container) {
        const zul::ContainerAccessor* accessor = field.containerAccessor();
        if (accessor == nullptr) throw Unreadable{};  // cannot be looked into
        std::uint32_t count = 0;
        if (zul::Failed(accessor->GetCount(container, &count))) throw Unreadable{};
        const bool erased = IsAnyStruct(field);
        const zul::StructDescriptor* descriptor = erased ? nullptr : Lookup(field.type);
        // When the element type alone settles the question, the elements are not visited and the
        // count plays no part.
        if (!erased && !Type(descriptor).erased) return Type(descriptor).secret;
        for (std::uint32_t i = 0; i < count; ++i) {
            void* element = nullptr;
            if (zul::Failed(accessor->GetElement(container, i, &element))) throw Unreadable{};
            if (erased) {
                const auto& held = *static_cast<const zul::any_struct_t*>(element);
                if (Holds(held.get(), held.descriptor())) return true;
            } else if (Holds(element, descriptor)) {
                return true;
            }
        }
        return false;
    }

    // Works depth first through bases, nested structures and container elements, and merges their
    // verdicts into the type that contains them. If A holds a vector of B and B a vector of A, the
    // inner request for A gets the provisional {false, true}, and B is cached as erased. That
    // stays correct: erased makes Holds descend into B's data, where A is judged by its own
    // finished entry.
    TypeInfo Type(const zul::StructDescriptor* descriptor) {
        const zul::types::serid_t serid = descriptor->Serid();
        if (auto known = m_types.find(serid); known != m_types.end()) return known->second;
        // A type that contains itself: its own fields are being looked at already; make the data
        // walk go in, so nothing held deeper is missed.
        if (!m_open.insert(serid).second) return TypeInfo{false, true};
        TypeInfo info;
        for (const zul::FieldDescriptor* field = descriptor->fields; field && field->type != 0; ++field) {
            if (NamesPassword(field->name) && HoldsTextOrBytes(*field)) info.secret = true;
            TypeInfo inner;
            if ((field->flags & ff::Base) || IsNestedStruct(*field)) {
                const zul::StructDescriptor* nested = Lookup(field->type);
                inner = Type(nested);
                // A PolicyValue keeps its value under its own key: the field's key names it.
                const zul::FieldDescriptor* value = nested->fields;
                // The mark goes on the containing type, not on the nested one, so the same value
                // structure under another key is not flagged. Only the first field of the nested
                // structure is considered.
                if (NamesPassword(field->name) && value && value->type != 0 && value->name &&
                    std::string_view(value->name) == "ZRPRSS_Val" && HoldsTextOrBytes(*value))
                    info.secret = true;
            } else if (IsAnyStruct(*field)) {
                // Also covers vectors of any-structures, since the container bit is not tested
                // here.
                inner.erased = true;
            } else if (IsStructContainer(*field)) {
                inner = Type(Lookup(field->type));
            }
            info.secret = info.secret || inner.secret;
            info.erased = info.erased || inner.erased;
        }
        m_open.erase(serid);
        m_types[serid] = info;
        return info;
    }

    zul::interface_ptr_t<zul::IMetaInfoProvider> m_provider;
    // Finished verdicts, kept for the life of one scan.
    std::map<zul::types::serid_t, TypeInfo> m_types;
    // Serids on the current recursion path of Type. An exception leaves entries behind, which does
    // not matter because the scan is discarded with it.
    std::set<zul::types::serid_t> m_open;
};

// The settings held by a task structure: its any-structure field "settings" (the first
// any-structure field when none has that key).
const zul::any_struct_t* TaskSettingsOf(const zul::anydescrptr_t& task) {
    // The result points into the task's own object, so it must not outlive that object or a reset
    // of task.
    const zul::StructDescriptor* descriptor = task.descriptor();
    if (task.get() == nullptr || descriptor == nullptr || descriptor->fields == nullptr) return nullptr;
    const zul::FieldDescriptor* chosen = nullptr;
    for (const zul::FieldDescriptor* field = descriptor->fields; field->type != 0; ++field) {
        if (!IsAnyStruct(*field) || (field->flags & ff::Container)) continue;
        if (field->name != nullptr && std::string_view(field->name) == "settings") {
            chosen = field;
            break;
        }
        // Remembers the first candidate but keeps searching: with any-structure fields "state" and
        // then "settings", the second one is chosen.
        if (chosen == nullptr) chosen = field;
    }
    if (chosen == nullptr) return nullptr;
    return reinterpret_cast<const zul::any_struct_t*>(static_cast<const char*>(task.get()) + chosen->offset);
}

}  // namespace

bool MayHoldSensitiveData(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings) noexcept {
    try {
        // Built inside the try block, so that a failure while getting the provider also counts as
        // sensitive. Without a provider, a structure made only of primitive fields can still be
        // judged, because only Lookup needs one.
        SensitiveScan scan(serviceLocator);
        return scan.Holds(settings.get(), settings.descriptor());
    } catch (...) {
        // What cannot be looked into may hold anything.
        return true;
    }
}

zul::string8_t SerializeSettingsForTrace(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings) {
    const zul::types::serid_t serid = settings.GetSerId();
    void* candidate = nullptr;
    if (serid == kApplicationControlSettingsSerid) {
        candidate = settings.get();
    } else if (serid == kTaskSettingsSerid) {
        ZUL_CHECK_RESULT_AT(zul::meta_info::kMetaInfoSource, 23,
                            settings.GetSerId() == kTaskSettingsSerid ? zul::sOk : zul::eInvalidType)
            << "invalid type 0x" << std::hex << settings.GetSerId() << ", expected type 0x" << kTaskSettingsSerid;
        // A task with no settings, or with settings of another type, leaves candidate null. It
        // skips the container check but still goes through the secret scan below.
        const zul::any_struct_t* held = TaskSettingsOf(settings);
        if (held != nullptr && held->descriptor() != nullptr && held->GetSerId() == kApplicationControlSettingsSerid)
            candidate = held->get();
    }
    if (candidate != nullptr) {
        // In both branches candidate is an application-control object, never the task around it,
        // so this fixed serid matches the object.
        const StructView view =
            MakeStructView(serviceLocator, SerObjectRef{candidate, kApplicationControlSettingsSerid, nullptr});
        if (HasLargeContainer(view, kTraceDumpContainerLimit)) return zul::string8_t(kLargeContainerText);
    }
    // The format cannot mark single fields as secret: a structure that may keep one is not shown.
    if (MayHoldSensitiveData(serviceLocator, settings)) return zul::string8_t(kSensitiveDataText);
    // Must stay behind the scan, because the dump writes out the whole structure given by the
    // caller, the task included, and not just candidate.
    return ToJson(serviceLocator, settings);
}

}  // namespace meta::helpers
