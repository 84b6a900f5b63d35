#pragma once
// Reference counting for the host stand-in's objects: the count starts at 1 for the creator,
// QueryInterface answers id 0 and the interface's own id with the object itself.
#include <atomic>
#include <cstdint>

#include "zul/host_interfaces.h"

namespace host {

template <class Interface>
class RefCounted : public Interface {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    std::uint32_t AddRef() override { return ++m_refs; }

    std::uint32_t Release() override {
        const std::uint32_t left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

    zul::result_t QueryInterface(std::uint32_t iid, void** out) override {
        if (iid != zul::iid::IObject && iid != Interface::kIid) return zul::eNoInterface;
        AddRef();
        *out = static_cast<Interface*>(this);
        return zul::sOk;
    }

    std::uint32_t RefCount() const { return m_refs.load(); }

private:
    std::atomic<std::uint32_t> m_refs{1};
};

// Owns one reference of a host object for a test or a fixture.
template <class T>
class Ref {
public:
    Ref() = default;
    // Adopts the creator's reference.
    explicit Ref(T* p) : m_p(p) {}
    Ref(const Ref& other) : m_p(other.m_p) {
        if (m_p) m_p->AddRef();
    }
    Ref(Ref&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    Ref& operator=(Ref other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~Ref() {
        if (m_p) m_p->Release();
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace host
