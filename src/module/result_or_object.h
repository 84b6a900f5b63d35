#pragma once
// What a creation step hands its factory: a failure code, or the one reference to the object it
// made. Exactly one of the two is held.
#include <utility>

#include "zul/checks.h"
#include "zul/object.h"
#include "zul/result.h"

namespace pex_settings_compatibility {

namespace detail {
// One place for every kind of created object.
ZUL_SHARED_GATE(ResultOrObjectErrorGate)
}  // namespace detail

template <class I>
class ResultOrObject {
public:
    // rc must be a failure code; a success is reported once and kept as it is.
    static ResultOrObject Error(zul::result_t rc) {
        ZUL_ASSERT_SHARED(detail::ResultOrObjectErrorGate(), zul::Failed(rc), "ZUL_FAILED(rc)");
        ResultOrObject value;
        value.m_error = true;
        value.m_result = rc;
        return value;
    }
    static ResultOrObject Object(zul::interface_ptr_t<I>&& object) {
        ResultOrObject value;
        value.m_object = std::move(object);
        return value;
    }

    bool HasError() const { return m_error; }
    zul::result_t GetError() const { return m_result; }
    // Gives up the reference (empty after an error).
    zul::interface_ptr_t<I> TakeObject() { return std::move(m_object); }

private:
    ResultOrObject() = default;

    bool m_error = false;
    zul::result_t m_result = zul::sOk;
    zul::interface_ptr_t<I> m_object;
};

}  // namespace pex_settings_compatibility
