#pragma once
// Object references: reference counting of the library's own objects, cast tables, the module's
// live-object count, the owning interface reference and the service look-up that throws when a
// service is missing.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "zul/allocator.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/host_interfaces.h"

namespace zul {

namespace detail {

// Objects and factories of the library that are alive; the module may unload only at 0.
void IncrementModuleObjectCount();
void DecrementModuleObjectCount();
// Read with a full fence.
std::uint32_t GetModuleObjectCount();

// Reference-count steps shared by every object of the library (one report gate per text).
std::uint32_t AddRefCount(std::atomic<std::uint32_t>& refs);
// Returns the new count; at 0 the caller destroys the object (after the acquire fence taken here).
std::uint32_t ReleaseCount(std::atomic<std::uint32_t>& refs);

// The object's address plus the offset of the first id in ids that equals iid; null when none.
void* FindCastOffset(void* object, std::uint32_t iid, const std::uint32_t* ids, const std::ptrdiff_t* offsets,
                     std::size_t count);

inline std::uint32_t ReleaseObject(IObject* object) { return object->Release(); }

ZUL_SHARED_GATE(InterfacePtrAccessGate)
ZUL_SHARED_GATE(GetInterfaceLocatorGate)
ZUL_SHARED_GATE(ServiceLocatorHolderGate)

}  // namespace detail

// One owned reference to an interface, or nothing.
template <class I>
class interface_ptr_t {
public:
    interface_ptr_t() = default;
    interface_ptr_t(std::nullptr_t) {}
    // Shares p: one reference is added.
    explicit interface_ptr_t(I* p) : m_interface(p) {
        if (IsLive(m_interface)) m_interface->AddRef();
    }
    interface_ptr_t(const interface_ptr_t& other) : m_interface(IsLive(other.m_interface) ? other.m_interface : nullptr) {
        if (m_interface) m_interface->AddRef();
    }
    interface_ptr_t(interface_ptr_t&& other) noexcept : m_interface(other.m_interface) { other.m_interface = nullptr; }
    interface_ptr_t& operator=(const interface_ptr_t& other) {
        if (this != &other) {
            interface_ptr_t copy(other);
            swap(copy);
        }
        return *this;
    }
    interface_ptr_t& operator=(interface_ptr_t&& other) noexcept {
        if (this != &other) {
            reset();
            m_interface = other.m_interface;
            other.m_interface = nullptr;
        }
        return *this;
    }
    ~interface_ptr_t() { reset(); }

    // Takes over a reference that the caller owns.
    static interface_ptr_t adopt(I* p) {
        interface_ptr_t result;
        result.m_interface = p;
        return result;
    }
    // Gives up the reference without releasing it.
    I* detach() {
        I* p = IsLive(m_interface) ? m_interface : nullptr;
        m_interface = nullptr;
        return p;
    }

    // Releases the reference. The field is left holding the complement of the old pointer, which
    // marks a released holder and is never a valid address.
    void reset() {
        if (IsLive(m_interface)) {
            I* old = m_interface;
            // A volatile store: the marking also happens in the destructor and must survive optimisation.
            *static_cast<I* volatile*>(&m_interface) = reinterpret_cast<I*>(~reinterpret_cast<std::uintptr_t>(old));
            detail::ReleaseObject(old);
        }
    }

    // The place where a look-up stores a new reference; the holder must not own one.
    void** put() {
        reset();
        m_interface = nullptr;
        return reinterpret_cast<void**>(&m_interface);
    }

    // Access reports once when the holder is empty and then gives null; a released holder gives
    // null as well, never its marker.
    I* get() const {
        const bool live = IsLive(m_interface);
        ZUL_ASSERT_SHARED(detail::InterfacePtrAccessGate(), live, "m_interface");
        return live ? m_interface : nullptr;
    }
    I* operator->() const { return get(); }
    I& operator*() const { return *get(); }

    explicit operator bool() const { return IsLive(m_interface); }
    bool empty() const { return !IsLive(m_interface); }

    // The raw field, for the tests of the release marker.
    I* raw() const { return m_interface; }

    void swap(interface_ptr_t& other) noexcept { std::swap(m_interface, other.m_interface); }

private:
    // Null and released (complemented: top bit set, outside every user address space) hold nothing.
    static bool IsLive(I* p) { return p && (reinterpret_cast<std::uintptr_t>(p) >> 63) == 0; }

    I* m_interface = nullptr;
};

// Fetches a host service by the interface's id and service key 0. A failed look-up leaves out
// empty and throws GetInterfaceException with the locator's result.
template <class I>
interface_ptr_t<I>& GetInterface(IServiceLocator* sl, interface_ptr_t<I>& out) {
    out.reset();
    void** slot = out.put();
    ZUL_ASSERT_SHARED(detail::GetInterfaceLocatorGate(), sl != nullptr, "sl && iface");
    // Without a locator there is nothing to ask: refuse instead of calling through null.
    const result_t rc = sl ? sl->GetInterface(I::kIid, 0, slot) : eInvalidArgument;
    if (Failed(rc)) {
        out.reset();
        out.put();
        throw GetInterfaceException("component\\zul\\include\\component/zul/rtl/objclient", 103, I::kIid, 0, rc);
    }
    return out;
}

// The reference-counted base of the library's own objects. Derived lists the interfaces it
// implements; the cast table answers id 0 and each interface's id with that interface, the first
// interface being the primary one. Objects are placed on the process heap (their size, alignment
// 8); Derived may provide static void DestroyObject(Derived*) to be destroyed some other way.
template <class Derived, class Primary, class... Others>
class object_impl_t : public Primary, public Others... {
public:
    object_impl_t(const object_impl_t&) = delete;
    object_impl_t& operator=(const object_impl_t&) = delete;

    std::uint32_t AddRef() override { return detail::AddRefCount(m_refs); }

    std::uint32_t Release() override {
        const std::uint32_t left = detail::ReleaseCount(m_refs);
        if (left == 0) {
            Derived::DestroyObject(static_cast<Derived*>(this));
            detail::DecrementModuleObjectCount();
        }
        return left;
    }

    result_t QueryInterface(std::uint32_t iid, void** out) override {
        Derived* self = static_cast<Derived*>(this);
        // Offsets are taken from a real object once; they are the same for every object of the class.
        static const std::array<std::ptrdiff_t, kCount> offsets = ComputeOffsets(self);
        void* found = detail::FindCastOffset(self, iid, kIds.data(), offsets.data(), kCount);
        if (!found) return eNoInterface;
        AddRef();
        *out = found;
        return sOk;
    }

    static void DestroyObject(Derived* object) { delete object; }

    static void* operator new(std::size_t size) {
        void* p = detail::HeapAllocate(size, 8);
        if (!p) throw bad_alloc();
        return p;
    }
    static void operator delete(void* p, std::size_t size) noexcept { detail::HeapDeallocate(p, size, 8); }

protected:
    object_impl_t() { detail::IncrementModuleObjectCount(); }
    ~object_impl_t() = default;

private:
    static constexpr std::size_t kCount = 2 + sizeof...(Others);
    static constexpr std::array<std::uint32_t, kCount> kIds{0u, Primary::kIid, Others::kIid...};

    static std::array<std::ptrdiff_t, kCount> ComputeOffsets(Derived* self) {
        const char* base = reinterpret_cast<const char*>(self);
        return {reinterpret_cast<const char*>(static_cast<Primary*>(self)) - base,
                reinterpret_cast<const char*>(static_cast<Primary*>(self)) - base,
                (reinterpret_cast<const char*>(static_cast<Others*>(self)) - base)...};
    }

    std::atomic<std::uint32_t> m_refs{1};
};

// Keeps the service locator of the classes whose only member it is.
class ServiceLocatorHolder {
public:
    explicit ServiceLocatorHolder(interface_ptr_t<IServiceLocator>&& serviceLocator)
        : m_serviceLocator(std::move(serviceLocator)) {
        ZUL_ASSERT_SHARED(detail::ServiceLocatorHolderGate(), static_cast<bool>(m_serviceLocator), "m_serviceLocator");
    }

    IServiceLocator* GetServiceLocator() const {
        ZUL_ASSERT_SHARED(detail::ServiceLocatorHolderGate(), static_cast<bool>(m_serviceLocator), "m_serviceLocator");
        return m_serviceLocator.empty() ? nullptr : m_serviceLocator.raw();
    }

protected:
    interface_ptr_t<IServiceLocator> m_serviceLocator;
};

}  // namespace zul
