#pragma once
// The older framework's record model: the record header with its explicit table of operations,
// the owned record pointer cSerObj, the vector cVector, and the pieces from which each record
// type's table, defaults and field copy are made (see bridge/tessel/record_definition.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "bridge/tessel/root.h"
#include "bridge/tessel/string.h"
#include "zul/types/basic_string.h"

namespace tessel {

struct RecordTable;

// Fixed-size value groups of the record layouts.
using u32x4 = std::array<std::uint32_t, 4>;
using u32x5 = std::array<std::uint32_t, 5>;
using u32x7 = std::array<std::uint32_t, 7>;
using u32x11 = std::array<std::uint32_t, 11>;
using u32x13 = std::array<std::uint32_t, 13>;
using block16 = std::array<std::uint8_t, 16>;

// Report-once flag shared by every record type: a record destroyed while still referenced.
bool& ReferencedRecordDestroyedFlag();

}  // namespace tessel

namespace zul {

// The record base (serid 0xFFFFFFFF): the header that every record begins with.
struct SerializableObject {
    static constexpr std::uint32_t kSerId = tessel::cANY_SERID;

    SerializableObject();
    explicit SerializableObject(const tessel::RecordTable* table) : m_table(table), m_refs(1) {}
    SerializableObject(const SerializableObject&) = delete;
    SerializableObject& operator=(const SerializableObject&) = delete;
    // Puts the base table back; a record still referenced elsewhere is reported once.
    ~SerializableObject();

    // Calls through the table.
    std::uint32_t GetSerId() const;
    bool isBasedOn(std::uint32_t serid) const;
    tERROR Assign(const SerializableObject& src, bool strict = false, bool skipCopy = false);
    tERROR CopyTo(SerializableObject& target, bool strict = false) const;
    std::uint32_t GetSize() const;
    void Clear();
    tERROR ApplyTypeHandler();

    const tessel::RecordTable* m_table;
    std::uint32_t m_refs;
    std::uint32_t m_padding;  // never written
};

static_assert(sizeof(SerializableObject) == 16);
static_assert(offsetof(SerializableObject, m_refs) == 8);

}  // namespace zul

namespace tessel {

using SO = zul::SerializableObject;

// One table per record type. Operations 13 to 15 exist only in the tables of the profile
// records; the other tables hold null there.
struct RecordTable {
    std::uint32_t (*GetSerId)(const SO* self);
    bool (*isBasedOn)(const SO* self, std::uint32_t serid);
    tERROR (*Assign)(SO* self, const SO* src, bool strict, bool skipCopy);
    tERROR (*CopyTo)(const SO* self, SO* target, bool strict);
    std::uint32_t (*GetSize)(const SO* self);
    std::uint32_t (*Op6)(const SO* self);
    void (*Clear)(SO* self);
    tERROR (*ApplyTypeHandler)(SO* self);
    void (*Op9)(SO* self);
    void (*Op10)(SO* self);
    void* (*Op11)(SO* self);
    void* (*Op12)(SO* self);
    void (*DeletingDestroy)(SO* self);
    std::uint32_t (*Op14)(const SO* self);
    bool (*AnyInTree)(const SO* self);
};

extern const RecordTable kSerializableObjectTable;

// What the root object needs to make, copy and destroy a record of a type by serid.
struct RecordType {
    std::uint32_t serid;
    std::uint32_t size;
    const RecordTable* table;
    void (*Construct)(void* memory);
    void (*Destroy)(SO* record);
    // Rebuilds a record of the type in place (ApplyTypeHandler).
    const tTypeHandler* handler;
};

// The record of type T inside a header pointer, or null when it is not based on T.
template <class T>
T* RecordCast(SO* record) {
    return record && record->isBasedOn(T::kSerId) ? reinterpret_cast<T*>(record) : nullptr;
}
template <class T>
const T* RecordCast(const SO* record) {
    return record && record->isBasedOn(T::kSerId) ? reinterpret_cast<const T*>(record) : nullptr;
}

// Helpers every record type has: its header as a record, and calls through its table.
template <class T>
struct RecordApi {
    SO* object() { return reinterpret_cast<SO*>(this); }
    const SO* object() const { return reinterpret_cast<const SO*>(this); }
    std::uint32_t GetSerId() const { return object()->GetSerId(); }
    bool isBasedOn(std::uint32_t serid) const { return object()->isBasedOn(serid); }
    tERROR Assign(const SO& src, bool strict = false, bool skipCopy = false) {
        return object()->Assign(src, strict, skipCopy);
    }
    template <class U>
    tERROR Assign(const RecordApi<U>& src, bool strict = false, bool skipCopy = false) {
        return object()->Assign(*src.object(), strict, skipCopy);
    }
    template <class U>
    tERROR CopyTo(RecordApi<U>& target, bool strict = false) const {
        return object()->CopyTo(*target.object(), strict);
    }
    std::uint32_t GetSize() const { return object()->GetSize(); }
    void Clear() { object()->Clear(); }
    std::uint32_t RefCount() const { return object()->m_refs; }
};

}  // namespace tessel

// An owned record pointer: null, or a record made by the root object that the holder destroys.
class cSerObj {
public:
    cSerObj() = default;
    cSerObj(const cSerObj&) = delete;
    cSerObj& operator=(const cSerObj&) = delete;
    ~cSerObj() { reset(); }

    zul::SerializableObject* get() const { return m_ptr; }
    zul::SerializableObject** slot() { return &m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    // Makes the held record a copy of src, replacing a held record of another type.
    tERROR assign(const zul::SerializableObject& src);
    // A new record of the type, replacing the held one.
    tERROR create(std::uint32_t serid);
    void reset();

private:
    zul::SerializableObject* m_ptr = nullptr;
};

static_assert(sizeof(cSerObj) == 8);

template <class T>
class cVector;

namespace tessel {

// How a vector treats its elements: plain values move and copy as bytes, owned pointers move
// as bytes and copy through the root object, records through their constructors and Assign.
template <class T>
inline constexpr bool kPlainElement = std::is_trivially_copyable_v<T>;

// Whether a value may change its address as its bytes, the old bytes then being dropped without
// destruction: true for plain values and for the framework's handles, which own only storage
// on the root heap (never storage inside themselves). A record says so when its base and every
// member do (define_records.h); members of the newer framework, whose strings keep their short
// text inside the object, do not.
template <class T>
struct Relocatable : std::bool_constant<std::is_trivially_copyable_v<T>> {};
template <>
struct Relocatable<cStringObj> : std::true_type {};
template <>
struct Relocatable<cSerObj> : std::true_type {};
template <class E>
struct Relocatable<cVector<E>> : std::true_type {};
template <class T>
inline constexpr bool kRelocatable = Relocatable<T>::value;

template <class T>
struct IndexReport {
    // One report flag per element type.
    static inline bool raised = false;
};

template <class T>
tERROR CopyElement(T& target, const T& source);
template <class T>
void DestroyElement(T& element);

struct VectorLayoutChecks;

}  // namespace tessel

// The older framework's vector: byte size and byte capacity, storage on the root heap.
template <class T>
class cVector {
public:
    cVector() = default;
    cVector(const cVector&) = delete;
    cVector& operator=(const cVector&) = delete;
    ~cVector() { clear(); }

    std::uint32_t size() const { return m_used / static_cast<std::uint32_t>(sizeof(T)); }
    std::uint32_t capacity() const { return m_capacity / static_cast<std::uint32_t>(sizeof(T)); }
    std::uint32_t size_bytes() const { return m_used; }
    std::uint32_t capacity_bytes() const { return m_capacity; }
    bool empty() const { return m_used == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }

    // An index at or past the used size reports once (per element type) and gives null: the
    // element is never touched.
    T* at(std::uint32_t index) {
        if (index >= size()) {
            tessel::RaiseAssertOnce(tessel::IndexReport<T>::raised);
            return nullptr;
        }
        return m_data + index;
    }
    const T* at(std::uint32_t index) const { return const_cast<cVector*>(this)->at(index); }
    // As at(), but refuses an index outside by throwing after the report.
    T& operator[](std::uint32_t index) {
        T* p = at(index);
        if (!p) throw std::out_of_range("cVector index outside the used size");
        return *p;
    }
    const T& operator[](std::uint32_t index) const { return const_cast<cVector&>(*this)[index]; }

    T* begin() { return m_data; }
    T* end() { return m_data + size(); }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + size(); }

    tERROR reserve(std::uint32_t count);
    // Appends a copy of value; when growth fails nothing is built and the failure is returned.
    tERROR push_back(const T& value);
    // Appends a default element (an empty owned pointer, a record with its defaults).
    tERROR emplace_back();
    // Makes this vector a copy of src; the first failure is returned.
    tERROR assign(const cVector& src);
    // Destroys every element and frees the storage.
    void clear();
    // Destroys the elements from count on.
    void truncate(std::uint32_t count);
    // Destroys the element at index and moves the following ones down by their bytes, as the
    // framework does (a record holds no pointer into itself). An index outside the used size
    // reports once and changes nothing.
    void erase(std::uint32_t index);

private:
    tERROR Grow();
    friend struct tessel::VectorLayoutChecks;

    T* m_data = nullptr;
    std::uint32_t m_used = 0;
    std::uint32_t m_capacity = 0;
};

// The layout the host sees: elements, byte size, byte capacity.
struct tessel::VectorLayoutChecks {
    static_assert(sizeof(cVector<std::uint32_t>) == 16);
    static_assert(offsetof(cVector<std::uint32_t>, m_data) == 0);
    static_assert(offsetof(cVector<std::uint32_t>, m_used) == 8);
    static_assert(offsetof(cVector<std::uint32_t>, m_capacity) == 12);
};

namespace tessel {

bool& VectorWithoutRootFlag();

template <class T>
tERROR CopyElement(T& target, const T& source) {
    if constexpr (kPlainElement<T>) {
        target = source;
        return errOK;
    } else if constexpr (std::is_same_v<T, cStringObj>) {
        return target.assign(source, 0, cSTRING_WHOLE);
    } else if constexpr (std::is_same_v<T, cSerObj>) {
        if (!source.get()) {
            target.reset();
            return errOK;
        }
        return target.assign(*source.get());
    } else if constexpr (std::is_same_v<T, cStringObj>) {
        // Lists of strings (a scan exclusion's components, a trusted application's hosts).
        return target.assign(source, 0, cSTRING_WHOLE);
    } else if constexpr (std::is_same_v<T, zul::string8_t>) {
        // Lists of narrow strings (the agreements of cloud telemetry).
        try {
            target = source;
            return errOK;
        } catch (...) {
            return errNOT_ENOUGH_MEMORY;
        }
    } else {
        return reinterpret_cast<SO&>(target).Assign(reinterpret_cast<const SO&>(source), false, false);
    }
}

template <class T>
void DestroyElement(T& element) {
    if constexpr (!kPlainElement<T>) element.~T();
}

// A new element in raw memory that copies source; the element exists even when the copy
// failed, so the caller can destroy it.
template <class T>
tERROR ConstructCopy(T* memory, const T& source) {
    if constexpr (kPlainElement<T>) {
        std::memcpy(static_cast<void*>(memory), &source, sizeof(T));
        return errOK;
    } else {
        new (memory) T();
        return CopyElement(*memory, source);
    }
}

}  // namespace tessel

template <class T>
tERROR cVector<T>::reserve(std::uint32_t count) {
    const std::uint64_t bytes = std::uint64_t{count} * sizeof(T);
    if (bytes <= m_capacity) return tessel::errOK;
    // The byte size is a 32-bit field: a request beyond it is refused, not wrapped.
    if (bytes > 0xffffffffu) return tessel::errNOT_ENOUGH_MEMORY;
    if (!g_root) {
        tessel::RaiseAssertOnce(tessel::VectorWithoutRootFlag());
        return tessel::errNOT_INITIALIZED;
    }
    void* block = nullptr;
    const tERROR e = g_root->RootHeapAlloc(&block, static_cast<std::uint32_t>(bytes));
    if (tessel::Failed(e)) return e;
    if (!block) return tessel::errNOT_ENOUGH_MEMORY;
    T* fresh = static_cast<T*>(block);
    const std::uint32_t n = size();
    if constexpr (tessel::kRelocatable<T>) {
        // Elements that own only root-heap storage move as their bytes: growth allocates once
        // and cannot fail part-way.
        if (n) std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(m_data), m_used);
    } else {
        // Records are rebuilt in the new block; a failed copy undoes the move and keeps the
        // vector as it was.
        for (std::uint32_t i = 0; i < n; ++i) {
            const tERROR ce = tessel::ConstructCopy(fresh + i, m_data[i]);
            if (tessel::Failed(ce)) {
                for (std::uint32_t j = i + 1; j-- > 0;) tessel::DestroyElement(fresh[j]);
                g_root->RootHeapFree(block);
                return ce;
            }
        }
        for (std::uint32_t i = 0; i < n; ++i) tessel::DestroyElement(m_data[i]);
    }
    if (m_data) g_root->RootHeapFree(m_data);
    m_data = fresh;
    m_capacity = static_cast<std::uint32_t>(bytes);
    return tessel::errOK;
}

template <class T>
tERROR cVector<T>::Grow() {
    if (m_used + sizeof(T) <= m_capacity) return tessel::errOK;
    return reserve(2 * (size() + 1));
}

template <class T>
tERROR cVector<T>::push_back(const T& value) {
    // An element of this vector moves when the vector grows: it is copied from its new place.
    const T* source = &value;
    const std::less<const T*> before;
    const bool own = m_data && !before(source, m_data) && before(source, m_data + size());
    const std::uint32_t index = own ? static_cast<std::uint32_t>(source - m_data) : 0;
    const tERROR e = Grow();
    if (tessel::Failed(e)) return e;
    if (own) source = m_data + index;
    T* slot = m_data + size();
    const tERROR ce = tessel::ConstructCopy(slot, *source);
    m_used += sizeof(T);
    return ce;
}

template <class T>
tERROR cVector<T>::emplace_back() {
    const tERROR e = Grow();
    if (tessel::Failed(e)) return e;
    new (m_data + size()) T();
    m_used += sizeof(T);
    return tessel::errOK;
}

template <class T>
tERROR cVector<T>::assign(const cVector& src) {
    if (this == &src) return tessel::errOK;
    const tERROR e = reserve(src.size());
    if (tessel::Failed(e)) return e;
    tERROR first = tessel::errOK;
    const std::uint32_t mine = size();
    const std::uint32_t theirs = src.size();
    for (std::uint32_t i = 0; i < mine && i < theirs; ++i) {
        const tERROR ce = tessel::CopyElement(m_data[i], src.m_data[i]);
        if (tessel::Failed(ce) && tessel::Succeeded(first)) first = ce;
    }
    for (std::uint32_t i = mine; i < theirs; ++i) {
        const tERROR ce = tessel::ConstructCopy(m_data + i, src.m_data[i]);
        m_used += sizeof(T);
        if (tessel::Failed(ce) && tessel::Succeeded(first)) first = ce;
    }
    truncate(theirs);
    return first;
}

template <class T>
void cVector<T>::truncate(std::uint32_t count) {
    for (std::uint32_t i = count; i < size(); ++i) tessel::DestroyElement(m_data[i]);
    if (count < size()) m_used = count * static_cast<std::uint32_t>(sizeof(T));
}

template <class T>
void cVector<T>::erase(std::uint32_t index) {
    if (!at(index)) return;
    tessel::DestroyElement(m_data[index]);
    const std::uint32_t after = size() - index - 1;
    if (after) {
        std::memmove(static_cast<void*>(m_data + index), static_cast<const void*>(m_data + index + 1),
                     std::size_t{after} * sizeof(T));
    }
    m_used -= static_cast<std::uint32_t>(sizeof(T));
}

template <class T>
void cVector<T>::clear() {
    if (!m_data) return;
    for (std::uint32_t i = 0; i < size(); ++i) tessel::DestroyElement(m_data[i]);
    if (g_root) {
        g_root->RootHeapFree(m_data);
    } else {
        tessel::RaiseAssertOnce(tessel::VectorWithoutRootFlag());
    }
    m_data = nullptr;
    m_used = 0;
    m_capacity = 0;
}

namespace tessel {

// Field copy of a record member, by kind: values, strings as whole substrings, vectors by
// assignment, owned pointers through the root, embedded records through their tables.
inline tERROR CopyField(cStringObj& target, const cStringObj& source) {
    return target.assign(source, 0, cSTRING_WHOLE);
}
template <class T>
tERROR CopyField(cVector<T>& target, const cVector<T>& source) {
    return target.assign(source);
}
inline tERROR CopyField(cSerObj& target, const cSerObj& source) { return CopyElement(target, source); }
template <class T>
tERROR CopyField(T& target, const T& source) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        target = source;
        return errOK;
    } else if constexpr (requires { T::kSerId; }) {
        return reinterpret_cast<SO&>(target).Assign(reinterpret_cast<const SO&>(source), false, false);
    } else {
        // Framework types (blobs, strings, schedules) copy with their own assignment, which
        // throws when memory runs out; the record operations answer a code instead.
        try {
            target = source;
        } catch (const std::bad_alloc&) {
            return errNOT_ENOUGH_MEMORY;
        }
        return errOK;
    }
}

// Keeps the first failure of a sequence of copies; later copies still run.
struct FirstFailure {
    tERROR result = errOK;
    void operator()(tERROR e) {
        if (Failed(e) && Succeeded(result)) result = e;
    }
};

// The generic table operations of a record type T. T provides kSerId, IsBasedOnSerId (its
// bases), AssignRecord (the assignment rules), ClearRecord.
template <class T>
struct RecordOps {
    static std::uint32_t GetSerId(const SO*) { return T::kSerId; }
    static bool isBasedOn(const SO*, std::uint32_t serid) {
        return serid == cANY_SERID || serid == T::kSerId || T::IsBasedOnSerId(serid);
    }
    // The host calls the table too: nothing is thrown out of it.
    static tERROR Assign(SO* self, const SO* src, bool strict, bool skipCopy) {
        if (!src) return errPARAMETER_INVALID;
        // A record is already a copy of itself; copying would first clear what it copies from
        // (a tree's children).
        if (src == self) return errOK;
        try {
            return T::AssignRecord(*reinterpret_cast<T*>(self), *src, strict, skipCopy);
        } catch (const std::bad_alloc&) {
            return errNOT_ENOUGH_MEMORY;
        } catch (...) {
            return errUNEXPECTED;
        }
    }
    static tERROR CopyTo(const SO* self, SO* target, bool strict) {
        if (!target) return errPARAMETER_INVALID;
        return target->m_table->Assign(target, self, strict, false);
    }
    static std::uint32_t GetSize(const SO*) { return static_cast<std::uint32_t>(sizeof(T)); }
    static std::uint32_t Zero(const SO*) { return 0; }
    static void Clear(SO* self) { T::ClearRecord(*reinterpret_cast<T*>(self)); }
    static void Nothing(SO*) {}
    static void* Null(SO*) { return nullptr; }
    static void Construct(void* memory) { new (memory) T(); }
    static void Destroy(SO* record) { reinterpret_cast<T*>(record)->~T(); }
    static tERROR HandlerConstruct(SO* record, const SO* source) {
        new (record) T();
        return source ? record->Assign(*source, false, false) : errOK;
    }
    static tERROR HandlerDestruct(SO* record) {
        Destroy(record);
        return errOK;
    }
    static tERROR HandlerNothing(SO*) { return errOK; }
    static constexpr tTypeHandler kHandler{&HandlerConstruct, &HandlerNothing, &HandlerDestruct};

    static constexpr RecordType Type() {
        return {T::kSerId, sizeof(T), &T::kTable, &Construct, &Destroy, &kHandler};
    }
};

tERROR ApplyTypeHandlerOp(SO* self);

// Destroys a record that the root heap holds and gives its memory back (the profile records'
// operation 13).
template <class T>
void DeletingDestroyRecord(SO* self) {
    reinterpret_cast<T*>(self)->~T();
    if (g_root) g_root->RootHeapFree(self);
}

template <class T>
concept HasTableCustomization = requires(RecordTable& table) { T::CustomizeTable(table); };

// The twelve operations every record type has, and whatever the type's CustomizeTable adds.
template <class T>
constexpr RecordTable MakeTable() {
    RecordTable table{&RecordOps<T>::GetSerId, &RecordOps<T>::isBasedOn, &RecordOps<T>::Assign,
                      &RecordOps<T>::CopyTo,   &RecordOps<T>::GetSize,   &RecordOps<T>::Zero,
                      &RecordOps<T>::Clear,    &ApplyTypeHandlerOp,      &RecordOps<T>::Nothing,
                      &RecordOps<T>::Nothing,  &RecordOps<T>::Null,      &RecordOps<T>::Null,
                      nullptr,                 nullptr,                  nullptr};
    if constexpr (HasTableCustomization<T>) T::CustomizeTable(table);
    return table;
}

// The standard assignment rules: a source based on the type copies every field; strict
// refuses any other; otherwise the type's base fallback decides.
template <class T, class Fallback>
tERROR AssignByRules(T& self, const SO& src, bool strict, bool skipCopy, Fallback fallback) {
    if (src.isBasedOn(T::kSerId)) {
        if (skipCopy) return errOK;
        return T::CopyFields(self, reinterpret_cast<const T&>(src));
    }
    if (strict) return errOBJECT_NOT_DERIVED;
    return fallback();
}

}  // namespace tessel
