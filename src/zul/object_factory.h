#pragma once
// The framework's class factory as the host calls it: one factory per class id, handed out by
// zulGetObjectFactory. A factory answers interface ids 0 and IObjectFactory with itself.
//
// ObjectFactory is the one factory object of the library: it builds an object of its class
// through a creation function fixed when the factory is made, asks the new object for the
// interface the caller wants, and drops the creation reference, so a refused object is gone at
// once. The factory and every object it builds count among the module's live objects.
//
//   zul::IObjectFactory* factory = zul::ObjectFactory::Make(&CreateMyObject, &myContext);
//   factory->CreateInstance(serviceLocator, IMine::kIid, &out);   // 0, or 0x80000001
//   factory->Release();
#include <cstdint>

#include "zul/host_interfaces.h"
#include "zul/interface_ids.h"
#include "zul/object.h"

namespace zul {

class IObjectFactory : public IObject {
public:
    static constexpr std::uint32_t kIid = iid::IObjectFactory;
    // 3: creates one object of the factory's class with the service locator and answers it cast
    // to iid; the caller holds the only reference. An id the object does not answer gives
    // 0x80000001 and leaves out untouched.
    virtual result_t CreateInstance(IServiceLocator* serviceLocator, std::uint32_t iid, void** out) = 0;

protected:
    ~IObjectFactory() = default;
};

// What a creation function receives.
struct ObjectCreationParams {
    IServiceLocator* serviceLocator = nullptr;
    // The context given to ObjectFactory::Make, unchanged (the creator's own data).
    const void* context = nullptr;
};

class ObjectFactory final : public object_impl_t<ObjectFactory, IObjectFactory> {
public:
    // Builds the object with one reference for the caller, or throws.
    using CreateFunction = IObject* (*)(const ObjectCreationParams& params);

    // A new factory with one reference for the caller; throws zul::bad_alloc when the heap has
    // no room. context must outlive the factory.
    static IObjectFactory* Make(CreateFunction create, const void* context = nullptr);

    // Never throws: a failure of the creation is turned into its result code and out is left
    // untouched.
    result_t CreateInstance(IServiceLocator* serviceLocator, std::uint32_t iid, void** out) override;

private:
    friend class object_impl_t<ObjectFactory, IObjectFactory>;
    ObjectFactory(CreateFunction create, const void* context) : m_create(create), m_context(context) {}
    ~ObjectFactory() = default;

    CreateFunction m_create;
    const void* m_context;
};

}  // namespace zul
