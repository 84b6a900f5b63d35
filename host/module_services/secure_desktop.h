#pragma once
// The host's secure-desktop confirmation: answers yes or no as a test sets it, or fails; keeps
// every request it was shown. It can also place an object of its own in the request, which the
// caller must release.
#include <mutex>
#include <vector>

#include "host/ref_counted.h"
#include "host_contract/compatible_settings_adapter.h"

namespace host::module_services {

// An object whose releases are counted (what the service may hand back in a request).
class IHandedBack : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = zul::iid::IObject;

protected:
    ~IHandedBack() = default;
};
class CountedObject final : public RefCounted<IHandedBack> {};

class SecureDesktop final : public RefCounted<compatibility_layer::ISecureDesktop> {
public:
    struct Request {
        const void* settings;
        std::uint32_t serid;
    };

    zul::result_t Confirm(compatibility_layer::SecureDesktopRequest& request, std::uint8_t* allowed) override;

    void Allow(bool allow) { m_allow = allow; }
    void Fail(zul::result_t rc) { m_fail = rc; }
    // Each request gets a reference to context (null: none).
    void HandBack(CountedObject* context) { m_context = context; }
    std::vector<Request> Requests() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    bool m_allow = true;
    zul::result_t m_fail = 0;
    CountedObject* m_context = nullptr;
};

}  // namespace host::module_services
