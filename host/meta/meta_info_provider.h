#pragma once
// The host's meta-info providers: the registry of structure descriptors by serid that the
// library asks through IMetaInfoProvider, and the fallback provider behind it. Tests and later
// work register what the host knows (the library's own descriptors, the roots that the host
// describes, product records) and can make a serid fail or answer null.
#include <cstdint>
#include <map>
#include <mutex>

#include "host/ref_counted.h"
#include "meta/descriptors.h"

namespace host {

// The registry both providers are built on.
class DescriptorRegistry {
public:
    // What FindDescriptor answers for a serid that is not registered.
    static constexpr zul::result_t kUnknownSerid = zul::eNotFound;

    // Registers (or replaces) the descriptor under its own serid.
    void Register(const zul::StructDescriptor* descriptor);
    void Unregister(zul::types::serid_t serid);
    // Makes a lookup of serid answer rc (registered or not) until cleared with 0.
    void FailFind(zul::types::serid_t serid, zul::result_t rc);
    // Makes a lookup of serid answer success with a null descriptor until cleared.
    void AnswerNull(zul::types::serid_t serid, bool on);

    zul::result_t Find(zul::types::serid_t serid, const zul::StructDescriptor** out);
    // Without counting a lookup.
    const zul::StructDescriptor* Peek(zul::types::serid_t serid) const;
    std::uint32_t FindCount(zul::types::serid_t serid) const;
    std::uint32_t TotalFindCount() const;

private:
    mutable std::mutex m_mutex;
    std::map<zul::types::serid_t, const zul::StructDescriptor*> m_descriptors;
    std::map<zul::types::serid_t, zul::result_t> m_failures;
    std::map<zul::types::serid_t, bool> m_nullAnswers;
    std::map<zul::types::serid_t, std::uint32_t> m_finds;
    std::uint32_t m_totalFinds = 0;
};

class MetaInfoProvider final : public RefCounted<zul::IMetaInfoProvider>, public DescriptorRegistry {
public:
    zul::result_t FindDescriptor(std::uint32_t serid, const zul::StructDescriptor** out) override {
        return Find(serid, out);
    }

    // Every descriptor of the library's schema and every root whose descriptor the host owns.
    void RegisterSchema();
    // The descriptors of the product's own records (the older framework's catalogue and the
    // product record types).
    void RegisterProductRecords();
};

class FallbackMetaInfoProvider final : public RefCounted<zul::IFallbackMetaInfoProvider>, public DescriptorRegistry {
public:
    zul::result_t RegisterDescriptor(const zul::StructDescriptor* descriptor) override;
    zul::result_t FindDescriptor(std::uint32_t serid, const zul::StructDescriptor** out) override {
        return Find(serid, out);
    }
};

}  // namespace host
