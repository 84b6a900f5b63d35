#pragma once
// The host's Tessel root object as the library calls it. The host owns it; g_root is bound on
// the module's first entry and stays for the module's life. Operations are declared in the
// order of the host's table; results are raw tERROR values.
#include <cstdint>

#include "bridge/tessel/types.h"

namespace zul {
struct StructDescriptor;
struct SerializableObject;
}  // namespace zul

namespace tessel {

// Functions of the older framework's exported text library (module id of ResolveFunction).
inline constexpr std::uint32_t kTextModuleId = 38;
inline constexpr std::uint32_t kPropertyServiceLocator = 0x20c000e7u;
inline constexpr std::uint32_t kObjectKindMsgReceiver = 9;
// Receiver properties: the receive procedure and the pointer it is given back.
inline constexpr std::uint32_t kPropertyReceiveProc = 0x21f01000u;
inline constexpr std::uint32_t kPropertyReceiverContext = 0x20c01001u;

// What a type handler does to a record in place: the first operation builds the type's
// defaults (from a source record when one is given), the third takes the record apart.
struct tTypeHandler {
    tERROR (*Construct)(zul::SerializableObject* record, const zul::SerializableObject* source);
    tERROR (*Reserved)(zul::SerializableObject* record);
    tERROR (*Destruct)(zul::SerializableObject* record);
};

// A registered record description: its structure descriptor and its type handler.
struct tSerDescriptor {
    const zul::StructDescriptor* structure;
    const tTypeHandler* handler;
};

// An object of the host's object system (storage objects, receivers).
class cObject {
protected:
    ~cObject() = default;
};

// A profile's storage (LoadSerObject / SaveSerObject).
class cStorage : public cObject {
protected:
    ~cStorage() = default;
};

class cMsgReceiver;

// The procedure a receiver calls for every message of a registered class.
using tMsgReceiveProc = tERROR (*)(cMsgReceiver* receiver, std::uint32_t msgClass, std::uint32_t msgId,
                                   std::uintptr_t value1, std::uintptr_t value2, std::uintptr_t receivePoint,
                                   void* data, std::uintptr_t size);

// A message receiver made by CreateChildObject (kind 9).
class cMsgReceiver : public cObject {
public:
    virtual tERROR SetPropertyPtr(std::uint32_t propertyId, void* value) = 0;
    virtual void* GetPropertyPtr(std::uint32_t propertyId) = 0;
    virtual tERROR FinishCreation() = 0;
    virtual tERROR RegisterMsgHandler(std::uint32_t msgClass, std::uint32_t flags, std::uintptr_t receivePoint,
                                      std::uintptr_t reserved1, std::uintptr_t reserved2, std::uintptr_t reserved3,
                                      std::uintptr_t reserved4) = 0;
    virtual tERROR CloseObject() = 0;

protected:
    ~cMsgReceiver() = default;
};

class cRoot {
public:
    virtual tERROR RootHeapAlloc(void** out, std::uint32_t bytes) = 0;
    virtual tERROR RootHeapRealloc(void** out, void* block, std::uint32_t bytes) = 0;
    virtual void RootHeapFree(void* block) = 0;
    virtual tERROR CreateSerObject(std::uint32_t serid, zul::SerializableObject** out) = 0;
    virtual tERROR CopySerObject(zul::SerializableObject** target, const zul::SerializableObject* source) = 0;
    virtual tERROR DestroySerObject(zul::SerializableObject* record) = 0;
    virtual tERROR LoadSerObject(zul::SerializableObject** target, cStorage* storage, const char* name,
                                 std::uint32_t serid) = 0;
    virtual tERROR SaveSerObject(const zul::SerializableObject* record, std::uint32_t serid, cStorage* storage,
                                 const char* name) = 0;
    virtual tERROR FindSerDescriptor(const tSerDescriptor** out, std::uint32_t serid) = 0;
    virtual tERROR ResolveFunction(void** slot, std::uint32_t moduleId, std::uint32_t functionId,
                                   std::uint32_t reserved) = 0;
    virtual void* GetPropertyPtr(std::uint32_t propertyId) = 0;
    virtual tERROR CreateChildObject(cObject** out, std::uint32_t kind, std::uint32_t reserved1,
                                     std::uint32_t reserved2) = 0;

protected:
    ~cRoot() = default;
};

}  // namespace tessel

// The module-wide root object; null until the module is first entered.
extern tessel::cRoot* g_root;
