#include "zul/object_factory.h"

#include "zul/exception_to_result.h"

namespace zul {

IObjectFactory* ObjectFactory::Make(CreateFunction create, const void* context) {
    return new ObjectFactory(create, context);
}

result_t ObjectFactory::CreateInstance(IServiceLocator* serviceLocator, std::uint32_t iid, void** out) {
    try {
        IObject* object = m_create(ObjectCreationParams{serviceLocator, m_context});
        // The creation reference goes in every case: the caller's, if any, comes from the query.
        const result_t rc = object->QueryInterface(iid, out);
        object->Release();
        return rc;
    } catch (...) {
        return TraceCurrentException();
    }
}

}  // namespace zul
