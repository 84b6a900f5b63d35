/*
 * Looks up structure descriptors by serid through the host's meta-info provider and makes default
 * structures, names and trace texts from them. The name functions are stacked: SerIdToString calls
 * the GetStructName that returns a string, which calls the one that returns a result, and that one
 * stops exceptions and traces them. CreateSettingsObject and GetStructDescriptor let their
 * exceptions reach the caller instead.
 */
#include "bridge/settings_helper.h"

#include <cstdio>
#include <cstring>

#include "bridge/serializable_object_error.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"

namespace compatibility_layer {
namespace {

// These paths and the line numbers passed with them are fixed literals, not taken from the
// compiler, so moving code in this file does not change the places reported.
constexpr char kSettingsHelper[] = "include/components/compatibility_layer/settings_helper";
constexpr char kStructToJson[] = "platform/helpers/zul_struct_to_json";
constexpr char kNoName[] = "No name (no metainfo found)";

ZUL_SHARED_GATE(ServiceLocatorGate)

zul::string8_t Text(const char* text) { return zul::string8_t(text, text + std::strlen(text)); }

}  // namespace

zul::anydescrptr_t CreateSettingsObject(zul::IServiceLocator* serviceLocator, std::uint32_t serid) {
    // Declared outside the block because it is needed after the provider reference has been
    // released at the block's end.
    const zul::StructDescriptor* descriptor = nullptr;
    {
        zul::interface_ptr_t<zul::IMetaInfoProvider> provider;
        zul::GetInterface(serviceLocator, provider);
        ZUL_ASSERT_TEXT(!provider.empty(), "m_p");
        // Tested again behind the assertion, so an empty provider is not called even if the
        // assertion lets execution go on.
        if (provider.empty()) throw zul::ResultCodeException(zul::eNotFound, zul::string16_t());
        ZUL_CHECK_RESULT_AT(kSettingsHelper, 29, provider->FindDescriptor(serid, &descriptor));
    }
    // A lookup can succeed and still leave the descriptor null; here that is an error, while
    // GetStructDescriptor returns the null.
    ZUL_CHECK_AT(kSettingsHelper, 36, descriptor != nullptr);

    zul::interface_ptr_t<zul::IAllocator> allocator;
    ZUL_ASSERT_SHARED(ServiceLocatorGate(), serviceLocator != nullptr, "sl && iface");
    // A null locator is not called: it becomes eInvalidArgument, which the check below reports
    // like any failed request.
    const zul::result_t rc = serviceLocator ? serviceLocator->GetInterface(zul::IAllocator::kIid, 0, allocator.put())
                                            : zul::eInvalidArgument;
    if (zul::Failed(rc)) allocator.put();
    ZUL_CHECK_RESULT_AT(kSettingsHelper, 38, rc);
    return zul::anydescrptr_t(descriptor, allocator.raw());
}

zul::interface_ptr_t<zul::ITracer> GetTracer(zul::IServiceLocator* serviceLocator) {
    zul::interface_ptr_t<zul::ITracer> tracer;
    zul::GetInterface(serviceLocator, tracer);
    ZUL_ASSERT_TEXT(!tracer.empty(), "m_tracer");
    return tracer;
}

zul::result_t GetStructName(zul::IServiceLocator* serviceLocator, std::uint32_t serid, const char*& out) {
    try {
        zul::interface_ptr_t<zul::IMetaInfoProvider> provider;
        zul::GetInterface(serviceLocator, provider);
        ZUL_CHECK_AT(kStructToJson, 36, !provider.empty());
        const zul::StructDescriptor* descriptor = nullptr;
        ZUL_CHECK_RESULT_AT(kStructToJson, 37, provider->FindDescriptor(serid, &descriptor));
        // A lookup that succeeds without a descriptor has no name to give.
        ZUL_CHECK_RESULT_AT(kStructToJson, 37, descriptor ? zul::sOk : zul::eNotFound);
        ZUL_ASSERT_TEXT(descriptor->name != nullptr, "p != nullptr");
        // This is the descriptor's own text, not a copy, so the caller must not free it. It is
        // assigned only on success; after a failure out holds what it held before.
        out = descriptor->name ? descriptor->name : "";
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(serviceLocator, "GetStructName");
    }
}

zul::string8_t GetStructName(zul::IServiceLocator* serviceLocator, std::uint32_t serid) {
    const char* name = nullptr;
    // The failure has already been traced by the call, so only the substitute text is given and
    // name is not read.
    if (zul::Failed(GetStructName(serviceLocator, serid, name))) return Text(kNoName);
    return Text(name);
}

zul::string8_t SerIdToString(zul::IServiceLocator* serviceLocator, std::uint32_t serid) {
    zul::string8_t text = GetStructName(serviceLocator, serid);
    // The suffix is 13 characters plus the terminator, so 16 bytes hold it and n is the length
    // really written; 0x1f gives " (0x0000001f)".
    char suffix[16];
    const int n = std::snprintf(suffix, sizeof suffix, " (0x%08x)", serid);
    text.append(suffix, static_cast<std::size_t>(n));
    return text;
}

}  // namespace compatibility_layer

namespace app_core::helpers {

const zul::StructDescriptor* GetStructDescriptor(zul::IMetaInfoProvider* metaInfoProvider, std::uint32_t serid) {
    ZUL_ASSERT_TEXT(metaInfoProvider != nullptr, "metaInfoProvider != nullptr");
    // Without a provider there is nobody to ask.
    if (!metaInfoProvider) return nullptr;
    const zul::StructDescriptor* descriptor = nullptr;
    const zul::result_t rc = metaInfoProvider->FindDescriptor(serid, &descriptor);
    if (zul::Failed(rc)) {
        throw SerializableObjectError("component/app_core/helpers/common/get_struct_descriptor", 40, serid, rc);
    }
    // Execution can go on past this with a null descriptor, so callers must test what they get.
    ZUL_ASSERT_TEXT(descriptor != nullptr, "descriptor != nullptr");
    return descriptor;
}

}  // namespace app_core::helpers
