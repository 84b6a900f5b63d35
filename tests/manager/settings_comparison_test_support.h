#pragma once
// A host for the comparison tests: a service locator with the meta-info provider (the whole
// schema registered) and a tracer, and structures lent to the comparison as any-pointers that
// never own them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/meta/meta_info_provider.h"
#include "host/ref_counted.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "manager/settings_comparison.h"
#include "schema/gen/schema/basic.h"
#include "meta/any_ptr.h"

namespace comparison_test {

namespace psc = pex_settings_compatibility;

// A caller's structure seen through an any-pointer for the length of a test; only forgotten at
// the end, never destroyed through it.
class Lent {
public:
    Lent(void* object, const zul::StructDescriptor* descriptor) { m_pointer.attach(object, descriptor, nullptr); }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    ~Lent() { m_pointer.release(); }
    const zul::anydescrptr_t& operator*() const { return m_pointer; }

private:
    zul::anydescrptr_t m_pointer;
};

template <class T>
const zul::StructDescriptor* DescriptorOf() {
    return &psc::SchemaTraits<T>::descriptor;
}

struct Host {
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();

    Host() {
        provider->RegisterSchema();
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::ITracer>(tracer.get());
    }

    zul::IServiceLocator* sl() const { return locator.get(); }

    bool Equal(const zul::StructDescriptor* descriptor, void* a, void* b) {
        const Lent la(a, descriptor);
        const Lent lb(b, descriptor);
        return meta::helpers::AreSettingsEqual(sl(), *la, *lb);
    }
    template <class T>
    bool Equal(T& a, T& b) {
        return Equal(DescriptorOf<T>(), &a, &b);
    }

    std::vector<std::string> Detail() const { return tracer->Texts(800); }
    std::vector<std::string> Exceptions() const { return tracer->Texts(300); }
    bool HasDetail(const std::string& line) const {
        const auto lines = Detail();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool ExceptionMentions(const std::string& text) const {
        for (const std::string& line : Exceptions())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace comparison_test
